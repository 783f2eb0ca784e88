#include "velko_gui/IconButton.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Icons.h"

namespace velko
{

namespace
{
    // Return is the button's even while it cannot click, as its design fixes: a dimmed
    // undo button takes the key and does nothing rather than pass it on.
    constexpr KeyTable keys { .returnActivates = true, .takesKeysWhileDisabled = true };
} // namespace

IconButton::IconButton (juce::Path iconPath, const juce::String& help)
    : icon (std::move (iconPath)), state (*this, keys)
{
    velko::setHelp (*this, help);
    setTitle (help.upToFirstOccurrenceOf (":", false, false));
}

IconButton::~IconButton() = default;

void IconButton::setToggled (bool shouldBeToggled)
{
    toggled = shouldBeToggled;
    repaint();
}

void IconButton::setEnabledLook (bool shouldLookEnabled)
{
    // Owners set this whenever what it follows may have changed (the undo history
    // changes with every automated value): only a new look repaints.
    if (shouldLookEnabled == enabledLook)
        return;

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
    return onClick != nullptr && enabledLook && state.canAct();
}

void IconButton::click()
{
    // Last: the click may close whatever owns this button.
    if (canClick())
        onClick();
}

//==============================================================================
void IconButton::mouseUp (const juce::MouseEvent& e)
{
    if (state.mouseUp (e))
        click();
}

bool IconButton::keyPressed (const juce::KeyPress& key)
{
    return state.keyPressed (key, [this] { click(); });
}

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

    const auto hover = state.isHovered(), pressed = state.isPressed();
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
                     : toggled     ? draw::accent()
                     : hover       ? theme.text
                                   : theme.textDim;
    }

    icons::draw (g, icon, iconArea (b), iconColour, 1.7f);
}

} // namespace velko
