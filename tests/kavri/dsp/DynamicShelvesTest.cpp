#include <gtest/gtest.h>
#include "support/Signals.h"
#include "support/Spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "kavri/dsp/DynamicShelves.h"
#include "ShelfPathReference.h"

// The shelves are measured as the processor drives them: band gains and the slope
// blend are fed every sample, the response is taken from impulses and noise.

namespace
{
using testsupport::dbAt;
using testsupport::impulse;
using testsupport::noise;
using testsupport::Signal;

using Gains = std::array<float, 4>;
using Frequencies = std::array<float, 3>;

kavri::DynamicShelves makeShelves (double sampleRate, const Frequencies& crossovers)
{
    kavri::DynamicShelves shelves;
    shelves.prepare (sampleRate);
    shelves.setFrequencies (crossovers);
    return shelves;
}

/** Runs x through the shelves with fixed band gains and blend, updating the gains every
        sample as the processor does. */
std::vector<float> run (kavri::DynamicShelves& shelves, const std::vector<float>& x,
                        const Gains& gains, float blend, bool need24, int channel = 0)
{
    std::vector<float> y (x.size());

    for (size_t n = 0; n < x.size(); ++n)
    {
        shelves.updateGains (gains, blend, need24);
        y[n] = shelves.process (channel, x[n], blend, need24);
    }

    return y;
}

/** Response in dB of the shelves at a frequency, with fixed band gains. */
double measuredDb (double fs, const Frequencies& crossovers, const Gains& gains, bool slope24, double frequencyHz)
{
    auto shelves = makeShelves (fs, crossovers);
    const auto h = run (shelves, impulse (32768), gains, slope24 ? 1.0f : 0.0f, slope24);
    return dbAt (h, frequencyHz, fs);
}

float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }
}

//==============================================================================
struct ChainCase
{
    const char* name;
    float blend;
    bool need24;
};

class ShelfChains : public testing::TestWithParam<ChainCase>
{};

TEST_P (ShelfChains, UnitBandGainsPassTheInputUnchanged)
{
    const auto c = GetParam();
    auto shelves = makeShelves (48000.0, { 120.0f, 1000.0f, 6000.0f });
    const unsigned seed = 7;
    const auto x = noise (20000, seed);
    const auto y = run (shelves, x, { 1.0f, 1.0f, 1.0f, 1.0f }, c.blend, c.need24);

    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR (y[n], x[n], 1.0e-6f) << "seed " << seed << ", sample " << n; // rounding only: -120 dB
}

TEST_P (ShelfChains, ABandGainOfOneMillionthActsAsMinusEightyDecibels)
{
    const auto c = GetParam();
    const auto x = noise (4000, 9);

    for (size_t band = 0; band < 4; ++band)
    {
        SCOPED_TRACE (testing::Message() << "band " << band + 1);
        Gains tiny { 1.0f, 0.5f, 0.25f, 1.0f }, floor = tiny;
        tiny[band] = 1.0e-6f;
        floor[band] = 1.0e-4f;

        auto a = makeShelves (48000.0, { 120.0f, 1000.0f, 6000.0f });
        auto b = a;
        EXPECT_EQ (run (a, x, tiny, c.blend, c.need24), run (b, x, floor, c.blend, c.need24));
    }
}

INSTANTIATE_TEST_SUITE_P (Slopes, ShelfChains,
                          testing::Values (ChainCase { "slope12", 0.0f, false },
                                           ChainCase { "slope24", 1.0f, true },
                                           ChainCase { "blending", 0.4f, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (DynamicShelves, BandOneReductionShowsOnlyBelowCrossoverOne)
{
    const double fs = 48000.0;
    const Frequencies crossovers { 500.0f, 2000.0f, 8000.0f };
    const Gains gains { fromDb (-6.0f), 1.0f, 1.0f, 1.0f };

    for (const auto slope24 : { false, true })
    {
        SCOPED_TRACE (slope24 ? "24 dB" : "12 dB");
        EXPECT_NEAR (measuredDb (fs, crossovers, gains, slope24, 20.0), -6.0, 0.05);  // well below crossover 1
        EXPECT_NEAR (measuredDb (fs, crossovers, gains, slope24, 8000.0), 0.0, 0.05); // well above it
        EXPECT_NEAR (measuredDb (fs, crossovers, gains, slope24, 500.0), -3.0, 0.05); // halfway at the corner
    }
}

TEST (DynamicShelves, TransitionsFallAtTwelveAndTwentyFourDecibelsPerOctave)
{
    // An 80 dB step at 1 kHz: in the middle of the transition the slope is that of the
    // shelf. Measured over the octave centred on the corner.
    const double fs = 48000.0;
    const Frequencies crossovers { 1000.0f, 4000.0f, 12000.0f };
    const Gains step { 1.0f, 1.0e-4f, 1.0e-4f, 1.0e-4f };

    for (const auto slope24 : { false, true })
    {
        SCOPED_TRACE (slope24 ? "24 dB" : "12 dB");
        const auto below = measuredDb (fs, crossovers, step, slope24, 1000.0 / std::sqrt (2.0));
        const auto above = measuredDb (fs, crossovers, step, slope24, 1000.0 * std::sqrt (2.0));

        EXPECT_NEAR (below - above, slope24 ? 24.0 : 12.0, slope24 ? 0.5 : 0.3);
        EXPECT_NEAR (measuredDb (fs, crossovers, step, slope24, 1000.0), -40.0, 0.5); // symmetric in dB about the corner
    }
}

TEST (DynamicShelves, SlopeChangeBlendsLinearlyOverTwentyMilliseconds)
{
    // Driven as the processor drives it: at 12 dB the 24 dB sections rest (and are
    // cleared); the switch starts a linear ramp of floor(0.02 fs) steps during which
    // both chains run; afterwards only the 24 dB chain runs.
    const double fs = 48000.0;
    const Frequencies crossovers { 200.0f, 1500.0f, 7000.0f };
    const auto x = noise (4000, 31);
    const int switchAt = 1000;
    const auto rampSteps = (int) std::floor (0.02 * fs);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> blend;
    blend.reset (rampSteps);
    blend.setCurrentAndTargetValue (0.0f);

    auto blended = makeShelves (fs, crossovers);
    auto only12 = blended;
    auto only24 = blended;

    std::array<float, 4> gains { 0.5f, 0.8f, 0.3f, 0.9f };
    std::array<float, 4> twelveDbState {};

    for (int n = 0; n < (int) x.size(); ++n)
    {
        SCOPED_TRACE (testing::Message() << "sample " << n);

        if (n == switchAt)
            blend.setTargetValue (1.0f);

        gains[1] = 0.8f - 0.3f * (float) n / (float) x.size(); // moving, as under compression

        const auto wasRamping = blend.isSmoothing();
        const auto s = blend.getNextValue();
        const auto need24 = n >= switchAt;

        blended.updateGains (gains, s, need24);
        const auto y = blended.process (0, x[(size_t) n], s, need24);

        only12.updateGains (gains, 0.0f, false);
        const auto y12 = only12.process (0, x[(size_t) n], 0.0f, false);

        float y24 = 0.0f;

        if (need24)
        {
            only24.updateGains (gains, 1.0f, true);
            y24 = only24.process (0, x[(size_t) n], 1.0f, true);
        }

        if (! need24)
            ASSERT_EQ (y, y12);
        else if (s < 1.0f)
            ASSERT_NEAR (y, y12 + (y24 - y12) * s, 1.0e-6f);
        else
            ASSERT_EQ (y, y24);

        if (n == switchAt + rampSteps - 1)
        {
            EXPECT_TRUE (wasRamping);
            EXPECT_EQ (s, 1.0f); // the ramp ends after exactly floor(0.02 fs) steps
            const auto& sections = blended.inspect().sections;
            twelveDbState = { sections[0].ic1eq[0], sections[0].ic2eq[0], sections[2].ic1eq[0], sections[2].ic2eq[0] };
        }

        if (n >= switchAt && n < switchAt + rampSteps - 1)
        {
            ASSERT_LT (s, 1.0f);
        }
    }

    // After the ramp the 12 dB sections neither ran nor moved.
    const auto& sections = blended.inspect().sections;
    EXPECT_EQ (twelveDbState, (std::array<float, 4> { sections[0].ic1eq[0], sections[0].ic2eq[0], sections[2].ic1eq[0], sections[2].ic2eq[0] }));
}

TEST (DynamicShelves, ClearedStateEqualsAFreshInstance)
{
    const Frequencies crossovers { 150.0f, 1200.0f, 7000.0f };
    auto used = makeShelves (48000.0, crossovers);
    auto fresh = used;
    const Gains gains { 0.3f, 0.7f, 0.2f, 1.0f };

    run (used, noise (3000, 41, 1.0e10f), gains, 0.5f, true, 0);
    run (used, noise (3000, 42, 1.0e10f), gains, 0.5f, true, 1);

    used.clear();

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto x = noise (2000, 43);
        EXPECT_EQ (run (used, x, gains, 0.5f, true, ch), run (fresh, x, gains, 0.5f, true, ch));
    }

    // clear24 empties the six 24 dB sections and leaves the 12 dB ones running.
    run (used, noise (100, 44, 1.0e10f), gains, 0.5f, true, 0);
    const auto kept = used.inspect().sections[1].ic2eq[0];
    used.clear24();
    const auto& sections = used.inspect().sections;

    for (size_t i = 3; i < 9; ++i)
        EXPECT_TRUE (sections[i].ic1eq[0] == 0.0f && sections[i].ic2eq[0] == 0.0f) << "section " << i;

    EXPECT_EQ (sections[1].ic2eq[0], kept);
    EXPECT_NE (kept, 0.0f);

    // clear12 the other way round; the 12 dB chain then runs as a fresh instance's,
    // parts and all.
    run (used, noise (100, 45, 1.0e10f), gains, 0.5f, true, 0);
    const auto kept24 = used.inspect().sections[7].ic2eq[0];
    used.clear12();
    const auto& afterClear12 = used.inspect().sections;

    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE (afterClear12[i].ic1eq[0] == 0.0f && afterClear12[i].ic2eq[0] == 0.0f) << "section " << i;

    EXPECT_EQ (afterClear12[7].ic2eq[0], kept24);
    EXPECT_NE (kept24, 0.0f);

    auto fresh12 = fresh;
    fresh12.clear();
    const auto x = noise (2000, 46);
    EXPECT_EQ (run (used, x, gains, 0.0f, false, 0), run (fresh12, x, gains, 0.0f, false, 0));
}

TEST (DynamicShelves, PrepareSetsRateDampingAndZeroStates)
{
    auto shelves = makeShelves (44100.0, { 100.0f, 1000.0f, 5000.0f });
    run (shelves, noise (200, 51), { 0.5f, 1.0f, 1.0f, 1.0f }, 0.5f, true);

    shelves.prepare (96000.0);

    for (size_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (testing::Message() << "section " << i);
        const auto s = shelves.inspect().sections[i];
        EXPECT_EQ (s.sampleRate, 96000.0);
        EXPECT_EQ (s.k, i < 3 ? 1.41421356f : i < 6 ? 1.8477457501847745f
                                                    : 0.765345170671973f);
        EXPECT_EQ (s.ic1eq[0], 0.0f);
        EXPECT_EQ (s.ic2eq[1], 0.0f);

        // Corner re-warped for the new rate, coefficients from the present gain and damping.
        auto expected = s;
        expected.setFrequency (s.frequency);
        EXPECT_EQ (s.tangent, expected.tangent);
        EXPECT_EQ (s.a1, expected.a1);
        EXPECT_EQ (s.bpGain, expected.bpGain);
    }
}

// The per-sample gain update runs the three shelves side by side; every section must
// come out as its own setGain() makes it, for any band gains, blend and slope.
TEST (DynamicShelves, GainUpdateEqualsEachSectionsOwnUpdate)
{
    auto shelves = makeShelves (44100.0, { 90.0f, 700.0f, 9000.0f });
    const unsigned seed = 8;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> db (-90.0f, 12.0f);

    for (int n = 0; n < 300; ++n)
    {
        const Gains gains { fromDb (db (rng)), fromDb (db (rng)), fromDb (db (rng)), fromDb (db (rng)) };
        const auto blend = n % 3 == 0 ? 1.0f : (n % 3 == 1 ? 0.0f : 0.37f);
        const bool need24 = n % 4 != 1;
        auto expected = shelves.inspect().sections;
        shelves.updateGains (gains, blend, need24);

        for (size_t j = 0; j < 3; ++j)
        {
            const auto ratio = std::max (gains[j + 1], 1.0e-4f) / std::max (gains[j], 1.0e-4f);

            if (blend < 1.0f)
                expected[j].setGain (std::max (ratio, 1.0e-6f));

            if (need24)
            {
                expected[j + 3].setGain (std::max (std::sqrt (ratio), 1.0e-6f));
                expected[j + 6].setGain (std::max (std::sqrt (ratio), 1.0e-6f));
            }
        }

        for (size_t i = 0; i < 9; ++i)
        {
            const auto a = shelves.inspect().sections[i];
            const auto& e = expected[i];
            ASSERT_TRUE (a.gain == e.gain && a.a1 == e.a1 && a.a2 == e.a2 && a.a3 == e.a3 && a.hpGain == e.hpGain && a.bpGain == e.bpGain)
                << "seed " << seed << ", update " << n << ", section " << i;
        }
    }
}

// Both channels at once give what each channel gives alone, through gain changes and a
// slope blend in both directions.
TEST (DynamicShelves, BothChannelsAtOnceMatchEachChannelAlone)
{
    auto pairwise = makeShelves (48000.0, { 150.0f, 1500.0f, 7000.0f });
    auto single = pairwise;
    const unsigned seed = 23;
    const auto left = noise (4000, seed), right = noise (4000, seed + 1, 0.2f);

    for (size_t n = 0; n < left.size(); ++n)
    {
        const auto wobble = (float) std::sin ((double) n * 0.003);
        const Gains gains { 0.5f + 0.3f * wobble, 0.9f, 0.25f - 0.2f * wobble, 1.5f };
        const auto blend = std::clamp ((float) n / 1500.0f - 0.5f, 0.0f, 1.0f) * (n < 3000 ? 1.0f : 0.0f);
        const bool need24 = n >= 500;

        pairwise.updateGains (gains, blend, need24);
        single.updateGains (gains, blend, need24);

        float y0, y1;
        pairwise.process (left[n], right[n], y0, y1, blend, need24);

        ASSERT_FLOAT_EQ (y0, single.process (0, left[n], blend, need24)) << "seed " << seed << ", sample " << n;
        ASSERT_FLOAT_EQ (y1, single.process (1, right[n], blend, need24)) << "seed " << seed << ", sample " << n;
    }
}

//==============================================================================
TEST (HeardGainReduction, NoReductionIsHeardAsNone)
{
    for (const auto blend : { 0.0f, 0.5f, 1.0f })
        for (const auto r : kavri::DynamicShelves::heardGainReduction ({ 0.0f, 0.0f, 0.0f, 0.0f }, { 120.0f, 1000.0f, 6000.0f }, blend, 48000.0))
            EXPECT_NEAR (r, 0.0f, 1.0e-6f);
}

TEST (HeardGainReduction, ABandsReductionSpillsALittleIntoItsNeighbours)
{
    for (const auto blend : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (testing::Message() << "blend " << blend);
        const auto heard = kavri::DynamicShelves::heardGainReduction ({ 0.0f, -6.0f, 0.0f, 0.0f }, { 120.0f, 1000.0f, 6000.0f }, blend, 48000.0);

        EXPECT_NEAR (heard[1], -6.0f, 0.6f);
        EXPECT_LT (heard[0], -0.001f);
        EXPECT_GT (heard[0], -1.0f);
        EXPECT_LT (heard[2], -0.001f);
        EXPECT_GT (heard[2], -1.0f);

        for (auto r : heard)
            EXPECT_LE (r, 0.0f);
    }

    // Make-up gain above the reduction is never shown as a boost.
    for (auto r : kavri::DynamicShelves::heardGainReduction ({ 6.0f, 3.0f, 0.0f, 12.0f }, { 120.0f, 1000.0f, 6000.0f }, 0.0f, 48000.0))
        EXPECT_EQ (r, 0.0f);
}

struct HeardCase
{
    double sampleRate;
    Frequencies crossovers;
    std::array<float, 4> reductionDb;
    bool slope24;
    double band4CentreHz; // sqrt(xover3 * 20 kHz), or 0.45 fs when that is lower
};

std::ostream& operator<< (std::ostream& os, const HeardCase& c)
{
    return os << c.sampleRate << " Hz, " << (c.slope24 ? "24" : "12") << " dB, band 4 centre " << c.band4CentreHz;
}

class HeardAtBandCentres : public testing::TestWithParam<HeardCase>
{};

TEST_P (HeardAtBandCentres, EqualsTheMeasuredShelfResponseAtEachCentre)
{
    // What the meter reports is what the filter does at each band's centre.
    const auto c = GetParam();
    const auto heard = kavri::DynamicShelves::heardGainReduction (c.reductionDb, c.crossovers, c.slope24 ? 1.0f : 0.0f, c.sampleRate);

    Gains gains {};
    for (size_t b = 0; b < 4; ++b)
        gains[b] = fromDb (c.reductionDb[b]);

    const double centres[4] = { std::sqrt (20.0 * c.crossovers[0]),
                                std::sqrt ((double) c.crossovers[0] * c.crossovers[1]),
                                std::sqrt ((double) c.crossovers[1] * c.crossovers[2]),
                                c.band4CentreHz };

    for (size_t b = 0; b < 4; ++b)
    {
        SCOPED_TRACE (testing::Message() << "band " << b + 1 << " at " << centres[b] << " Hz");
        const auto measured = measuredDb (c.sampleRate, c.crossovers, gains, c.slope24, centres[b]);
        EXPECT_NEAR (heard[b], std::min (measured, 0.0), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, HeardAtBandCentres,
                          testing::Values (HeardCase { 48000.0, { 120.0f, 1000.0f, 6000.0f }, { -3.0f, -9.0f, 0.0f, -2.0f }, false, std::sqrt (6000.0 * 20000.0) },
                                           HeardCase { 48000.0, { 120.0f, 1000.0f, 6000.0f }, { -3.0f, -9.0f, 0.0f, -2.0f }, true, std::sqrt (6000.0 * 20000.0) },
                                           HeardCase { 44100.0, { 250.0f, 2000.0f, 6000.0f }, { 0.0f, 0.0f, 0.0f, -12.0f }, false, 10954.451150103323 },
                                           HeardCase { 20000.0, { 150.0f, 1500.0f, 6000.0f }, { 0.0f, 0.0f, -4.0f, -12.0f }, true, 0.45 * 20000.0 },
                                           HeardCase { 96000.0, { 60.0f, 600.0f, 3000.0f }, { -20.0f, 0.0f, -40.0f, -1.0f }, false, std::sqrt (3000.0 * 20000.0) }));

// The heard reduction against the plain formula in complex arithmetic, one logarithm per
// section, for random reductions, crossovers and blends.
TEST (HeardGainReduction, EqualsThePlainComplexFormula)
{
    const unsigned seed = 12;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> db (-60.0f, 6.0f), octave (0.0f, 3.0f), unit (0.0f, 1.0f);

    auto plain = [] (const std::array<float, 4>& reductionDb, const Frequencies& f, float blend, double fs) {
        const auto pi = 3.141592653589793;
        auto sectionDb = [] (double omega, double ratio, double k) {
            const std::complex<double> numerator (1.0 - ratio * omega * omega, k * std::sqrt (ratio) * omega);
            const std::complex<double> denominator (1.0 - omega * omega, k * omega);
            return 20.0 * std::log10 (std::abs (numerator / denominator));
        };

        double gains[4];
        for (size_t b = 0; b < 4; ++b)
            gains[b] = std::max ((double) std::pow (10.0f, reductionDb[b] / 20.0f), 1.0e-4);

        std::array<float, 4> heard {};

        for (size_t b = 0; b < 4; ++b)
        {
            const auto lo = b == 0 ? 20.0 : (double) f[b - 1];
            const auto hi = b == 3 ? 20000.0 : (double) f[b];
            const auto w = std::tan (pi * std::min (std::sqrt (lo * hi), 0.45 * fs) / fs);
            auto m = 20.0 * std::log10 (gains[0]);

            for (size_t j = 0; j < 3; ++j)
            {
                const auto corner = std::tan (pi * (double) f[j] / fs);
                const auto ratio = gains[j + 1] / gains[j];
                const auto db12 = sectionDb (w / (corner * std::pow (ratio, 0.25)), ratio, 1.41421356);
                const auto ratio24 = std::sqrt (ratio);
                const auto omega24 = w / (corner * std::pow (ratio24, 0.25));
                const auto db24 = sectionDb (omega24, ratio24, kavri::DynamicShelves::k1) + sectionDb (omega24, ratio24, kavri::DynamicShelves::k2);
                m += db12 + (db24 - db12) * (double) blend;
            }

            heard[b] = std::min ((float) m, 0.0f);
        }

        return heard;
    };

    for (int n = 0; n < 200; ++n)
    {
        const auto fs = n % 2 == 0 ? 48000.0 : 44100.0;
        const auto f1 = 30.0f * std::pow (2.0f, octave (rng));
        const Frequencies f { f1, f1 * std::pow (2.0f, 0.4f + octave (rng)), f1 * std::pow (2.0f, 4.0f + octave (rng)) };
        const std::array<float, 4> reduction { db (rng), db (rng), db (rng), db (rng) };
        const auto blend = n % 3 == 0 ? 0.0f : (n % 3 == 1 ? 1.0f : unit (rng));

        const auto heard = kavri::DynamicShelves::heardGainReduction (reduction, f, blend, fs);
        const auto expected = plain (reduction, f, blend, fs);

        for (size_t b = 0; b < 4; ++b)
            ASSERT_NEAR (heard[b], expected[b], 1.0e-4f) << "seed " << seed << ", case " << n << ", band " << b + 1;
    }
}

//==============================================================================
// The chains as a plain cascade, the way the shelves are defined: the input scaled by
// band 1's gain through the sections in chain order, every section's gain set from the
// band gains each sample, and no state ever rescaled.
namespace
{
struct PlainCascade
{
    std::array<kavri::ShelfSection, 9> sections;

    explicit PlainCascade (const kavri::DynamicShelves& prepared) : sections (prepared.inspect().sections) {}

    float process (int channel, float x, const Gains& bandGains, float blend, bool need24)
    {
        Gains floored;
        for (size_t b = 0; b < 4; ++b)
            floored[b] = std::max (bandGains[b], 1.0e-4f);

        for (size_t j = 0; j < 3; ++j)
        {
            const auto ratio = floored[j + 1] / floored[j];
            if (blend < 1.0f)
                sections[j].setGain (std::max (ratio, 1.0e-6f));
            if (need24)
            {
                sections[j + 3].setGain (std::max (std::sqrt (ratio), 1.0e-6f));
                sections[j + 6].setGain (std::max (std::sqrt (ratio), 1.0e-6f));
            }
        }

        const auto v = x * floored[0];
        float y24 = 0.0f, y12 = 0.0f;

        if (need24)
        {
            y24 = v;
            for (const size_t i : { 3u, 6u, 4u, 7u, 5u, 8u })
                y24 = sections[i].process (channel, y24);
        }

        if (need24 && blend >= 1.0f)
            return y24;

        y12 = v;
        for (const size_t i : { 0u, 1u, 2u })
            y12 = sections[i].process (channel, y12);

        return need24 ? y12 + (y24 - y12) * blend : y12;
    }
};
} // namespace

// Once the gains hold still nothing is rescaled: from any state, the chains then run
// exactly as the plain cascade does from the same state.
TEST_P (ShelfChains, GainsThatHoldStillRunThePlainCascadeExactly)
{
    const auto c = GetParam();
    const unsigned seed = 61;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> db (-70.0f, 12.0f);
    const auto left = noise (4000, seed), right = noise (4000, seed + 1, 0.3f);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed << ", round " << round);
        auto shelves = makeShelves (44100.0, { 80.0f, 900.0f, 7000.0f });
        Gains gains {};
        for (auto& g : gains)
            g = fromDb (db (rng));

        // First the gains move, as under compression, and the states are rescaled.
        for (size_t n = 0; n < 1000; ++n)
        {
            const auto wobble = 1.0f + 0.5f * (float) std::sin ((double) n * 0.01 * (round + 1));
            const Gains moving { gains[0] * wobble, gains[1], gains[2] / wobble, gains[3] * wobble * wobble };
            shelves.updateGains (n == 999 ? gains : moving, c.blend, c.need24);
            float y0, y1;
            shelves.process (left[n], right[n], y0, y1, c.blend, c.need24);
        }

        PlainCascade plain (shelves);

        for (size_t n = 1000; n < left.size(); ++n)
        {
            shelves.updateGains (gains, c.blend, c.need24);
            float y0, y1;
            shelves.process (left[n], right[n], y0, y1, c.blend, c.need24);
            ASSERT_EQ (y0, plain.process (0, left[n], gains, c.blend, c.need24)) << "sample " << n;
            ASSERT_EQ (y1, plain.process (1, right[n], gains, c.blend, c.need24)) << "sample " << n;
        }
    }
}

//==============================================================================
// Band gains that fall by 60 dB within a fraction of a millisecond, as a band set up as a
// limiter catches an onset, and then hold. The plain cascade turns a step into a peak of
// hundreds of times the input; the chains put out none above it. Once the gains hold,
// both settle on the static response of the held gains, the chains no later than the
// plain cascade, and from then on the two agree.
namespace
{
struct FallCase
{
    const char* name;
    std::array<bool, 4> falls; // the bands whose gain falls
    bool slope24;
    Frequencies crossovers;
    bool step;                    // a step, else noise (whose own peaks through the shelves say nothing)
    bool plainOvershoots = false; // the plain cascade's fault shows in this case
};

std::ostream& operator<< (std::ostream& os, const FallCase& c) { return os << c.name; }

/** Gains falling from 1 to -60 dB with a 0.1 ms time constant from `start`, held exactly
    at -60 dB from `hold` on. */
Gains fallingGains (const FallCase& c, size_t n, size_t start, size_t hold, double fs)
{
    const auto target = 1.0e-3f;
    float g = 1.0f;

    if (n >= hold)
        g = target;
    else if (n >= start)
        g = target + (1.0f - target) * (float) std::exp (-(double) (n - start) / (0.0001 * fs));

    Gains gains {};
    for (size_t b = 0; b < 4; ++b)
        gains[b] = c.falls[b] ? g : 1.0f;
    return gains;
}

class FallingGains : public testing::TestWithParam<FallCase>
{};
} // namespace

TEST_P (FallingGains, LeaveNoPeakAndSettleNoLaterThanThePlainCascade)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    const auto start = (size_t) (0.01 * fs), hold = start + (size_t) (0.0015 * fs), length = hold + (size_t) (0.15 * fs);
    const auto blend = c.slope24 ? 1.0f : 0.0f;
    const unsigned seed = 71;
    auto x = noise ((int) length, seed, 0.5f);
    if (c.step) // its onset is what the gains fall on
        for (size_t n = 0; n < length; ++n)
            x[n] = n < start ? 0.0f : 0.5f;

    auto shelves = makeShelves (fs, c.crossovers);
    PlainCascade plain (shelves), settled (shelves);
    Signal ours (length), theirs (length), still (length);

    for (size_t n = 0; n < length; ++n)
    {
        const auto gains = fallingGains (c, n, start, hold, fs);
        shelves.updateGains (gains, blend, c.slope24);
        ours[n] = shelves.process (0, x[n], blend, c.slope24);
        theirs[n] = plain.process (0, x[n], gains, blend, c.slope24);
        still[n] = settled.process (0, x[n], fallingGains (c, hold, start, hold, fs), blend, c.slope24); // held all along
    }

    if (c.step)
    {
        EXPECT_LE (testsupport::peak (ours), 1.25f * 0.5f);
    }

    if (c.plainOvershoots)
    {
        EXPECT_GT (testsupport::peak (theirs), 2.0f * 0.5f);
    }

    // Milliseconds after the hold from which a stays within 0.1 dB of b (measured against
    // b's level over the next 5 ms). Where the gains cut low crossovers deep, the shelves'
    // corners move far down and their own transients take tens of milliseconds to fall
    // 0.1 dB below a signal 60 dB down, in the plain cascade as in the chains: the two
    // agree 5 ms after the hold, or once the plain cascade itself has settled.
    const auto tolerance = std::pow (10.0f, 0.1f / 20.0f) - 1.0f;
    const auto window = (size_t) (0.005 * fs);
    auto agreeMs = [&] (const Signal& a, const Signal& b) {
        size_t from = hold;
        for (size_t n = hold; n < length - window; ++n)
            if (std::abs (a[n] - b[n]) > tolerance * testsupport::peak (b, n, n + window))
                from = n + 1;
        return 1000.0 * (double) (from - hold) / fs;
    };

    const auto oursSettleMs = agreeMs (ours, still), plainSettleMs = agreeMs (theirs, still);
    SCOPED_TRACE (testing::Message() << "seed " << seed << ", settled after " << oursSettleMs << " ms, the plain cascade after " << plainSettleMs << " ms");
    EXPECT_LE (oursSettleMs, plainSettleMs + 2.0);
    EXPECT_LE (agreeMs (ours, theirs), std::max (5.0, plainSettleMs) + 0.5);
    RecordProperty ("agreeMs", std::to_string (agreeMs (ours, theirs)));
    RecordProperty ("settledMs", std::to_string (oursSettleMs));
    RecordProperty ("plainSettledMs", std::to_string (plainSettleMs));
}

INSTANTIATE_TEST_SUITE_P (Cases, FallingGains,
                          testing::Values (FallCase { "band1_12dB_step", { true, false, false, false }, false, { 120.0f, 1000.0f, 6000.0f }, true, true },
                                           FallCase { "band1_24dB_step", { true, false, false, false }, true, { 120.0f, 1000.0f, 6000.0f }, true, true },
                                           FallCase { "band1_24dB_step_lowCrossovers", { true, false, false, false }, true, { 30.0f, 200.0f, 1500.0f }, true, true },
                                           FallCase { "band2_12dB_step", { false, true, false, false }, false, { 120.0f, 1000.0f, 6000.0f }, true },
                                           FallCase { "band2_24dB_step", { false, true, false, false }, true, { 120.0f, 1000.0f, 6000.0f }, true },
                                           FallCase { "band3_24dB_step", { false, false, true, false }, true, { 120.0f, 1000.0f, 6000.0f }, true },
                                           FallCase { "band2_24dB_noise", { false, true, false, false }, true, { 120.0f, 1000.0f, 6000.0f }, false },
                                           FallCase { "band3_12dB_noise", { false, false, true, false }, false, { 120.0f, 1000.0f, 6000.0f }, false },
                                           FallCase { "allBut4_24dB_step", { true, true, true, false }, true, { 120.0f, 1000.0f, 6000.0f }, true },
                                           FallCase { "allBut2_24dB_noise", { true, false, true, true }, true, { 120.0f, 1000.0f, 6000.0f }, false },
                                           FallCase { "allBut3_12dB_step", { true, true, false, true }, false, { 120.0f, 1000.0f, 6000.0f }, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// The chains against the naive reference of their bookkeeping (ShelfPathReference.h):
// the same parts, each run on its own at its actual scale and rescaled by the gains of
// its position, through band gains that drift, jump and hold, deep and high.
namespace
{
/** Band gains wandering in dB, now and then jumping 30 dB within a few samples, and
    holding still for a while. */
struct WanderingGains
{
    explicit WanderingGains (unsigned seed) : rng (seed) {}

    Gains next()
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        if (holdFor > 0)
        {
            --holdFor;
            return gains();
        }

        if (unit (rng) < 0.0005f)
            holdFor = 300;

        for (size_t b = 0; b < 4; ++b)
        {
            if (unit (rng) < 0.001f)
                targetDb[b] = -60.0f + 72.0f * unit (rng);

            const auto rate = targetDb[b] < db[b] ? 0.3f : 0.01f; // attack fast, release slowly
            db[b] += (targetDb[b] - db[b]) * rate;
        }

        return gains();
    }

    Gains gains() const { return { fromDb (db[0]), fromDb (db[1]), fromDb (db[2]), fromDb (db[3]) }; }

    std::mt19937 rng;
    std::array<float, 4> db {}, targetDb { -20.0f, 0.0f, -40.0f, 6.0f };
    int holdFor = 0;
};
} // namespace

// The reference with a part for every path differs from both by far more than rounding:
// the tolerance tells the bookkeeping apart, not only the arithmetic.
TEST (DynamicShelves, ChainsEqualTheirReferenceOfPartsPerBandPosition)
{
    const unsigned seed = 97;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> octaves (0.0f, 1.0f);

    for (int round = 0; round < 6; ++round)
    {
        const bool slope24 = round % 2 == 1;
        const double fs = round < 2 ? 44100.0 : (round < 4 ? 96000.0 : 48000.0);
        const auto f1 = 30.0f * std::pow (2.0f, 4.0f * octaves (rng));
        const auto spacing = round >= 4 ? 1.26f : std::pow (2.0f, 0.34f + 2.0f * octaves (rng)); // close, or not
        const Frequencies crossovers { f1, f1 * spacing, f1 * spacing * spacing };
        SCOPED_TRACE (testing::Message() << "seed " << seed << ", round " << round << (slope24 ? ", 24 dB" : ", 12 dB")
                                         << ", crossovers " << crossovers[0] << " / " << crossovers[1] << " / " << crossovers[2]);

        auto shelves = makeShelves (fs, crossovers);
        shelfpaths::PathChain left (slope24, shelfpaths::Bookkeeping::bandPositions, fs, crossovers),
            right (slope24, shelfpaths::Bookkeeping::bandPositions, fs, crossovers);
        WanderingGains wandering (seed + (unsigned) round);
        const auto x0 = noise (30000, seed + 10 * (unsigned) round, 0.5f), x1 = noise (30000, seed + 10 * (unsigned) round + 1, 0.5f);
        const auto blend = slope24 ? 1.0f : 0.0f;
        float worst = 0.0f, largest = 0.0f;

        for (size_t n = 0; n < x0.size(); ++n)
        {
            const auto gains = wandering.next();
            shelves.updateGains (gains, blend, slope24);
            left.updateGains (gains);
            right.updateGains (gains);

            float y0, y1;

            if (n % 2 == 0)
            {
                shelves.process (x0[n], x1[n], y0, y1, blend, slope24);
            }
            else // one channel at a time, as for a mono bus
            {
                y0 = shelves.process (0, x0[n], blend, slope24);
                y1 = shelves.process (1, x1[n], blend, slope24);
            }

            const auto r0 = left.process (x0[n]), r1 = right.process (x1[n]);
            worst = std::max ({ worst, std::abs (y0 - r0), std::abs (y1 - r1) });
            largest = std::max ({ largest, std::abs (r0), std::abs (r1) });
        }

        RecordProperty ("worstDifference" + std::to_string (round), std::to_string (worst / largest));
        EXPECT_LE (worst, 1.0e-4f * largest);
    }
}
