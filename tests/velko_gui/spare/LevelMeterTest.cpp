#include "support/TestClock.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/spare/LevelMeter.h"

#include <gtest/gtest.h>
#include <cmath>

using velko::LevelMeter;
using velko::LevelMeterSource;
using velko::Skin;

namespace
{
constexpr double frame = 1.0 / 60.0;

/** The audio side: a block of a 1 kHz sine at 48 kHz peaking at `gain` (its RMS 3 dB
    lower), the second channel 6 dB below the first, fed into the meter source the way
    the audio wrapper does. */
void feedLevel (LevelMeterSource& source, float gain, int channels = 2, int samples = 800)
{
    juce::AudioBuffer<float> block (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            block.setSample (c, i, (float) (gain * (c == 1 ? 0.5 : 1.0) * std::sin (juce::MathConstants<double>::twoPi * i / 48.0)));
    source.feed (block, channels, samples);
}

constexpr float sineRmsDb = -3.0103f;

float gainFor (float db) { return std::pow (10.0f, db / 20.0f); }

struct LevelMeterTest : ::testing::Test
{
    LevelMeterTest() { meter.setSize (44, 220); }

    /** `count` frames; with a gain, a block of it arrives before each. */
    void run (int count, std::optional<float> gain = std::nullopt)
    {
        for (int i = 0; i < count; ++i)
        {
            if (gain.has_value())
                feedLevel (source, *gain);
            meter.onFrame (now += frame);
        }
    }

    const testsupport::ThemeScope theme { Skin::onyx };
    LevelMeterSource source;
    LevelMeter meter { source, "Out" };
    double now = 50.0;
};
} // namespace

//==============================================================================
TEST_F (LevelMeterTest, BarsFallAt15DbPerSecondAndRmsFollowsWith300Ms)
{
    // The right channel runs 6 dB below the left one.
    run (1, gainFor (-6.0f));
    EXPECT_NEAR (meter.channelState (0).bar, -6.0f, 0.01f);
    EXPECT_NEAR (meter.channelState (1).bar, -12.02f, 0.01f);

    // A constant level moves the RMS by 1 - e^-1 of the way in 300 ms (18 frames,
    // one already run).
    run (17, gainFor (-6.0f));
    const auto rmsTarget = -6.0f + sineRmsDb;
    EXPECT_NEAR (meter.channelState (0).rms, rmsTarget + (-120.0f - rmsTarget) * std::exp (-1.0f), 0.3f);

    // Without samples both fall 15 dB in a second.
    const auto bar = meter.channelState (0).bar, rms = meter.channelState (0).rms;
    run (60);
    EXPECT_NEAR (meter.channelState (0).bar, bar - 15.0f, 0.01f);
    EXPECT_NEAR (meter.channelState (0).rms, rms - 15.0f, 0.01f);

    // ...down to silence, where they stay.
    run (600);
    EXPECT_EQ (meter.channelState (0).bar, LevelMeter::silenceDb);
    EXPECT_EQ (meter.channelState (0).rms, LevelMeter::silenceDb);
}

TEST_F (LevelMeterTest, HoldKeepsAPeakFor1Point5SecondsThenRenews)
{
    run (1, gainFor (-6.0f));
    run (84, gainFor (-40.0f)); // 1.4 s after the peak
    EXPECT_NEAR (meter.channelState (0).hold, -6.0f, 0.01f);

    // Past 1.5 s it takes the bar, which has fallen 15 dB/s from the peak since.
    run (12, gainFor (-40.0f));
    EXPECT_NEAR (meter.channelState (0).hold, -6.0f - 15.0f * 1.5f, 0.3f);

    // A louder peak renews it at once.
    run (1, gainFor (-3.0f));
    EXPECT_NEAR (meter.channelState (0).hold, -3.0f, 0.01f);
}

TEST_F (LevelMeterTest, MonoSourceDrivesBothColumns)
{
    for (int i = 0; i < 10; ++i)
    {
        feedLevel (source, gainFor (-10.0f), 1);
        meter.onFrame (now += frame);
    }

    EXPECT_NEAR (meter.channelState (0).bar, -10.0f, 0.01f);
    EXPECT_EQ (meter.channelState (1).bar, meter.channelState (0).bar);
    EXPECT_EQ (meter.channelState (1).rms, meter.channelState (0).rms);
}

TEST_F (LevelMeterTest, AlmostFullScaleLightsTheClipLampUntilAClick)
{
    testsupport::MouseDriver mouse (meter);
    struct Case
    {
        float peakDb;
        bool clips;
    };
    for (auto [peakDb, clips] : { Case { -0.0005f, true }, Case { -0.002f, false } })
    {
        SCOPED_TRACE (peakDb);
        mouse.click ({ 20.0f, 100.0f });
        run (1, gainFor (peakDb));
        EXPECT_EQ (meter.channelState (0).clip, clips);
        EXPECT_FALSE (meter.channelState (1).clip); // 6 dB lower

        // The lamp and the number show it in the danger colour.
        const auto image = testsupport::renderComponent (meter);
        const auto danger = velko::Theme::screen().danger;
        const auto layout = LevelMeter::layoutFor (meter.getLocalBounds().toFloat(), true);
        const auto lamp = layout.lamp (0).getCentre().toInt();
        EXPECT_EQ (testsupport::coloursNear (image.getPixelAt (lamp.x, lamp.y), danger, 24), clips);
        const auto readoutInk = testsupport::countPixels (image.getClippedImage (layout.readout.toNearestInt()),
                                                          [&] (juce::Colour c) { return testsupport::coloursNear (c, danger, 24); });
        EXPECT_EQ (readoutInk > 0, clips);
    }

    // A click clears the lamps and the number; the hold marker stays.
    run (1, gainFor (-0.0005f));
    const auto hold = meter.channelState (0).hold;
    mouse.click ({ 20.0f, 100.0f });
    EXPECT_FALSE (meter.channelState (0).clip);
    EXPECT_EQ (meter.getMaxPeak(), LevelMeter::silenceDb);
    EXPECT_EQ (meter.channelState (0).hold, hold);

    // A disabled meter ignores clicks.
    run (1, gainFor (-0.0005f));
    meter.setEnabled (false);
    mouse.click ({ 20.0f, 100.0f });
    EXPECT_TRUE (meter.channelState (0).clip);
}

TEST (LevelMeterOnAProcessor, ShowsTheInputTheAudioWrapperFeeds)
{
    const testsupport::ThemeScope onyx (Skin::onyx);
    const auto product = testsupport::makeTestProcessor<testsupport::TestProduct>();
    product->prepareToPlay (48000.0, 800);
    LevelMeter meter (product->inputMeter, "In");

    juce::AudioBuffer<float> block (2, 800);
    juce::MidiBuffer midi;
    double now = 3.0;
    for (int f = 0; f < 150; ++f) // 2.5 s: the RMS has settled
    {
        for (int i = 0; i < 800; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, (float) (gainFor (-12.0f) * std::sin (juce::MathConstants<double>::twoPi * (f * 800 + i) / 48.0)));
        product->processBlock (block, midi);
        meter.onFrame (now += frame);
    }

    EXPECT_NEAR (meter.channelState (0).bar, -12.0f, 0.05f);
    EXPECT_NEAR (meter.channelState (1).rms, -12.0f + sineRmsDb, 0.2f);
    EXPECT_NEAR (meter.getMaxPeak(), -12.0f, 0.05f);
}

TEST (LevelMeterReadout, ShowsMinusInfinityAtOrBelowMinus99)
{
    EXPECT_EQ (LevelMeter::readoutText (-120.0f), "-inf");
    EXPECT_EQ (LevelMeter::readoutText (-99.0f), "-inf");
    EXPECT_EQ (LevelMeter::readoutText (-98.94f), "-98.9");
    EXPECT_EQ (LevelMeter::readoutText (-3.26f), "-3.3");
    EXPECT_EQ (LevelMeter::readoutText (1.5f), "1.5");
}

TEST_F (LevelMeterTest, RepaintsOnlyWhatChanged)
{
    meter.setVisible (true);
    auto& recorder = testsupport::RepaintRecorder::attach (meter);
    const auto layout = LevelMeter::layoutFor (meter.getLocalBounds().toFloat(), true);

    // Silence from the start: nothing moves, nothing is repainted.
    run (30);
    EXPECT_FALSE (recorder.any());

    // A signal moves the bars and the number.
    run (1, gainFor (-12.0f));
    EXPECT_TRUE (recorder.parts.intersects (layout.readout.toNearestInt()));
    EXPECT_TRUE (recorder.parts.intersects (layout.column[0].toNearestInt()));

    // A steady level below the peak moves the bars but not the number.
    run (30, gainFor (-12.0f));
    recorder.clear();
    run (1, gainFor (-20.0f));
    EXPECT_TRUE (recorder.any());
    EXPECT_FALSE (recorder.parts.intersects (layout.readout.toNearestInt()));

    // Once everything has fallen to silence the repaints stop.
    run (600);
    recorder.clear();
    run (200);
    EXPECT_FALSE (recorder.any());
}

//==============================================================================
// The pictures

namespace
{
/** Lengths of the runs of ink and of their start-to-start distances down one pixel
    column of `image` between rows `top` and `bottom`; a run cut by `top` is left out. */
struct Runs
{
    std::vector<int> lengths, pitches;
};

Runs runsDown (const juce::Image& image, int x, int top, int bottom, const std::function<bool (juce::Colour)>& isInk)
{
    Runs runs;
    int start = -1, previousStart = -1;
    for (int y = top; y <= bottom; ++y)
    {
        const bool ink = y < bottom && isInk (image.getPixelAt (x, y));
        if (ink && start < 0)
            start = y;
        if (! ink && start == top)
            start = -1;
        if (! ink && start >= 0)
        {
            runs.lengths.push_back (y - start);
            if (previousStart >= 0)
                runs.pitches.push_back (start - previousStart);
            previousStart = start;
            start = -1;
        }
    }
    return runs;
}
} // namespace

struct SegmentCase
{
    float scale;
    int pitch, thickness;
};

struct LevelMeterSegments : ::testing::TestWithParam<SegmentCase>
{
};

TEST_P (LevelMeterSegments, LightSkinDrawsSegmentsOnTheDevicePixelGrid)
{
    const auto [scale, pitch, thickness] = GetParam();
    const testsupport::ThemeScope light (Skin::instrument);
    LevelMeterSource source;
    LevelMeter meter (source, "In");
    meter.setSize (44, 220);

    // -30 dB of -60..+6: the lit rows end below the middle of the column.
    double now = 1.0;
    for (int i = 0; i < 40; ++i)
    {
        feedLevel (source, gainFor (-30.0f));
        meter.onFrame (now += frame);
    }

    const auto image = testsupport::renderComponent (meter, scale);
    testsupport::writeSnapshot (image, "level-meter-lcd-" + juce::String (scale, 0) + "x");

    // Below the hold marker (and the 0 dB line above it), down one column.
    const auto layout = LevelMeter::layoutFor (meter.getLocalBounds().toFloat(), true);
    const auto x = juce::roundToInt (layout.column[0].getCentreX() * scale);
    const auto holdY = LevelMeter::dbToY (meter.channelState (0).hold, layout.column[0], -60.0f, 6.0f);
    const auto top = juce::roundToInt ((holdY + 3.0f) * scale), bottom = juce::roundToInt (layout.barBottom() * scale);
    const auto anyInk = [] (juce::Colour c) { return c.getAlpha() > 0; };

    // Every row, lit or unlit, is `thickness` device pixels, `pitch` apart.
    const auto rows = runsDown (image, x, top, bottom, anyInk);
    ASSERT_GT (rows.lengths.size(), 20u);
    for (auto length : rows.lengths)
        EXPECT_EQ (length, thickness);
    for (auto p : rows.pitches)
        EXPECT_EQ (p, pitch);

    // The rows in full ink (the RMS bar) are those whose centre lies below its level.
    const auto ink = velko::Theme::screen().text;
    const auto lit = runsDown (image, x, top, bottom, [&] (juce::Colour c) { return testsupport::coloursNear (c, ink, 10); });
    const auto levelY = LevelMeter::dbToY (meter.channelState (0).rms, layout.column[0], -60.0f, 6.0f) * scale;
    const auto expectedRows = (int) std::floor (((float) bottom - levelY - (float) thickness / 2.0f) / (float) pitch) + 1;
    EXPECT_NEAR ((int) lit.lengths.size(), expectedRows, 1);
}

INSTANTIATE_TEST_SUITE_P (Scales, LevelMeterSegments,
                          ::testing::Values (SegmentCase { 1.0f, 3, 2 }, SegmentCase { 2.0f, 6, 4 }));

TEST (LcdSegments, LightsTheRowsWhoseCentreLiesInTheRange)
{
    // A 30-pixel bar at scale 1: rows of 2 pixels every 3 from the bottom, centres at
    // 1/30, 4/30, ... of its height; [0, 0.5] takes the five lowest.
    const testsupport::ThemeScope light (Skin::instrument);
    const auto image = testsupport::renderPainting (6, 30, 1.0f, [] (juce::Graphics& g) {
        velko::lcd::paintSegments (g, {}, { 0.0f, 0.0f, 6.0f, 30.0f }, 0.0f, 0.5f, juce::Colours::red);
    });

    const auto lit = runsDown (image, 3, 0, 30, [] (juce::Colour c) { return c.getAlpha() > 0; });
    EXPECT_EQ (lit.lengths, (std::vector<int> { 2, 2, 2, 2, 2 }));
    EXPECT_EQ (testsupport::inkBounds (image, juce::Colours::transparentBlack), juce::Rectangle<int> (0, 16, 6, 14));
}

TEST (LevelMeterPicture, DarkSkinBarsAndZeroLineSitAtTheirLevels)
{
    const testsupport::ThemeScope dark (Skin::dark);
    LevelMeterSource source;
    LevelMeter meter (source, {});
    meter.setSize (40, 200);

    double now = 1.0;
    for (int i = 0; i < 120; ++i)
    {
        feedLevel (source, gainFor (-12.0f));
        meter.onFrame (now += frame);
    }

    const auto image = testsupport::renderComponent (meter);
    testsupport::writeSnapshot (image, "level-meter-dark");
    const auto layout = LevelMeter::layoutFor (meter.getLocalBounds().toFloat(), false);
    const auto x = juce::roundToInt (layout.column[0].getCentreX());

    // The RMS bar (3 dB under the peak) is opaque up to its level; the peak bar above
    // it is translucent.
    const auto rmsY = juce::roundToInt (LevelMeter::dbToY (meter.channelState (0).rms, layout.column[0], -60.0f, 6.0f));
    const auto peakY = juce::roundToInt (LevelMeter::dbToY (meter.channelState (0).bar, layout.column[0], -60.0f, 6.0f));
    EXPECT_GE (image.getPixelAt (x, rmsY + 2).getAlpha(), 250);
    EXPECT_LT (image.getPixelAt (x, (rmsY + peakY) / 2).getAlpha(), 240);

    // The 0 dB line at 90.9 % of the column's height, seen between the columns.
    const auto zeroY = juce::roundToInt (layout.barBottom() - 0.909f * layout.barHeight);
    const auto between = juce::roundToInt (layout.column[0].getRight()) + 1;
    const auto lineColour = velko::Theme::screen().lineStrong;
    const auto onLine = [&] (int y) { return testsupport::coloursNear (image.getPixelAt (between, y), lineColour, 4); };
    EXPECT_TRUE (onLine (zeroY) || onLine (zeroY - 1));
}
