#include "AnalyzerSignals.h"
#include "support/AllocationCounter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ReferenceTraces.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/WindowTest.h"
#include "velko_gui/Theme.h"
#include "velko_gui/analyzer/SpectrumAnalyzer.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace velko;
using analyzertest::Source;
using testsupport::RepaintRecorder;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerFrame = 800; // 48 kHz at 60 frames per second
constexpr double frameSeconds = 1.0 / 60;

/** The processor side: two queues and the audio thread's pushes into them. */
struct Queues
{
    std::unique_ptr<AnalyzerFifo> pre = std::make_unique<AnalyzerFifo>(); // 128 kB each: not on the stack
    std::unique_ptr<AnalyzerFifo> post = std::make_unique<AnalyzerFifo>();
    Source preSignal = analyzertest::silence(), postSignal = analyzertest::silence();
    juce::AudioBuffer<float> block { 1, samplesPerFrame };

    Queues()
    {
        pre->sampleRate = sampleRate;
        post->sampleRate = sampleRate;
    }

    /** One frame's worth of audio into each queue; a queue that is off takes nothing. */
    void pushFrame()
    {
        for (auto [queue, signal] : { std::pair { pre.get(), &preSignal }, std::pair { post.get(), &postSignal } })
        {
            for (int i = 0; i < samplesPerFrame; ++i)
                block.setSample (0, i, (*signal)());
            queue->push (block);
        }
    }
};

class SpectrumAnalyzerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AnalyzerSettings::reset();
        Theme::apply (Skin::onyx, {});
    }

    void TearDown() override
    {
        AnalyzerSettings::reset();
        Theme::get() = Theme();
        Theme::screen() = Theme();
    }

    /** Frames of audio and display: the audio side pushes, then the analyzer's frame runs. */
    void run (SpectrumAnalyzer& analyzer, int frames)
    {
        for (int f = 0; f < frames; ++f)
        {
            queues.pushFrame();
            now += frameSeconds;
            analyzer.onFrame (now);
        }
    }

    /** A 400 x 200 analyzer without a grid, as the product shows it, after pink noise
        into the input and white noise into the output, the hover's hold line up. */
    void playNoiseWithHover (SpectrumAnalyzer& analyzer, unsigned preSeed, unsigned postSeed)
    {
        analyzer.setSize (400, 200);
        analyzer.setVisible (true);
        analyzer.setShowGrid (false);
        analyzer.setOpacity (0.45f);
        queues.preSignal = analyzertest::pinkNoise (preSeed, 0.3f);
        queues.postSignal = analyzertest::whiteNoise (postSeed);
        run (analyzer, 60);
        analyzer.setHoverX (250.0f);
        run (analyzer, 30);
    }

    Queues queues;
    double now = 100.0;
};

juce::Image renderOver (SpectrumAnalyzer& analyzer, float scale, juce::Colour background)
{
    return testsupport::renderPainting (
        analyzer.getWidth(), analyzer.getHeight(), scale,
        [&] (juce::Graphics& g) { analyzer.paintEntireComponent (g, false); },
        background);
}

/** The x of the column whose ink reaches highest: the top of the curve's peak. */
int peakColumn (const juce::Image& image, float minAlpha)
{
    int bestX = -1, bestY = image.getHeight();
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < bestY; ++y)
            if (image.getPixelAt (x, y).getFloatAlpha() >= minAlpha)
            {
                bestX = x;
                bestY = y;
                break;
            }
    return bestX;
}
} // namespace

//==============================================================================
struct ViewCase
{
    int view;
    bool bothQueues;
    bool preActive, postActive;
};

class AnalyzerViewTest : public SpectrumAnalyzerTest, public ::testing::WithParamInterface<ViewCase>
{
};

TEST_P (AnalyzerViewTest, QueuesAreSwitchedOnOnlyForTheTracesShown)
{
    const auto c = GetParam();
    {
        SpectrumAnalyzer analyzer (queues.pre.get(), c.bothQueues ? queues.post.get() : nullptr);
        analyzer.setSize (400, 200);
        analyzer.setVisible (true);
        EXPECT_TRUE (queues.pre->active);
        EXPECT_EQ (queues.post->active.load(), c.bothQueues);

        AnalyzerSettings::setView ((AnalyzerSettings::View) c.view);
        run (analyzer, 1);
        EXPECT_EQ (queues.pre->active.load(), c.preActive);
        EXPECT_EQ (queues.post->active.load(), c.postActive);
        EXPECT_EQ (analyzer.showsPre(), c.preActive);
        EXPECT_EQ (analyzer.showsPost(), c.postActive);

        // Back to both: switched on again.
        AnalyzerSettings::setView (AnalyzerSettings::preAndPost);
        run (analyzer, 1);
        EXPECT_TRUE (queues.pre->active);
        EXPECT_EQ (queues.post->active.load(), c.bothQueues);
    }
    EXPECT_FALSE (queues.pre->active);
    EXPECT_FALSE (queues.post->active);
}

INSTANTIATE_TEST_SUITE_P (Views, AnalyzerViewTest, ::testing::Values (ViewCase { AnalyzerSettings::preAndPost, true, true, true }, ViewCase { AnalyzerSettings::postOnly, true, false, true }, ViewCase { AnalyzerSettings::preOnly, true, true, false }, ViewCase { AnalyzerSettings::off, true, false, false },
                                                                      // With one queue, "post only" still shows the one trace there is.
                                                                      ViewCase { AnalyzerSettings::postOnly, false, true, false }, ViewCase { AnalyzerSettings::preOnly, false, true, false }, ViewCase { AnalyzerSettings::off, false, false, false }));

TEST_F (SpectrumAnalyzerTest, ASecondAnalyzerOnTheSameQueuesWaitsUntilTheFirstIsGone)
{
    queues.preSignal = analyzertest::sine (1000.0, sampleRate);
    queues.postSignal = analyzertest::sine (1000.0, sampleRate);
    auto first = std::make_unique<SpectrumAnalyzer> (queues.pre.get(), queues.post.get());
    SpectrumAnalyzer second (queues.pre.get(), queues.post.get());
    first->setSize (400, 200);
    first->setVisible (true);
    second.setSize (400, 200);
    second.setVisible (true);

    for (int f = 0; f < 30; ++f)
    {
        queues.pushFrame();
        now += frameSeconds;
        first->onFrame (now);
        second.onFrame (now);
    }
    EXPECT_TRUE (first->getPost().engine.hasTransform());
    EXPECT_FALSE (second.getPost().ownsQueue());
    EXPECT_FALSE (second.getPost().engine.hasTransform());
    EXPECT_EQ (second.getPost().engine.getFade(), 0.0f);

    // The waiting analyzer neither switches the first one's queues nor clears them.
    AnalyzerSettings::setView (AnalyzerSettings::postOnly);
    second.onFrame (now += frameSeconds);
    first->onFrame (now += frameSeconds);
    EXPECT_FALSE (queues.pre->active);
    AnalyzerSettings::setView (AnalyzerSettings::preAndPost);
    first->onFrame (now += frameSeconds);
    {
        SpectrumAnalyzer third (queues.pre.get(), queues.post.get());
    }
    EXPECT_TRUE (queues.pre->active);
    EXPECT_TRUE (queues.post->active);

    // Once the first is gone the second takes the queues over and starts showing.
    first.reset();
    EXPECT_FALSE (queues.post->active);
    second.onFrame (now += frameSeconds);
    EXPECT_TRUE (second.getPost().ownsQueue());
    EXPECT_TRUE (queues.pre->active);
    EXPECT_TRUE (queues.post->active);
    run (second, 10);
    EXPECT_TRUE (second.getPost().engine.hasTransform());
    EXPECT_GT (second.getPost().engine.getFade(), 0.0f);
}

TEST_F (SpectrumAnalyzerTest, PointsAreTwoPixelsApart)
{
    struct Case
    {
        int width, points;
    };
    for (const auto c : { Case { 900, 450 }, Case { 901, 451 }, Case { 3, 2 }, Case { 1, 1 }, Case { 0, 1 } })
    {
        SpectrumAnalyzer analyzer (queues.pre.get(), nullptr);
        analyzer.setSize (c.width, 100);
        EXPECT_EQ (analyzer.getPointCount(), c.points) << "width " << c.width;
    }
}

TEST_F (SpectrumAnalyzerTest, HoverFadesThePeakHoldLineInOverAbout120ms)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (400, 200);
    analyzer.setVisible (true);
    analyzer.setHoverX (200.0f);

    // The first frame counts as a sixtieth of a second.
    analyzer.onFrame (now);
    EXPECT_NEAR (analyzer.getOverlay(), 1.0 - std::exp (-1.0 / 60 / 0.12), 1e-5);

    // 120 ms in all: 63 % of the way.
    for (int f = 0; f < 5; ++f)
        analyzer.onFrame (now += (0.12 - frameSeconds) / 5);
    EXPECT_NEAR (analyzer.getOverlay(), 0.632, 0.002);

    // A frame that comes half a second late moves as one 0.1 s late.
    const auto before = analyzer.getOverlay();
    analyzer.onFrame (now += 0.5);
    EXPECT_NEAR (analyzer.getOverlay(), before + (1.0f - before) * (1.0f - std::exp (-0.1f / 0.12f)), 1e-5);

    // The hover ends: it fades out, unless the peak hold is asked for.
    analyzer.setHoverX (std::nullopt);
    for (int f = 0; f < 90; ++f)
        analyzer.onFrame (now += frameSeconds);
    EXPECT_EQ (analyzer.getOverlay(), 0.0f);

    analyzer.setShowPeakHold (true);
    for (int f = 0; f < 90; ++f)
        analyzer.onFrame (now += frameSeconds);
    EXPECT_EQ (analyzer.getOverlay(), 1.0f);
}

TEST_F (SpectrumAnalyzerTest, FreezeHoldsTheCurvesWhileTheQueuesKeepFilling)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (400, 200);
    analyzer.setVisible (true);
    queues.postSignal = analyzertest::sine (1000.0, sampleRate);
    run (analyzer, 30);

    const std::vector<float> held (analyzer.getPost().engine.points().begin(), analyzer.getPost().engine.points().end());
    AnalyzerSettings::setFrozen (true);
    queues.postSignal = analyzertest::sine (5000.0, sampleRate);
    AnalyzerSettings::setView (AnalyzerSettings::preOnly); // waits for the freeze to end too
    run (analyzer, 20);

    EXPECT_TRUE (std::equal (held.begin(), held.end(), analyzer.getPost().engine.points().begin()));
    EXPECT_TRUE (queues.post->active);
    EXPECT_EQ (queues.post->fifo.getNumReady(), 20 * samplesPerFrame);

    AnalyzerSettings::setFrozen (false);
    AnalyzerSettings::setView (AnalyzerSettings::preAndPost);
    run (analyzer, 30);
    const auto [hz, db] = analyzer.getPost().refinePeak (3000.0f, 8000.0f, false);
    EXPECT_NEAR (hz, 5000.0f, 3.0f);
}

TEST_F (SpectrumAnalyzerTest, AnAnalyzerShownAgainAfterAStallDropsWhatItsQueuesGatheredMeanwhile)
{
    juce::Component parent;
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    parent.addAndMakeVisible (analyzer);
    parent.setSize (400, 200);
    parent.setVisible (true);
    analyzer.setSize (400, 200);
    analyzer.setVisible (true);

    queues.postSignal = analyzertest::sine (100.0 * sampleRate / 4096, sampleRate);
    run (analyzer, 30);

    // Hidden for a second while the audio runs on: the queue fills with the old tone.
    parent.setVisible (false);
    run (analyzer, 60);
    EXPECT_EQ (queues.post->fifo.getNumReady(), AnalyzerFifo::capacity - 1);

    // Shown again with another tone: the old one is not analysed as if it were new.
    queues.postSignal = analyzertest::sine (300.0 * sampleRate / 4096, sampleRate);
    parent.setVisible (true);
    run (analyzer, 8);
    const auto power = analyzer.getPost().engine.power();
    EXPECT_LT (analyzertest::powerDb (power[100]), -50.0f);
    EXPECT_GT (analyzertest::powerDb (power[300]), -10.0f);

    // A hide shorter than a stall carries on where it was.
    parent.setVisible (false);
    run (analyzer, 10);
    parent.setVisible (true);
    run (analyzer, 1);
    EXPECT_TRUE (analyzer.getPost().engine.hasTransform());
    EXPECT_GT (analyzertest::powerDb (analyzer.getPost().engine.power()[300]), -10.0f);
}

TEST_F (SpectrumAnalyzerTest, RepaintsOnlyWhileSomethingMovesAndNeverUnderCoveredParts)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (400, 200);
    analyzer.setVisible (true);
    auto* recorder = &testsupport::RepaintRecorder::attach (analyzer);

    // Nothing has arrived: nothing moves, nothing is repainted.
    for (int f = 0; f < 10; ++f)
        analyzer.onFrame (now += frameSeconds);
    EXPECT_FALSE (recorder->any());

    // A signal moves the curves; with the plate over the bottom-left corner, every
    // repaint leaves it out and together they cover the rest.
    const juce::Rectangle<int> plate { 0, 120, 250, 80 };
    analyzer.setOccluded (juce::RectangleList<int> (plate));
    queues.postSignal = analyzertest::sine (1000.0, sampleRate);
    run (analyzer, 10);
    EXPECT_EQ (recorder->whole, 0);
    ASSERT_FALSE (recorder->parts.isEmpty());
    EXPECT_FALSE (recorder->parts.intersects (plate));
    juce::RectangleList<int> uncovered (analyzer.getLocalBounds());
    uncovered.subtract (plate);
    for (const auto& r : uncovered)
        EXPECT_TRUE (recorder->parts.containsRectangle (r)) << r.toString();

    // The signal stops: the curves hold, fall and land; one more repaint after the
    // last change, then none.
    for (int f = 0; f < 60; ++f)
        analyzer.onFrame (now += frameSeconds);
    recorder->clear();
    analyzer.onFrame (now += frameSeconds);
    analyzer.onFrame (now += frameSeconds);
    EXPECT_FALSE (recorder->any());
}

// A frame asks to repaint only the spans where the curves moved: painting just that
// over the previous picture gives, frame after frame, what a full paint gives, while
// the hover's line fades in and out too.
TEST_F (SpectrumAnalyzerTest, RepaintingWhatEachFrameAsksForKeepsThePictureWhole)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (400, 200);
    analyzer.setVisible (true);
    analyzer.setOpacity (0.45f);
    auto& recorder = RepaintRecorder::attach (analyzer);
    // Noise that jumps between loud and quiet every sixth of a second: the curves rise
    // and fall by tens of pixels.
    queues.preSignal = analyzertest::pinkNoise (11, 0.3f);
    queues.postSignal = [noise = analyzertest::whiteNoise (12), n = 0]() mutable {
        return noise() * ((n++ / 8000) % 2 == 0 ? 1.0f : 0.01f);
    };
    const auto background = juce::Colour (30, 30, 34);

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        run (analyzer, 30);
        auto shown = renderOver (analyzer, scale, background);
        double askedArea = 0.0;

        for (int f = 0; f < 90; ++f)
        {
            if (f == 20)
                analyzer.setHoverX (150.0f);
            if (f == 50)
                analyzer.setHoverX (std::nullopt);

            recorder.clear();
            run (analyzer, 1);
            const auto asked = recorder.whole > 0 ? juce::RectangleList<int> (analyzer.getLocalBounds()) : recorder.parts;
            testsupport::repaintInto (shown, scale, analyzer, asked, background);
            for (const auto& r : asked)
                askedArea += (double) r.getWidth() * r.getHeight();

            // The renderer clips anti-aliased edges a step differently at the left edge
            // of a repainted rectangle; a missed change would show far more.
            ASSERT_LE (testsupport::largestChannelDifference (shown, renderOver (analyzer, scale, background)), 2)
                << "frame " << f;
        }

        // Noise moves the curves in every column, but only along them.
        EXPECT_LT (askedArea / (90.0 * 400 * 200), 0.6);
    }
}

// Where the owner paints a shade into the background, the traces drawn there under
// the shade look as they would with the shade laid over them, within the rounding of
// a step or two, for pixels the shade covers whole at 1x and at 2x.
TEST_F (SpectrumAnalyzerTest, TracesUnderAShadeLookAsWithTheShadeOverThem)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    playNoiseWithHover (analyzer, 21, 22);

    const auto paintBackground = [] (juce::Graphics& g) {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (70, 72, 80), 0.0f, juce::Colour (12, 12, 16), 200.0f));
        g.fillRect (0, 0, 400, 200);
    };

    struct Case
    {
        float scale;
        std::vector<SpectrumAnalyzer::Shade> shades;
    };
    const Case cases[] {
        { 1.0f, { { { 0.0f, 0.0f, 120.0f, 200.0f }, juce::Colours::black.withAlpha (0.36f) }, { { 260.0f, 0.0f, 140.0f, 200.0f }, juce::Colour (20, 40, 90).withAlpha (0.5f) } } },
        { 2.0f, { { { 120.5f, 0.0f, 139.5f, 200.0f }, juce::Colours::black.withAlpha (0.6f) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        const auto paintShades = [&] (juce::Graphics& g) {
            for (const auto& shade : c.shades)
            {
                g.setColour (shade.colour);
                g.fillRect (shade.area);
            }
        };

        const auto overlaid = testsupport::renderPainting (400, 200, c.scale, [&] (juce::Graphics& g) {
            paintBackground (g);
            analyzer.paintEntireComponent (g, false);
            paintShades (g);
        });
        const auto underneath = [&] {
            return testsupport::renderPainting (400, 200, c.scale, [&] (juce::Graphics& g) {
                paintBackground (g);
                paintShades (g);
                analyzer.paintEntireComponent (g, false);
            });
        };

        EXPECT_GT (testsupport::largestChannelDifference (overlaid, underneath()), 10) << "the traces reach the shades";
        analyzer.setShades (c.shades);
        // Each translucent fill rounds down, and blended in another order the layers of
        // the traces round a few steps apart; a shade's clip costs its last column
        // 1/256 of its coverage.
        EXPECT_LE (testsupport::largestChannelDifference (overlaid, underneath()), 6);
        analyzer.setShades ({});
    }
}

// Over the picture its owner hands it, the analyzer draws its traces into a copy of it;
// against the same layers drawn as JUCE paths over that picture (as the analyzer drew
// them before it had a rasteriser of its own), with programme material, the hover's
// hold line and the shades, at 1x, 2x and 1.37x: within a few levels nearly everywhere
// (JUCE's edge tables and the rasteriser's exact coverage part by more only at single
// pixels of steep line edges), the same ink in all.
TEST_F (SpectrumAnalyzerTest, TracesOverABackdropLookAsTheirPathsDo)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    playNoiseWithHover (analyzer, 31, 32);

    for (const auto scale : { 1.0f, 2.0f, 1.37f })
    {
        SCOPED_TRACE (scale);
        const auto w = juce::roundToInt (400.0f * scale), h = juce::roundToInt (200.0f * scale);
        juce::Image backdrop (juce::Image::RGB, w, h, false);
        {
            juce::Graphics g (backdrop);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (70, 72, 80), 0.0f, juce::Colour (12, 12, 16), (float) h));
            g.fillAll();
        }
        const std::vector<SpectrumAnalyzer::Shade> shades {
            { juce::Rectangle<float> (0.0f, 0.0f, std::round (0.3f * (float) w), (float) h) / scale, juce::Colours::black.withAlpha (0.36f) }
        };
        analyzer.setShades (shades);
        analyzer.setBackdrop (backdrop, scale);

        const auto paint = [&] (juce::Graphics& g) { analyzer.paintEntireComponent (g, false); };
        const auto ours = testsupport::renderPainting (400, 200, scale, paint);
        analyzer.setTracePainter (testsupport::paintReferenceTraces);
        const auto theirs = testsupport::renderPainting (400, 200, scale, paint);
        analyzer.setTracePainter ({});

        testsupport::writeSideBySide (ours, theirs, "analyzer_traces_vs_paths_" + juce::String (scale).replaceCharacter ('.', '_') + "x");
        EXPECT_TRUE (testsupport::looksAlike (testsupport::compareImages (ours, theirs, backdrop.convertedToFormat (juce::Image::ARGB)),
                                              { 16, 2, 6, 0.005 }));
    }
}

// Painting a frame whose traces moved allocates no more than painting one whose traces
// stood still: what allocates is JUCE's drawing of the picture, nothing of the analyzer.
TEST_F (SpectrumAnalyzerTest, PaintingAFrameAllocatesNothingOfItsOwn)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (900, 300);
    analyzer.setVisible (true);
    analyzer.setShowGrid (false);
    analyzer.setHoverX (450.0f);
    queues.preSignal = analyzertest::pinkNoise (41);
    queues.postSignal = analyzertest::whiteNoise (42);
    juce::Image backdrop (juce::Image::RGB, 1800, 600, true);
    analyzer.setBackdrop (backdrop, 2.0f);
    run (analyzer, 40);

    juce::Image target (juce::Image::RGB, 1800, 600, true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    const auto allocationsOfAPaint = [&] {
        testsupport::ScopedAllocationCounter counter;
        const juce::Graphics::ScopedSaveState keep (g);
        analyzer.paint (g);
        return counter.getCount();
    };

    allocationsOfAPaint(); // sizes what the analyzer keeps
    const auto standingStill = allocationsOfAPaint();
    for (int f = 0; f < 20; ++f)
    {
        run (analyzer, 1);
        EXPECT_EQ (allocationsOfAPaint(), standingStill) << "frame " << f;
    }
}

TEST_F (SpectrumAnalyzerTest, NothingAllocatesInAFrameAfterConstruction)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (900, 300);
    analyzer.setVisible (true);
    analyzer.setOccluded (juce::RectangleList<int> ({ 0, 200, 300, 100 }));
    queues.preSignal = analyzertest::pinkNoise (3);
    queues.postSignal = analyzertest::sine (1000.0, sampleRate, 0.3f);
    analyzer.setHoverX (450.0f);
    run (analyzer, 1);

    testsupport::ScopedAllocationCounter counter;
    for (int f = 0; f < 240; ++f)
    {
        // Every path: views switching traces off and on, speed, slope and range
        // changes, freezing, hover moves and ends, a stall and its fall, a hide.
        AnalyzerSettings::setView ((AnalyzerSettings::View) ((f / 20) % 4));
        AnalyzerSettings::setSpeed ((AnalyzerSettings::Speed) (f % 3));
        AnalyzerSettings::setTiltDb ((float) (f % 7));
        AnalyzerSettings::setRangeDb (f % 50 < 25 ? 0.0f : 60.0f);
        AnalyzerSettings::setFrozen (f % 40 == 39);
        analyzer.setHoverX (f % 90 < 60 ? std::optional<float> (300.0f + (float) f) : std::nullopt);
        analyzer.setVisible (f < 150 || f > 180);
        if (f < 100 || f > 140)
            queues.pushFrame();
        analyzer.onFrame (now += frameSeconds);
    }
    EXPECT_EQ (counter.getCount(), 0u);
}

//==============================================================================
TEST_F (SpectrumAnalyzerTest, ASineInThePostQueueDrawsItsPeakAtItsFrequency)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (900, 300);
    analyzer.setVisible (true);
    analyzer.setShowGrid (false);
    AnalyzerSettings::setView (AnalyzerSettings::postOnly);
    queues.postSignal = analyzertest::sine (1000.0, sampleRate, 0.5f);
    run (analyzer, 70);

    const auto image = renderOver (analyzer, 1.0f, juce::Colours::transparentBlack);
    EXPECT_NEAR (peakColumn (image, 0.5f), 900.0 * std::log (50.0) / std::log (1000.0), 2.0);
}

TEST_F (SpectrumAnalyzerTest, UnderTheOutputTheInputIsAFaintUnderlayAndView1DrawsNone)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (900, 300);
    analyzer.setVisible (true);
    analyzer.setShowGrid (false);
    AnalyzerSettings::setTiltDb (0.0f);
    queues.preSignal = analyzertest::sine (100.0, sampleRate, 0.5f);
    queues.postSignal = analyzertest::sine (5000.0, sampleRate, 0.5f);
    run (analyzer, 70);

    // The input's peak at 100 Hz, well above the output's curve there.
    const auto x = (int) std::lround (900.0 * std::log (5.0) / std::log (1000.0));
    const auto peakY = (int) analyzer.shownAxis().yOf (-6.0f, 0.0f, 300.0f);
    auto inkAbovePeak = [&] (const juce::Image& image) {
        float strongest = 0.0f;
        for (int y = 0; y < peakY + 20; ++y)
            strongest = std::max (strongest, image.getPixelAt (x, y).getFloatAlpha());
        return strongest;
    };

    const auto both = renderOver (analyzer, 1.0f, juce::Colours::transparentBlack);
    const auto underlay = inkAbovePeak (both);
    EXPECT_GT (underlay, 0.05f);
    EXPECT_LT (underlay, 0.2f); // the line's alpha is 0.16

    AnalyzerSettings::setView (AnalyzerSettings::postOnly);
    run (analyzer, 1);
    EXPECT_EQ (inkAbovePeak (renderOver (analyzer, 1.0f, juce::Colours::transparentBlack)), 0.0f);

    // Shown alone, the input is a full trace.
    AnalyzerSettings::setView (AnalyzerSettings::preOnly);
    run (analyzer, 70);
    EXPECT_GT (inkAbovePeak (renderOver (analyzer, 1.0f, juce::Colours::transparentBlack)), 0.5f);
}

TEST_F (SpectrumAnalyzerTest, HoverKeepsAReadoutOfThePeakUnderThePointer)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (900, 300);
    analyzer.setVisible (true);
    queues.postSignal = analyzertest::sine (2000.0, sampleRate, 0.5f);
    run (analyzer, 60);

    // The hover starts beside the tone: the readout is there at once.
    const auto toneX = analyzer.shownAxis().xOf (2000.0f, 0.0f, 900.0f);
    analyzer.setHoverX (toneX + 10.0f);
    ASSERT_TRUE (analyzer.getReadout().has_value());
    const auto first = *analyzer.getReadout();
    EXPECT_NEAR (first.hz, 2000.0f, 3.0f);
    EXPECT_NEAR (first.x, toneX, 0.5f);
    EXPECT_EQ (SpectrumAnalyzer::formatHz (first.hz), "2.00 kHz");
    for (const auto& peak : { analyzer.findPeakNear (toneX + 10.0f, 0.4f), analyzer.findHoldPeakNear (toneX + 10.0f, 0.4f) })
    {
        ASSERT_TRUE (peak.has_value());
        EXPECT_NEAR (peak->hz, 2000.0f, 3.0f);
    }

    // The pointer wanders over the same peak: the readout keeps its frequency.
    analyzer.setHoverX (toneX - 12.0f);
    run (analyzer, 20);
    ASSERT_TRUE (analyzer.getReadout().has_value());
    EXPECT_EQ (analyzer.getReadout()->hz, first.hz);

    // Far from any peak there is none, and the hover's end clears it too.
    analyzer.setHoverX (60.0f);
    run (analyzer, 10);
    EXPECT_FALSE (analyzer.getReadout().has_value());
    analyzer.setHoverX (toneX);
    run (analyzer, 10);
    EXPECT_TRUE (analyzer.getReadout().has_value());
    analyzer.setHoverX (std::nullopt);
    EXPECT_FALSE (analyzer.getReadout().has_value());
}

TEST_F (SpectrumAnalyzerTest, RangeSettingSpansTheLevelsBelowTheAxisTop)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (200, 100);
    analyzer.setVisible (true);
    AnalyzerSettings::setRangeDb (60.0f);

    const auto axis = analyzer.shownAxis();
    EXPECT_EQ (axis.dbMax, 6.0f);
    EXPECT_EQ (axis.dbMin, -54.0f);

    // -54 dB lies on the bottom edge; anything lower 2 pixels below it.
    const std::vector<float> levels { 6.0f, -24.0f, -54.0f, -90.0f };
    const auto path = analyzer.buildPath (levels, { 0.0f, 0.0f, 200.0f, 100.0f }, false);
    juce::Path::Iterator it (path);
    std::vector<float> ys;
    while (it.next())
        ys.push_back (it.y1);
    EXPECT_EQ (ys, (std::vector<float> { 0.0f, 0.0f, 50.0f, 100.0f, 102.0f }));
}

TEST_F (SpectrumAnalyzerTest, GridLabelsKeepClearOfTheEdges)
{
    // Level lines at 0 (the top edge) to -84 dB (the bottom): their labels at the
    // edges are left out. The 10k label at the right edge ends 3 pixels inside.
    const FrequencyAxis axis { 20.0f, 10000.0f, -84.0f, 0.0f };
    const auto image = testsupport::renderPainting (400, 300, 1.0f, [&] (juce::Graphics& g) { axis.paintGrid (g, { 0.0f, 0.0f, 400.0f, 300.0f }, true, 12.0f); });

    auto strongInk = [&] (juce::Rectangle<int> region) {
        juce::Rectangle<int> bounds;
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (image.getPixelAt (x, y).getFloatAlpha() > 0.4f)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
        return bounds;
    };

    EXPECT_TRUE (strongInk ({ 0, 0, 400, 8 }).isEmpty()); // no "0" at the top
    const auto minus12 = strongInk ({ 360, 35, 40, 16 }); // "-12" at y = 42.9
    EXPECT_FALSE (minus12.isEmpty());
    EXPECT_LE (minus12.getRight(), 396);
    const auto bottomRight = strongInk ({ 340, 270, 60, 30 }); // "10k"
    ASSERT_FALSE (bottomRight.isEmpty());
    EXPECT_LE (bottomRight.getRight(), 397);
    EXPECT_GE (bottomRight.getRight(), 392);
    EXPECT_LE (bottomRight.getBottom(), 297); // 3 pixels above the bottom

    // A step of 0 dB draws the frequency grid alone instead of looping for ever.
    const auto noLevels = testsupport::renderPainting (400, 300, 1.0f, [&] (juce::Graphics& g) { axis.paintGrid (g, { 0.0f, 0.0f, 400.0f, 300.0f }, true, 0.0f); });
    const auto lineY = juce::roundToInt (axis.yOf (-12.0f, 0.0f, 300.0f));
    EXPECT_GT (image.getPixelAt (200, lineY).getAlpha(), 0);
    EXPECT_EQ (noLevels.getPixelAt (200, lineY).getAlpha(), 0);
}

TEST_F (SpectrumAnalyzerTest, FormatsFrequencies)
{
    // Every branch and its edges: one decimal below 100 Hz (also below 10 Hz, where the
    // parameter texts show two), whole hertz with halves to even below 1 kHz, then kHz
    // with two decimals and, from 10 kHz, one; 1065 Hz lies halfway and rounds up.
    const std::pair<float, const char*> cases[] {
        { 5.0f, "5.0 Hz" },
        { 9.99f, "10.0 Hz" },
        { 10.0f, "10.0 Hz" },
        { 30.25f, "30.2 Hz" },
        { 99.5f, "99.5 Hz" },
        { 100.5f, "100 Hz" },
        { 101.5f, "102 Hz" },
        { 150.0f, "150 Hz" },
        { 999.6f, "1000 Hz" },
        { 1000.0f, "1.00 kHz" },
        { 1065.0f, "1.07 kHz" },
        { 1250.0f, "1.25 kHz" },
        { 9999.0f, "10.00 kHz" },
        { 12500.0f, "12.5 kHz" },
        { 96000.0f, "96.0 kHz" },
    };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (SpectrumAnalyzer::formatHz (hz), text) << hz << " Hz";
}

TEST_F (SpectrumAnalyzerTest, SettingsMenuFollowsTheQueuesAndPlainClicksOpenNothing)
{
    SpectrumAnalyzer both (queues.pre.get(), queues.post.get());
    const auto bothMenu = both.createSettingsMenu();
    juce::PopupMenu::MenuItemIterator first (bothMenu);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().text, "Show pre + post");

    SpectrumAnalyzer preOnly (nullptr, queues.post.get());
    const auto menu = preOnly.createSettingsMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Show");
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Off");

    const juce::MouseEvent plain (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &both, &both, juce::Time(), { 10.0f, 10.0f }, juce::Time(), 1, false);
    EXPECT_FALSE (both.handlePopup (plain));

    // The analyzer takes no clicks at all: its owner passes the hover.
    bool self = true, children = true;
    both.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

//==============================================================================
// The picture for a person to look at: pink noise going in, a compressed and
// tilted output coming out, with the hover's peak-hold line.
TEST_F (SpectrumAnalyzerTest, SnapshotOfPinkNoiseUnderACompressedTiltedOutput)
{
    SpectrumAnalyzer analyzer (queues.pre.get(), queues.post.get());
    analyzer.setSize (900, 300);
    analyzer.setVisible (true);

    queues.preSignal = analyzertest::pinkNoise (2024, 0.25f);
    // The output: the same noise tilted up by a first-order pre-emphasis and squeezed
    // by a peak compressor (4:1 above -18 dB, fast attack, 80 ms release).
    auto outputGain = std::make_shared<float> (1.8f);
    queues.postSignal = [pink = analyzertest::pinkNoise (2024, 0.25f), last = 0.0f, envelope = 0.0f, outputGain]() mutable {
        const auto x = pink();
        const auto tilted = 1.6f * (x - 0.6f * last);
        last = x;
        const auto level = std::abs (tilted);
        envelope = level > envelope ? level : envelope * std::exp (-1.0f / (0.08f * 48000.0f));
        const auto threshold = juce::Decibels::decibelsToGain (-18.0f);
        const auto gain = envelope > threshold ? std::pow (threshold / envelope, 0.75f) : 1.0f;
        return tilted * gain * *outputGain;
    };

    run (analyzer, 90);
    analyzer.setHoverX (600.0f);
    run (analyzer, 80);
    ASSERT_EQ (analyzer.getOverlay(), 1.0f);

    // The output drops by 10 dB for the last half second: the hold line stays above it.
    *outputGain *= 0.316f;
    run (analyzer, 30);

    const auto background = Theme::screen().window;
    const auto once = renderOver (analyzer, 1.0f, background);
    EXPECT_TRUE (testsupport::identical (once, renderOver (analyzer, 1.0f, background)));
    testsupport::writeSnapshot (once, "analyzer_pink_pre_compressed_post_1x");
    const auto twice = renderOver (analyzer, 2.0f, background);
    testsupport::writeSnapshot (twice, "analyzer_pink_pre_compressed_post_2x");
    EXPECT_EQ (twice.getWidth(), 1800);

    // Something of each layer is there: the output's line, brighter than the
    // grid, runs across the whole width.
    for (const auto x : { 60, 450, 850 })
    {
        float brightest = 0.0f;
        for (int y = 0; y < 300; ++y)
            brightest = std::max (brightest, once.getPixelAt (x, y).getBrightness());
        EXPECT_GT (brightest, 0.5f) << "column " << x;
    }
}

//==============================================================================
// The audio thread pushes while the analyzer reads, switches the queues with the
// view, and goes away (ThreadSanitizer runs the tests named Threaded).
TEST (ThreadedSpectrumAnalyzer, ReadsItsQueuesWhileAnAudioThreadPushes)
{
    AnalyzerSettings::reset();
    Queues queues;
    queues.preSignal = analyzertest::pinkNoise (5);
    queues.postSignal = analyzertest::sine (1000.0, sampleRate, 0.5f);
    auto analyzer = std::make_unique<SpectrumAnalyzer> (queues.pre.get(), queues.post.get());
    analyzer->setSize (600, 200);
    analyzer->setVisible (true);

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        while (running)
        {
            queues.pushFrame();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    double now = 1.0;
    for (int f = 0; f < 150; ++f)
    {
        AnalyzerSettings::setView (f % 50 < 40 ? AnalyzerSettings::preAndPost : AnalyzerSettings::preOnly);
        analyzer->onFrame (now += frameSeconds);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    const auto [hz, db] = analyzer->getPost().refinePeak (500.0f, 2000.0f, false);
    analyzer.reset();
    const auto stillActive = queues.pre->active || queues.post->active;
    running = false;
    audio.join();
    AnalyzerSettings::reset();

    EXPECT_NEAR (hz, 1000.0f, 2.0f);
    EXPECT_FALSE (stillActive);
}

//==============================================================================
// In a real window the display drives the frames while an audio thread feeds the
// queues (run under scripts/xvfb-run.sh).
using WindowedSpectrumAnalyzer = testsupport::OnDisplay<>;

TEST_F (WindowedSpectrumAnalyzer, ShowsAToneThatAnAudioThreadFeeds)
{
    AnalyzerSettings::reset();
    Queues queues;
    queues.postSignal = analyzertest::sine (1000.0, sampleRate, 0.5f);
    SpectrumAnalyzer analyzer (nullptr, queues.post.get());
    analyzer.setBounds (0, 0, 600, 200);
    analyzer.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    analyzer.setVisible (true);

    // The audio thread pushes a block every 1/60 s, as a host would.
    std::atomic<bool> running { true };
    std::thread audio ([&] {
        while (running)
        {
            queues.pushFrame();
            std::this_thread::sleep_for (std::chrono::microseconds (16667));
        }
    });

    for (int i = 0; i < 100 && ! analyzer.getPost().engine.hasTransform(); ++i)
        testsupport::pumpMessages (10);
    testsupport::pumpMessages (300);
    running = false;
    audio.join();
    analyzer.removeFromDesktop();

    ASSERT_TRUE (analyzer.getPost().engine.hasTransform()) << "no frames from the display";
    const auto [hz, db] = analyzer.getPost().refinePeak (500.0f, 2000.0f, false);
    EXPECT_NEAR (hz, 1000.0f, 2.0f);
    EXPECT_NEAR (db, -6.0f, 1.0f);
}
