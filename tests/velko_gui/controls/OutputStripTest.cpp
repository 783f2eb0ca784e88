// The output strip: its meter, fed through a real LevelMeterSource and driven with
// made-up frame times, its scale, readout text and layout; and the strip as a product
// places it, with an "Output" and a "Mix" knob under the title "Peak", at design size,
// probed in rendered pictures.
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/Accessibility.h"
#include "velko_gui/controls/Knob.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/controls/OutputStrip.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/SegmentSwitch.h"

#include <gtest/gtest.h>

using velko::LevelMeterSource;
using velko::onyx::OutputStrip;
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
    block.setSample (0, 10, left);
    if (channels > 1)
        block.setSample (1, 20, -right);
    source.feed (block, channels, block.getNumSamples());
}

struct Meter : ::testing::Test
{
    /** Runs `count` frames at 60 per second from the current time. */
    void frames (int count)
    {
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
    const auto leftDb = 20.0f * std::log10 (0.5f), rightDb = 20.0f * std::log10 (0.25f);
    EXPECT_FLOAT_EQ (leftDb, meter.channel (0).level);
    EXPECT_FLOAT_EQ (rightDb, meter.channel (1).level);
    EXPECT_FLOAT_EQ (leftDb, meter.channel (0).hold);

    frames (60);
    EXPECT_NEAR (leftDb - 15.0f, meter.channel (0).level, 1.0e-3);
    EXPECT_NEAR (rightDb - 15.0f, meter.channel (1).level, 1.0e-3);

    frames (29); // 89 frames of silence: the hold waits
    EXPECT_FLOAT_EQ (leftDb, meter.channel (0).hold);
    frames (2); // 91, past 1.5 s: down to its bar
    EXPECT_FLOAT_EQ (meter.channel (0).level, meter.channel (0).hold);
    EXPECT_FLOAT_EQ (meter.channel (1).level, meter.channel (1).hold);

    // ...and again 1.5 s later, not at every frame in between.
    const auto dropped = meter.channel (0).hold;
    frames (80);
    EXPECT_FLOAT_EQ (dropped, meter.channel (0).hold);
    frames (12);
    EXPECT_LT (meter.channel (0).hold, dropped - 20.0f);

    // The readout keeps its maximum through all of it; the bar ends at silence.
    EXPECT_FLOAT_EQ (leftDb, meter.getMaxReading());
    frames (600);
    EXPECT_EQ (StripMeter::silenceDb, meter.channel (0).level);
    EXPECT_FALSE (meter.channel (0).clip);
}

TEST_F (Meter, FullScaleWithinAThousandthOfADecibelLatchesTheLamp)
{
    feed (source, 0.99988f, 0.99989f); // -0.00104 dB and -0.00096 dB
    frames (1);
    EXPECT_FALSE (meter.channel (0).clip);
    EXPECT_TRUE (meter.channel (1).clip);

    frames (600);
    EXPECT_TRUE (meter.channel (1).clip) << "the lamp stays on after the signal drops";
    EXPECT_GE (meter.getMaxReading(), StripMeter::clipDb);

    // A frame interval is taken from the clock, however late the frame comes.
    feed (source, 1.5f, 0.1f);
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
    EXPECT_GT (meter.channel (1).level, -7.0f);
}

TEST_F (Meter, TheResetClickClearsLampsHoldsAndReadout)
{
    feed (source, 1.0f, 1.0f);
    frames (1);
    frames (30);
    ASSERT_TRUE (meter.channel (0).clip);
    ASSERT_GT (meter.channel (0).hold, meter.channel (0).level);

    meter.reset();
    for (int c : { 0, 1 })
    {
        EXPECT_FALSE (meter.channel (c).clip);
        EXPECT_FLOAT_EQ (meter.channel (c).level, meter.channel (c).hold);
    }
    EXPECT_EQ (StripMeter::silenceDb, meter.getMaxReading());

    // The hold starts its wait again from the click.
    const auto heldAt = meter.channel (0).hold;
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
        meter.reset();
        feed (source, 0.5f, 0.5f);
        frames (1);
        feed (source, 1.5f, 0.1f);
        meter.onFrame (now += gap);

        const auto peakDb = 20.0f * std::log10 (1.5f);
        EXPECT_FLOAT_EQ (replayed ? peakDb : StripMeter::silenceDb, meter.channel (0).level);
        EXPECT_FLOAT_EQ (meter.channel (0).level, meter.channel (0).hold);
        EXPECT_TRUE (meter.channel (0).clip);
        EXPECT_FLOAT_EQ (peakDb, meter.getMaxReading());

        // The next frame shows the audio of the moment.
        feed (source, 0.25f, 0.25f);
        frames (1);
        EXPECT_NEAR (replayed ? peakDb - 0.25f : 20.0f * std::log10 (0.25f), meter.channel (0).level, 1.0e-4);
        frames (200);
    }
}

TEST (StripMeterStart, AFreshMeterShowsNothingThatArrivedBeforeIt)
{
    LevelMeterSource source;
    feed (source, 1.0f, 1.0f); // audio that played while no editor was open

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
    meter.heldReading = [&reads] { ++reads; return -3.5f; };

    feed (source, 1.0f, 1.0f);
    meter.onFrame (1.0);
    EXPECT_EQ (1, reads);
    EXPECT_EQ (-3.5f, meter.getMaxReading());
    EXPECT_TRUE (meter.channel (0).clip);
}

//==============================================================================
TEST (StripScale, DecibelsToTheTube)
{
    const juce::Rectangle<float> glass (25.6f, 83.2f, 44.0f, 214.4f);
    const float top = 83.2f + 4.8f, length = 214.4f - 9.6f;

    struct Case
    {
        float db, proportion;
    };
    for (const auto& c : { Case { 6.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { -12.0f, 0.31f }, Case { -24.0f, 0.62f },
                           Case { -42.0f, 0.81f }, Case { -60.0f, 1.0f }, Case { -120.0f, 1.0f } })
    {
        SCOPED_TRACE (c.db);
        EXPECT_NEAR (top + c.proportion * length, velko::onyx::meterYForDb (glass, c.db), 1.0e-3);
    }
}

TEST (StripScale, MarkCountsFollowTheMetersDesignHeight)
{
    struct Case
    {
        float designHeight;
        size_t marks;
    };
    for (const auto& c : { Case { 301.0f, 10 }, Case { 261.0f, 8 }, Case { 259.0f, 5 }, Case { 268.0f, 8 } })
    {
        SCOPED_TRACE (c.designHeight);
        const auto marks = velko::onyx::scaleMarks (0.8f * c.designHeight);
        EXPECT_EQ (c.marks, marks.size());
        EXPECT_EQ (0, marks.front());
        EXPECT_EQ (60, marks.back());
    }
}

TEST (StripScale, ReadoutTexts)
{
    struct Case
    {
        float db;
        juce::String text;
    };
    const Case cases[] = {
        { -120.0f, "-" },
        { -100.0f, "-" },
        { -99.94f, minus + "99.9" },
        { -6.0206f, minus + "6.0" },
        { -0.3f, minus + "0.3" },
        { 0.0f, "0.0" },
        { 3.52f, "3.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_EQ (c.text, velko::onyx::readoutText (c.db));
    }
}

TEST (StripLayoutTest, TheProductsStripAtDesignSize)
{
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
    EXPECT_NEAR (214.4f - 32.0f, layout.meter.getHeight(), 1.0e-4);
    EXPECT_EQ (juce::Rectangle<int> (8, 302, 60, 86), layout.knobs[0]);
    EXPECT_EQ (juce::Rectangle<int> (8, 404, 60, 86), layout.knobs[1]);
    EXPECT_EQ (juce::Rectangle<int> (12, 499, 51, 22), layout.key);
    EXPECT_LE (layout.key.getBottom(), 536);

    const auto bare = velko::onyx::layoutStrip (76, 300, 0, false, -1);
    EXPECT_TRUE (bare.knobs.empty());
    EXPECT_NEAR (300.0f - 83.2f - 32.0f, bare.meter.getHeight(), 1.0e-4);
}

//==============================================================================
bool isClipRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() < 110 && c.getBlue() < 110;
}

struct ProductStrip : ::testing::Test
{
    ProductStrip() { strip.setSize (76, 536); }

    /** The strip at 2x once its plate has rendered. */
    juce::Image render()
    {
        testsupport::renderComponent (strip, 2.0f);
        EXPECT_TRUE (testsupport::waitForPlates());
        return testsupport::renderComponent (strip, 2.0f);
    }

    juce::Colour at (const juce::Image& image, float x, float y) const
    {
        return image.getPixelAt (juce::roundToInt (2.0f * x), juce::roundToInt (2.0f * y));
    }

    int clipPixelsIn (const juce::Image& image, juce::Rectangle<float> area) const
    {
        int count = 0;
        for (float y = area.getY(); y < area.getBottom(); y += 0.5f)
            for (float x = area.getX(); x < area.getRight(); x += 0.5f)
                count += isClipRed (at (image, x, y)) ? 1 : 0;
        return count;
    }

    const testsupport::ThemeScope onyx { velko::Skin::onyx };
    testsupport::TestProduct product;
    velko::Knob output { *product.apvts.getParameter ("output"), &product.undoManager, "Output", velko::Knob::fromCentre };
    velko::Knob mix { *product.apvts.getParameter ("mix"), &product.undoManager, "Mix", velko::Knob::fromMinimum };
    OutputStrip strip { product.outputMeter, { &output, &mix }, "Peak" };
};

TEST_F (ProductStrip, LaysOutAtDesignSizeAndRepaintsOnlyTheMeterAndReadoutEachFrame)
{
    EXPECT_EQ (&strip, output.getParentComponent());
    EXPECT_EQ (juce::Rectangle<int> (8, 334, 60, 86), output.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (8, 436, 60, 86), mix.getBounds());
    EXPECT_EQ (juce::Rectangle<float> (11.6f, 32.8f, 52.8f, 20.8f), strip.getReadoutArea());
    EXPECT_NEAR (214.4f, strip.getMeterArea().getHeight(), 1.0e-4);

    const auto repainted = strip.frameArea();
    EXPECT_EQ (0, repainted.getY());
    EXPECT_TRUE (repainted.contains (strip.getMeterArea().expanded (4.0f).getSmallestIntegerContainer().withTop (0)));
    EXPECT_LE (repainted.getBottom(), output.getY()) << "the knobs are not repainted every frame";

    EXPECT_EQ (juce::String ("Output: peak meter. Click it to reset the peak and the clip lamps"),
               strip.getProperties()[velko::helpProperty].toString());
    EXPECT_EQ (strip.getProperties()[velko::helpProperty].toString(), strip.getDescription());
}

TEST_F (ProductStrip, ShowsTheBarHoldLampsAndRedReadoutUntilAClickResetsThem)
{
    feed (product.outputMeter, 1.0f, 0.5f);
    double now = testsupport::runFrames (strip, 10.0, 1);
    now = testsupport::runFrames (strip, now + 1.0 / 60.0, 30); // half a second of silence

    const auto& left = strip.getMeter().channel (0);
    ASSERT_NEAR (-7.5f, left.level, 0.01f);
    ASSERT_EQ (0.0f, left.hold);

    const auto meter = strip.getMeterArea();
    const float tubeCentre = 30.4f + 7.2f, lampY = 68.8f;
    auto image = render();

    // Lit bar below its top, unlit tube well above it, the red hold marker at 0 dB.
    const auto barTop = velko::onyx::meterYForDb (meter, left.level);
    EXPECT_GT (at (image, tubeCentre, barTop + 4.0f).getBrightness(), 0.5f);
    EXPECT_LT (at (image, tubeCentre, barTop - 8.0f).getBrightness(), 0.25f);
    EXPECT_TRUE (isClipRed (at (image, tubeCentre, velko::onyx::meterYForDb (meter, 0.0f))));

    // The left lamp latched, the right one did not; the readout reads 0.0 in red.
    EXPECT_TRUE (isClipRed (at (image, 37.6f, lampY)));
    EXPECT_FALSE (isClipRed (at (image, 57.6f, lampY)));
    EXPECT_EQ (juce::String ("0.0"), velko::onyx::readoutText (strip.getMeter().getMaxReading()));
    EXPECT_GT (clipPixelsIn (image, strip.getReadoutArea()), 20);

    // A click on the strip (not on a knob) clears lamps, holds and readout.
    testsupport::MouseDriver (strip).click ({ 10.0f, 200.0f });
    EXPECT_EQ (left.level, left.hold);
    image = render();
    EXPECT_FALSE (isClipRed (at (image, 37.6f, lampY)));
    EXPECT_EQ (0, clipPixelsIn (image, strip.getReadoutArea()));
    EXPECT_EQ (0, clipPixelsIn (image, meter));
    EXPECT_EQ (juce::String ("-"), velko::onyx::readoutText (strip.getMeter().getMaxReading()));
}

// An editor open on a quiet track must cost its window nothing: a frame repaints the
// meter only while a bar, a hold, a lamp or the readout moves.
TEST_F (ProductStrip, FramesRepaintTheMeterOnlyWhileSomethingOnItMoves)
{
    strip.setVisible (true);
    auto& recorder = testsupport::RepaintRecorder::attach (strip);
    double now = testsupport::runFrames (strip, 10.0, 2);
    recorder.clear();

    now = testsupport::runFrames (strip, now + 1.0 / 60.0, 10);
    EXPECT_FALSE (recorder.any()) << "silence from the start shows nothing that moves";

    feed (product.outputMeter, 0.5f, 0.25f);
    now = testsupport::runFrames (strip, now + 1.0 / 60.0, 1);
    ASSERT_TRUE (recorder.any());
    EXPECT_TRUE (strip.frameArea().contains (recorder.parts.getBounds()));

    // The bars fall at 15 dB per second and the holds wait 1.5 s: every frame moves
    // something until both have gone below the glass.
    recorder.clear();
    now = testsupport::runFrames (strip, now + 1.0 / 60.0, 30);
    EXPECT_TRUE (recorder.any());

    now = testsupport::runFrames (strip, now + 1.0 / 60.0, 60 * 6);
    recorder.clear();
    now = testsupport::runFrames (strip, now + 1.0 / 60.0, 30);
    EXPECT_FALSE (recorder.any()) << "bars and holds gone, the readout keeps its peak";
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"
                                                     "6.0")),
               velko::onyx::readoutText (strip.getMeter().getMaxReading()));

    // A click resets the readout: the whole strip repaints once, and then nothing again.
    testsupport::MouseDriver (strip).click ({ 10.0f, 200.0f });
    EXPECT_GT (recorder.whole, 0);
    recorder.clear();
    testsupport::runFrames (strip, now + 1.0 / 60.0, 30);
    EXPECT_TRUE (recorder.any()) << "the readout's change reaches the next frame too";
}

// What a window shows after a run of frames, each repainting only what the strip asked
// for, is what a full paint shows: no moving part is left out of the repainted areas.
TEST_F (ProductStrip, RepaintingOnlyTheChangesShowsWhatAFullPaintShows)
{
    struct Backing : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (velko::onyx::colours::stone); }
    } window;
    window.setSize (76, 536);
    window.addAndMakeVisible (strip);
    render();

    // The recorder sits on a parent of what is painted: a component with a recorder
    // paints through it, which draws nothing.
    juce::Component root;
    root.setSize (76, 536);
    root.addAndMakeVisible (window);
    root.setVisible (true);

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        double now = testsupport::runFrames (strip, 100.0 * scale, 2);
        auto shown = testsupport::renderComponent (window, scale);
        auto& recorder = testsupport::RepaintRecorder::attach (root);
        juce::Random random (7);

        for (int f = 0; f < 240; ++f)
        {
            // Bursts, a clip now and then, and stretches of silence.
            if (f % 60 < 35)
            {
                const auto peak = f % 47 == 3 ? 1.0f : random.nextFloat() * 0.7f;
                feed (product.outputMeter, peak, peak * random.nextFloat());
            }
            if (f == 150)
                testsupport::MouseDriver (strip).click ({ 10.0f, 200.0f });

            now = testsupport::runFrames (strip, now + 1.0 / 60.0, 1);

            if (recorder.whole > 0)
            {
                shown = testsupport::renderComponent (window, scale);
            }
            else if (! recorder.parts.isEmpty())
            {
                testsupport::repaintInto (shown, scale, window, recorder.parts, velko::onyx::colours::stone);
            }
            // JUCE steps through a scaled image from the left edge of each span it fills,
            // so a plate drawn at another scale may round a step differently where a
            // repainted area starts: a level or two, where a missed repaint is tens.
            const auto full = testsupport::renderComponent (window, scale);
            ASSERT_LE (testsupport::largestChannelDifference (full, shown), 3) << "frame " << f;
            recorder.clear();
        }
    }
}

// The fixed parts come from an image on the window's pixels: the strip shows, pixel for
// pixel, what painting them shows, at any scale and in either finish (a stale image
// would show the other one); with its origin between pixels, within a level.
TEST_F (ProductStrip, ItsCachedFixedPartsShowExactlyWhatPaintingThemShows)
{
    struct Backing : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff203860)); }
    } window;
    window.setSize (100, 560);
    window.addAndMakeVisible (strip);

    auto finish = velko::onyx::Finish::purple;
    strip.getFinish = [&finish] { return finish; };

    // A bar, a hold, a lit lamp and a readout over the fixed parts.
    feed (product.outputMeter, 1.0f, 0.3f);
    testsupport::runFrames (strip, 10.0, 12);

    struct Case
    {
        float scale;
        juce::Point<int> origin;
        velko::onyx::Finish finish;
    };

    for (const auto& c : { Case { 1.0f, { 0, 0 }, velko::onyx::Finish::purple }, Case { 2.0f, { 0, 0 }, velko::onyx::Finish::purple },
                           Case { 2.0f, { 0, 0 }, velko::onyx::Finish::black }, Case { 1.0f, { 7, 5 }, velko::onyx::Finish::black },
                           Case { 1.5f, { 6, 4 }, velko::onyx::Finish::purple }, Case { 1.5f, { 7, 5 }, velko::onyx::Finish::purple },
                           Case { 1.25f, { 5, 3 }, velko::onyx::Finish::black }, Case { 3.0f, { 7, 5 }, velko::onyx::Finish::purple } })
    {
        SCOPED_TRACE (juce::String (c.scale) + " at " + c.origin.toString() + (c.finish == velko::onyx::Finish::black ? ", black" : ""));
        finish = c.finish;
        strip.setTopLeftPosition (c.origin);

        // The cache as the case finds it, once the plate for the case has rendered.
        testsupport::renderComponent (window, c.scale);
        ASSERT_TRUE (testsupport::waitForPlates());
        const auto copied = testsupport::renderComponent (window, c.scale);

        strip.setCachesFixedParts (false);
        const auto painted = testsupport::renderComponent (window, c.scale);
        strip.setCachesFixedParts (true);

        // Between pixels the gradients' positions round differently in the image's
        // coordinates than in the window's, by a level here and there.
        const auto onPixels = (c.origin.toFloat() * c.scale).toInt().toFloat() == c.origin.toFloat() * c.scale;
        if (onPixels)
            EXPECT_TRUE (testsupport::identical (painted, copied))
                << "largest difference " << testsupport::largestChannelDifference (painted, copied);
        else
            EXPECT_LE (testsupport::largestChannelDifference (painted, copied), 1);
    }
}

TEST_F (ProductStrip, AFreshStripShowsNothingThatPlayedBeforeIt)
{
    feed (product.outputMeter, 1.0f, 1.0f);
    velko::Knob other (*product.apvts.getParameter ("output"), &product.undoManager, "Output", velko::Knob::fromCentre);
    OutputStrip fresh (product.outputMeter, { &other }, "Peak");
    fresh.setSize (76, 536);
    testsupport::runFrames (fresh, 1.0, 2);

    EXPECT_FALSE (fresh.getMeter().channel (0).clip);
    EXPECT_EQ (StripMeter::silenceDb, fresh.getMeter().channel (1).level);
    EXPECT_EQ (juce::String ("-"), velko::onyx::readoutText (fresh.getMeter().getMaxReading()));
}

TEST_F (ProductStrip, AHeldReadingAndAKeyUnderAKnob)
{
    velko::onyx::SegmentSwitch key ({ "Auto" }, false, "Auto");
    strip.setAutoKey (&key, 1);
    EXPECT_EQ (&strip, key.getParentComponent());
    EXPECT_EQ (juce::Rectangle<int> (12, 499, 51, 22), key.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (8, 404, 60, 86), mix.getBounds());

    int resets = 0;
    strip.setHeldReading ([] { return -2.0f; }, [&resets] { ++resets; });
    testsupport::runFrames (strip, 1.0, 1);
    EXPECT_EQ (-2.0f, strip.getMeter().getMaxReading());
    testsupport::MouseDriver (strip).click ({ 10.0f, 200.0f });
    EXPECT_EQ (1, resets);
}

} // namespace
