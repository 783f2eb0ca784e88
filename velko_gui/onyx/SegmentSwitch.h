#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <vector>

#include "velko_gui/ControlState.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/onyx/Finish.h"

namespace velko::onyx
{

/** A row of labelled segments in a glass window, one of them selected. With a single
    label it is an on/off switch whose off state (index -1) selects no segment; labels
    exactly "OFF" and "ON" make a two-way switch that a click anywhere flips.

    A click, Return, Left, Right or the accessibility action change the index and then
    report it through `onChange`; the owner shows values with setIndex, which never
    reports.
*/
class SegmentSwitch : public juce::Component
{
public:
    /** The flag is accepted for callers that pass one and has no effect. */
    SegmentSwitch (juce::StringArray labels, bool, const juce::String& title);
    ~SegmentSwitch() override;

    std::function<void (int index)> onChange;
    std::function<Finish()> getFinish; // empty: purple

    /** Shows `newIndex`, held to the switch's range; never calls onChange. */
    void setIndex (int newIndex);
    int getIndex() const noexcept { return index; }

    /** What a user's choice of `newIndex` does: nothing when it is the current index
        or the switch is disabled; else shows it (held to the range) and reports it. */
    void set (int newIndex);

    const juce::StringArray& getLabels() const noexcept { return labels; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void enablementChanged() override { state.enablementChanged(); }
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int count() const noexcept { return labels.size(); }
    int lowest() const noexcept { return count() == 1 ? -1 : 0; }
    int clamped (int i) const noexcept;
    void store (int newIndex);
    void report();
    int toggled() const noexcept;
    void fitLabels (float segmentWidth);

    const juce::StringArray labels;
    int index;
    ControlState state;

    // The labels' fitted fonts and laid-out lines, kept from paint to paint.
    std::vector<juce::Font> labelFonts;
    std::vector<text::CachedText> labelTexts;
    float fittedWidth = -1.0f;
    Skin fittedSkin = Skin::onyx;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSwitch)
};

/** Binds a SegmentSwitch to a two-state parameter: a value of 0.5 or more shows on
    (the only segment of a one-label switch, else segment 1), and choosing a segment
    sends one complete, undoable gesture, on or off, when the value changes. When the
    attachment goes it takes the switch's onChange with it. */
class SwitchAttachment
{
public:
    SwitchAttachment (SegmentSwitch& control, juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);
    ~SwitchAttachment();

private:
    SegmentSwitch& control;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (SwitchAttachment)
};

//==============================================================================
// The switch's geometry and label fitting, for callers that measure and for tests.

/** The segment under `x` of a row `width` wide with `count` equal segments, held to
    the row; -1 when there is no segment or no width. */
int segmentAt (float x, float width, int count);

/** The label font for a segment `segmentWidth` wide: `font` when the label fits in
    segmentWidth - 2; else without extra kerning; if still too wide, its height scaled
    to fit but never below 0.72 of it. */
juce::Font fitSegmentLabel (const juce::Font& font, const juce::String& label, float segmentWidth);

} // namespace velko::onyx
