/*
 * Lets the user pick how many dB the gain reduction lane spans. The switch stores no span: it asks
 * getRange whenever it needs the current one and hands a new one to setRange, so both callbacks
 * decide what is shown. Keys and accessibility actions lead to step or showMenu. Each change is
 * followed by a repaint, which reads the span back through currentIndex.
 */
#include "velko_gui/spare/GrRangeSwitch.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/OnyxColours.h"

namespace velko::onyx
{

namespace
{
    // Taken from the table, so the menu, the stepping and the search follow it; the help text in
    // the constructor spells the spans out and must be edited by hand.
    constexpr int rangeCount = (int) GrRangeSwitch::ranges.size();

    juce::String spanText (float dB) { return juce::String (juce::roundToInt (dB)); }

    // Its design fixes two keys unlike the other controls': Space opens the menu as
    // Return does, and Up raises the span (the number it shows) where a list steps back.
    constexpr KeyTable keys { .returnActivates = true, .spaceActivates = true, .leftRightStep = true, .upDown = KeyTable::UpDown::valueOrder };
} // namespace

GrRangeSwitch::GrRangeSwitch() : state (*this, keys)
{
    setTitle ("Gain reduction range");
    setHelp (*this, "GR range: how many dB the gain reduction lane shows. Click to choose 6 / 12 / 24 / 48 dB");
}

GrRangeSwitch::~GrRangeSwitch() = default;

int GrRangeSwitch::currentIndex() const
{
    // Without a getter 12 dB is assumed. A value between two spans shows as the nearer: among 6,
    // 12, 24 and 48, 20 becomes 24. The strict comparison lets the earlier entry win a tie, so 9
    // becomes 6.
    const auto span = getRange ? getRange() : 12.0f;

    int nearest = 0;
    for (int i = 1; i < rangeCount; ++i)
        if (std::abs (ranges[(size_t) i] - span) < std::abs (ranges[(size_t) nearest] - span))
            nearest = i;

    return nearest;
}

float GrRangeSwitch::currentSpan() const
{
    return ranges[(size_t) currentIndex()];
}

void GrRangeSwitch::step (int delta)
{
    // Stepping wraps round at both ends. In C++ % keeps the sign, so the count is added before the
    // second %: with four spans, -1 from index 0 gives (-1 + 4) % 4 = 3.
    if (setRange)
        setRange (ranges[(size_t) (((currentIndex() + delta) % rangeCount + rangeCount) % rangeCount)]);

    repaint();
}

// The tick is fixed when the menu is built, so showMenu builds a new one at each opening.
juce::PopupMenu GrRangeSwitch::createMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("GR range");

    const auto current = currentIndex();
    for (int i = 0; i < rangeCount; ++i)
    {
        const auto span = ranges[(size_t) i];
        juce::PopupMenu::Item item (spanText (span) + " dB");
        item.setTicked (i == current);
        // The span is captured by value, so the action needs no index or table when it runs later.
        item.setAction ([safeThis = juce::Component::SafePointer<GrRangeSwitch> (this), span] {
            // The menu may outlive the switch.
            if (safeThis == nullptr || ! safeThis->setRange)
                return;

            safeThis->setRange (span);
            safeThis->repaint();
        });
        menu.addItem (std::move (item));
    }

    return menu;
}

void GrRangeSwitch::showMenu()
{
    // Returns at once; the choice arrives afterwards through the item's own action, so no result
    // callback is needed.
    if (state.canAct())
        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

//==============================================================================
bool GrRangeSwitch::keyPressed (const juce::KeyPress& key)
{
    return state.keyPressed (
        key, [this] { showMenu(); }, [this] (int delta) { step (delta); });
}

std::unique_ptr<juce::AccessibilityHandler> GrRangeSwitch::createAccessibilityHandler()
{
    return pressHandler (
        *this, juce::AccessibilityRole::comboBox, [this] { showMenu(); }, {},
        juce::AccessibilityHandler::Interfaces {
            std::make_unique<TextValue> ([this] { return spanText (currentSpan()) + " dB"; }) });
}

//==============================================================================
void GrRangeSwitch::paint (juce::Graphics& g)
{
    // A named object, so that it lasts until paint returns and covers all the drawing below.
    const draw::DisabledLayer dimmed (g, ! isEnabled());
    const auto r = draw::outlineArea (getLocalBounds().toFloat());

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (colours::pearl.withAlpha (state.isHovered() ? 0.5f : 0.3f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    g.setColour (colours::pearl.withAlpha (0.9f));
    g.setFont (Theme::numeric (13.0f, Weight::bold));
    text::drawText (g, spanText (currentSpan()), r.withWidth (28.0f), juce::Justification::centred, true);

    const auto right = r.getRight(), mid = r.getCentreY();
    juce::Path triangle;
    triangle.addTriangle (right - 12.0f, mid - 2.0f, right - 4.0f, mid - 2.0f, right - 8.0f, mid + 3.0f);
    g.setColour (colours::pearl.withAlpha (0.6f));
    g.fillPath (triangle);

    // Drawn last and on the same rectangle, so the wider focus ring covers the normal outline.
    if (hasKeyboardFocus (false))
    {
        g.setColour (colours::pearlBright);
        g.drawRoundedRectangle (r, 4.0f, 1.5f);
    }
}

} // namespace velko::onyx
