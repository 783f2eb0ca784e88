/*
 * Draws and drives a two-state chip in a dark and a light skin. Clicks, keys and accessibility
 * presses meet in toggle(), which writes the bound parameter if there is one and otherwise calls
 * setOn(). There `on` flips at once, while `onAmount` only gets a new target; advanceFrame() then
 * eases it and `hover` frame by frame and asks for repaints. Painting reads those eased amounts
 * and changes no state, whereas accessibility reads `on` itself.
 */
#include "velko_gui/ToggleChip.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Icons.h"
#include "velko_gui/Text.h"

namespace velko
{

namespace
{
    constexpr double hoverSeconds = 0.08, onSeconds = 0.07;

    juce::Font labelFont (bool bold)
    {
        return Theme::font (draw::lightSkin() ? 13.0f : 12.0f, bold ? Weight::semiBold : Weight::medium);
    }

    // An icon square of side `side` at the left of `content`, vertically centred;
    // `content` then starts after it and a small gap.
    juce::Rectangle<float> takeIconBox (juce::Rectangle<float>& content, float side)
    {
        const auto box = juce::Rectangle<float> (content.getX(), content.getCentreY() - 0.5f * side, side, side);
        content.removeFromLeft (side);
        content.removeFromLeft (juce::jmin (content.getWidth(), 4.0f));
        return box;
    }

    constexpr KeyTable keys { .returnActivates = true };
} // namespace

ToggleChip::ToggleChip (const juce::String& labelText, juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager)
    : label (labelText), state (*this, keys)
{
    setTitle (label);

    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { setOn (value >= 0.5f); }, undoManager);
        // The attachment reports later changes by itself, but not the present value. This call
        // runs setOn() with it and must come before snap(), which jumps to the target set there.
        attachment->sendInitialUpdate();
        onAmount.snap(); // a chip that starts on is drawn on from the first frame
    }
}

ToggleChip::~ToggleChip() = default;

void ToggleChip::setOn (bool shouldBeOn)
{
    on = shouldBeOn;
    // Only the target moves here. onToggle is left alone, so automation or undo arriving through
    // the attachment is not reported as a user's toggle.
    onAmount.target = on ? 1.0f : 0.0f;
    repaint();
}

void ToggleChip::setLabel (const juce::String& newLabel)
{
    label = newLabel;
    setTitle (label);
    repaint();
}

int ToggleChip::getIdealWidth() const
{
    const auto light = draw::lightSkin();
    // Measured in the semi-bold weight of a lit chip, so the width does not depend on the state.
    // The dark skin's 26 units include two 10-unit insets: a 41.2-unit label without an icon gives
    // 42 + 26 = 68.
    const auto textWidth = (int) std::ceil (stringBounds (labelFont (true), printCase (label)).getWidth());
    return textWidth + (light ? 40 : 26) + (hasIcon ? (light ? 12 : 14) : 0);
}

void ToggleChip::toggle()
{
    // Taken before the change, because the attachment may call setOn() during the write and flip
    // `on`; negating it afterwards would hand onToggle the old state.
    const auto newState = ! on;

    // A bound chip changes only its parameter; the attachment brings the state back.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
    else
        setOn (newState);

    if (onToggle != nullptr)
        onToggle (newState);
}

//==============================================================================
void ToggleChip::mouseUp (const juce::MouseEvent& e)
{
    if (! state.mouseUp (e))
        return;

    // Without a handler, these clicks fall through and toggle like a plain one.
    if (onAltClick != nullptr && (e.mods.isAltDown() || e.mods.isPopupMenu()))
    {
        onAltClick();
        return;
    }

    toggle();
}

bool ToggleChip::keyPressed (const juce::KeyPress& key)
{
    return state.keyPressed (key, [this] { toggle(); });
}

std::unique_ptr<juce::AccessibilityHandler> ToggleChip::createAccessibilityHandler()
{
    return pressHandler (
        *this, juce::AccessibilityRole::toggleButton, [this] { toggle(); },
        [this] {
            // Checkable is set in both states, so that a chip that is off reads as unchecked and
            // not as a plain button.
            const auto checkable = juce::AccessibleState().withCheckable();
            return on ? checkable.withChecked() : checkable;
        });
}

//==============================================================================
void ToggleChip::advanceFrame (double seconds)
{
    // The hover look eases towards the shared hover state, so disabling fades it out
    // as the mouse leaving does.
    hover.target = state.isHovered() ? 1.0f : 0.0f;
    const auto dt = clock.tick (seconds);
    // Both advances run before the test below: inside the `||`, a moving hover would skip the on
    // animation for that frame.
    const auto hoverMoved = hover.advance (dt, hoverSeconds);
    const auto onMoved = onAmount.advance (dt, onSeconds);

    if (hoverMoved || onMoved)
        repaint();
}

void ToggleChip::paint (juce::Graphics& g)
{
    const draw::DisabledLayer dimmed (g, ! isEnabled());
    const auto chipColour = danger ? Theme::get().danger : draw::accent();

    if (draw::lightSkin())
        paintLight (g, chipColour);
    else
        paintDark (g, chipColour);
}

void ToggleChip::paintDark (juce::Graphics& g, juce::Colour chipColour)
{
    const auto& theme = Theme::get();
    const auto h = hover.value, o = onAmount.value;
    const auto r = draw::outlineArea (getLocalBounds().toFloat());
    const auto radius = 0.5f * r.getHeight();

    g.setColour (theme.raised.interpolatedWith (theme.raisedHi, h));
    g.fillRoundedRectangle (r, radius);

    if (o > 0.001f)
    {
        // Half lit, the tint has alpha 0.08 and the outline 0.275. Either branch leaves its colour
        // set for the stroke that follows.
        g.setColour (chipColour.withAlpha (0.16f * o));
        g.fillRoundedRectangle (r, radius);
        g.setColour (chipColour.withAlpha (0.55f * o));
    }
    else
    {
        g.setColour (theme.line);
    }

    g.drawRoundedRectangle (r, radius, 1.0f);

    // The ring runs just inside the pill: 3 units outside it, where other controls
    // draw theirs, it would fall outside the chip's bounds and never show.
    if (hasKeyboardFocus (false))
        draw::focusRing (g, r.reduced (3.5f), juce::jmax (0.0f, radius - 3.5f));

    // Hover goes only halfway to the full text colour, and the on colour is mixed in last, so a
    // fully lit chip's text ignores hover.
    const auto textColour = theme.textDim.interpolatedWith (theme.text, 0.5f * h)
                                .interpolatedWith (chipColour.brighter (0.2f), o);
    auto content = r.reduced (10.0f, 0.0f);

    if (hasIcon)
        icons::draw (g, icon, takeIconBox (content, juce::jmin (content.getWidth(), 0.62f * r.getHeight())), textColour, 1.8f);

    g.setColour (textColour);
    // The weight cannot ease like the colours, so it switches halfway.
    g.setFont (labelFont (o > 0.5f));
    text::drawText (g, printCase (label), content,
                    hasIcon ? juce::Justification::centredLeft : juce::Justification::centred, true);
}

void ToggleChip::paintLight (juce::Graphics& g, juce::Colour chipColour)
{
    const auto& theme = Theme::get();
    const auto h = hover.value, o = onAmount.value;
    const auto r = draw::outlineArea (getLocalBounds().toFloat());

    // A key that sinks 2.1 units into its side as it lights.
    const auto body = juce::Rectangle<float> (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                                              juce::jmax (0.0f, juce::jmax (0.0f, r.getHeight() - 2.0f) - 3.0f));
    const auto pressed = 0.7f * o;
    // The face drops by at most 2.1 units, within the 3 taken off the body's height: in a 24-unit
    // area starting at 0 the body spans 1 to 20 and the sunk face ends at 22.1.
    const auto face = body.translated (0.0f, 3.0f * pressed);
    const auto colour = theme.raised.interpolatedWith (theme.raisedHi, h).interpolatedWith (chipColour, o);

    draw::raised (g, body, 4.0f, colour, pressed);
    draw::hoverEdge (g, face, 4.0f, h * (1.0f - o));
    draw::led (g, { body.getRight() - 8.5f, face.getY() + 8.5f }, o > 0.5f, draw::ledOnColour (colour));

    // The ring traces the face's edge, inside the chip's bounds.
    if (hasKeyboardFocus (false))
        draw::focusRing (g, face.reduced (3.0f), 1.0f);

    // The text area ends 19 units short of the body's right edge, clear of the lamp centred 8.5
    // units from it.
    auto content = juce::Rectangle<float> (body.getX() + 11.0f, face.getY(),
                                           juce::jmax (0.0f, juce::jmax (0.0f, body.getWidth() - 22.0f) - 8.0f),
                                           face.getHeight());

    if (hasIcon)
        icons::draw (g, icon, takeIconBox (content, juce::jmin (content.getWidth(), 0.55f * body.getHeight())), theme.text, 1.8f);

    g.setColour (theme.text);
    g.setFont (labelFont (o > 0.5f));
    text::drawFittedText (g, printCase (label), content.toNearestInt(),
                          hasIcon ? juce::Justification::centredLeft : juce::Justification::centred, 1, 0.85f);
}

} // namespace velko
