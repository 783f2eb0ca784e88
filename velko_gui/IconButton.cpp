#include "velko_gui/IconButton.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Icons.h"

namespace velko
{

IconButton::IconButton (juce::Path iconPath, const juce::String& help)
    : icon (std::move (iconPath))
{
    velko::setHelp (*this, help);
    setTitle (help.upToFirstOccurrenceOf (":", false, false));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

IconButton::~IconButton() = default;

void IconButton::setToggled (bool shouldBeToggled)
{
    toggled = shouldBeToggled;
    repaint();
}

void IconButton::setEnabledLook (bool shouldLookEnabled)
{
    enabledLook = shouldLookEnabled;
    repaint();
}

juce::Rectangle<float> IconButton::iconArea (juce::Rectangle<float> buttonArea)
{
    // Each axis by its own size: a wide button keeps a centred icon box instead of
    // one inset past its own height.
    return buttonArea.reduced (0.2f * buttonArea.getWidth(), 0.2f * buttonArea.getHeight());
}

bool IconButton::canClick() const
{
    // JUCE delivers mouse events to disabled components, so the check is ours.
    return onClick != nullptr && enabledLook && isEnabled();
}

void IconButton::click()
{
    // Last: the click may close whatever owns this button.
    if (canClick())
        onClick();
}

//==============================================================================
void IconButton::mouseEnter (const juce::MouseEvent&)
{
    hover = isEnabled();
    repaint();
}

void IconButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void IconButton::mouseDown (const juce::MouseEvent&)
{
    pressed = isEnabled();
    repaint();
}

void IconButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();

    if (getLocalBounds().toFloat().contains (e.position))
        click();
}

void IconButton::enablementChanged()
{
    hover = pressed = false;
    repaint();
}

bool IconButton::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey)
        return false;

    click();
    return true;
}

void IconButton::focusGained (FocusChangeType) { repaint(); }
void IconButton::focusLost (FocusChangeType)   { repaint(); }

std::unique_ptr<juce::AccessibilityHandler> IconButton::createAccessibilityHandler()
{
    return pressHandler (*this, juce::AccessibilityRole::button, [this] { click(); });
}

//==============================================================================
void IconButton::paint (juce::Graphics& g)
{
    const draw::DisabledLayer dimmed (g, ! isEnabled());

    const auto& theme = Theme::get();
    const auto light = draw::lightSkin();
    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    constexpr float radius = 5.0f;

    juce::Colour iconColour;

    if (light && onDark)
    {
        if (hover)
        {
            g.setColour (juce::Colours::white.withAlpha (pressed ? 0.22f : 0.12f));
            g.fillRoundedRectangle (b, radius);
        }

        iconColour = juce::Colours::white.withAlpha (hover ? 1.0f : 0.8f);
    }
    else
    {
        if ((hover && enabledLook) || toggled)
        {
            if (light)
                g.setColour (toggled ? onLightAccent (theme.accent).withAlpha (0.18f)
                                     : juce::Colours::black.withAlpha (pressed ? 0.12f : 0.06f));
            else
                g.setColour (toggled ? theme.accent.main.withAlpha (0.16f)
                                     : theme.raised.withAlpha (pressed ? 1.0f : 0.7f));

            g.fillRoundedRectangle (b, radius);
        }

        if (hasKeyboardFocus (false))
            draw::focusRing (g, b.reduced (3.0f), radius);

        iconColour = ! enabledLook ? theme.textDisabled
                   : toggled       ? draw::accent()
                   : hover         ? theme.text
                                   : theme.textDim;
    }

    icons::draw (g, icon, iconArea (b), iconColour, 1.7f);
}

} // namespace velko
