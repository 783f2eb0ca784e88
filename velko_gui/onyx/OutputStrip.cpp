/*
 * Turns level readings into the state of a strip meter and works out the geometry and texts of the
 * strip around it. onFrame is meant to run once per frame: it takes the source's readings, then
 * updates bar, peak hold, clip flag and highest reading from them. The layout functions keep no
 * state and depend just on their arguments.
 */
#include "velko_gui/onyx/OutputStrip.h"

#include "velko_gui/onyx/Painters.h"

#include <cmath>

namespace velko::onyx
{

namespace
{
    float peakToDb (float peak)
    {
        // The test keeps zero away from log10, which would give minus infinity. A peak of 0.5
        // gives about -6 dB.
        return peak > 0.0f ? std::max (20.0f * std::log10 (peak), StripMeter::silenceDb) : StripMeter::silenceDb;
    }
} // namespace

//==============================================================================
StripMeter::StripMeter (LevelMeterSource& meterSource) : source (meterSource)
{
    source.take (0);
    source.take (1);
}

void StripMeter::onFrame (double seconds)
{
    const auto dt = frames.tick (seconds);
    clock += dt;

    // Channel 0 first; a mono source has nothing in channel 1 and shows channel 0 twice.
    const auto left = source.take (0);
    const auto right = source.channels.load (std::memory_order_relaxed) >= 2 ? source.take (1) : left;

    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        const auto& reading = c == 0 ? left : right;
        const auto peakDb = reading.hasSamples ? peakToDb (reading.peak) : silenceDb;

        // The bar falls at a steady rate in dB but jumps up at once to a louder peak.
        channel.level = std::max (std::max (channel.level - fallDbPerSecond * (float) dt, peakDb), silenceDb);

        // An expired hold drops to the bar's present level, not to silence, so the mark never sits
        // below the bar.
        if (peakDb >= channel.hold || clock - channel.holdTime > holdSeconds)
        {
            channel.hold = channel.level;
            channel.holdTime = clock;
        }

        if (reading.hasSamples && peakDb >= clipDb)
            channel.clip = true;

        if (! heldReading && reading.hasSamples)
            maxReading = std::max (maxReading, peakDb);
    }

    if (heldReading)
        maxReading = heldReading();
}

void StripMeter::reset()
{
    for (auto& channel : channels)
    {
        channel.clip = false;
        // The clock runs on through a reset, since hold times are measured against it.
        channel.hold = channel.level;
        channel.holdTime = clock;
    }

    maxReading = silenceDb;
}

//==============================================================================
float meterYForDb (juce::Rectangle<float> meterArea, float db)
{
    const auto top = meterArea.getY() + 4.8f, length = meterArea.getHeight() - 9.6f;
    // Two straight pieces meet at -24 dB, 62% of the way down: -12 dB lies at 0.31 and -42 dB at
    // 0.62 + 0.38 * 18 / 36 = 0.81. Values above 0 or below -60 dB are held at the ends.
    const auto p = db > -24.0f ? 0.62f * db / -24.0f : 0.62f + 0.38f * (-24.0f - db) / 36.0f;
    return top + juce::jlimit (0.0f, 1.0f, p) * length;
}

std::vector<int> scaleMarks (float meterHeight)
{
    // The limits are in design units of 0.8 pixels, so they fall at heights of 240 and 208 pixels.
    const auto designHeight = meterHeight / 0.8f;

    if (designHeight > 300.0f)
        return { 0, 3, 6, 9, 12, 18, 24, 36, 48, 60 };
    if (designHeight > 260.0f)
        return { 0, 3, 6, 12, 18, 24, 36, 60 };
    return { 0, 6, 12, 24, 60 };
}

juce::String readoutText (float readingDb)
{
    return readingDb > -100.0f ? withMinus (juce::String (readingDb, 1)) : juce::String ("-");
}

StripLayout layoutStrip (int width, int height, int knobCount, bool hasKey, int keyRow)
{
    const auto h = (float) height, cx = 0.5f * (float) width;
    // Two knobs and a key take (127 + 171 + 40) * 0.8 = 270.4. The factors match the loop's steps
    // below, 127 * 0.8 = 101.6 per knob and 40 * 0.8 = 32 for the key.
    const auto stack = knobCount > 0 ? ((float) (knobCount - 1) * 127.0f + 171.0f + (hasKey ? 40.0f : 0.0f)) * 0.8f : 32.0f;

    StripLayout layout;
    layout.readout = { cx - 26.4f, 32.8f, 52.8f, 20.8f };
    layout.meter = { 25.6f, 83.2f, 44.0f, std::max (h - 83.2f - stack, 0.0f) };
    layout.knobs.resize ((size_t) std::max (knobCount, 0));

    // Bottom up: the last knob sits lowest; a key under a knob lifts it and all above.
    float bottom = h - 14.4f;

    for (int i = knobCount - 1; i >= 0; --i)
    {
        const auto withKey = hasKey && i == keyRow;

        if (withKey)
            bottom -= 32.0f;

        // At a height of 400 the last knob's top is 385.6 - 85.6 = 300, or 268 with a key, which
        // then starts at 363.2.
        const auto top = bottom - 85.6f;
        layout.knobs[(size_t) i] = juce::Rectangle<float> (cx - 30.0f, top, 60.0f, 86.0f).toNearestInt();

        if (withKey)
            layout.key = juce::Rectangle<float> (cx - 25.6f, top + 95.2f, 51.0f, 22.0f).toNearestInt();

        bottom -= 101.6f;
    }

    return layout;
}

} // namespace velko::onyx
