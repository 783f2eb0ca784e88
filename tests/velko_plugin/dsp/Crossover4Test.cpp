#include <gtest/gtest.h>
#include "support/Signals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <type_traits>
#include <vector>

#include "velko_plugin/dsp/Crossover4.h"

// The crossover is measured, not inspected: impulse responses are taken band by band
// and evaluated at exact frequencies with a direct Fourier sum.

namespace
{
using testsupport::noise;

using Complex = std::complex<double>;
using Bands = std::array<std::vector<float>, 4>;

constexpr double pi = 3.14159265358979323846;

Bands impulseResponses (velko::Crossover4& crossover, int length, int channel = 0)
{
    Bands h;
    for (auto& b : h)
        b.resize ((size_t) length);

    std::array<float, 4> out {};

    for (int n = 0; n < length; ++n)
    {
        crossover.process (channel, n == 0 ? 1.0f : 0.0f, out);

        for (size_t b = 0; b < 4; ++b)
            h[b][(size_t) n] = out[b];
    }

    return h;
}

std::vector<float> sumOf (const Bands& h)
{
    std::vector<float> sum (h[0].size());

    for (size_t n = 0; n < sum.size(); ++n)
        sum[n] = h[0][n] + h[1][n] + h[2][n] + h[3][n];

    return sum;
}

Complex responseAt (const std::vector<float>& h, double frequencyHz, double sampleRate)
{
    const auto w = 2.0 * pi * frequencyHz / sampleRate;
    Complex sum;

    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);

    return sum;
}

double dbAt (const std::vector<float>& h, double frequencyHz, double sampleRate)
{
    return 20.0 * std::log10 (std::abs (responseAt (h, frequencyHz, sampleRate)));
}

/** The second-order all-pass of a trapezoidal state-variable section at cutoff f,
        evaluated at frequency f0 on the unit circle, in double precision. */
Complex analogueAllPass (double cutoffHz, double f0, double sampleRate)
{
    const auto g = std::tan (pi * cutoffHz / sampleRate);
    const auto s = Complex (0.0, std::tan (pi * f0 / sampleRate) / g);
    const auto k = std::sqrt (2.0);
    return (s * s - k * s + 1.0) / (s * s + k * s + 1.0);
}

std::vector<double> logSweep (double fromHz, double toHz, int points)
{
    std::vector<double> f ((size_t) points);

    for (int i = 0; i < points; ++i)
        f[(size_t) i] = fromHz * std::pow (toHz / fromHz, (double) i / (points - 1));

    return f;
}

velko::Crossover4 makeCrossover (double sampleRate, float f1, float f2, float f3)
{
    velko::Crossover4 x;
    x.setSampleRate (sampleRate);
    x.setFrequencies (f1, f2, f3);
    return x;
}

/** The crossover written plainly from its section formulas: fifteen sections, a
        low-pass and a high-pass pair per split and three all-passes, each with its full
        output mix, in the order of the signal flow. The optimised crossover shares
        sections between the two halves of a split and must still give the same bands. */
struct NaiveCrossover
{
    struct Section
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
        float ic1eq[2] {}, ic2eq[2] {};
    };

    Section s[15];

    NaiveCrossover (double sampleRate, float f1, float f2, float f3)
    {
        const float k = 1.4142135f;
        const float frequency[15] = { f1, f1, f1, f1, f2, f2, f2, f2, f3, f3, f3, f3, f2, f3, f3 };
        enum Role
        {
            low,
            high,
            all
        };
        const Role role[15] = { low, low, high, high, low, low, high, high, low, low, high, high, all, all, all };
        const auto fs = (float) sampleRate;

        for (int i = 0; i < 15; ++i)
        {
            auto& sec = s[i];
            const auto g = std::tan (3.14159265f * std::min (frequency[i], 0.49f * fs) / fs);
            sec.a1 = 1.0f / (1.0f + g * (g + k));
            sec.a2 = g * sec.a1;
            sec.a3 = g * sec.a2;
            sec.m0 = role[i] == low ? 0.0f : 1.0f;
            sec.m1 = role[i] == low ? 0.0f : (role[i] == high ? -k : -2.0f * k);
            sec.m2 = role[i] == low ? 1.0f : (role[i] == high ? -1.0f : 0.0f);
        }
    }

    float tick (int i, int c, float x)
    {
        auto& sec = s[i];
        const float e = x - sec.ic2eq[c];
        const float bp = sec.a1 * sec.ic1eq[c] + sec.a2 * e;
        const float lp = sec.ic2eq[c] + sec.a2 * sec.ic1eq[c] + sec.a3 * e;
        sec.ic1eq[c] = 2.0f * bp - sec.ic1eq[c];
        sec.ic2eq[c] = 2.0f * lp - sec.ic2eq[c];
        return sec.m0 * x + sec.m1 * bp + sec.m2 * lp;
    }

    std::array<float, 4> process (int c, float x)
    {
        std::array<float, 4> b {};
        b[0] = tick (13, c, tick (12, c, tick (1, c, tick (0, c, x))));
        const float h1 = tick (3, c, tick (2, c, x));
        b[1] = tick (14, c, tick (5, c, tick (4, c, h1)));
        const float h2 = tick (7, c, tick (6, c, h1));
        b[2] = tick (9, c, tick (8, c, h2));
        b[3] = tick (11, c, tick (10, c, h2));
        return b;
    }
};
}

//==============================================================================
struct CrossoverCase
{
    double sampleRate;
    float f1, f2, f3;
};

std::ostream& operator<< (std::ostream& os, const CrossoverCase& c)
{
    return os << c.sampleRate << " Hz: " << c.f1 << " / " << c.f2 << " / " << c.f3;
}

class CrossoverResponse : public testing::TestWithParam<CrossoverCase>
{
protected:
    static constexpr int length = 16384;
};

TEST_P (CrossoverResponse, BandsSumToTheAllPassOfTheThreeCrossovers)
{
    const auto c = GetParam();
    auto crossover = makeCrossover (c.sampleRate, c.f1, c.f2, c.f3);
    const auto h = impulseResponses (crossover, length);
    const auto sum = sumOf (h);

    for (auto f : logSweep (10.0, std::min (20000.0, 0.45 * c.sampleRate), 120))
    {
        SCOPED_TRACE (testing::Message() << f << " Hz");
        const auto measured = responseAt (sum, f, c.sampleRate);
        const auto expected = analogueAllPass (c.f1, f, c.sampleRate)
                              * analogueAllPass (c.f2, f, c.sampleRate)
                              * analogueAllPass (c.f3, f, c.sampleRate);

        EXPECT_NEAR (20.0 * std::log10 (std::abs (measured)), 0.0, 0.01);
        EXPECT_LT (std::abs (measured - expected), 1.0e-4);
    }

    // An all-pass, not a delay: the impulse is smeared over many samples.
    const auto peak = *std::max_element (sum.begin(), sum.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_LT (std::abs (peak), 0.9f);
}

// Only for neighbours far enough apart that each band reaches -6 dB at its own crossovers.
class CrossoverPoints : public CrossoverResponse
{};

TEST_P (CrossoverPoints, EachBandIsAtMinusSixDecibelsAtItsCrossovers)
{
    const auto c = GetParam();
    auto crossover = makeCrossover (c.sampleRate, c.f1, c.f2, c.f3);
    const auto h = impulseResponses (crossover, length);
    const auto lr = 20.0 * std::log10 (0.5); // -6.02 dB

    const struct
    {
        int band;
        float frequency;
    } points[] = {
        { 0, c.f1 },
        { 1, c.f1 },
        { 1, c.f2 },
        { 2, c.f2 },
        { 2, c.f3 },
        { 3, c.f3 }
    };

    for (const auto& p : points)
    {
        SCOPED_TRACE (testing::Message() << "band " << p.band + 1 << " at " << p.frequency << " Hz");
        EXPECT_NEAR (dbAt (h[(size_t) p.band], p.frequency, c.sampleRate), lr, 0.03);
    }
}

// Both ways of running the crossover (a channel and a sample at a time, or both
// channels a block at a time) against the plain fifteen-section form: every band within
// -100 dB of the input's level, on noise in two channels of different levels.
TEST_P (CrossoverResponse, MatchesThePlainFifteenSectionImplementation)
{
    const auto c = GetParam();
    const unsigned seed = 17;
    const int samples = 6000;
    const auto left = noise (samples, seed);
    const auto right = noise (samples, seed + 1, 0.25f);

    for (const bool blocks : { false, true })
    {
        SCOPED_TRACE (testing::Message() << (blocks ? "both channels in blocks" : "per channel and sample") << ", seed " << seed);
        auto crossover = makeCrossover (c.sampleRate, c.f1, c.f2, c.f3);
        NaiveCrossover naive (c.sampleRate, c.f1, c.f2, c.f3);
        std::vector<std::array<velko::Crossover4::Bands, 2>> out ((size_t) samples);

        if (blocks)
            for (int start = 0, size = 1; start < samples; start += size, size = size % 37 + 1)
                crossover.process (left.data() + start, right.data() + start, std::min (size, samples - start), out.data() + start);
        else
            for (size_t n = 0; n < (size_t) samples; ++n)
                for (int ch = 0; ch < 2; ++ch)
                    crossover.process (ch, (ch == 0 ? left : right)[n], out[n][(size_t) ch]);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& input = ch == 0 ? left : right;
            std::array<double, 4> errorEnergy {};
            double inputEnergy = 0.0;

            for (size_t n = 0; n < (size_t) samples; ++n)
            {
                const auto expected = naive.process (ch, input[n]);
                inputEnergy += (double) input[n] * input[n];

                for (size_t b = 0; b < 4; ++b)
                {
                    const double error = out[n][(size_t) ch][b] - expected[b];
                    errorEnergy[b] += error * error;
                }
            }

            for (size_t b = 0; b < 4; ++b)
                EXPECT_LT (10.0 * std::log10 (errorEnergy[b] / inputEnergy), -100.0) << "channel " << ch << ", band " << b + 1;
        }
    }
}

// The block path gives the per-channel path's bands, whatever the block lengths, and a
// block of channel 0 alone leaves channel 1 as it was.
TEST (Crossover4, BlocksOfEitherChannelCountMatchThePerChannelPath)
{
    auto perSample = makeCrossover (44100.0, 90.0f, 700.0f, 5000.0f);
    auto inBlocks = perSample;
    const int length = 3000;
    const auto left = noise (length, 31);
    const auto right = noise (length, 32, 3.0f);
    std::array<velko::Crossover4::Bands, 2> expected {};
    std::vector<std::array<velko::Crossover4::Bands, 2>> out ((size_t) length);

    for (int start = 0, size = 5; start < length; start += size, size = size % 19 + 1)
    {
        size = std::min (size, length - start);
        const bool stereo = (start / 300) % 2 == 0; // runs of stereo and mono blocks
        inBlocks.process (left.data() + start, stereo ? right.data() + start : nullptr, size, out.data() + start);

        for (int n = start; n < start + size; ++n)
        {
            perSample.process (0, left[(size_t) n], expected[0]);

            if (stereo)
                perSample.process (1, right[(size_t) n], expected[1]);

            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
                for (size_t b = 0; b < 4; ++b)
                    ASSERT_NEAR (out[(size_t) n][(size_t) ch][b], expected[(size_t) ch][b], 1.0e-6f)
                        << "sample " << n << ", channel " << ch << ", band " << b + 1;
        }
    }
}

const CrossoverCase wellSeparated[] = { { 48000.0, 120.0f, 1000.0f, 6000.0f },
                                        { 44100.0, 80.0f, 500.0f, 4000.0f },
                                        { 96000.0, 200.0f, 2000.0f, 15000.0f },
                                        { 22050.0, 100.0f, 1000.0f, 10000.0f } };

INSTANTIATE_TEST_SUITE_P (Crossovers, CrossoverResponse,
                          testing::Values (wellSeparated[0], wellSeparated[1], wellSeparated[2], wellSeparated[3],
                                           CrossoverCase { 48000.0, 300.0f, 378.0f, 476.3f })); // the closest spacing the processor allows

INSTANTIATE_TEST_SUITE_P (Crossovers, CrossoverPoints, testing::ValuesIn (wellSeparated));

//==============================================================================
TEST (Crossover4, BandOneFallsAtTwentyFourDecibelsPerOctave)
{
    const double fs = 48000.0;
    const float f1 = 120.0f;
    auto crossover = makeCrossover (fs, f1, 1000.0f, 6000.0f);
    const auto h = impulseResponses (crossover, 16384);

    const auto oneOctave = dbAt (h[0], 2.0 * f1, fs);
    const auto twoOctaves = dbAt (h[0], 4.0 * f1, fs);

    // A fourth-order Linkwitz-Riley low-pass: |H| = 1 / (1 + r^4), r the pre-warped ratio.
    auto expected = [&] (double f) {
        const auto r = std::tan (pi * f / fs) / std::tan (pi * f1 / fs);
        return -20.0 * std::log10 (1.0 + std::pow (r, 4.0));
    };

    EXPECT_NEAR (oneOctave, expected (2.0 * f1), 0.05);  // about -24.6 dB
    EXPECT_NEAR (twoOctaves, expected (4.0 * f1), 0.05); // about -48.2 dB
    EXPECT_NEAR (oneOctave - twoOctaves, 24.0, 0.5);
}

TEST (Crossover4, FrequenciesAboveTheLimitActAsFortyNinePercentOfTheRate)
{
    for (const double fs : { 44100.0, 48000.0 })
    {
        const auto limit = 0.49f * (float) fs;

        for (const float above : { limit * 1.01f, 30000.0f, 1.0e9f })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz with f3 = " << above);
            auto atLimit = makeCrossover (fs, 100.0f, 1000.0f, limit);
            auto beyond = makeCrossover (fs, 100.0f, 1000.0f, above);

            const auto input = noise (2000, 5);
            std::array<float, 4> a {}, b {};

            for (auto x : input)
            {
                atLimit.process (0, x, a);
                beyond.process (0, x, b);
                ASSERT_EQ (a, b);
                ASSERT_TRUE (std::isfinite (b[3]));
            }
        }
    }
}

// Its owner relies on the default member values, not on a constructor.
static_assert (std::is_aggregate_v<velko::Crossover4> && std::is_trivially_copyable_v<velko::Crossover4>);

TEST (Crossover4, AFreshCrossoverPassesItsInputThroughEveryBand)
{
    velko::Crossover4 crossover;
    std::array<float, 4> bands {};

    for (auto x : noise (1000, 3))
    {
        crossover.process (1, x, bands);

        for (auto b : bands)
            ASSERT_EQ (b, x);
    }

    // Still so at a new rate, as long as no frequencies were set, and in blocks.
    crossover.setSampleRate (96000.0);
    crossover.process (0, 0.25f, bands);
    EXPECT_EQ (bands, (std::array<float, 4> { 0.25f, 0.25f, 0.25f, 0.25f }));

    const float left[2] { 0.5f, -0.5f }, right[2] { 0.125f, 1.0f };
    std::array<velko::Crossover4::Bands, 2> out[2] {};
    crossover.process (left, right, 2, out);

    for (int n = 0; n < 2; ++n)
    {
        EXPECT_EQ (out[n][0], (velko::Crossover4::Bands { left[n], left[n], left[n], left[n] }));
        EXPECT_EQ (out[n][1], (velko::Crossover4::Bands { right[n], right[n], right[n], right[n] }));
    }
}

TEST (Crossover4, ChannelsAreIndependent)
{
    auto alone = makeCrossover (48000.0, 120.0f, 1000.0f, 6000.0f);
    auto together = alone;

    const auto left = noise (3000, 11);
    const auto right = noise (3000, 12, 10.0f);
    std::array<float, 4> a {}, b {};

    for (size_t n = 0; n < left.size(); ++n)
    {
        alone.process (0, left[n], a);

        together.process (1, right[n], b);
        together.process (0, left[n], b);

        ASSERT_EQ (a, b) << "sample " << n;
    }
}

TEST (Crossover4, ClearedStateEqualsAFreshInstance)
{
    auto used = makeCrossover (48000.0, 150.0f, 1200.0f, 7000.0f);
    auto fresh = used;
    std::array<float, 4> a {}, b {};

    for (auto x : noise (5000, 21, 1.0e10f))
    {
        used.process (0, x, a);
        used.process (1, -x, a);
    }

    used.clearState();

    for (auto x : noise (2000, 22))
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            used.process (ch, x, a);
            fresh.process (ch, x, b);
            ASSERT_EQ (a, b);
        }
    }

    // A new rate also starts from silence.
    for (auto x : noise (500, 23, 1.0e10f))
        used.process (0, x, a);

    used.setSampleRate (44100.0);
    EXPECT_EQ (used.sampleRate, 44100.0);

    for (const auto& s : used.sections)
    {
        EXPECT_EQ (s.ic1eq[0], 0.0f);
        EXPECT_EQ (s.ic2eq[0], 0.0f);
    }
}

TEST (Crossover4, GlidingFrequenciesAddNoDiscontinuity)
{
    // The owner moves the frequencies every 16 samples while audio runs. A glitch in
    // the coefficient update (a state reset, a wrong scaling) shows up as a spike in the
    // second difference of the output, far above what a 1 kHz sine has by itself.
    const double fs = 48000.0;
    const int length = 24000;
    const float amplitude = 0.5f;
    const auto w = 2.0 * pi * 1000.0 / fs;
    const auto sineCurvature = w * w * amplitude;

    auto crossover = makeCrossover (fs, 100.0f, 800.0f, 4000.0f);
    std::array<std::vector<float>, 5> out; // four bands and their sum
    std::array<float, 4> bands {};

    for (int n = 0; n < length; ++n)
    {
        if (n % 16 == 0)
        {
            // Up by two octaves and back down, exponentially.
            const auto phase = std::sin (pi * n / length);
            const auto factor = (float) std::pow (4.0, phase);
            crossover.setFrequencies (100.0f * factor, 800.0f * factor, 4000.0f * factor);
        }

        crossover.process (0, amplitude * (float) std::sin (w * n), bands);

        for (size_t b = 0; b < 4; ++b)
            out[b].push_back (bands[b]);

        out[4].push_back (bands[0] + bands[1] + bands[2] + bands[3]);
    }

    // The largest second difference of each band and of the sum, as a share of the
    // sine's own, that the fifteen-section form gave (0.025, 0.971, 0.696, 0.010 and
    // 1.012): the shared sections of the splits must add nothing while gliding.
    const double before[5] { 0.025, 0.972, 0.697, 0.011, 1.013 };

    for (size_t b = 0; b < out.size(); ++b)
    {
        SCOPED_TRACE (b < 4 ? testing::Message() << "band " << b + 1 : testing::Message() << "sum");
        double worst = 0.0;

        for (size_t n = 2000; n < out[b].size(); ++n) // past the start-up transient
            worst = std::max (worst, (double) std::abs (out[b][n] - 2.0f * out[b][n - 1] + out[b][n - 2]));

        EXPECT_LT (worst, 1.5 * sineCurvature);
        EXPECT_LE (worst, before[b] * sineCurvature);
    }
}
