/*
 * Packs a row of items against the right edge and draws one line of help in the room left of them.
 * Mouse events from the watched component and its nested children arrive through a listener;
 * showHelpOf looks up their help text and repaints when it has changed. paint then measures the
 * free area from the item positions that resized() set, and lets helpLine choose text, font and
 * line count for that width. The static functions hold the arithmetic and depend on no footer
 * instance.
 */
#include "velko_gui/editor/FooterBar.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"

#include <cmath>

namespace velko
{

namespace
{
    constexpr int sideMargin = 8, itemGap = 8, helpLeft = 14, helpGapToItems = 12, narrowestHelp = 90;

    int widthOf (const juce::Font& font, const juce::String& text)
    {
        // Rounded up because it is compared with whole pixel widths: a text 100.2 wide needs 101.
        return (int) std::ceil (stringBounds (font, text).getWidth());
    }
} // namespace

// The hint names the knobs' own reset gesture: a Ctrl-click opens a knob's menu.
const juce::String FooterBar::hint { "Knobs: drag, Shift = fine, double-click = type value, Alt-click = reset" };
const juce::String FooterBar::shortHint { "Shift = fine, double-click = type, Alt-click = reset" };

FooterBar::FooterBar (juce::Component& watchedComponent) : watched (watchedComponent)
{
    watched.addMouseListener (this, true);
}

FooterBar::~FooterBar()
{
    // The watched component must still exist here, so it has to outlive the footer.
    watched.removeMouseListener (this);
}

void FooterBar::addItem (juce::Component& item, int width)
{
    items.push_back ({ &item, width });
    addAndMakeVisible (item);
    resized();
}

juce::String FooterBar::helpFor (const juce::Component* componentUnderMouse)
{
    // The nearest component that has the property wins, even with an empty text: that stops the
    // walk and brings up the hint instead of an ancestor's help.
    for (auto* c = componentUnderMouse; c != nullptr; c = c->getParentComponent())
        if (const auto* help = c->getProperties().getVarPointer (helpProperty))
            return help->toString();

    return {};
}

//==============================================================================
std::vector<juce::Rectangle<int>> FooterBar::itemBounds (juce::Rectangle<int> bounds, const std::vector<int>& widths)
{
    const auto available = std::max (bounds.getHeight() - 2, 0);
    const auto itemHeight = std::min (available, 30) - 8;
    const auto itemTop = bounds.getY() + (available - itemHeight) / 2 + 2;
    auto remaining = std::max (bounds.getWidth() - 2 * sideMargin, 0);

    std::vector<juce::Rectangle<int>> result;
    for (const auto width : widths)
    {
        // In a footer at x = 0 that is 200 wide, widths 60 and 50 start with 184 remaining: the
        // first item lands at 8 + 184 - 60 = 132, then 116 remain and the second lands at 74. Once
        // nothing remains, further items get width 0 but still an entry, so indices keep matching.
        const auto itemWidth = std::min (remaining, width);
        result.emplace_back (bounds.getX() + sideMargin + remaining - itemWidth, itemTop, itemWidth, itemHeight);
        remaining -= itemWidth;
        remaining -= std::min (remaining, itemGap);
    }

    return result;
}

juce::Range<int> FooterBar::helpArea (int width, std::optional<int> leftmostItemX)
{
    if (! leftmostItemX.has_value())
        return { helpLeft, helpLeft + std::max (width - 2 * helpLeft, 0) };

    const auto end = *leftmostItemX - helpGapToItems;
    // An item at 74 gives 14 to 62. One at 20 gives an end of 8, and the start moves down to 8
    // too, leaving an empty range.
    return { std::min (helpLeft, end), end };
}

std::optional<FooterBar::HelpLine> FooterBar::helpLine (const juce::String& help, int width)
{
    if (width < narrowestHelp)
        return {};

    HelpLine line;
    line.isHint = help.isEmpty();
    line.text = line.isHint ? hint : help;
    line.font = Theme::font (draw::lightSkin() ? 11.5f : 12.0f, Weight::regular);

    // Only the hint has a shorter wording; a component's own help goes straight to the size check
    // below.
    if (line.isHint && width < widthOf (line.font, line.text))
        line.text = shortHint;

    // Too wide for one line: a smaller size on up to two lines, never squeezed.
    if (width < widthOf (line.font, line.text))
    {
        line.font = Theme::font (11.0f, Weight::regular);
        line.twoLines = true;
    }

    return line;
}

//==============================================================================
void FooterBar::resized()
{
    std::vector<int> widths;
    // An item deleted elsewhere still contributes its width, so its slot stays empty and the
    // others don't move.
    for (const auto& item : items)
        widths.push_back (item.width);

    const auto bounds = itemBounds (getLocalBounds(), widths);
    for (size_t i = 0; i < items.size(); ++i)
        if (auto* c = items[i].component.getComponent())
            c->setBounds (bounds[i]);

    // The help area depends on where the items ended up, so the footer itself must be redrawn as
    // well.
    repaint();
}

void FooterBar::paint (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto width = getWidth();

    if (draw::lightSkin())
    {
        g.setColour (theme.text);
        g.fillRect (juce::Rectangle<float> (0.0f, 1.0f, (float) width, 1.5f));
    }
    else
    {
        g.fillAll (theme.base.withAlpha (0.7f));
        g.setColour (theme.line);
        g.fillRect (0, 0, width, 1);
    }

    // The help ends 12 pixels left of the leftmost visible item: the one added last.
    std::optional<int> leftmostItemX;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (auto* c = it->component.getComponent(); c != nullptr && c->isVisible())
        {
            leftmostItemX = c->getX();
            break;
        }

    const auto area = helpArea (width, leftmostItemX);
    const auto line = helpLine (helpText, area.getLength());
    if (! line.has_value())
        return;

    g.setColour (line->isHint ? theme.textFaint : theme.textDim);
    g.setFont (line->font);
    const juce::Rectangle<int> textArea (area.getStart(), 2, area.getLength(), std::max (getHeight() - 2, 0));

    if (line->twoLines)
        text::drawFittedText (g, line->text, textArea, juce::Justification::centredLeft, 2, 1.0f);
    else
        text::drawText (g, line->text, textArea, juce::Justification::centredLeft, true);
}

//==============================================================================
void FooterBar::mouseEnter (const juce::MouseEvent& e) { showHelpOf (e); }
void FooterBar::mouseMove (const juce::MouseEvent& e) { showHelpOf (e); }

void FooterBar::mouseExit (const juce::MouseEvent&)
{
    if (helpText.isEmpty())
        return;

    helpText.clear();
    repaint();
}

void FooterBar::showHelpOf (const juce::MouseEvent& e)
{
    // Moves arrive in quick succession, so only a changed text causes a repaint.
    const auto help = helpFor (e.eventComponent);
    if (help == helpText)
        return;

    helpText = help;
    repaint();
}

} // namespace velko
