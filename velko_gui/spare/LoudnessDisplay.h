#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_plugin/DisplayFeeds.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

namespace velko
{

/** A readout of a loudness measurement: the integrated loudness in large figures,
    short-term, momentary, maximum momentary, loudness range and maximum true peak in
    rows below, a loudness target (click to cycle) with the distance to it, and a
    "reset" area that asks the measurement to restart.

    The numbers refresh five times a second, so they can be read while the music
    plays; the display repaints only when a shown number changed. Message thread only. */
class LoudnessDisplay : public juce::Component
{
public:
    struct Target
    {
        float lufs;
        const char* label;
    };

    static const std::array<Target, 5>& targets();

    /** One shown number: the first reading at once, then the latest reading every
        `period` seconds. */
    struct Readout
    {
        double period = 0.2, timer = 0.0;
        float shown = 0.0f, candidate = 0.0f;
        bool started = false;

        /** Takes a frame's reading; true when the shown value changed. */
        bool update (float reading, double dt) noexcept;
    };

    enum Row
    {
        integrated,
        shortTerm,
        momentary,
        maxMomentary,
        range,
        truePeak,
        numRows
    };

    explicit LoudnessDisplay (LoudnessMeter& meter);

    /** One display frame at `seconds`. */
    void onFrame (double seconds);

    float shownValue (Row row) const noexcept { return readouts[(size_t) row].shown; }
    int getTargetIndex() const noexcept { return targetIndex; }
    juce::Rectangle<int> getTargetArea() const noexcept { return targetArea; }
    juce::Rectangle<int> getResetArea() const noexcept { return resetArea; }

    /** The height of each row below the big figure for a display `height` high. */
    static float rowHeight (int height) noexcept;

    /** A loudness with one decimal, or "--.-" at or below -69.9. */
    static juce::String lufsText (float lufs);

    /** The distance of `integratedLufs` to a target as text ("+0.6 LU") and in its
        screen-theme colour: good within 1 LU, warning above, the accent below;
        "--" in the faint text colour before a loudness is measured. */
    struct Distance
    {
        juce::String text;
        juce::Colour colour;
    };
    static Distance distanceTo (float integratedLufs, float targetLufs);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void paintRows (juce::Graphics&, juce::Rectangle<float> area) const;
    void paintTarget (juce::Graphics&) const;

    LoudnessMeter& meter;
    int targetIndex = 0;
    juce::Rectangle<int> targetArea, resetArea;
    std::array<Readout, numRows> readouts;
    FrameClock frameClock;

    // Last member: detached first when the display goes.
    FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessDisplay)
};

} // namespace velko
