#include <gtest/gtest.h>
#include "kavri/dsp/LinearPhaseSplit.h"
#include "support/RealtimeProbe.h"

#include <cmath>
#include <random>

using kavri::LinearPhaseSplit;

namespace
{
using Frequencies = LinearPhaseSplit::Frequencies;

// One sample through the split the way the processor drives it: write every
// channel, read four bands per channel (band 4 is the remainder), advance.
struct Bands
{
    float value[2][4] {};
    float delayed[2] {};
};

Bands step (LinearPhaseSplit& split, float x0, float x1 = 0.0f)
{
    Bands out;
    const float x[2] { x0, x1 };

    const auto channels = split.getChannels();

    for (int c = 0; c < channels; ++c)
        split.write (c, x[c]);

    for (int c = 0; c < channels; ++c)
    {
        const auto b1 = split.band (c, 0);
        const auto b2 = split.band (c, 1);
        const auto b3 = split.band (c, 2);
        out.delayed[c] = split.delayedInput (c);
        out.value[c][0] = b1;
        out.value[c][1] = b2;
        out.value[c][2] = b3;
        out.value[c][3] = out.delayed[c] - (b1 + b2 + b3);
    }

    split.advance();
    return out;
}

std::unique_ptr<LinearPhaseSplit> makeSplit (double fs, int channels, Frequencies f)
{
    auto split = std::make_unique<LinearPhaseSplit>();
    split->prepare (fs, channels);
    split->restart (f[0], f[1], f[2]);
    split->setTargetFrequencies (f[0], f[1], f[2]);
    return split;
}

// Fourth-order Linkwitz-Riley target magnitudes of the four bands.
std::array<double, 4> targetMagnitudes (double f, Frequencies fc)
{
    auto lowPass = [f] (double c) { return 1.0 / (1.0 + std::pow (f / c, 4.0)); };
    const auto l1 = lowPass (fc[0]), l2 = lowPass (fc[1]), l3 = lowPass (fc[2]);
    return { l1, (1 - l1) * l2, (1 - l1) * (1 - l2) * l3, (1 - l1) * (1 - l2) * (1 - l3) };
}

// Magnitude at f of a kernel whose centre tap is N/2 (the linear phase removed).
double kernelMagnitude (const std::vector<float>& taps, double f, double fs)
{
    const auto centre = (double) taps.size() / 2;
    double re = 0, im = 0;

    for (size_t i = 0; i < taps.size(); ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * f / fs * ((double) i - centre);
        re += taps[i] * std::cos (phase);
        im -= taps[i] * std::sin (phase);
    }

    return std::hypot (re, im);
}

std::string describe (Frequencies f)
{
    return std::to_string (f[0]) + " / " + std::to_string (f[1]) + " / " + std::to_string (f[2]) + " Hz";
}

double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1e-30)); }

// The spectra of the kernel set in use: tail partitions, then head partitions.
std::pair<std::vector<float>, std::vector<float>> activeSpectra (const LinearPhaseSplit& split)
{
    const auto inside = split.inspect();
    return { inside.tailKernelSpectra[(size_t) inside.activeSet], inside.headKernelSpectra[(size_t) inside.activeSet] };
}
} // namespace

//==============================================================================
struct SizeCase
{
    double sampleRate;
    int kernelLength, partitionLength, headLength, latency, stagesPerStep, stepsPerKernel, ringSize;
};

class LinearPhaseSplitSizes : public ::testing::TestWithParam<SizeCase>
{};

TEST_P (LinearPhaseSplitSizes, FollowTheSampleRate)
{
    const auto expected = GetParam();
    LinearPhaseSplit split;
    split.prepare (expected.sampleRate, 2);
    const auto inside = split.inspect();

    EXPECT_EQ (inside.kernelLength, expected.kernelLength);
    EXPECT_EQ (1 << inside.kernelOrder, inside.kernelLength);
    EXPECT_EQ (inside.partitionLength, expected.partitionLength);
    EXPECT_EQ (1 << inside.partitionOrder, inside.partitionLength);
    EXPECT_EQ (inside.partitionCount, expected.kernelLength / expected.partitionLength);
    EXPECT_EQ (inside.binCount, expected.partitionLength + 1);
    EXPECT_EQ (inside.headLength, expected.headLength);
    EXPECT_EQ (inside.headCount * inside.headLength, inside.partitionLength);
    EXPECT_EQ (split.getLatency(), expected.latency);
    EXPECT_EQ (inside.stagesPerStep, expected.stagesPerStep);
    EXPECT_EQ (inside.stepsPerKernel, expected.stepsPerKernel);
    EXPECT_EQ (inside.ringSize, expected.ringSize);
    EXPECT_EQ (inside.tailFftSize, 2 * expected.partitionLength);
    EXPECT_EQ (inside.headFftSize, 2 * expected.headLength);
}

INSTANTIATE_TEST_SUITE_P (Rates, LinearPhaseSplitSizes, ::testing::Values (SizeCase { 48000.0, 8192, 512, 64, 4608, 9, 4, 8192 }, SizeCase { 44100.0, 8192, 512, 64, 4608, 9, 4, 8192 }, SizeCase { 96000.0, 16384, 512, 64, 8704, 4, 6, 16384 }, SizeCase { 32000.0, 8192, 256, 32, 4352, 9, 4, 8192 }, SizeCase { 16000.0, 4096, 128, 32, 2176, 19, 3, 4096 }, SizeCase { 8000.0, 2048, 64, 32, 1088, 39, 3, 2048 }, SizeCase { 192000.0, 32768, 512, 64, 16896, 2, 10, 32768 }, SizeCase { 4000.0, 1024, 64, 32, 576, 78, 3, 1024 }));

TEST (LinearPhaseSplit, UnpreparedDefaults)
{
    LinearPhaseSplit split;
    EXPECT_EQ (split.getLatency(), 4608);
    const auto unprepared = split.inspect();
    EXPECT_EQ (split.getChannels(), 2);
    EXPECT_EQ (unprepared.partitionCount, 16);
    EXPECT_EQ (unprepared.targetFrequencies, (Frequencies { -1.0f, -1.0f, -1.0f }));

    split.prepare (48000.0, 1);
    const auto mono = split.inspect();
    EXPECT_EQ (split.getChannels(), 1);
    EXPECT_EQ (mono.tailInputSpectra.size(), (size_t) 15 * 513 * 2);
    EXPECT_EQ (mono.headInputSpectra.size(), (size_t) 8 * 65 * 2);
    EXPECT_EQ (mono.tailAccumulators[0].size(), (size_t) 513 * 6);
    EXPECT_EQ (mono.tailKernelSpectra[1].size(), (size_t) 15 * 513 * 6);
    EXPECT_EQ (mono.headKernelSpectra[1].size(), (size_t) 8 * 65 * 6);
}

//==============================================================================
// The stepped design transform against a naive inverse DFT of the same targets.
TEST (LinearPhaseSplit, DesignMatchesNaiveInverseTransform)
{
    struct Case
    {
        double fs;
        Frequencies f;
        bool allTaps;
    };

    for (const auto& c : { Case { 4000.0, { 100.0f, 400.0f, 1500.0f }, true },
                           Case { 48000.0, { 90.0f, 1200.0f, 7000.0f }, false } })
    {
        SCOPED_TRACE (std::to_string (c.fs) + " Hz, " + describe (c.f));
        auto split = makeSplit (c.fs, 1, c.f);
        const auto& kernels = split->inspect().kernels;
        const auto N = split->inspect().kernelLength;

        std::vector<std::array<double, 3>> target ((size_t) N);

        for (int j = 0; j <= N / 2; ++j)
        {
            const auto m = targetMagnitudes ((double) j * c.fs / N, c.f);
            target[(size_t) j] = { m[0], m[1], m[2] };
            target[(size_t) ((N - j) % N)] = target[(size_t) j];
        }

        std::vector<int> taps;

        if (c.allTaps)
            for (int i = 0; i < N; ++i)
                taps.push_back (i);
        else
            for (int i : { 0, 1, 37, 500, N / 8, N / 2 - 300, N / 2 - 1, N / 2, N / 2 + 1, N / 2 + 17, N - 700, N - 1 })
                taps.push_back (i);

        for (int k = 0; k < 3; ++k)
        {
            double worst = 0, scale = 0;

            for (auto i : taps)
            {
                double sum = 0;

                for (int j = 0; j < N; ++j)
                    sum += target[(size_t) j][(size_t) k] * std::cos (juce::MathConstants<double>::twoPi * j * (double) (i - N / 2) / N);

                const auto d = std::min (i, N - 1 - i);
                const auto taper = d < N / 8 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * d / (N / 8)) : 1.0;
                const auto expected = taper * sum / N;

                worst = std::max (worst, std::abs (expected - kernels[(size_t) k][(size_t) i]));
                scale = std::max (scale, std::abs (expected));
            }

            SCOPED_TRACE ("kernel " + std::to_string (k));
            EXPECT_GT (scale, 1e-4);
            EXPECT_LT (worst, 2e-5 * scale);
        }
    }
}

//==============================================================================
class LinearPhaseSplitShapes : public ::testing::TestWithParam<Frequencies>
{};

// The kernels themselves: centred on tap N/2, band 1 passes DC, bands 2 and 3 do not,
// and each band's magnitude is the Linkwitz-Riley product it was designed from.
TEST_P (LinearPhaseSplitShapes, KernelsHaveLinkwitzRileyMagnitudes)
{
    const auto f = GetParam();
    SCOPED_TRACE (describe (f));
    const double fs = 48000.0;
    auto split = makeSplit (fs, 1, f);
    const auto& kernels = split->inspect().kernels;
    const auto N = split->inspect().kernelLength;
    const auto& low = kernels[0];

    float peak = 0.0f, asymmetry = 0.0f;

    for (int i = 1; i < N / 2; ++i)
    {
        peak = std::max (peak, std::abs (low[(size_t) (N / 2 + i)]));
        asymmetry = std::max (asymmetry, std::abs (low[(size_t) (N / 2 + i)] - low[(size_t) (N / 2 - i)]));
    }

    EXPECT_LT (asymmetry, 1e-5f * peak);
    EXPECT_EQ (std::max_element (low.begin(), low.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - low.begin(), N / 2);

    double sums[3] {};

    for (int k = 0; k < 3; ++k)
        for (auto tap : kernels[(size_t) k])
            sums[k] += tap;

    EXPECT_NEAR (sums[0], 1.0, 1e-3);
    EXPECT_NEAR (sums[1], 0.0, 1e-3);
    EXPECT_NEAR (sums[2], 0.0, 1e-3);

    // At each crossover frequency the bands on either side are at -6.02 dB when the
    // neighbouring crossovers are far away; compare every band with its product.
    std::vector<double> probes;

    for (auto fc : f)
        for (double ratio : { 1.0 / 8, 0.5, 1.0, 2.0, 8.0 })
            probes.push_back (fc * ratio);

    for (auto probe : probes)
    {
        if (probe >= fs / 2)
            continue;

        const auto target = targetMagnitudes (probe, f);
        std::array<double, 4> measured {};

        for (int k = 0; k < 3; ++k)
            measured[(size_t) k] = kernelMagnitude (kernels[(size_t) k], probe, fs);

        // Band 4 is the delayed input minus the others: 1 - (sum of their zero-phase responses).
        double rest = 1.0;

        for (int k = 0; k < 3; ++k)
        {
            const auto centre = N / 2;
            double re = 0;

            for (int i = 0; i < N; ++i)
                re += kernels[(size_t) k][(size_t) i] * std::cos (juce::MathConstants<double>::twoPi * probe / fs * (i - centre));

            rest -= re;
        }

        measured[3] = std::abs (rest);

        for (size_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE ("band " + std::to_string (k + 1) + " at " + std::to_string (probe) + " Hz");

            if (target[k] > 0.01)
                EXPECT_NEAR (toDb (measured[k]), toDb (target[k]), 0.05);
            else
                EXPECT_NEAR (measured[k], target[k], 5e-4);
        }
    }

    EXPECT_NEAR (toDb (kernelMagnitude (low, f[0], fs)), -6.0206, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Crossovers, LinearPhaseSplitShapes, ::testing::Values (Frequencies { 30.0f, 1000.0f, 16000.0f }, Frequencies { 500.0f, 5000.0f, 16000.0f }, Frequencies { 30.0f, 200.0f, 1500.0f }, Frequencies { 500.0f, 630.0f, 1500.0f }, Frequencies { 120.0f, 1200.0f, 6000.0f }));

//==============================================================================
struct SplitCase
{
    double sampleRate;
    int channels;
    Frequencies f;
};

class LinearPhaseSplitSignal : public ::testing::TestWithParam<SplitCase>
{};

// Noise through the running split: the four bands add up to the input delayed by
// N/2 + L, and each band is the direct convolution of the input with its kernel.
TEST_P (LinearPhaseSplitSignal, BandsAreTheKernelsAndSumToTheDelayedInput)
{
    const auto c = GetParam();
    const unsigned seed = 1234u + (unsigned) c.sampleRate;
    SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, " + std::to_string (c.channels) + " ch, " + describe (c.f)
                  + ", seed " + std::to_string (seed));

    auto split = makeSplit (c.sampleRate, c.channels, c.f);
    const auto& kernels = split->inspect().kernels;
    const auto N = split->inspect().kernelLength;
    const auto L = split->inspect().partitionLength;
    const auto latency = split->getLatency();
    const auto length = latency + N + 3 * L + 37;

    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> input[2] { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };

    for (auto& channel : input)
        for (auto& x : channel)
            x = noise (rng);

    std::vector<Bands> out;

    for (int n = 0; n < length; ++n)
        out.push_back (step (*split, input[0][(size_t) n], input[1][(size_t) n]));

    for (int ch = 0; ch < c.channels; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        double residual = 0, power = 0, delayError = 0;

        for (int n = latency; n < length; ++n)
        {
            const auto& v = out[(size_t) n].value[ch];
            const double expected = input[ch][(size_t) (n - latency)];
            const double sum = ((v[0] + v[1]) + v[2]) + v[3];
            residual += (sum - expected) * (sum - expected);
            power += expected * expected;
            delayError = std::max (delayError, std::abs (out[(size_t) n].delayed[ch] - expected));
        }

        EXPECT_EQ (delayError, 0.0);
        EXPECT_LT (10.0 * std::log10 (residual / power), -100.0);

        // Direct convolution at a few outputs past the first partition and through the
        // whole kernel: output n is sum over i of kernel[i] * input[n - L - i].
        for (int k = 0; k < 3; ++k)
        {
            const auto& taps = kernels[(size_t) k];
            double worst = 0, scale = 0, errorPower = 0, bandPower = 0;

            for (int n = L; n < length; n += 97)
            {
                double expected = 0;

                for (int i = 0; i < N && n - L - i >= 0; ++i)
                    expected += taps[(size_t) i] * input[ch][(size_t) (n - L - i)];

                const auto error = expected - out[(size_t) n].value[ch][k];
                worst = std::max (worst, std::abs (error));
                scale = std::max (scale, std::abs (expected));
                errorPower += error * error;
                bandPower += expected * expected;
            }

            SCOPED_TRACE ("band " + std::to_string (k + 1));
            EXPECT_GT (scale, 0.01);
            EXPECT_LT (worst, 1e-5 * std::max (scale, 0.1));
            // Against the exact convolution in double precision the partitioned float
            // arithmetic leaves only rounding noise: any two correct partitionings of the
            // same kernels agree to within -120 dB of the band.
            EXPECT_LT (10.0 * std::log10 (errorPower / bandPower), -120.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, LinearPhaseSplitSignal, ::testing::Values (SplitCase { 48000.0, 2, { 30.0f, 200.0f, 1500.0f } }, SplitCase { 48000.0, 2, { 500.0f, 5000.0f, 16000.0f } }, SplitCase { 48000.0, 1, { 500.0f, 630.0f, 1500.0f } }, SplitCase { 44100.0, 2, { 30.0f, 5000.0f, 16000.0f } }, SplitCase { 32000.0, 2, { 120.0f, 1200.0f, 6000.0f } }, SplitCase { 96000.0, 2, { 250.0f, 2500.0f, 12000.0f } }, SplitCase { 8000.0, 1, { 100.0f, 800.0f, 3000.0f } }));

// An impulse comes out as the kernel, L samples late.
TEST (LinearPhaseSplit, ImpulseResponseIsTheKernel)
{
    auto split = makeSplit (48000.0, 2, { 80.0f, 900.0f, 6000.0f });
    const auto& kernels = split->inspect().kernels;
    const auto N = split->inspect().kernelLength;
    const auto L = split->inspect().partitionLength;

    for (int n = 0; n < 3 * L + 5; ++n)
        step (*split, 0.0f);

    for (int n = 0; n < N + 2 * L; ++n)
    {
        const auto out = step (*split, n == 0 ? 1.0f : 0.0f, n == 0 ? -1.0f : 0.0f);

        for (int k = 0; k < 3; ++k)
        {
            const auto tap = n - L;
            const auto expected = tap >= 0 && tap < N ? kernels[(size_t) k][(size_t) tap] : 0.0f;
            ASSERT_NEAR (out.value[0][k], expected, 2e-7f) << "band " << k + 1 << ", sample " << n;
            ASSERT_NEAR (out.value[1][k], -expected, 2e-7f) << "band " << k + 1 << ", sample " << n;
        }
    }
}

//==============================================================================
class LinearPhaseSplitPacing : public ::testing::TestWithParam<double>
{};

// In Linear mode a change is designed over the blocks after it was noticed, complete as
// many blocks later as ever (three kernels' steps and the partition transforms, a block
// each), and crossfaded in over the next block, with no step in the bands larger than
// the signal's own.
TEST_P (LinearPhaseSplitPacing, RunningChangeArrivesOnScheduleWithoutClick)
{
    const auto fs = GetParam();
    SCOPED_TRACE (std::to_string (fs) + " Hz");
    const Frequencies before { 200.0f, 2000.0f, 8000.0f }, after { 200.0f, 500.0f, 8000.0f };
    auto split = makeSplit (fs, 2, before);
    const auto L = split->inspect().partitionLength;
    const auto P = split->inspect().partitionCount;
    const auto expectedBlocks = 3 * split->inspect().stepsPerKernel + (3 * P + 15) / 16;

    const auto omega = juce::MathConstants<double>::twoPi * 1130.0 / fs;
    long n = 0;
    auto sine = [&] { return (float) std::sin (omega * (double) n++); };

    // Settle, then change the targets at a block boundary.
    for (int i = 0; i < split->getLatency() + split->inspect().kernelLength; ++i)
    {
        const auto x = sine();
        step (*split, x, x);
    }

    ASSERT_EQ (split->inspect().blockPos, 0);

    float inputStep = 0.0f, bandStep[2] {};
    float previousInput = sine();
    Bands previous = step (*split, previousInput, previousInput);
    split->setTargetFrequencies (after[0], after[1], after[2]);

    int blocksUntilPending = -1, crossfadeBlocks = 0;

    for (int block = 1; block < expectedBlocks + 40; ++block)
    {
        for (int i = (block == 1 ? 1 : 0); i < L; ++i)
        {
            const auto x = sine();
            const auto out = step (*split, x, x);

            inputStep = std::max (inputStep, std::abs (x - previousInput));
            previousInput = x;

            for (int k = 1; k < 3; ++k)
                bandStep[k - 1] = std::max (bandStep[k - 1], std::abs (out.value[0][k] - previous.value[0][k]));

            previous = out;
        }

        if (split->inspect().newSetPending && blocksUntilPending < 0)
            blocksUntilPending = block;

        if (split->inspect().crossfading)
            ++crossfadeBlocks;
    }

    EXPECT_EQ (blocksUntilPending, expectedBlocks);
    EXPECT_EQ (crossfadeBlocks, 1);
    EXPECT_EQ (split->inspect().activeFrequencies, after);
    EXPECT_EQ (split->inspect().designedFrequencies, after);
    EXPECT_FALSE (split->inspect().designBusy);

    EXPECT_LE (bandStep[0], inputStep);
    EXPECT_LE (bandStep[1], inputStep);

    // The tone moved from band 2 into band 3.
    float band2 = 0.0f, band3 = 0.0f;

    for (int i = 0; i < 2 * L; ++i)
    {
        const auto x = sine();
        const auto out = step (*split, x, x);
        band2 = std::max (band2, std::abs (out.value[1][1]));
        band3 = std::max (band3, std::abs (out.value[1][2]));
    }

    const auto expected = targetMagnitudes (1130.0, after);
    EXPECT_NEAR (band2, expected[1], 0.01);
    EXPECT_NEAR (band3, expected[2], 0.01);
}

INSTANTIATE_TEST_SUITE_P (Rates, LinearPhaseSplitPacing, ::testing::Values (48000.0, 96000.0, 32000.0));

// While Linear mode is off, a change is designed only once it has stood still for a
// quarter of a second, its work spread evenly over designBlocks * L samples of calls,
// and taken at once when done.
TEST (LinearPhaseSplit, IdleDesignWaitsForStillnessAndSpreadsItsWork)
{
    const Frequencies first { 100.0f, 1000.0f, 5000.0f }, moving { 150.0f, 1000.0f, 5000.0f },
        final { 300.0f, 2000.0f, 9000.0f };
    auto split = makeSplit (48000.0, 2, first);
    auto reference = makeSplit (48000.0, 2, final);
    const int S = 64;
    const auto jobCalls = split->inspect().designBlocks * split->inspect().partitionLength / S;

    // A control that keeps moving never starts a design.
    for (int i = 0; i < 600; ++i)
    {
        const auto f = (i / 150) % 2 == 0 ? moving : first;
        split->setTargetFrequencies (f[0], f[1], f[2]);
        split->idleDesign (S);
        ASSERT_FALSE (split->inspect().designBusy) << "call " << i;
    }

    split->setTargetFrequencies (final[0], final[1], final[2]);
    int startedAt = -1, doneAt = -1;
    std::int64_t costBefore = 0, largestCall = 0;

    for (int call = 1; call <= 400; ++call)
    {
        const bool wasBusy = split->inspect().designBusy;
        split->idleDesign (S);

        if (! wasBusy && startedAt < 0 && (split->inspect().designBusy || split->inspect().activeFrequencies == final))
        {
            startedAt = call;
            costBefore = 0;
        }

        if (wasBusy || startedAt == call)
        {
            largestCall = std::max (largestCall, split->inspect().designCostDone - costBefore);
            costBefore = split->inspect().designCostDone;
        }

        if (doneAt < 0 && split->inspect().activeFrequencies == final)
            doneAt = call;
    }

    // 12000 samples of stillness (call 188), then jobCalls calls.
    EXPECT_EQ (startedAt, 188);
    EXPECT_EQ (doneAt, startedAt + jobCalls - 1);

    int largestSlice = 0;

    for (const auto& slice : split->inspect().designSlices)
        largestSlice = std::max (largestSlice, slice.cost);

    EXPECT_LE (largestCall, split->inspect().designCost / jobCalls + largestSlice);
    EXPECT_FALSE (split->inspect().newSetPending);
    EXPECT_FALSE (split->inspect().designBusy);

    // A later switch into Linear needs no design: the split runs at once with the
    // kernels of the final frequencies.
    split->reset();
    EXPECT_EQ (activeSpectra (*split), activeSpectra (*reference));

    for (int n = 0; n < 4 * split->inspect().partitionLength; ++n)
    {
        step (*split, 0.5f, 0.5f);
        ASSERT_FALSE (split->inspect().designBusy);
    }
}

// restart with the frequencies already active and designed only clears the idle
// bookkeeping; with others it designs and activates them at once.
TEST (LinearPhaseSplit, RestartDesignsOnlyWhenNeeded)
{
    const Frequencies f { 100.0f, 1000.0f, 5000.0f }, g { 200.0f, 1500.0f, 7000.0f };
    auto split = makeSplit (48000.0, 2, f);

    for (int n = 0; n < 700; ++n)
        step (*split, 0.25f, -0.25f);

    split->idleDesign (64);
    ASSERT_EQ (split->inspect().candidateFrequencies, f);

    const auto spectra = activeSpectra (*split);
    const auto accumulators = split->inspect().tailAccumulators;
    const auto activeSet = split->inspect().activeSet;
    const auto blockPos = split->inspect().blockPos;
    const auto tailStep = split->inspect().tailStep;

    split->restart (f[0], f[1], f[2]);

    EXPECT_EQ (split->inspect().candidateFrequencies, (Frequencies { -1.0f, -1.0f, -1.0f }));
    EXPECT_EQ (activeSpectra (*split), spectra);
    EXPECT_EQ (split->inspect().tailAccumulators, accumulators);
    EXPECT_EQ (split->inspect().activeSet, activeSet);
    EXPECT_EQ (split->inspect().blockPos, blockPos);
    EXPECT_EQ (split->inspect().tailStep, tailStep);
    EXPECT_FALSE (split->inspect().designBusy);

    split->restart (g[0], g[1], g[2]);
    auto reference = makeSplit (48000.0, 2, g);
    EXPECT_EQ (split->inspect().activeFrequencies, g);
    EXPECT_EQ (split->inspect().designedFrequencies, g);
    EXPECT_FALSE (split->inspect().designBusy);
    EXPECT_FALSE (split->inspect().newSetPending);
    EXPECT_EQ (split->inspect().kernels, reference->inspect().kernels);
    EXPECT_EQ (activeSpectra (*split), activeSpectra (*reference));
}

// A set finished while running but never crossfaded in (Linear mode left mid-block),
// then an idle design for new frequencies interrupted by the switch back: the kernels
// that end up active are those of the latest frequencies, complete.
TEST (LinearPhaseSplit, InterruptedIdleDesignEndsWithCompleteKernels)
{
    const Frequencies a { 100.0f, 1000.0f, 5000.0f }, b { 200.0f, 2000.0f, 8000.0f }, c { 400.0f, 3000.0f, 10000.0f };
    auto split = makeSplit (48000.0, 2, a);
    auto reference = makeSplit (48000.0, 2, c);
    const auto firstTransform = std::find_if (split->inspect().designSlices.begin(), split->inspect().designSlices.end(), [] (const auto& slice) { return slice.kind == LinearPhaseSplit::DesignSlice::Kind::tailPartition; })
                                - split->inspect().designSlices.begin();

    split->setTargetFrequencies (b[0], b[1], b[2]);

    while (! split->inspect().newSetPending)
        step (*split, 0.1f, 0.1f);

    for (int n = 0; n < 100; ++n)
        step (*split, 0.1f, 0.1f);

    // Linear mode off: design c until it is into its partition transforms.
    split->setTargetFrequencies (c[0], c[1], c[2]);

    while (! (split->inspect().designBusy && split->inspect().designStep > firstTransform))
        split->idleDesign (512);

    ASSERT_TRUE (split->inspect().designBusy);

    // Back into Linear mode: the switch resets the split, the job goes on while running.
    split->reset();

    while (split->inspect().designBusy || split->inspect().newSetPending || split->inspect().crossfading)
        step (*split, 0.1f, 0.1f);

    EXPECT_EQ (split->inspect().activeFrequencies, c);
    EXPECT_EQ (activeSpectra (*split), activeSpectra (*reference));
}

// A second prepare empties the kernels, so the next restart must design even for the
// frequencies designed before; a job in progress must not survive other sizes.
TEST (LinearPhaseSplit, PrepareAgainDesignsAfresh)
{
    const Frequencies f { 100.0f, 1000.0f, 5000.0f };
    auto split = makeSplit (48000.0, 2, f);
    const auto& kernels = split->inspect().kernels;
    split->setTargetFrequencies (300.0f, 3000.0f, 9000.0f);

    for (int n = 0; n < 5 * split->inspect().partitionLength; ++n)
        step (*split, 0.1f, 0.1f);

    ASSERT_TRUE (split->inspect().designBusy);

    for (double fs : { 192000.0, 48000.0 })
    {
        split->prepare (fs, 2);
        EXPECT_FALSE (split->inspect().designBusy);
        split->restart (f[0], f[1], f[2]);
        split->setTargetFrequencies (f[0], f[1], f[2]);

        double dc = 0;

        for (auto tap : kernels[0])
            dc += tap;

        EXPECT_NEAR (dc, 1.0, 1e-3);

        // DC through the running split lands in band 1.
        Bands out;

        for (int n = 0; n < split->getLatency() + split->inspect().kernelLength / 2 + 2 * split->inspect().partitionLength; ++n)
            out = step (*split, 1.0f, 1.0f);

        EXPECT_NEAR (out.value[0][0], 1.0f, 1e-3f);
        EXPECT_NEAR (out.value[1][3], 0.0f, 1e-3f);
    }
}

//==============================================================================
TEST (LinearPhaseSplit, NoAllocationAfterPrepare)
{
    LinearPhaseSplit split;
    split.prepare (48000.0, 2);
    split.setTargetFrequencies (100.0f, 1000.0f, 5000.0f);

    const testsupport::ScopedRealtimeProbe probe;

    split.restart (100.0f, 1000.0f, 5000.0f);
    split.reset();

    // A running design job and its crossfade.
    split.setTargetFrequencies (200.0f, 2000.0f, 8000.0f);

    for (int n = 0; n < 20 * split.inspect().partitionLength; ++n)
        step (split, 0.3f, -0.3f);

    // Idle design of another change, taken at once.
    split.setTargetFrequencies (300.0f, 2500.0f, 9000.0f);

    for (int i = 0; i < 400; ++i)
        split.idleDesign (64);

    // A whole design at once, for new frequencies.
    split.setTargetFrequencies (400.0f, 2500.0f, 9000.0f);
    split.restart (400.0f, 2500.0f, 9000.0f);
    split.reset();

    const auto counts = probe.counts();
    EXPECT_TRUE (counts.clean()) << counts.describe() << "\n"
                                 << probe.lockTrace();
    EXPECT_EQ (split.inspect().activeFrequencies, (Frequencies { 400.0f, 2500.0f, 9000.0f }));
}

// reset clears every trace of the signal: after a burst of huge values and a reset
// the output equals that of a fresh split with the same kernels.
TEST (LinearPhaseSplit, ResetClearsSignalHistory)
{
    const Frequencies f { 150.0f, 1500.0f, 6000.0f };
    const unsigned seed = 99u;
    auto used = makeSplit (48000.0, 2, f);
    auto fresh = makeSplit (48000.0, 2, f);

    for (int n = 0; n < 3000; ++n)
        step (*used, n % 2 == 0 ? 1e10f : -1e10f, 1e10f);

    used->reset();

    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int n = 0; n < used->getLatency() + 3 * used->inspect().partitionLength; ++n)
    {
        const auto x0 = noise (rng), x1 = noise (rng);
        const auto a = step (*used, x0, x1);
        const auto b = step (*fresh, x0, x1);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (a.value[c][k], b.value[c][k]) << "seed " << seed << ", sample " << n << ", channel " << c << ", band " << k + 1;
    }
}
