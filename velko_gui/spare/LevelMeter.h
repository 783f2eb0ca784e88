#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/spare/Lcd.h"
#include "velko_gui/spare/LayerCache.h"
#include "velko_plugin/Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velko
{

/** A vertical stereo level meter: per channel a peak bar, an RMS bar, a peak-hold
    marker and a clip lamp, the highest peak since the last click as a number on top
    and an optional caption beneath. The light skin draws LCD segments, the dark and
    onyx skins gradient bars.

    It takes what the audio thread accumulated in a LevelMeterSource once per display
    frame and repaints only when what it shows changed. A click clears the clip lamps
    and the number. Message thread only. */
class LevelMeter : public juce::Component
{
public:
    static constexpr float silenceDb = -120.0f;
    static constexpr float clipDb = -0.001f;
    static constexpr float fallDbPerSecond = 15.0f;
    static constexpr double rmsTimeMs = 300.0;
    static constexpr double holdSeconds = 1.5;

    struct ChannelState
    {
        float bar = silenceDb, rms = silenceDb, hold = silenceDb;
        double holdTime = 0.0;
        bool clip = false;
    };

    /** Where the parts of a meter of the given bounds go. */
    struct Layout
    {
        juce::Rectangle<float> readout, caption;
        float lampTop = 0, lampHeight = 0, barTop = 0, barHeight = 0;
        juce::Rectangle<float> column[2]; // x and width of each channel's column, over the bar's height

        float barBottom() const noexcept { return barTop + barHeight; }
        juce::Rectangle<float> bar() const noexcept { return column[0].getUnion (column[1]); }
        juce::Rectangle<float> lamp (int c) const noexcept { return { column[c].getX(), lampTop, column[c].getWidth(), lampHeight }; }
    };

    LevelMeter (LevelMeterSource& source, const juce::String& caption);

    void setRange (float minDb, float maxDb);

    /** The y of `db` in `area`: bottom - height * clamp((db - minDb) / (maxDb - minDb), 0, 1). */
    static float dbToY (float db, juce::Rectangle<float> area, float minDb, float maxDb);

    static Layout layoutFor (juce::Rectangle<float> bounds, bool withCaption);

    /** One display frame at `seconds`: takes the source's readings and moves the bars. */
    void onFrame (double seconds);

    const ChannelState& channelState (int channel) const noexcept { return channels[channel & 1]; }
    float getMaxPeak() const noexcept { return maxPeak; }

    /** The number on top: "-inf" at or below -99 dB, else one decimal. */
    static juce::String readoutText (float peakDb);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    float normalised (float db) const noexcept;
    juce::Rectangle<int> meterArea (const Layout&) const;
    void paintBars (juce::Graphics&, const Layout&, juce::uint64 inputs);
    void paintSegments (juce::Graphics&, const Layout&) const;

    LevelMeterSource& source;
    juce::String caption;
    ChannelState channels[2];
    float minDb = -60.0f, maxDb = 6.0f;
    float maxPeak = silenceDb;
    double clock = 0.0;
    FrameClock frameClock;
    LayerCache background, peakFill, rmsFill;

    // Last member: detached first when the meter goes.
    FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace velko
