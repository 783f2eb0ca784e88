#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/ControlState.h"
#include "velko_gui/FrameCallback.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace velko
{

/** All values of a choice parameter side by side as segments; a click, an arrow key
    or assistive technology selects one. In the dark and onyx skins a highlight glides
    to the selected segment; the light skin draws each segment as a raised key.

    Every selection that changes the parameter is one complete, undoable gesture;
    selecting what is already selected sends nothing, so hosts see no empty touches.
    The control follows its parameter (automation, presets, undo) for its whole life.
*/
class SegmentedChoice : public juce::Component
{
public:
    /** `labels` name the segments; empty takes the parameter's own choices. */
    SegmentedChoice (juce::AudioParameterChoice& parameter, juce::UndoManager* undoManager,
                     const juce::StringArray& labels = {});
    ~SegmentedChoice() override;

    /** One help text per segment, shown for the hovered segment, else the selected one.
        A list whose length differs from the segments' is kept but never shown. */
    void setSegmentHelp (juce::StringArray help);
    void updateHelp();

    /** The width of one segment as the hit test sees it. */
    float segmentWidth() const;
    /** Where a (possibly fractional) segment position is drawn. */
    juce::Rectangle<float> segmentBounds (float position) const;
    /** The segment under `position`, or -1 beyond the last one. */
    int indexAt (juce::Point<float> position) const;

    int getSelectedIndex() const noexcept { return selected; }
    int getHoverIndex() const noexcept { return hovered; }
    /** The highlight's animated position, in segments. */
    float getHighlightPosition() const noexcept { return highlight.value; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int labelCount() const noexcept { return labels.size(); }
    void select (int index);
    void setHover (int index);
    void advanceFrame (double seconds);
    void paintDark (juce::Graphics&);
    void paintLight (juce::Graphics&);

    juce::StringArray labels, segmentHelp;
    int selected = 0, hovered = -1;
    ControlState state;
    Animated highlight;
    FrameClock clock;
    juce::ParameterAttachment attachment;
    FrameCallback frames { *this, [this] (double seconds) { advanceFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedChoice)
};

} // namespace velko
