#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/Theme.h"
#include "velko_gui/controls/TypedValueEntry.h"
#include "velko_gui/Wheel.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <optional>

namespace velko
{

namespace knobskins
{
    struct Face;
}

/** The rotary control of a continuous parameter.

    Bound to one parameter through a juce::ParameterAttachment, so host automation,
    undo and presets move it, and everything it sets reaches the host as gestures:
    - drag up (or right, at a quarter of the rate) once the pointer has moved 3 pixels;
      220 pixels cover the range, Shift makes it ten times finer without a jump, and
      the pointer is hidden and unbounded while dragging;
    - the wheel steps by the parameter's wheel rule (whole dB, the next ratio ...);
    - arrows, Page Up/Down, Home, End; Backspace or Delete reset; Return types a value;
    - Alt-click resets; Ctrl-click or the right button opens a menu (reset, enter value,
      copy, paste); a double click types a value.
    One user action is one gesture and one undo step. The shown value, hover and press
    ease once per display frame. Drawn in the look of the theme's skin.
*/
class Knob : public juce::Component
{
public:
    /** Where the light and dark looks light the value arc from. */
    enum Style : int
    {
        fromMinimum = 0,
        fromCentre = 1
    };

    /** The light skin's sizes: caps the knob at 100, 70 or 52 pixels. */
    enum Emphasis : int
    {
        large = 0,
        normal = 1,
        small = 2
    };

    Knob (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager, const juce::String& label,
          Style style = fromMinimum);
    ~Knob() override;

    //==============================================================================
    // Hooks for owners, assigned directly.

    /** Called after every value the knob itself sets. */
    std::function<void()> onChange;

    /** May replace a proposed normalised value; gets the parameter's current normalised
        value too. The result is limited to 0..1. */
    std::function<float (float proposed, float current)> constrain;

    /** A non-empty result replaces the parameter's text in the value window. */
    std::function<juce::String()> textOverride;

    /** A plain value that replaces the parameter's default for resets. */
    std::function<float()> defaultValue;

    /** The normalised wheel step used when there is no wheel rule. */
    float wheelStep = 0.04f;

    /** The plain-value wheel rule; starts as the parameter's default rule. */
    wheel::Rule wheelRule;

    /** Draw the value window (onyx) or the value text (light and dark). */
    bool showValue = true;

    /** Onyx only: the value window alone, without knob and legend. */
    bool compact = false;

    //==============================================================================
    void setLabel (const juce::String& newLabel);
    void setAccent (std::optional<Accent> newAccent);
    void setEmphasis (Emphasis newEmphasis);

    /** The size that fits the light skin's knob of that emphasis with its texts. */
    static juce::Point<int> idealSize (Emphasis emphasis);

    /** The parameter's text for the knob's value. */
    juce::String valueText() const;
    /** What the value window shows: textOverride's text when it gives one, else valueText. */
    juce::String displayText() const;

    /** Sets the parameter to the normalised value `v` (limited to 0..1, then constrained).
        Inside an open gesture (`inGesture`) it only sets the value; otherwise it sends
        one complete gesture, which is one undo step. */
    void setNormalised (float v, bool inGesture);
    void resetToDefault();

    /** Opens the context menu (asynchronously); createMenu builds it. */
    void showMenu();
    juce::PopupMenu createMenu();

    /** Opens the in-place editor for a typed value over the value window. Return
        applies it; Escape, losing the focus or a click elsewhere close it unapplied. */
    void showTextEntry();
    void closeTextEntry();

    /** Sets the value from text in the parameter's units ("-12", "-12 dB", "1.5k");
        false when refused: empty, a disabled knob, or no digit for a float parameter
        (other than "inf" or the infinity sign). */
    bool applyTypedText (const juce::String& text);

    //==============================================================================
    // State, as painted and for tests.
    float getShownValue() const noexcept { return shown.value; }
    float getHoverAmount() const noexcept { return hover.value; }
    float getPressAmount() const noexcept { return press.value; }
    bool isDragging() const noexcept { return dragging; }
    juce::TextEditor* getTextEditor() const noexcept { return entry.getEditor(); }
    juce::Rectangle<float> getKnobArea() const noexcept { return knobArea; }
    juce::Rectangle<int> getLegendArea() const noexcept { return legendArea; }
    juce::Rectangle<int> getValueArea() const noexcept { return valueArea; }

    //==============================================================================
    // The maths behind the interaction and the layout, free of any component.

    /** The normalised movement of a drag whose pointer is `offset` away from where it
        started, counted from `anchor`: up counts fully and right a quarter, 220 pixels
        to the range, a tenth of that when fine. */
    static float dragDelta (juce::Point<int> offset, juce::Point<int> anchor, bool fine) noexcept;

    /** The normalised value `steps` wheel steps away from `value`. A rule whose step
        does not move the normalised value is asked again from its result, at most 64
        times; without a rule each step is `step` (an eighth of it when fine). */
    static float wheelTarget (const juce::RangedAudioParameter& parameter, float value, int steps, bool fine,
                              const wheel::Rule& rule, float step);

    struct Layout
    {
        juce::Rectangle<float> knob;
        juce::Rectangle<int> legend, value;
    };

    /** Where the knob, its legend and its value go inside `bounds` in a skin. */
    static Layout layoutFor (Skin skin, juce::Rectangle<int> bounds, bool compact, Emphasis emphasis);

    /** The in-place editor over the value window: at most 84 wide, 20 high, centred. */
    static juce::Rectangle<int> textEntryBounds (juce::Rectangle<int> valueArea, int knobWidth);

    /** A value text cut into its number and unit: the part after the last space is the
        unit when it holds no digit ("-12.0 dB" -> "-12.0", "dB"; "4 : 1" stays whole). */
    struct ValueParts
    {
        juce::String number, unit;
    };
    static ValueParts splitValueText (const juce::String& text);

    /** Whether clipboard text is worth offering to paste: trimmed, at most 23 characters
        and with a digit. */
    static bool isPastableNumber (const juce::String& clipboardText);

    //==============================================================================
    /** The value as assistive technology reads and sets it: 0..1 in steps of 0.01, the
        value window's text. Read-only while the knob is disabled. */
    class ValueInterface : public juce::AccessibilityValueInterface
    {
    public:
        explicit ValueInterface (Knob& knob);

        bool isReadOnly() const override;
        double getCurrentValue() const override;
        juce::String getCurrentValueAsString() const override;
        void setValue (double newValue) override;
        void setValueAsString (const juce::String& newValue) override;
        AccessibleValueRange getRange() const override;

    private:
        Knob& knob;
    };

    /** The global mouse listener that closes the typed-value entry on a press
        elsewhere; the entry, a member of the knob, owns it. */
    using OutsideClickWatcher = velko::OutsideClickWatcher;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void parameterChanged (float plainValue);
    void advanceFrame (double seconds);
    knobskins::Face faceForPaint() const;
    void endDrag();

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    juce::String label;
    Style style;
    std::optional<Accent> accent;
    Emphasis emphasis = normal;

    float value = 0.0f;
    // The parameter's text for `value`, made when a paint first needs it: a host's
    // automation moves the value more often than the knob is painted.
    mutable juce::String valueString;
    mutable std::optional<float> valueStringFor;
    Animated shown, hover, press;
    FrameClock clock;

    bool armed = false, dragging = false;
    juce::Point<int> dragAnchor;
    bool fineAtAnchor = false;
    float anchorValue = 0.0f;
    float wheelRest = 0.0f;

    juce::Rectangle<float> knobArea;
    juce::Rectangle<int> legendArea, valueArea;

    TypedValueEntry entry { *this };

    FrameCallback frames { *this, [this] (double seconds) { advanceFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace velko
