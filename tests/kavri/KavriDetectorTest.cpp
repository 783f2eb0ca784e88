/*
 * Feeds steady sines, noise and silence through the whole processor and reads the level and
 * reduction meters of its bands. The crossovers are spread so that a 1 kHz sine falls almost
 * wholly into band 2 (index 1), whose readings can then be compared with the static curve worked
 * out by hand. Harness settings made before prepare() apply from the first block, and the meters
 * are read after the run has settled.
 */
#include <gtest/gtest.h>
#include "KavriTestHarness.h"

using namespace kavritest;

namespace
{
constexpr int phaseDynamic = 0, phaseCrossover = 1, phaseLinear = 2;

/** Band 2 spans 30 Hz .. 5 kHz, so a 1 kHz sine is well inside it (within 0.01 dB). */
void wideSecondBand (Harness& h)
{
    h.set (kavri::ids::xover (1), 30.0f);
    h.set (kavri::ids::xover (2), 5000.0f);
    h.set (kavri::ids::xover (3), 16000.0f);
}

// One point of the curve. The reduction is given as a positive amount, while the meter reports it
// as a negative gain, hence the sign change in the test.
struct CurveCase
{
    int detection; // 0 peak, 1 RMS
    float sineLevelDb;
    float expectedReductionDb;
};

std::ostream& operator<< (std::ostream& os, const CurveCase& c)
{
    return os << (c.detection == 0 ? "peak " : "rms ") << c.sineLevelDb << " dB";
}

class StaticCurve : public ::testing::TestWithParam<CurveCase>
{};
} // namespace

// Ratio 4 (slope 0.75), threshold -20 dB, 6 dB soft knee: 0.75 * (over + 3)^2 / 12
// inside the knee, 0.75 * over above it.
TEST_P (StaticCurve, SteadySineReadsTheSoftKneeReduction)
{
    // For example, a -17 dB sine is 3 dB over the threshold: 0.75 * (3 + 3)^2 / 12 = 2.25 dB. At
    // -10 dB it is past the knee: 0.75 * 10 = 7.5 dB. At -30 dB it lies below the knee and gives
    // 0.
    const auto c = GetParam();
    Harness h;
    wideSecondBand (h);
    h.set (kavri::ids::phaseMode, (float) phaseCrossover);
    h.set (kavri::ids::detection, (float) c.detection);
    h.setAllBands ("ratio", 4.0f);
    h.setAllBands ("threshold", -20.0f);
    h.prepare (48000.0, 480);

    const auto amplitude = std::pow (10.0f, c.sineLevelDb / 20.0f);
    h.run (sine (1000.0, amplitude, 48000), 480);

    EXPECT_NEAR (h.level (1), c.sineLevelDb, 0.1);
    EXPECT_NEAR (h.reduction (1), -c.expectedReductionDb, 0.1);

    // The other bands see next to nothing of the sine and stay uncompressed.
    EXPECT_NEAR (h.reduction (0), 0.0f, 1.0e-3);
    // Bands 1 and 4 stand for the rest; band 3 is not checked.
    EXPECT_NEAR (h.reduction (3), 0.0f, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Levels, StaticCurve,
                          ::testing::Values (CurveCase { 0, -20.0f, 0.5625f },
                                             CurveCase { 0, -17.0f, 2.25f },
                                             CurveCase { 0, -10.0f, 7.5f },
                                             CurveCase { 1, -20.0f, 0.5625f },
                                             CurveCase { 1, -17.0f, 2.25f },
                                             CurveCase { 1, -10.0f, 7.5f },
                                             CurveCase { 0, -30.0f, 0.0f }));

TEST (Detector, FullScaleSineReadsAboutZeroDbInPeakAndRms)
{
    for (int detection : { 0, 1 })
    {
        SCOPED_TRACE (detection == 0 ? "peak" : "rms");
        Harness h;
        wideSecondBand (h);
        h.passThroughSettings();
        h.set (kavri::ids::detection, (float) detection);
        h.prepare (48000.0, 512);
        h.run (sine (1000.0, 1.0f, 24000), 512);

        // RMS detection must also read 0 dB for a full-scale sine, not the -3 dB of its plain RMS
        // value, so thresholds mean the same for a sine in both settings. It gets the wider
        // tolerance.
        EXPECT_NEAR (h.level (1), 0.0f, detection == 0 ? 0.05 : 0.25);
        EXPECT_LT (h.level (0), -40.0f);
    }
}

TEST (Detector, SilenceReadsFloorAndReleasesToZero)
{
    for (int mode : { phaseDynamic, phaseCrossover, phaseLinear })
    {
        SCOPED_TRACE ("phase mode " + std::to_string (mode));
        Harness h;
        h.set (kavri::ids::phaseMode, (float) mode);
        h.setAllBands ("ratio", 8.0f);
        h.setAllBands ("threshold", -40.0f);
        h.prepare (48000.0, 512);

        auto loud = modulatedNoise (24000, 7);
        h.run (loud, 512);
        // Makes sure there is a reduction to release from; without it the checks after the silence
        // would pass trivially.
        EXPECT_LT (h.reduction (1), -3.0f);

        h.run (constant (0.0f, 4 * 48000), 512); // longer than the split's latency and the releases

        for (int b = 0; b < 4; ++b)
        {
            // The floor is compared exactly, whereas the reduction may still hold a tiny remainder
            // of its exponential release, on the negative side only.
            EXPECT_EQ (h.level (b), -120.0f) << "band " << b + 1;
            EXPECT_NEAR (h.reduction (b), 0.0f, 1.0e-3) << "band " << b + 1;
            EXPECT_LE (h.reduction (b), 0.0f);
        }
    }
}
