// The output strip's meter, fed through a real LevelMeterSource and driven with
// made-up frame times, and its scale, readout text and layout.
#include "velko_gui/onyx/OutputStrip.h"

#include <gtest/gtest.h>

using velko::LevelMeterSource;
using velko::onyx::StripMeter;

namespace
{
constexpr double frame = 1.0 / 60.0;
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

/** Feeds one block whose peak is `left` on channel 0 and `right` on channel 1. */
void feed (LevelMeterSource& source, float left, float right, int channels = 2)
{
    juce::AudioBuffer<float> block (channels, 64);
    block.clear();
    // A single sample carries the peak. The right one is fed negative, so a source that ignored
    // the sign of samples would fail to find it.
    block.setSample (0, 10, left);
    if (channels > 1)
        block.setSample (1, 20, -right);
    source.feed (block, channels, block.getNumSamples());
}

// Time is a plain number that the tests move forward, so seconds of meter motion run at once and
// without a real clock. The source is declared before the meter, which is built on it.
struct Meter : ::testing::Test
{
    /** Runs `count` frames at 60 per second from the current time. */
    void frames (int count)
    {
        // The clock moves before the call and keeps its value, so a later call continues where
        // this one stopped.
        for (int i = 0; i < count; ++i)
            meter.onFrame (now += frame);
    }

    LevelMeterSource source;
    StripMeter meter { source };
    double now = 100.0;
};

TEST_F (Meter, BarsRiseAtOnceAndFall15DbPerSecondOfSilenceAndHoldsDropAfterOneAndAHalfSeconds)
{
    feed (source, 0.5f, 0.25f);
    frames (1);
    // About -6.02 dB on the left and -12.04 dB on the right.
    const auto leftDb = 20.0f * std::log10 (0.5f), rightDb = 20.0f * std::log10 (0.25f);
    EXPECT_FLOAT_EQ (leftDb, meter.channel (0).level);
    EXPECT_FLOAT_EQ (rightDb, meter.channel (1).level);
    EXPECT_FLOAT_EQ (leftDb, meter.channel (0).hold);

    // 60 frames are one second of silence, so both bars lose 15 dB: the left goes from -6.02 to
    // -21.02. The tolerance covers the rounding of 60 small steps.
    frames (60);
    EXPECT_NEAR (leftDb - 15.0f, meter.channel (0).level, 1.0e-3);
    EXPECT_NEAR (rightDb - 15.0f, meter.channel (1).level, 1.0e-3);

    // The checks stand at 89 and 91 frames because frame 90 falls on 1.5 s itself, where rounding
    // would decide.
    frames (29);     // 89 frames of silence: the hold waits
    EXPECT_FLOAT_EQ (leftDb, meter.channel (0).hold);
    frames (2);      // 91, past 1.5 s: down to its bar
    EXPECT_FLOAT_EQ (meter.channel (0).level, meter.channel (0).hold);
    EXPECT_FLOAT_EQ (meter.channel (1).level, meter.channel (1).hold);

    // ...and again 1.5 s later, not at every frame in between.
    const auto dropped = meter.channel (0).hold;
    // 80 frames are 1.33 s, still within the second wait.
    frames (80);
    EXPECT_FLOAT_EQ (dropped, meter.channel (0).hold);
    frames (12);
    // 92 frames are 1.53 s, past the wait. The bar has lost about 22.5 dB between the two drops,
    // so the hold falls by more than 20.
    EXPECT_LT (meter.channel (0).hold, dropped - 20.0f);

    // The readout keeps its maximum through all of it; the bar ends at silence.
    EXPECT_FLOAT_EQ (leftDb, meter.getMaxReading());
    // Ten seconds would take off 150 dB. The bar stops at silenceDb exactly, hence the exact
    // comparison.
    frames (600);
    EXPECT_EQ (StripMeter::silenceDb, meter.channel (0).level);
    EXPECT_FALSE (meter.channel (0).clip);
}

TEST_F (Meter, FullScaleWithinAThousandthOfADecibelLatchesTheLamp)
{
    // The two peaks lie just either side of -0.001 dB, so the lamp lights slightly below full
    // scale.
    feed (source, 0.99988f, 0.99989f);    // -0.00104 dB and -0.00096 dB
    frames (1);
    EXPECT_FALSE (meter.channel (0).clip);
    EXPECT_TRUE (meter.channel (1).clip);

    frames (600);
    EXPECT_TRUE (meter.channel (1).clip) << "the lamp stays on after the signal drops";
    EXPECT_GE (meter.getMaxReading(), StripMeter::clipDb);

    // A frame interval is taken from the clock, however late the frame comes.
    feed (source, 1.5f, 0.1f);
    // Thirty seconds pass in a single frame. The peak that arrived in between must still light the
    // lamp and reach the readout.
    meter.onFrame (now += 30.0);
    EXPECT_TRUE (meter.channel (0).clip);
    EXPECT_NEAR (20.0f * std::log10 (1.5f), meter.getMaxReading(), 1.0e-4);
}

TEST_F (Meter, AMonoSourceDrivesBothBars)
{
    feed (source, 0.5f, 0.0f, 1);
    ASSERT_EQ (1, source.channels.load());
    frames (1);
    EXPECT_FLOAT_EQ (meter.channel (0).level, meter.channel (1).level);
    // 0.5 is -6.02 dB. Without this check the comparison above would also pass with both bars
    // silent.
    EXPECT_GT (meter.channel (1).level, -7.0f);
}

TEST_F (Meter, TheResetClickClearsLampsHoldsAndReadout)
{
    feed (source, 1.0f, 1.0f);
    frames (1);
    // Half a second of silence takes the bar 7.5 dB below its hold, so that the reset has
    // something to bring down.
    frames (30);
    ASSERT_TRUE (meter.channel (0).clip);
    ASSERT_GT (meter.channel (0).hold, meter.channel (0).level);

    meter.reset();
    for (int c : { 0, 1 })
    {
        EXPECT_FALSE (meter.channel (c).clip);
        // The hold drops to its bar and not to silence; the readout below does go back to silence.
        EXPECT_FLOAT_EQ (meter.channel (c).level, meter.channel (c).hold);
    }
    EXPECT_EQ (StripMeter::silenceDb, meter.getMaxReading());

    // The hold starts its wait again from the click.
    const auto heldAt = meter.channel (0).hold;
    // Had the wait not begun again, the 30 frames before the click would make this 119, past the
    // 90 at which the hold drops.
    frames (89);
    EXPECT_FLOAT_EQ (heldAt, meter.channel (0).hold);
}

TEST_F (Meter, AfterAPauseTheBarsStartFromSilenceAndTheLampsAndReadoutStillLatch)
{
    // A window hidden for a while, or a message thread stalled: the frames stop, the
    // source gathers. A gap up to the pause still shows what came as the bar.
    for (const auto& [gap, replayed] : { std::pair { 0.3, true }, std::pair { 0.5, false } })
    {
        SCOPED_TRACE (gap);
        // Clears the lamp and maximum left by the first round, which could otherwise satisfy the
        // checks of the second.
        meter.reset();
        feed (source, 0.5f, 0.5f);
        frames (1);
        feed (source, 1.5f, 0.1f);
        meter.onFrame (now += gap);

        const auto peakDb = 20.0f * std::log10 (1.5f);
        // A gap of 0.3 s still shows the gathered peak as the bar, one of 0.5 s starts from
        // silence. The lamp and the readout below take the peak in both cases.
        EXPECT_FLOAT_EQ (replayed ? peakDb : StripMeter::silenceDb, meter.channel (0).level);
        EXPECT_FLOAT_EQ (meter.channel (0).level, meter.channel (0).hold);
        EXPECT_TRUE (meter.channel (0).clip);
        EXPECT_FLOAT_EQ (peakDb, meter.getMaxReading());

        // The next frame shows the audio of the moment.
        feed (source, 0.25f, 0.25f);
        frames (1);
        // After the short gap the bar stands at 3.52 dB and falls by 15 / 60 = 0.25, which is
        // still above the new peak of -12.04. After the long one it rises from silence to that
        // peak.
        EXPECT_NEAR (replayed ? peakDb - 0.25f : 20.0f * std::log10 (0.25f), meter.channel (0).level, 1.0e-4);
        // 200 frames lower the bar by 50 dB, well below the -6 dB with which the next round
        // starts.
        frames (200);
    }
}

TEST (StripMeterStart, AFreshMeterShowsNothingThatArrivedBeforeIt)
{
    LevelMeterSource source;
    // Fed before the meter exists, so the source already holds a full-scale peak that would light
    // both lamps if the meter took it over.
    feed (source, 1.0f, 1.0f);    // audio that played while no editor was open

    StripMeter meter (source);
    meter.onFrame (5.0);
    EXPECT_EQ (StripMeter::silenceDb, meter.channel (0).level);
    EXPECT_FALSE (meter.channel (0).clip);
    EXPECT_FALSE (meter.channel (1).clip);
    EXPECT_EQ (StripMeter::silenceDb, meter.getMaxReading());
}

TEST (StripMeterStart, AHeldReadingReplacesThePeakOncePerFrame)
{
    LevelMeterSource source;
    StripMeter meter (source);
    int reads = 0;
    // Counts its calls, to show that one frame asks for the reading once and not once per channel.
    meter.heldReading = [&reads] { ++reads; return -3.5f; };

    feed (source, 1.0f, 1.0f);
    meter.onFrame (1.0);
    EXPECT_EQ (1, reads);
    // The block's own peak is 0 dB, so -3.5 can only have come from the callback. The lamp still
    // follows the signal.
    EXPECT_EQ (-3.5f, meter.getMaxReading());
    EXPECT_TRUE (meter.channel (0).clip);
}

//==============================================================================
TEST (StripScale, DecibelsToTheTube)
{
    const juce::Rectangle<float> glass (25.6f, 83.2f, 44.0f, 214.4f);
    // The tube is inset by 4.8 at the top and bottom, so it starts at 88 and is 204.8 long.
    const float top = 83.2f + 4.8f, length = 214.4f - 9.6f;

    struct Case { float db, proportion; };
    for (const auto& c : { Case { 6.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { -12.0f, 0.31f }, Case { -24.0f, 0.62f },
                           Case { -42.0f, 0.81f }, Case { -60.0f, 1.0f }, Case { -120.0f, 1.0f } })
    {
        SCOPED_TRACE (c.db);
        // -12 dB lies at 88 + 0.31 * 204.8 = 151.5. The scale is not even: the top 12 dB take 31 %
        // of the tube and the 18 dB from -24 to -42 take 19 %. Values above 0 or below -60 stay at
        // the ends.
        EXPECT_NEAR (top + c.proportion * length, velko::onyx::meterYForDb (glass, c.db), 1.0e-3);
    }
}

TEST (StripScale, MarkCountsFollowTheMetersDesignHeight)
{
    struct Case { float designHeight; size_t marks; };
    for (const auto& c : { Case { 301.0f, 10 }, Case { 261.0f, 8 }, Case { 259.0f, 5 }, Case { 268.0f, 8 } })
    {
        SCOPED_TRACE (c.designHeight);
        // Heights are passed at 0.8 of the design height: 268 gives 214.4, the tube of the strip
        // layout below. Between 259 and 261 the count goes from 5 to 8, while the end marks 0 and
        // 60 stay.
        const auto marks = velko::onyx::scaleMarks (0.8f * c.designHeight);
        EXPECT_EQ (c.marks, marks.size());
        EXPECT_EQ (0, marks.front());
        EXPECT_EQ (60, marks.back());
    }
}

TEST (StripScale, ReadoutTexts)
{
    struct Case { float db; juce::String text; };
    // From -100 dB down the text is a bare hyphen. Just above that, -99.94 is still a number,
    // rounded to one decimal, and real numbers use the minus sign instead of the hyphen.
    const Case cases[] = {
        { -120.0f, "-" }, { -100.0f, "-" }, { -99.94f, minus + "99.9" }, { -6.0206f, minus + "6.0" },
        { -0.3f, minus + "0.3" }, { 0.0f, "0.0" }, { 3.52f, "3.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_EQ (c.text, velko::onyx::readoutText (c.db));
    }
}

TEST (StripLayoutTest, TheProductsStripAtDesignSize)
{
    // Two knobs and no key, for which -1 stands as the knob index. The knobs sit 102 apart, and
    // the lower one ends at 436 + 86 = 522, 14 above the strip's bottom.
    const auto layout = velko::onyx::layoutStrip (76, 536, 2, false, -1);
    EXPECT_EQ (juce::Rectangle<float> (11.6f, 32.8f, 52.8f, 20.8f), layout.readout);
    EXPECT_FLOAT_EQ (25.6f, layout.meter.getX());
    EXPECT_FLOAT_EQ (83.2f, layout.meter.getY());
    EXPECT_FLOAT_EQ (44.0f, layout.meter.getWidth());
    EXPECT_NEAR (214.4f, layout.meter.getHeight(), 1.0e-4);
    ASSERT_EQ (2u, layout.knobs.size());
    EXPECT_EQ (juce::Rectangle<int> (8, 334, 60, 86), layout.knobs[0]);
    EXPECT_EQ (juce::Rectangle<int> (8, 436, 60, 86), layout.knobs[1]);
    EXPECT_TRUE (layout.key.isEmpty());
}

TEST (StripLayoutTest, AKeyUnderAKnobLiftsItAndTheKnobsAbove)
{
    const auto layout = velko::onyx::layoutStrip (76, 536, 2, true, 1);
    // The key costs 32 units of height, taken from the tube. Both knobs move up by the same
    // amount, from 334 to 302 and from 436 to 404.
    EXPECT_NEAR (214.4f - 32.0f, layout.meter.getHeight(), 1.0e-4);
    EXPECT_EQ (juce::Rectangle<int> (8, 302, 60, 86), layout.knobs[0]);
    EXPECT_EQ (juce::Rectangle<int> (8, 404, 60, 86), layout.knobs[1]);
    // The lower knob now ends at 404 + 86 = 490, so the key at 499 leaves 9 units between them.
    EXPECT_EQ (juce::Rectangle<int> (12, 499, 51, 22), layout.key);
    EXPECT_LE (layout.key.getBottom(), 536);

    const auto bare = velko::onyx::layoutStrip (76, 300, 0, false, -1);
    EXPECT_TRUE (bare.knobs.empty());
    // Without knobs the tube runs from 83.2 down to 32 above the strip's bottom: 300 - 83.2 - 32 =
    // 184.8.
    EXPECT_NEAR (300.0f - 83.2f - 32.0f, bare.meter.getHeight(), 1.0e-4);
}

} // namespace
