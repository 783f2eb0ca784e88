// Dynamic mode with a band set up as a limiter (fast attack, deep threshold, high ratio):
// however fast its gain falls, transients never come out far above the input.
//
// Each case runs one short signal through the processor and compares the output peak
// with the input peak times the largest make-up gain (the output gain stays at 0 dB).
// The bound leaves room for what the shelves themselves do to a transient (a shelf's
// step response rings a little over its final value) but not for the old fault, which
// put peaks of several times the input out of a band whose gain fell within a few samples.

#include <gtest/gtest.h>
#include "KavriTestHarness.h"

#include <array>
#include <string>

using namespace kavritest;

namespace
{
constexpr float inputPeak = 0.5f; // -6 dBFS
constexpr float allowedOvershoot = 1.25f;

/** A short signal starting after 5 ms of silence: the onsets a limiting band catches. */
struct Onset
{
    const char* name;
    float (*sample) (double seconds); // from the onset on
};

double twoPi() { return 2.0 * juce::MathConstants<double>::pi; }

float oneCycle (double seconds, double hz) { return seconds < 1.0 / hz ? inputPeak * (float) std::sin (twoPi() * hz * seconds) : 0.0f; }

const std::array<Onset, 8> onsets { {
    { "impulse", [] (double t) { return t == 0.0 ? inputPeak : 0.0f; } },
    { "step", [] (double) { return inputPeak; } },
    { "cycle50Hz", [] (double t) { return oneCycle (t, 50.0); } },
    { "cycle100Hz", [] (double t) { return oneCycle (t, 100.0); } },
    { "cycle1kHz", [] (double t) { return oneCycle (t, 1000.0); } },
    // A kick: a sine sweeping down from 150 to 50 Hz, decaying with 150 ms.
    { "kick", [] (double t) {
         const auto phase = twoPi() * (50.0 * t + 100.0 / 30.0 * (1.0 - std::exp (-30.0 * t)));
         return inputPeak * (float) (std::sin (phase) * std::exp (-t / 0.15));
     } },
    // Bass notes: one starting at a zero crossing, one at its crest (1 ms attack).
    { "bass55Hz", [] (double t) { return inputPeak * (float) std::sin (twoPi() * 55.0 * t); } },
    { "bass110HzCrest", [] (double t) { return inputPeak * (float) (std::cos (twoPi() * 110.0 * t) * std::min (1.0, t / 0.001)); } },
} };

Signal render (const Onset& onset, double sampleRate, int length)
{
    Signal x ((size_t) length, 0.0f);
    const auto start = (int) (0.005 * sampleRate);

    for (int i = start; i < length; ++i)
        x[(size_t) i] = onset.sample ((i - start) / sampleRate);

    return x;
}

/** How the deep bands are set: threshold, ratio, attack and make-up. */
struct Limiting
{
    const char* name;
    float thresholdDb, ratio, attackMs, makeUpDb;
};

const std::array<Limiting, 4> limitings { {
    { "deepest", -60.0f, 20.0f, 0.1f, 0.0f },
    { "deep", -40.0f, 20.0f, 0.1f, 0.0f },
    { "firm", -30.0f, 8.0f, 1.0f, 0.0f },
    { "deepWithMakeUp", -40.0f, 20.0f, 0.1f, 12.0f },
} };

/** Which bands limit: one band alone with its neighbours untouched (1:1), or all but one. */
struct Bands
{
    int band;
    bool allBut;

    bool limits (int b) const { return allBut ? b != band : b == band; }
    std::string name() const { return (allBut ? "allBut" : "only") + std::to_string (band + 1); }
};

struct Crossovers
{
    const char* name;
    float hz[3];
};

const std::array<Crossovers, 3> crossoverSets { {
    { "default", { 120.0f, 1000.0f, 6000.0f } },
    { "lowest", { 30.0f, 200.0f, 1500.0f } },
    { "highest", { 500.0f, 5000.0f, 16000.0f } },
} };

struct RateAndSlope
{
    double sampleRate;
    int slope; // "slope" index: 0 = 12 dB, 1 = 24 dB
};

std::string nameOf (const RateAndSlope& c)
{
    return std::to_string ((int) c.sampleRate) + "Hz_" + (c.slope == 0 ? "12dB" : "24dB");
}

class DynamicTransients : public testing::TestWithParam<RateAndSlope>
{};
} // namespace

TEST_P (DynamicTransients, LimitingBandsKeepTransientsNearTheInputPeak)
{
    const auto c = GetParam();
    const auto length = (int) (0.06 * c.sampleRate);
    float worst = 0.0f;
    std::string worstCase;
    Harness h;

    for (const auto& crossovers : crossoverSets)
    {
        for (int j = 0; j < 3; ++j)
            h.set (kavri::ids::xover (j + 1), crossovers.hz[j]);
        h.set (kavri::ids::slope, (float) c.slope);
        h.prepare (c.sampleRate, 256);

        for (const auto& limiting : limitings)
            for (int band = 0; band < 4; ++band)
                for (const bool allBut : { false, true })
                    for (const auto& onset : onsets)
                    {
                        const Bands bands { band, allBut };
                        const auto caseName = std::string (crossovers.name) + " " + limiting.name + " " + bands.name() + " " + onset.name;
                        SCOPED_TRACE (caseName);

                        h.setAllBands ("ratio", 1.0f);

                        for (int b = 0; b < 4; ++b)
                        {
                            if (! bands.limits (b))
                            {
                                h.set (kavri::ids::band (b, "gain"), 0.0f);
                                continue;
                            }

                            h.set (kavri::ids::band (b, "threshold"), limiting.thresholdDb);
                            h.set (kavri::ids::band (b, "ratio"), limiting.ratio);
                            h.set (kavri::ids::band (b, "attack"), limiting.attackMs);
                            h.set (kavri::ids::band (b, "release"), 50.0f);
                            h.set (kavri::ids::band (b, "gain"), limiting.makeUpDb);
                        }

                        // A second of the wall clock between cases: the processor starts
                        // the next one from rest, as after a stop of the host's transport.
                        TestClock::nowMs += 1000;
                        const auto x = render (onset, c.sampleRate, length);
                        const auto y = h.run (x, 256);

                        const auto bound = inputPeak * std::pow (10.0f, limiting.makeUpDb / 20.0f);
                        const auto ratio = peak (y) / bound;
                        EXPECT_LE (ratio, allowedOvershoot);

                        if (ratio > worst)
                        {
                            worst = ratio;
                            worstCase = caseName;
                        }
                    }
    }

    // The worst case of this rate and slope, for the record (--gtest_output=xml).
    RecordProperty ("worstPeakOverBound", std::to_string (worst));
    RecordProperty ("worstCase", worstCase);
}

INSTANTIATE_TEST_SUITE_P (RatesAndSlopes, DynamicTransients,
                          testing::Values (RateAndSlope { 44100.0, 0 }, RateAndSlope { 44100.0, 1 },
                                           RateAndSlope { 48000.0, 0 }, RateAndSlope { 48000.0, 1 },
                                           RateAndSlope { 96000.0, 0 }, RateAndSlope { 96000.0, 1 },
                                           RateAndSlope { 192000.0, 0 }, RateAndSlope { 192000.0, 1 }),
                          [] (const auto& testInfo) { return nameOf (testInfo.param); });

//==============================================================================
// One band held deep by a steady tone while the low band moves fast on a bass note that
// rises or falls 30 dB at a crest: every band's content reaches the shelves above it at
// the scale of its own gain, and a part of a state rescaled with a neighbour's gain put
// out peaks of several times the input where the held band's shelf boosts the band
// above it. Close crossovers make those shares large.
namespace
{
struct HeldAndMoving
{
    const char* name;
    int slope; // "slope" index
    float crossovers[3], heldMakeUpDb;
    bool falling; // the bass note falls (and the low band recovers with a 10 ms release)
};

std::ostream& operator<< (std::ostream& os, const HeldAndMoving& c) { return os << c.name; }

class HeldAndMovingBands : public testing::TestWithParam<HeldAndMoving>
{};
} // namespace

TEST_P (HeldAndMovingBands, StayWithinTheInputAmplitude)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    Harness h;

    for (int j = 0; j < 3; ++j)
        h.set (kavri::ids::xover (j + 1), c.crossovers[j]);

    h.set (kavri::ids::slope, (float) c.slope);
    h.setAllBands ("ratio", 1.0f);
    h.set (kavri::ids::band (0, "threshold"), -35.0f);
    h.set (kavri::ids::band (0, "ratio"), 20.0f);
    h.set (kavri::ids::band (0, "attack"), 0.1f);
    h.set (kavri::ids::band (0, "release"), c.falling ? 10.0f : 120.0f);
    h.set (kavri::ids::band (2, "threshold"), -60.0f);
    h.set (kavri::ids::band (2, "ratio"), 20.0f);
    h.set (kavri::ids::band (2, "attack"), 0.1f);
    h.set (kavri::ids::band (2, "gain"), c.heldMakeUpDb);
    h.prepare (fs, 256);

    // 1 kHz at 0.25 in the held band; 300 Hz stepping 30 dB at a crest at 1 s.
    const auto quiet = 0.5 * std::pow (10.0, -30.0 / 20.0);
    Signal x ((size_t) (1.5 * fs));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = (double) i / fs;
        const auto bass = (t < 1.0) != c.falling ? quiet : 0.5;
        x[i] = (float) (0.25 * std::sin (twoPi() * 1000.0 * t) + bass * std::cos (twoPi() * 300.0 * (t - 1.0)));
    }

    const auto y = h.run (x, 256);

    // The largest make-up is 0 dB and the static response bulges nowhere above it here.
    const auto amplitude = 0.25f + 0.5f;
    RecordProperty ("peakOverAmplitude", std::to_string (peak (y) / amplitude));
    EXPECT_LE (peak (y), allowedOvershoot * amplitude);
}

INSTANTIATE_TEST_SUITE_P (Cases, HeldAndMovingBands,
                          testing::Values (HeldAndMoving { "rising24dB", 1, { 500.0f, 630.0f, 1500.0f }, -24.0f, false },
                                           HeldAndMoving { "rising24dB_heldAtUnityMakeUp", 1, { 500.0f, 630.0f, 1500.0f }, 0.0f, false },
                                           HeldAndMoving { "rising24dB_apart", 1, { 250.0f, 800.0f, 2000.0f }, -24.0f, false },
                                           HeldAndMoving { "rising12dB", 0, { 500.0f, 630.0f, 1500.0f }, -24.0f, false },
                                           HeldAndMoving { "falling24dB", 1, { 500.0f, 630.0f, 1500.0f }, -24.0f, true },
                                           HeldAndMoving { "falling24dB_heldAtUnityMakeUp", 1, { 500.0f, 630.0f, 1500.0f }, 0.0f, true },
                                           HeldAndMoving { "falling24dB_apart", 1, { 250.0f, 800.0f, 2000.0f }, -24.0f, true },
                                           HeldAndMoving { "falling12dB", 0, { 500.0f, 630.0f, 1500.0f }, -24.0f, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
