#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/spare/LayerCache.h"
#include "velko_plugin/DisplayFeeds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

namespace velko
{

/** A few seconds of level history scrolling from right (now) to left: the input
    level as a faint filled curve, the output level as a filled curve with a gradient,
    the gain reduction hanging from the top, optionally a detector lane, and
    optionally a dashed threshold line bound to a parameter that the user drags
    (Shift for fine steps, double-click for the default). Hovering reads the values at
    that moment in a tag.

    The graph reads HistoryFifo frames (120 a second) once per display frame, at most
    2048 of them. Its curves scroll in an image of their own: a frame renders only the
    columns that came in, and a history that does not change is not repainted.
    Message thread only. */
class ScrollingGraph : public juce::Component
{
public:
    using Frame = HistoryFifo::Frame;

    static constexpr int framesPerSecond = 120;
    static constexpr int maxFramesPerDisplayFrame = 2048;
    static constexpr float nearLinePixels = 7.0f;

    /** Shows `seconds` of history: seconds * 120 frames, at least 2. */
    ScrollingGraph (HistoryFifo& fifo, double seconds);
    ~ScrollingGraph() override;

    void setRange (float minDb, float maxDb);

    /** Shows the detector lane, its level less `offset`, named `label` in the hover
        readout. A `caption` (kept only while shown) turns the graph into a detector
        view: no input and output curves, no level labels, the caption in the corner. */
    void setDetector (bool shown, float offset, const juce::String& label, const juce::String& caption);

    /** The parameter of the dashed threshold line, or none; replaceable at any time. */
    void setThresholdParameter (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);

    float yForDb (float db) const noexcept;
    float dbForY (float y) const noexcept;
    bool isNearThreshold (float y) const noexcept;

    /** The hover text for the moment under x: "now" or "-1.5 s", the levels and the
        gain change, e.g. "-0.5 s   in -12.0   out -15.5   GR -3.5 dB". */
    juce::String readoutAt (float x) const;

    /** Sets the help text for where the pointer is and what the graph is bound to. */
    void updateHelp();

    /** One display frame at `seconds`. */
    void onFrame (double seconds);

    juce::Rectangle<float> getPlot() const noexcept { return plot; }
    int historySize() const noexcept { return (int) history.size(); }
    float getThreshold() const noexcept { return threshold; }
    const juce::String& getReadout() const noexcept { return readout; }
    float getHoverX() const noexcept { return hoverX; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class CurveStrip;

    const Frame& frameAt (int position) const noexcept; // 0 = oldest
    juce::Rectangle<int> plotRepaintArea() const;
    juce::Rectangle<int> thresholdArea (juce::Rectangle<float>& tag) const;
    void setHoverX (float x);
    void paintThreshold (juce::Graphics&);
    void paintLabels (juce::Graphics&);
    void paintHover (juce::Graphics&) const;

    HistoryFifo& fifo;
    std::vector<Frame> history;
    int writeIndex = 0;
    juce::int64 framesRead = 0;   // every frame the ring has taken, for the scrolling image
    juce::int64 steadyFrames = 0; // frames equal to the one before, in a row
    float minDb = -60.0f, maxDb = 0.0f;

    juce::RangedAudioParameter* thresholdParameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> thresholdAttachment;
    float threshold = 0.0f;
    bool nearLine = false, dragging = false;
    float lastDragY = 0.0f, dragValue = 0.0f;

    float hoverX = -1.0f;
    juce::String readout;
    double hoverClock = 1.0;
    Animated lineEmphasis;

    juce::Rectangle<float> plot;
    bool detectorShown = false;
    float detectorOffset = 0.0f;
    juce::String detectorLabel { "det" }, caption;

    FrameClock frameClock;
    std::unique_ptr<CurveStrip> strip;
    LayerCache labels, thresholdLayer;

    // Last member: detached first when the graph goes.
    FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingGraph)
};

} // namespace velko
