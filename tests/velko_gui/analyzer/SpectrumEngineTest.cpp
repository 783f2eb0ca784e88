#include "AnalyzerSignals.h"
#include "support/Signals.h"
#include "support/AllocationCounter.h"
#include "velko_gui/analyzer/SpectrumEngine.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>

using velko::SpectrumEngine;
using namespace analyzertest;

namespace
{
constexpr float rate48k = 48000.0f;
constexpr double binHz48k = 48000.0 / 4096.0; // 11.71875 Hz

// Equivalent noise bandwidth of the 4-term Blackman-Harris window in bins:
// (a0^2 + (a1^2 + a2^2 + a3^2) / 2) / a0^2.
constexpr double blackmanHarrisEnbw = 2.0044;

// Instant power and point ballistics, no smoothing, no tilt: the points show
// exactly what the spectrum reads.
constexpr SpectrumEngine::Feel instantFeel { 1.0f, 0.1f, 0.1f, 0.0f, 0.0f };

SpectrumEngine::Feel mediumFeel (float tilt = 0.0f) { return SpectrumEngine::feelForSpeed (1, tilt); }

int loudestPoint (const SpectrumEngine& e)
{
    const auto p = e.points();
    return (int) (std::max_element (p.begin(), p.end()) - p.begin());
}
} // namespace

TEST (SpectrumEngine, BinCentredFullScaleSineReadsZeroDbAndRefinesToItsFrequency)
{
    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 450);
    auto tone = sine (100 * binHz48k, rate48k);
    runFrames (engine, tone, 70, 800, rate48k, mediumFeel());

    EXPECT_NEAR (powerDb (engine.power()[100]), 0.0f, 0.1f);

    const auto [hz, db] = engine.refinePeak (1000.0f, 1400.0f, rate48k, false);
    EXPECT_NEAR (hz, 1171.9f, 1.0f);
    EXPECT_NEAR (db, 0.0f, 0.5f);

    // The loudest display point reads a band that holds the tone: each point
    // reads at least 1/12 octave around its centre.
    const auto centre = pointCentreHz (loudestPoint (engine), 450, 20, 20000);
    EXPECT_NEAR (std::log2 (centre / 1171.875), 0.0, 1.0 / 24);
}

TEST (SpectrumEngine, FirstPowerSpectrumEqualsJucesRealTransformOfTheWindowedInput)
{
    // The reference: JUCE's own 4096-point real transform of the same 4096
    // windowed samples, scaled so that a full-scale bin-centred sine reads 1.
    const auto input = testsupport::noise (4096, 11);
    std::vector<float> windowed (input), reference (8192, 0.0f);
    std::vector<float> window (4096);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), 4096,
                                                              juce::dsp::WindowingFunction<float>::blackmanHarris, false);
    const auto gain = 2.0f / std::accumulate (window.begin(), window.end(), 0.0f);
    for (size_t i = 0; i < 4096; ++i)
        reference[i] = input[i] * window[i];
    juce::dsp::FFT (12).performFrequencyOnlyForwardTransform (reference.data(), true);

    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 100);
    engine.write (input.data(), 4096);
    ASSERT_TRUE (engine.advance (1.0f / 60, rate48k, instantFeel));

    float largest = 0.0f;
    for (int k = 0; k <= 2048; ++k)
        largest = std::max (largest, engine.power()[(size_t) k]);

    for (int k = 0; k <= 2048; ++k)
    {
        const auto expected = reference[(size_t) k] * gain * reference[(size_t) k] * gain;
        EXPECT_NEAR (engine.power()[(size_t) k], expected, 1.0e-5f * largest + 1.0e-4f * expected) << "bin " << k;
    }
}

TEST (SpectrumEngine, OffGridSineRefinesWithinTwoHertzOnTheLiveAndTheHoldSpectrum)
{
    for (const double hz : { 1000.0, 3333.3, 157.0 })
    {
        SCOPED_TRACE (hz);
        SpectrumEngine engine;
        engine.setDisplay (20.0f, 20000.0f, 450);
        auto tone = sine (hz, rate48k, 0.5f);
        runFrames (engine, tone, 70, 800, rate48k, mediumFeel());

        for (const bool hold : { false, true })
        {
            const auto [found, db] = engine.refinePeak ((float) hz / 1.2f, (float) hz * 1.2f, rate48k, hold);
            EXPECT_NEAR (found, hz, 2.0);
            EXPECT_NEAR (db, -6.02f, 1.0f); // half scale, within the window's scalloping
        }
    }
}

TEST (SpectrumEngine, RefinePeakBeforeAnyTransformAnswersTheFloor)
{
    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 100);
    const auto [hz, db] = engine.refinePeak (100.0f, 200.0f, rate48k, false);
    EXPECT_EQ (hz, 0.0f);
    EXPECT_EQ (db, SpectrumEngine::floorDb);
}

// A point reads one bin (interpolated in power) while its band is narrower than
// 1.5 bins, and the mean power over its band otherwise: a bin-centred sine at bin
// 50 spreads its power over the window's noise bandwidth.
struct PointReading
{
    const char* name;
    double centreBin, halfWidthRatio, expectedDb;
};

class PointReadingTest : public ::testing::TestWithParam<PointReading>
{
};

TEST_P (PointReadingTest, ReadsTheInterpolatedBinOrTheBandMean)
{
    const auto c = GetParam();
    const auto centreHz = c.centreBin * binHz48k;
    SpectrumEngine engine;
    engine.setDisplay ((float) (centreHz / c.halfWidthRatio), (float) (centreHz * c.halfWidthRatio), 1);
    auto tone = sine (50 * binHz48k, rate48k);
    runFrames (engine, tone, 20, 800, rate48k, instantFeel);

    EXPECT_NEAR (engine.points()[0], c.expectedDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Bands, PointReadingTest, ::testing::Values (
                                                       // the bin itself
                                                       PointReading { "OnTheBin", 50.0, 1.01, 0.0 },
                                                       // halfway to the next bin, whose power is 0.463 for a bin-centred sine:
                                                       // (1 + 0.463) / 2 in power, not the mean of the dB values (-1.67)
                                                       PointReading { "HalfwayToTheNextBin", 50.5, 1.01, 10.0 * std::log10 ((1.0 + 0.4631) / 2.0) },
                                                       // 18.4 bins wide around the sine: its power over the band's width
                                                       PointReading { "WideBandMean", 50.0, 1.2, 10.0 * std::log10 (blackmanHarrisEnbw / (50.0 * (1.2 - 1.0 / 1.2))) }),
                          [] (const auto& p) { return std::string (p.param.name); });

// Noise through a long average: white noise reads flat at its level per bin, and
// pink noise reads flat once tilted by 3 dB per octave. The low points read
// interpolated bins and the high points band means, so this checks both against
// each other and the tilt against the noise's own slope.
struct NoiseCase
{
    const char* name;
    bool pink;
    float tilt;
};

class NoiseFlatnessTest : public ::testing::TestWithParam<NoiseCase>
{
};

TEST_P (NoiseFlatnessTest, ReadsFlatFrom100HzTo10kHz)
{
    const auto c = GetParam();
    constexpr unsigned seed = 1234;
    SCOPED_TRACE ("seed " + std::to_string (seed));

    SpectrumEngine engine;
    constexpr int n = 450;
    engine.setDisplay (20.0f, 20000.0f, n);
    auto source = c.pink ? pinkNoise (seed) : whiteNoise (seed);
    SpectrumEngine::Feel feel { 3000.0f, 20.0f, 300.0f, c.tilt, 1.0f / 12 };
    runFrames (engine, source, 600, 800, rate48k, feel);

    std::vector<float> band;
    for (int i = 0; i < n; ++i)
        if (const auto hz = pointCentreHz (i, n, 20, 20000); hz >= 100 && hz <= 10000)
            band.push_back (engine.points()[(size_t) i]);

    const auto mean = std::accumulate (band.begin(), band.end(), 0.0f) / (float) band.size();
    for (size_t i = 0; i < band.size(); ++i)
        EXPECT_NEAR (band[i], mean, 2.0f) << "point " << i << " of the band";

    if (! c.pink)
    {
        // Variance 1/3 per sample, over the window's noise bandwidth, on the scale
        // where a full-scale sine reads 0 dB.
        const auto expected = 10.0 * std::log10 (4.0 / 3.0 * blackmanHarrisEnbw / 4096.0);
        EXPECT_NEAR (mean, expected, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P (Noise, NoiseFlatnessTest, ::testing::Values (NoiseCase { "WhiteUntilted", false, 0.0f }, NoiseCase { "PinkTilted3dB", true, 3.0f }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SpectrumEngine, TiltOf4p5dBPerOctavePivotsAt1kHz)
{
    // Three points one octave apart, centred on 500 Hz, 1 kHz and 2 kHz.
    const auto fMin = (float) (500.0 / std::sqrt (2.0));
    const auto fMax = fMin * 8.0f;

    SpectrumEngine flat, tilted;
    flat.setDisplay (fMin, fMax, 3);
    tilted.setDisplay (fMin, fMax, 3);
    auto a = whiteNoise (7), b = whiteNoise (7);
    runFrames (flat, a, 200, 800, rate48k, mediumFeel (0.0f));
    runFrames (tilted, b, 200, 800, rate48k, mediumFeel (4.5f));

    EXPECT_NEAR (tilted.points()[0] - flat.points()[0], -4.5f, 0.01f);
    EXPECT_NEAR (tilted.points()[1] - flat.points()[1], 0.0f, 0.01f);
    EXPECT_NEAR (tilted.points()[2] - flat.points()[2], 4.5f, 0.01f);
}

TEST (SpectrumEngine, FirstTransformComesWithThe512thSampleAndIsTakenWhole)
{
    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 200);
    auto tone = sine (100 * binHz48k, rate48k);
    // An average so long that any averaging of the first transform would show.
    const SpectrumEngine::Feel feel { 1.0e6f, 0.1f, 0.1f, 0.0f, 0.0f };

    EXPECT_FALSE (runFrames (engine, tone, 1, 511, rate48k, feel));
    EXPECT_FALSE (engine.hasTransform());
    EXPECT_TRUE (runFrames (engine, tone, 1, 1, rate48k, feel));
    EXPECT_TRUE (engine.hasTransform());

    // A restart after a completed stall keeps only the newest 4096 samples and
    // takes its first transform whole: the sine reads full scale at once.
    for (int f = 0; f < 60; ++f)
        silentFrame (engine, rate48k, feel);
    ASSERT_EQ (engine.getFade(), 0.0f);
    runFrames (engine, tone, 1, 6000, rate48k, feel);
    EXPECT_NEAR (powerDb (engine.power()[100]), 0.0f, 0.1f);
}

TEST (SpectrumEngine, EmptyDisplayMakesAdvanceANoOp)
{
    SpectrumEngine engine;
    auto tone = sine (1000, rate48k);
    EXPECT_FALSE (runFrames (engine, tone, 10, 800, rate48k, mediumFeel()));
    EXPECT_FALSE (engine.hasTransform());
}

// The stall timeline: after the samples stop, the curves hold for a grace time of
// 2.5 times the recent longest gap (0.12 to 0.4 s), fall at 150 dB/s for 0.5 s,
// land on the floor, and advance reports no change from then on.
struct StallCase
{
    const char* name;
    int silentFramesBetweenDeliveries; // how bursty the host has been
    double expectedHoldSeconds;
};

class StallTest : public ::testing::TestWithParam<StallCase>
{
};

TEST_P (StallTest, HoldsThenFallsToTheFloorWithinHalfASecond)
{
    const auto c = GetParam();
    constexpr float dt = 1.0f / 60;
    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 200);
    auto tone = sine (1000, rate48k);
    const auto feel = mediumFeel();

    for (int burst = 0; burst < 30; ++burst)
    {
        runFrames (engine, tone, 1, 800 * (c.silentFramesBetweenDeliveries + 1), rate48k, feel);
        for (int f = 0; f < c.silentFramesBetweenDeliveries; ++f)
            silentFrame (engine, rate48k, feel);
    }
    runFrames (engine, tone, 1, 800, rate48k, feel);

    const auto loud = loudestPoint (engine);
    const auto before = engine.points()[(size_t) loud];
    ASSERT_GT (before, -20.0f);

    int frame = 0;
    double fallStart = -1, floorReached = -1;
    while (frame < 120)
    {
        const auto previous = engine.points()[(size_t) loud];
        const auto changed = silentFrame (engine, rate48k, feel);
        ++frame;
        const auto now = engine.points()[(size_t) loud];

        if (fallStart < 0 && now < previous - 1.0f)
            fallStart = frame * dt;
        if (floorReached < 0 && now == SpectrumEngine::floorDb)
        {
            floorReached = frame * dt;
            EXPECT_TRUE (changed);
            EXPECT_TRUE (std::all_of (engine.holdPoints().begin(), engine.holdPoints().end(),
                                      [] (float v) { return v == SpectrumEngine::floorDb; }));
        }
        if (floorReached >= 0 && frame * dt > floorReached + 0.01)
        {
            EXPECT_FALSE (changed) << "at " << frame * dt << " s";
        }
    }

    // The fall starts in the first frame after the grace time.
    EXPECT_GT (fallStart, c.expectedHoldSeconds);
    EXPECT_LE (fallStart, c.expectedHoldSeconds + dt + 1e-6);
    EXPECT_NEAR (floorReached - fallStart, 0.5, dt + 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Grace, StallTest, ::testing::Values (StallCase { "SteadyStream", 0, 0.12 }, StallCase { "PausesOfAFifthOfASecond", 12, 0.4 },
                                                               // 2.5 x 83 ms, less the estimate's decay during the silence
                                                               StallCase { "PausesOf83ms", 5, 0.195 }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SpectrumEngine, SamplesResumingMidFallKeepTheAveragesAndAfterTheFallStartOver)
{
    const auto feel = mediumFeel();
    auto tone = sine (100 * binHz48k, rate48k);
    auto zeros = silence();

    auto stalledEngine = [&] (int silentFrames) {
        auto e = std::make_unique<SpectrumEngine>();
        e->setDisplay (20.0f, 20000.0f, 200);
        runFrames (*e, tone, 60, 800, rate48k, feel);
        for (int f = 0; f < silentFrames; ++f)
            silentFrame (*e, rate48k, feel);
        return e;
    };

    // 0.3 s of silence: in the middle of the fall. Silence resumes: the averaged
    // power still holds the sine (and decays from there), so the curve rises
    // again from where it had fallen instead of starting from the floor.
    {
        auto e = stalledEngine (18);
        ASSERT_GT (e->getFade(), 0.0f);
        ASSERT_LT (e->getFade(), 1.0f);
        const auto fallen = e->points()[(size_t) loudestPoint (*e)];
        runFrames (*e, zeros, 1, 800, rate48k, feel);
        EXPECT_GT (powerDb (e->power()[100]), -3.0f);
        EXPECT_EQ (e->getFade(), 1.0f);
        EXPECT_GT (e->points()[(size_t) loudestPoint (*e)], fallen - 3.0f);
    }

    // A full second of silence: the fall completed. Silence resumes: the averages
    // start over, and the curves stay on the floor until 512 samples have arrived.
    {
        auto e = stalledEngine (60);
        ASSERT_EQ (e->getFade(), 0.0f);
        EXPECT_FALSE (runFrames (*e, zeros, 1, 300, rate48k, feel));
        EXPECT_FALSE (e->hasTransform());
        EXPECT_EQ (*std::max_element (e->points().begin(), e->points().end()), SpectrumEngine::floorDb);
        // The first transform is taken, of silence: the curves stay on the floor, so
        // there is nothing to repaint.
        EXPECT_FALSE (runFrames (*e, zeros, 1, 300, rate48k, feel));
        EXPECT_TRUE (e->hasTransform());
        EXPECT_LT (powerDb (e->power()[100]), -130.0f);
    }
}

// A host whose transport stands keeps sending silence. The curves fall and settle,
// after which a frame reports no change (nothing to repaint), the averages are exactly
// zero (no denormals left decaying) and stay so; the first signal brings them back.
TEST (SpectrumEngine, StreamedSilenceSettlesAndThenReportsNoChange)
{
    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 200);
    const auto feel = mediumFeel (4.5f);
    auto music = testsupport::noise (48000, 5);
    size_t next = 0;
    Source source = [&] { return music[next++ % music.size()]; };
    auto zeros = silence();

    ASSERT_TRUE (runFrames (engine, source, 60, 800, rate48k, feel));

    int framesToSettle = 0;
    while (framesToSettle < 60 * 60 && runFrames (engine, zeros, 1, 800, rate48k, feel))
        ++framesToSettle;
    EXPECT_LT (framesToSettle, 60 * 30) << "settled within half a minute";

    const std::vector<float> settled (engine.points().begin(), engine.points().end());
    for (int f = 0; f < 120; ++f)
        ASSERT_FALSE (runFrames (engine, zeros, 1, 800, rate48k, feel)) << "frame " << f;
    EXPECT_TRUE (std::equal (settled.begin(), settled.end(), engine.points().begin()));
    EXPECT_TRUE (std::all_of (engine.power().begin(), engine.power().end(), [] (float p) { return p == 0.0f; }));

    EXPECT_TRUE (runFrames (engine, source, 1, 800, rate48k, feel)) << "signal again";
}

// Settled curves lie exactly on the tilted floor, where frames leave them alone. They
// must wake up as if they had never rested: signal coming back moves them exactly as it
// moves an engine that only ever saw silence, and a new tilt moves them to its floor.
TEST (SpectrumEngine, CurvesAtRestOnTheFloorWakeForSignalAndForANewTilt)
{
    constexpr int n = 200;
    const auto feel = mediumFeel (4.5f);
    auto music = testsupport::noise (48000, 5);
    size_t next = 0;
    Source source = [&] { return music[next++ % music.size()]; };
    auto zeros = silence();

    const auto settle = [&] (SpectrumEngine& e, const SpectrumEngine::Feel& f) {
        int frames = 0;
        while (frames < 60 * 60 && runFrames (e, zeros, 1, 800, rate48k, f))
            ++frames;
        return frames < 60 * 60;
    };

    SpectrumEngine rested, fresh;
    rested.setDisplay (20.0f, 20000.0f, n);
    fresh.setDisplay (20.0f, 20000.0f, n);
    ASSERT_TRUE (runFrames (rested, source, 60, 800, rate48k, feel));
    ASSERT_TRUE (settle (rested, feel));
    ASSERT_TRUE (settle (fresh, feel));

    for (int i = 0; i < n; ++i)
    {
        const auto floor = SpectrumEngine::floorDb + 4.5f * (float) std::log2 (pointCentreHz (i, n, 20, 20000) / 1000.0);
        ASSERT_NEAR (rested.points()[(size_t) i], floor, 1.0e-3f) << "point " << i;
        ASSERT_EQ (rested.holdPoints()[(size_t) i], rested.points()[(size_t) i]) << "point " << i;
    }

    // A tone after a long rest: both engines follow it alike, frame by frame.
    auto toneA = sine (1000.0, rate48k, 0.5f), toneB = sine (1000.0, rate48k, 0.5f);
    for (int f = 0; f < 30; ++f)
    {
        ASSERT_TRUE (runFrames (rested, toneA, 1, 800, rate48k, feel)) << "frame " << f;
        runFrames (fresh, toneB, 1, 800, rate48k, feel);
        ASSERT_TRUE (std::equal (rested.points().begin(), rested.points().end(), fresh.points().begin())) << "frame " << f;
        ASSERT_TRUE (std::equal (rested.holdPoints().begin(), rested.holdPoints().end(), fresh.holdPoints().begin()))
            << "frame " << f;
    }
    EXPECT_GT (rested.points()[(size_t) loudestPoint (rested)], -20.0f);

    // At rest again, a new tilt: the curves move at once and settle on its floor.
    ASSERT_TRUE (settle (rested, feel));
    ASSERT_FALSE (runFrames (rested, zeros, 1, 800, rate48k, feel));
    EXPECT_TRUE (runFrames (rested, zeros, 1, 800, rate48k, mediumFeel (0.0f)));
    ASSERT_TRUE (settle (rested, mediumFeel (0.0f)));
    EXPECT_TRUE (std::all_of (rested.points().begin(), rested.points().end(),
                              [] (float p) { return p == SpectrumEngine::floorDb; }));
}

// Attack and release: a sine switched on and off moves the point under it by 63 %
// of the step in about the feel's time constants. A high rate keeps the window
// (4096 samples, 5.3 ms here) short against them, and the instant average leaves
// the ballistics alone.
class BallisticsTest : public ::testing::TestWithParam<int>
{
};

TEST_P (BallisticsTest, SineOnAndOffReach63PercentInTheirTimeConstants)
{
    const auto speed = GetParam();
    auto feel = SpectrumEngine::feelForSpeed (speed, 0.0f);
    feel.avgMs = 1.0f;
    constexpr float rate = 768000.0f;
    constexpr float dt = 0.001f;
    constexpr int perFrame = 768;

    SpectrumEngine engine;
    engine.setDisplay (17000.0f, 20000.0f, 20);
    auto zeros = silence();
    auto tone = sine (100 * rate / 4096.0, rate);
    const auto point = (int) (std::log (100 * rate / 4096.0 / 17000.0) / std::log (20000.0 / 17000.0) * 20);

    auto timeToCross = [&] (Source& source, float threshold, bool rising) {
        for (int f = 1; f <= 3000; ++f)
        {
            runFrames (engine, source, 1, perFrame, rate, feel, dt);
            const auto v = engine.points()[(size_t) point];
            if (rising ? v >= threshold : v <= threshold)
                return f * dt * 1000.0f;
        }
        return 1.0e9f;
    };

    runFrames (engine, zeros, 200, perFrame, rate, feel, dt);
    const auto low = engine.points()[(size_t) point];
    ASSERT_EQ (low, SpectrumEngine::floorDb);

    // The point's final level, measured first on a second engine fed the same.
    SpectrumEngine probe;
    probe.setDisplay (17000.0f, 20000.0f, 20);
    auto probeZeros = silence();
    auto probeTone = sine (100 * rate / 4096.0, rate);
    runFrames (probe, probeZeros, 200, perFrame, rate, feel, dt);
    runFrames (probe, probeTone, 1500, perFrame, rate, feel, dt);
    const auto high = probe.points()[(size_t) point];
    ASSERT_GT (high, -10.0f);

    const auto attackMs = timeToCross (tone, low + 0.632f * (high - low), true);
    runFrames (engine, tone, 1500 - (int) attackMs, perFrame, rate, feel, dt);
    const auto releaseMs = timeToCross (zeros, high - 0.632f * (high - low), false);

    SCOPED_TRACE ("speed " + std::to_string (speed));
    // Late by up to a frame and the time the window takes to fill, or to drain.
    EXPECT_GE (attackMs, feel.attackMs * 0.95f);
    EXPECT_LE (attackMs, feel.attackMs * 1.05f + 4.0f);
    EXPECT_GE (releaseMs, feel.releaseMs * 0.95f);
    EXPECT_LE (releaseMs, feel.releaseMs * 1.05f + 25.0f);
}

INSTANTIATE_TEST_SUITE_P (Speeds, BallisticsTest, ::testing::Values (0, 1, 2));

TEST (SpectrumEngine, RestartAfterHugeInputEqualsAFreshEngine)
{
    const auto feel = mediumFeel (4.5f);
    SpectrumEngine used, fresh;
    used.setDisplay (20.0f, 20000.0f, 300);
    fresh.setDisplay (20.0f, 20000.0f, 300);

    auto huge = [] { return 1.0e10f; };
    Source hugeSource = huge;
    runFrames (used, hugeSource, 37, 777, rate48k, feel);
    used.restart();
    EXPECT_EQ (used.getFade(), 0.0f);
    EXPECT_EQ (*std::max_element (used.points().begin(), used.points().end()), SpectrumEngine::floorDb);

    auto a = pinkNoise (99), b = pinkNoise (99);
    for (int f = 0; f < 40; ++f)
    {
        runFrames (used, a, 1, 800, rate48k, feel);
        runFrames (fresh, b, 1, 800, rate48k, feel);
    }

    EXPECT_TRUE (std::equal (used.points().begin(), used.points().end(), fresh.points().begin()));
    EXPECT_TRUE (std::equal (used.holdPoints().begin(), used.holdPoints().end(), fresh.holdPoints().begin()));
}

TEST (SpectrumEngine, HoldCurveFallsAt9dBPerSecondAndNeverBelowTheLiveCurve)
{
    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 200);
    auto tone = sine (1000, rate48k);
    auto quiet = sine (1000, rate48k, 0.01f);
    const auto feel = mediumFeel();
    runFrames (engine, tone, 60, 800, rate48k, feel);
    const auto i = (size_t) loudestPoint (engine);
    const auto held = engine.holdPoints()[i];

    // 40 dB quieter: the live point drops fast, the hold line 9 dB per second.
    runFrames (engine, quiet, 30, 800, rate48k, feel);
    const auto halfway = engine.holdPoints()[i];
    EXPECT_LT (halfway, held);
    runFrames (engine, quiet, 30, 800, rate48k, feel);
    EXPECT_NEAR (engine.holdPoints()[i], halfway - 4.5f, 0.05f);
    EXPECT_LT (engine.points()[i], held - 30.0f);

    for (size_t k = 0; k < engine.points().size(); ++k)
        EXPECT_GE (engine.holdPoints()[k], engine.points()[k]);
}

TEST (SpectrumEngine, NeverAllocatesAfterTheDisplayIsSet)
{
    SpectrumEngine engine;
    engine.setDisplay (20.0f, 20000.0f, 450);
    auto noise = whiteNoise (3);
    std::vector<float> block (800);
    const auto feel = mediumFeel (4.5f);

    testsupport::ScopedAllocationCounter counter;
    for (int f = 0; f < 200; ++f)
    {
        // Runs, stalls, falls and restarts.
        if (f % 100 < 60)
        {
            for (auto& s : block)
                s = noise();
            engine.write (block.data(), (int) block.size());
        }
        engine.advance (1.0f / 60, rate48k, SpectrumEngine::feelForSpeed (f % 3, 3.0f));
        engine.refinePeak (900.0f, 1100.0f, rate48k, f % 2 == 0);
    }
    engine.setDisplay (30.0f, 18000.0f, 450);
    engine.restart();
    engine.advance (1.0f / 60, 96000.0f, feel);
    EXPECT_EQ (counter.getCount(), 0u);
}
