// The linear-phase band split for two channels at 48 kHz, against three
// juce::dsp::Convolution instances loaded with the same three kernels, measured in
// the same run. The split's crossover frequencies change every 20 partitions, so
// that its stepped kernel design runs during the timing.

#include <benchmark/benchmark.h>
#include "BlockCostDistribution.h"
#include "kavri/dsp/LinearPhaseSplit.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int inputFrames = 1 << 16;
constexpr int framesPerChange = 20 * 512;

using Frequencies = kavri::LinearPhaseSplit::Frequencies;
constexpr Frequencies crossoverSets[2] { Frequencies { 120.0f, 1200.0f, 6000.0f },
                                         Frequencies { 200.0f, 2000.0f, 9000.0f } };

const std::vector<float>& noise()
{
    static const std::vector<float> samples = [] {
        std::vector<float> v (2 * (size_t) inputFrames);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        for (auto& x : v)
            x = dist (rng);

        return v;
    }();

    return samples;
}

// The split driven the way the processor drives it, one processor block at a time.
struct SplitRunner
{
    SplitRunner (int blockSizeToUse, bool changeCrossovers)
        : blockSize (blockSizeToUse), changing (changeCrossovers)
    {
        split.prepare (sampleRate, 2);
        const auto f = crossoverSets[0];
        split.restart (f[0], f[1], f[2]);
        bands.assign (8 * (size_t) blockSize, 0.0f);
    }

    void processBlock() noexcept
    {
        const auto f = crossoverSets[changing ? (frame / framesPerChange) % 2 : 0];
        split.setTargetFrequencies (f[0], f[1], f[2]);
        const auto* input = noise().data();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto at = (size_t) (2 * ((frame + i) % inputFrames));

            for (int c = 0; c < 2; ++c)
                split.write (c, input[at + (size_t) c]);

            for (int c = 0; c < 2; ++c)
            {
                auto* out = bands.data() + (size_t) (4 * c * blockSize + i);
                const auto b1 = split.band (c, 0);
                const auto b2 = split.band (c, 1);
                const auto b3 = split.band (c, 2);
                out[0] = b1;
                out[blockSize] = b2;
                out[2 * blockSize] = b3;
                out[3 * blockSize] = split.delayedInput (c) - (b1 + b2 + b3);
            }

            split.advance();
        }

        frame += blockSize;
        benchmark::DoNotOptimize (bands.data());
    }

    kavri::LinearPhaseSplit split;
    int blockSize;
    bool changing;
    long frame = 0;
    std::vector<float> bands;
};

// ns per frame of the split, keyed by 2 * block size + (1 when designing).
std::map<int, double>& splitNsPerFrame()
{
    static std::map<int, double> results;
    return results;
}

void splitThroughput (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto changing = state.range (1) != 0;
    SplitRunner runner (blockSize, changing);

    for (int i = 0; i < 48000 / blockSize; ++i)
        runner.processBlock();

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
        runner.processBlock();

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto nsPerFrame = 1e9 * seconds / ((double) state.iterations() * blockSize);
    splitNsPerFrame()[2 * blockSize + (changing ? 1 : 0)] = nsPerFrame;

    state.counters["ns_per_frame"] = nsPerFrame;
}

// Three convolutions, one per band kernel, each on its own copy of the stereo input.
void convolutionThroughput (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    kavri::LinearPhaseSplit design;
    design.prepare (sampleRate, 2);
    const auto f = crossoverSets[0];
    design.restart (f[0], f[1], f[2]);
    const auto designed = design.inspect();

    std::array<juce::dsp::Convolution, 3> convolutions;
    std::array<juce::AudioBuffer<float>, 3> buffers;

    for (size_t k = 0; k < 3; ++k)
    {
        convolutions[k].prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

        juce::AudioBuffer<float> kernel (2, designed.kernelLength);

        for (int c = 0; c < 2; ++c)
            kernel.copyFrom (c, 0, designed.kernels[k].data(), designed.kernelLength);

        convolutions[k].loadImpulseResponse (std::move (kernel), sampleRate,
                                             juce::dsp::Convolution::Stereo::yes,
                                             juce::dsp::Convolution::Trim::no,
                                             juce::dsp::Convolution::Normalise::no);
        buffers[k].setSize (2, blockSize);
    }

    const auto* input = noise().data();
    long frame = 0;

    auto processBlock = [&] {
        for (size_t k = 0; k < 3; ++k)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto* out = buffers[k].getWritePointer (c);

                for (int i = 0; i < blockSize; ++i)
                    out[i] = input[2 * ((frame + i) % inputFrames) + c];
            }

            juce::dsp::AudioBlock<float> block (buffers[k]);
            convolutions[k].process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        frame += blockSize;
        benchmark::DoNotOptimize (buffers[2].getReadPointer (1));
    };

    // The kernels are loaded on a background thread and taken over at a later
    // process call; wait for all three, then past their crossfade.
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        processBlock();

        if (std::all_of (convolutions.begin(), convolutions.end(),
                         [&] (auto& c) { return c.getCurrentIRSize() == designed.kernelLength; }))
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    for (int i = 0; i < 48000 / blockSize; ++i)
        processBlock();

    if (convolutions[0].getCurrentIRSize() != designed.kernelLength)
    {
        state.SkipWithError ("the convolutions did not take their kernels");
        return;
    }

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
        processBlock();

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto nsPerFrame = 1e9 * seconds / ((double) state.iterations() * blockSize);
    state.counters["ns_per_frame"] = nsPerFrame;

    // The split's figures from the same run: steady, and with its design running.
    if (auto found = splitNsPerFrame().find (2 * blockSize); found != splitNsPerFrame().end())
        state.counters["split_over_convolution"] = found->second / nsPerFrame;

    if (auto found = splitNsPerFrame().find (2 * blockSize + 1); found != splitNsPerFrame().end())
        state.counters["designing_split_over_convolution"] = found->second / nsPerFrame;
}

// The cost of every host block over a program of crossover changes (or none), at
// the host block sizes where a spike would hurt: mean, 99th percentile, worst.
void splitBlockCosts (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto changing = state.range (1) != 0;
    const int blocks = 4 * framesPerChange / blockSize;

    auto makeRunner = [&] {
        auto runner = std::make_unique<SplitRunner> (blockSize, changing);

        // Start from the same state: settled, the first change due in the first block.
        for (int i = 0; i < framesPerChange / blockSize; ++i)
            runner->processBlock();

        return runner;
    };

    BlockCostDistribution distribution;

    for (auto _ : state)
        distribution = BlockCostDistribution::measure (makeRunner, blocks, 9);

    distribution.report (state);
}
} // namespace

// Second argument: 1 when the crossover frequencies keep changing (design steps run).
BENCHMARK (splitThroughput)->ArgsProduct ({ { 64, 512 }, { 0, 1 } })->MinTime (1.0);
BENCHMARK (convolutionThroughput)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (splitBlockCosts)->ArgNames ({ "block", "changing" })->ArgsProduct ({ { 32, 64, 128, 512 }, { 0, 1 } })->Iterations (1);
