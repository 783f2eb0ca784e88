#include "velko_gui/onyx/PearlKey.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/WidgetParts.h"

namespace velko::onyx
{

PearlKey::PearlKey (juce::Path iconPath, const juce::String& title) : icon (std::move (iconPath))
{
    setTitle (title);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

PearlKey::~PearlKey() = default;

void PearlKey::setIcon (juce::Path newIcon)
{
    icon = std::move (newIcon);
    repaint();
}

void PearlKey::click()
{
    // JUCE 7 delivers mouse events to disabled components, and assistive technology
    // can press one: the check is ours.
    if (! isEnabled())
        return;

    if (onClick)
        onClick();

    repaint();
}

void PearlKey::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void PearlKey::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void PearlKey::mouseDown (const juce::MouseEvent&)
{
    click();
}

bool PearlKey::keyPressed (const juce::KeyPress& key)
{
    // Only a plain Return: with a modifier held the key is meant for someone else.
    if (! isEnabled() || key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;

    click();
    return true;
}

void PearlKey::focusGained (FocusChangeType) { repaint(); }
void PearlKey::focusLost (FocusChangeType) { repaint(); }

std::unique_ptr<juce::AccessibilityHandler> PearlKey::createAccessibilityHandler()
{
    const auto toggles = isOn != nullptr;

    return pressHandler (*this, toggles ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button,
                         [this] { click(); },
                         [this]
                         {
                             if (! isOn)
                                 return juce::AccessibleState();

                             const auto state = juce::AccessibleState().withCheckable();
                             return isOn() ? state.withChecked() : state;
                         });
}

void PearlKey::paint (juce::Graphics& g)
{
    const draw::DisabledLayer dimmed (g, ! isEnabled());
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> face (b.getX() + 2.5f, b.getY() + 2.5f, std::max (b.getWidth() - 5.0f, 0.0f),
                                       std::max (b.getHeight() - 5.0f, 0.0f));
    paintPearlKey (g, face, icon, isOn && isOn(), hover ? 1.0f : 0.0f);

    if (hasKeyboardFocus (false))
        paintFocusRing (g, *this, 2.0f);
}

} // namespace velko::onyx
