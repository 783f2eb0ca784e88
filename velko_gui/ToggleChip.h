#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/ControlState.h"
#include "velko_gui/FrameCallback.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

namespace velko
{

/** A labelled on/off pill, optionally bound to a parameter.

    A click or Return toggles it: a bound chip sends one complete gesture to its
    parameter and follows the parameter back (host automation, undo, presets), an
    unbound one flips itself. `onToggle` then gets the new state. With `onAltClick`
    set, an Alt-click calls it instead of toggling; so does a right-button click,
    because window managers on Linux often take Alt-click for themselves.
    Hover and on ease in and out once per display frame.
*/
class ToggleChip : public juce::Component
{
public:
    ToggleChip (const juce::String& label, juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);
    ~ToggleChip() override;

    std::function<void (bool isOn)> onToggle;
    std::function<void()> onAltClick;

    /** Lights the chip in the theme's danger colour instead of the accent. */
    bool danger = false;
    /** An icon (24-unit grid) left of the label, shown while `hasIcon` is set. */
    bool hasIcon = false;
    juce::Path icon;

    /** Sets the state; the lit look animates towards it. */
    void setOn (bool shouldBeOn);
    bool isOn() const noexcept { return on; }

    /** Replaces the label (and the accessibility title). */
    void setLabel (const juce::String& newLabel);
    const juce::String& getLabel() const noexcept { return label; }

    /** The width that shows the whole label (and the icon) in the current skin. */
    int getIdealWidth() const;

    /** The animated hover and on amounts (0..1), as painted. */
    float getHoverAmount() const noexcept { return hover.value; }
    float getOnAmount() const noexcept { return onAmount.value; }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override { state.mouseEnter(); }
    void mouseExit (const juce::MouseEvent&) override { state.mouseExit(); }
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override { state.enablementChanged(); }
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void toggle();
    void advanceFrame (double seconds);
    void paintDark (juce::Graphics&, juce::Colour chipColour);
    void paintLight (juce::Graphics&, juce::Colour chipColour);

    juce::String label;
    bool on = false;
    ControlState state;
    Animated hover, onAmount;
    FrameClock clock;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    FrameCallback frames { *this, [this] (double seconds) { advanceFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleChip)
};

} // namespace velko
