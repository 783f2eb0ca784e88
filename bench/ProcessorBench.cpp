#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BlockCostDistribution.h"
#include "ReferenceSplit.h"
#include "kavri/KavriProcessor.h"
#include "support/Parameters.h"

// Speed of the whole processor (processBlock, stereo, 48 kHz, all four bands
// compressing 4:1 on level-modulated noise) per stereo frame. Every figure is
// measured block by block, alternating with what it is compared to, so that both
// sides see the same machine state and the ratios hold on any machine:
//   - each phase mode against the four-band reference split (JUCE's Linkwitz-Riley filters),
//   - Linear mode against Crossover mode,
//   - blocks of 64 against blocks of 512.

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double benchRate = 48000.0;
constexpr int signalFrames = 48000;

/** Stereo noise whose level swings by 20 dB three times a second, so that every
        band keeps attacking and releasing. */
const juce::AudioBuffer<float>& benchSignal()
{
    static const juce::AudioBuffer<float> signal = [] {
        juce::AudioBuffer<float> s (2, signalFrames);
        std::mt19937 rng (17);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        for (int i = 0; i < signalFrames; ++i)
        {
            const auto level = std::pow (10.0, (-10.0 + 10.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * i / benchRate)) / 20.0);
            for (int ch = 0; ch < 2; ++ch)
                s.setSample (ch, i, (float) level * uniform (rng));
        }
        return s;
    }();
    return signal;
}

std::unique_ptr<kavri::KavriProcessor> makeProcessor (int mode, int blockSize, int slope = 0)
{
    auto p = std::make_unique<kavri::KavriProcessor>();
    testsupport::setPlain (*p, kavri::ids::phaseMode, (float) mode);
    testsupport::setPlain (*p, kavri::ids::slope, (float) slope);

    for (int b = 0; b < 4; ++b)
    {
        testsupport::setPlain (*p, kavri::ids::band (b, "ratio"), 4.0f);
        testsupport::setPlain (*p, kavri::ids::band (b, "threshold"), -30.0f);
    }

    p->prepareToPlay (benchRate, blockSize);
    return p;
}

/** Feeds the processor consecutive blocks of the bench signal. */
struct ProcessorRunner
{
    ProcessorRunner (int mode, int blockSize_, int slope = 0)
        : processor (makeProcessor (mode, blockSize_, slope)), blockSize (blockSize_), buffer (2, blockSize_) {}

    void runFrames (int frames)
    {
        for (int done = 0; done < frames; done += blockSize)
        {
            if (position + blockSize > signalFrames)
                position = 0;

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, benchSignal(), ch, position, blockSize);

            processor->processBlock (buffer, midi);
            position += blockSize;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    std::unique_ptr<kavri::KavriProcessor> processor;
    int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

struct ReferenceRunner
{
    ReferenceRunner()
    {
        split.prepare (benchRate);
        split.setFrequencies (120.0f, 1000.0f, 6000.0f);
    }

    void runFrames (int frames)
    {
        std::array<float, 4> bands {};

        for (int i = 0; i < frames; ++i)
        {
            if (position == signalFrames)
                position = 0;

            for (int ch = 0; ch < 2; ++ch)
            {
                split.process (ch, benchSignal().getSample (ch, position), bands);
                for (size_t b = 0; b < 4; ++b)
                    sink[b] += bands[b];
            }

            ++position;
        }

        benchmark::DoNotOptimize (sink);
    }

    ReferenceSplit split;
    std::array<float, 4> sink {};
    int position = 0;
};

double nanoseconds (Clock::duration d) { return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count(); }

/** Runs a and b alternately, frames at a time, and reports both per-frame costs and a / b. */
template <typename A, typename B>
void alternate (benchmark::State& state, A& a, B& b, int frames, const char* nameA, const char* nameB)
{
    Clock::duration timeA {}, timeB {};

    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        a.runFrames (frames);
        const auto t1 = Clock::now();
        b.runFrames (frames);
        const auto t2 = Clock::now();
        timeA += t1 - t0;
        timeB += t2 - t1;
    }

    const auto total = (double) state.iterations() * frames;
    const auto nsA = nanoseconds (timeA) / total;
    const auto nsB = nanoseconds (timeB) / total;
    state.counters[std::string (nameA) + "_ns_per_frame"] = nsA;
    state.counters[std::string (nameB) + "_ns_per_frame"] = nsB;
    state.counters["ratio"] = nsA / nsB;
}

const char* modeLabel (int mode) { return mode == 0 ? "Dynamic" : (mode == 1 ? "Crossover" : "Linear"); }
} // namespace

// Each phase mode against the reference split. Targets: Dynamic and Crossover at most
// 2 times the reference at blocks of 512 and 2.3 times at blocks of 64, Linear at most
// 2.5 times Crossover.
static void BM_ProcessorVsReferenceSplit (benchmark::State& state)
{
    const auto mode = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    state.SetLabel (modeLabel (mode));

    ProcessorRunner processor (mode, blockSize);
    ReferenceRunner reference;
    processor.runFrames (signalFrames); // past the fresh start and any design work
    alternate (state, processor, reference, 4096, "processor", "reference");
}
BENCHMARK (BM_ProcessorVsReferenceSplit)
    ->ArgNames ({ "mode", "block" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 64, 512 } });

// Dynamic mode with each shelf slope (12 and 24 dB per octave) against the reference split.
static void BM_DynamicSlopesVsReferenceSplit (benchmark::State& state)
{
    const auto slope = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    state.SetLabel (slope == 0 ? "12 dB" : "24 dB");

    ProcessorRunner processor (0, blockSize, slope);
    ReferenceRunner reference;
    processor.runFrames (signalFrames);
    alternate (state, processor, reference, 4096, "processor", "reference");
}
BENCHMARK (BM_DynamicSlopesVsReferenceSplit)
    ->ArgNames ({ "slope", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 64, 512 } });

static void BM_LinearVsCrossover (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    ProcessorRunner linear (2, blockSize), crossover (1, blockSize);
    linear.runFrames (signalFrames);
    crossover.runFrames (signalFrames);
    alternate (state, linear, crossover, 4096, "linear", "crossover");
}
BENCHMARK (BM_LinearVsCrossover)->ArgName ("block")->Arg (64)->Arg (512);

// Target: blocks of 64 within 1.3 times the cost of blocks of 512.
static void BM_Block64VsBlock512 (benchmark::State& state)
{
    const auto mode = (int) state.range (0);
    state.SetLabel (modeLabel (mode));
    ProcessorRunner small (mode, 64), large (mode, 512);
    small.runFrames (signalFrames);
    large.runFrames (signalFrames);
    alternate (state, small, large, 4096, "block64", "block512");
}
BENCHMARK (BM_Block64VsBlock512)->ArgName ("mode")->DenseRange (0, 2);

// The cost of every host block in each phase mode, with the crossovers standing still
// or moving between two settings every half second. Moving, Linear mode designs new
// kernels while it runs, and the other modes design them while idle (after a quarter
// of a second of stillness), so that a later switch into Linear needs no design.
// Target: at blocks of 32, 64 and 128 the most expensive block at most 3 times the mean.
static void BM_ProcessorBlockCosts (benchmark::State& state)
{
    const auto mode = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto changing = state.range (2) != 0;
    state.SetLabel (modeLabel (mode));

    constexpr int framesPerChange = signalFrames / 2;
    const std::array<float, 3> settings[2] { { 120.0f, 1000.0f, 6000.0f }, { 200.0f, 2000.0f, 9000.0f } };

    struct Runner : ProcessorRunner
    {
        using ProcessorRunner::ProcessorRunner;

        void processBlock()
        {
            if (changing)
            {
                const auto& f = settings[(frame / framesPerChange) % 2];

                for (int k = 0; k < 3; ++k)
                    testsupport::setPlain (*processor, kavri::ids::xover (k + 1), f[(size_t) k]);
            }

            runFrames (blockSize);
            frame += blockSize;
        }

        bool changing = false;
        const std::array<float, 3>* settings = nullptr;
        long frame = 0;
    };

    auto makeRunner = [&] {
        auto runner = std::make_unique<Runner> (mode, blockSize);
        runner->changing = changing;
        runner->settings = settings;

        // Settled, the first change due in the first measured block.
        while (runner->frame < framesPerChange)
            runner->processBlock();

        return runner;
    };

    BlockCostDistribution distribution;

    for (auto _ : state)
        distribution = BlockCostDistribution::measure (makeRunner, 2 * framesPerChange / blockSize, 7);

    distribution.report (state);
}
BENCHMARK (BM_ProcessorBlockCosts)
    ->ArgNames ({ "mode", "block", "changing" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 32, 64, 128, 512 }, { 0, 1 } })
    ->Iterations (1);
