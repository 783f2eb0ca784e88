#include "velko_gui/spare/GrRangeSwitch.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/OnyxColours.h"

namespace velko::onyx
{

namespace
{
    constexpr int rangeCount = (int) GrRangeSwitch::ranges.size();

    juce::String spanText (float dB) { return juce::String (juce::roundToInt (dB)); }
} // namespace

GrRangeSwitch::GrRangeSwitch()
{
    setTitle ("Gain reduction range");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setHelp (*this, "GR range: how many dB the gain reduction lane shows. Click to choose 6 / 12 / 24 / 48 dB");
}

GrRangeSwitch::~GrRangeSwitch() = default;

int GrRangeSwitch::currentIndex() const
{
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
    if (setRange)
        setRange (ranges[(size_t) (((currentIndex() + delta) % rangeCount + rangeCount) % rangeCount)]);

    repaint();
}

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
        item.setAction ([safeThis = juce::Component::SafePointer<GrRangeSwitch> (this), span]
        {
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
    if (isEnabled())
        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

//==============================================================================
void GrRangeSwitch::mouseEnter (const juce::MouseEvent&)
{
    hover = isEnabled(); // a disabled switch does not light up under the mouse
    repaint();
}

void GrRangeSwitch::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void GrRangeSwitch::mouseDown (const juce::MouseEvent&)
{
    showMenu(); // any button; JUCE delivers it to a disabled switch too, and showMenu checks
}

bool GrRangeSwitch::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        showMenu();
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        step (1);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        step (-1);
    else
        return false;

    return true;
}

void GrRangeSwitch::focusGained (FocusChangeType) { repaint(); }
void GrRangeSwitch::focusLost (FocusChangeType)   { repaint(); }

std::unique_ptr<juce::AccessibilityHandler> GrRangeSwitch::createAccessibilityHandler()
{
    // showMenu checks isEnabled(): assistive technology can press a disabled switch.
    return pressHandler (*this, juce::AccessibilityRole::comboBox, [this] { showMenu(); }, {},
                         juce::AccessibilityHandler::Interfaces {
                             std::make_unique<TextValue> ([this] { return spanText (currentSpan()) + " dB"; }) });
}

//==============================================================================
void GrRangeSwitch::paint (juce::Graphics& g)
{
    const draw::DisabledLayer dimmed (g, ! isEnabled());
    const auto r = draw::outlineArea (getLocalBounds().toFloat());

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (colours::pearl.withAlpha (hover ? 0.5f : 0.3f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    g.setColour (colours::pearl.withAlpha (0.9f));
    g.setFont (Theme::numeric (13.0f, Weight::bold));
    text::drawText (g, spanText (currentSpan()), r.withWidth (28.0f), juce::Justification::centred, true);

    const auto right = r.getRight(), mid = r.getCentreY();
    juce::Path triangle;
    triangle.addTriangle (right - 12.0f, mid - 2.0f, right - 4.0f, mid - 2.0f, right - 8.0f, mid + 3.0f);
    g.setColour (colours::pearl.withAlpha (0.6f));
    g.fillPath (triangle);

    if (hasKeyboardFocus (false))
    {
        g.setColour (colours::pearlBright);
        g.drawRoundedRectangle (r, 4.0f, 1.5f);
    }
}

} // namespace velko::onyx
