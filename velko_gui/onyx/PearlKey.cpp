/*
 * Funnels the mouse, keyboard and accessibility press into one click(), which checks ControlState
 * before it calls the owner's onClick. The lit state is never stored: paint() and the
 * accessibility state ask isOn afresh each time.
 */
#include "velko_gui/onyx/PearlKey.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/WidgetParts.h"

namespace velko::onyx
{

namespace
{
    // A plain Return only, as its design fixes: with a modifier held the key is meant
    // for someone else.
    constexpr KeyTable keys { .returnActivates = true, .plainReturnOnly = true };
} // namespace

PearlKey::PearlKey (juce::Path iconPath, const juce::String& title) : icon (std::move (iconPath)), state (*this, keys)
{
    setTitle (title);
}

PearlKey::~PearlKey() = default;

void PearlKey::setIcon (juce::Path newIcon)
{
    icon = std::move (newIcon);
    repaint();
}

void PearlKey::click()
{
    if (! state.canAct())
        return;

    if (onClick)
        onClick();

    // Runs after onClick because the callback may have changed what isOn returns.
    repaint();
}

bool PearlKey::keyPressed (const juce::KeyPress& key)
{
    return state.keyPressed (key, [this] { click(); });
}

std::unique_ptr<juce::AccessibilityHandler> PearlKey::createAccessibilityHandler()
{
    // Decided once, when the handler is made: an isOn assigned later changes the reported state
    // but not this role.
    const auto toggles = isOn != nullptr;

    return pressHandler (
        *this, toggles ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button,
        [this] { click(); },
        [this] {
            if (! isOn)
                return juce::AccessibleState();

            const auto checkable = juce::AccessibleState().withCheckable();
            return isOn() ? checkable.withChecked() : checkable;
        });
}

void PearlKey::paint (juce::Graphics& g)
{
    const draw::DisabledLayer dimmed (g, ! isEnabled());
    const auto b = getLocalBounds().toFloat();
    // The face sits 2.5 pixels in on each side, so a 40-pixel key gets a 35-pixel face; below 5
    // pixels the size stops at zero instead of going negative.
    const juce::Rectangle<float> face (b.getX() + 2.5f, b.getY() + 2.5f, std::max (b.getWidth() - 5.0f, 0.0f),
                                       std::max (b.getHeight() - 5.0f, 0.0f));
    paintPearlKey (g, face, icon, isOn && isOn(), state.isHovered() ? 1.0f : 0.0f);

    if (hasKeyboardFocus (false))
        paintFocusRing (g, *this, 2.0f);
}

} // namespace velko::onyx
