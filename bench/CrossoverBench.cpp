#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <vector>

#include "ReferenceSplit.h"
#include "kavri/dsp/DynamicShelves.h"
#include "velko_plugin/dsp/Crossover4.h"

// Speed of the four-band split and of the dynamic shelves, per stereo frame at 48 kHz.
// The crossover is measured against a split of JUCE's Linkwitz-Riley filters in the
// same run, so the ratio holds on any machine.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 512;

std::vector<float> noise (int frames, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v ((size_t) frames * 2);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

template <typename Split>
void runBlock (Split& split, const std::vector<float>& input, std::array<float, 4>& sink)
{
    std::array<float, 4> bands {};

    for (int i = 0; i < blockFrames; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            split.process (ch, input[(size_t) (2 * i + ch)], bands);

            for (size_t b = 0; b < 4; ++b)
                sink[b] += bands[b];
        }
    }
}

velko::Crossover4 makeCrossover()
{
    velko::Crossover4 x;
    x.setSampleRate (sampleRate);
    x.setFrequencies (120.0f, 1000.0f, 6000.0f);
    return x;
}

ReferenceSplit makeReference()
{
    ReferenceSplit r;
    r.prepare (sampleRate);
    r.setFrequencies (120.0f, 1000.0f, 6000.0f);
    return r;
}

void setPerFrameCounter (benchmark::State& state)
{
    state.counters["ns_per_frame"] = benchmark::Counter ((double) blockFrames,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
}
}

template <typename Split>
static void measureSplit (benchmark::State& state, Split split)
{
    const auto input = noise (blockFrames, 1);
    std::array<float, 4> sink {};

    for (auto _ : state)
    {
        runBlock (split, input, sink);
        benchmark::DoNotOptimize (sink);
    }

    setPerFrameCounter (state);
}

static void BM_Crossover4 (benchmark::State& state) { measureSplit (state, makeCrossover()); }
BENCHMARK (BM_Crossover4);

static void BM_ReferenceSplit (benchmark::State& state) { measureSplit (state, makeReference()); }
BENCHMARK (BM_ReferenceSplit);

// Both channels at once, in chunks of the given length (the processor splits its
// blocks into chunks of at most 16 samples).
struct ChunkedCrossover
{
    explicit ChunkedCrossover (int chunkLength)
        : crossover (makeCrossover()), chunk (chunkLength), bands ((size_t) blockFrames)
    {
        const auto input = noise (blockFrames, 1);

        for (int i = 0; i < blockFrames; ++i)
        {
            left.push_back (input[(size_t) (2 * i)]);
            right.push_back (input[(size_t) (2 * i + 1)]);
        }
    }

    void runBlock (std::array<float, 4>& sink)
    {
        for (int start = 0; start < blockFrames; start += chunk)
            crossover.process (left.data() + start, right.data() + start, std::min (chunk, blockFrames - start), bands.data() + start);

        for (const auto& frame : bands)
            for (const auto& channel : frame)
                for (size_t b = 0; b < 4; ++b)
                    sink[b] += channel[b];
    }

    velko::Crossover4 crossover;
    int chunk;
    std::vector<float> left, right;
    std::vector<std::array<velko::Crossover4::Bands, 2>> bands;
};

// Ours and the reference split block by block, alternating, so that both see the same
// machine state. The ratio ours / reference must stay at 0.9 or below. Argument: 0 runs
// our crossover a channel and a sample at a time as the reference runs, otherwise both
// channels at once in chunks of that many samples.
static void BM_CrossoverRatio (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;

    const auto chunk = (int) state.range (0);
    auto perSample = makeCrossover();
    ChunkedCrossover chunked (std::max (chunk, 1));
    auto reference = makeReference();
    const auto input = noise (blockFrames, 1);
    std::array<float, 4> sink {};
    clock::duration oursTime {}, referenceTime {};

    for (auto _ : state)
    {
        const auto t0 = clock::now();

        if (chunk == 0)
            runBlock (perSample, input, sink);
        else
            chunked.runBlock (sink);

        const auto t1 = clock::now();
        runBlock (reference, input, sink);
        const auto t2 = clock::now();

        oursTime += t1 - t0;
        referenceTime += t2 - t1;
        benchmark::DoNotOptimize (sink);
    }

    const auto frames = (double) state.iterations() * blockFrames;
    const auto oursNs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (oursTime).count() / frames;
    const auto referenceNs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (referenceTime).count() / frames;

    state.counters["ours_ns_per_frame"] = oursNs;
    state.counters["reference_ns_per_frame"] = referenceNs;
    state.counters["ratio"] = oursNs / referenceNs;
}
BENCHMARK (BM_CrossoverRatio)->ArgName ("chunk")->Arg (0)->Arg (16)->Arg (512);

//==============================================================================
// The dynamic shelves as the processor drives them: a gain update and the chain for
// both channels per sample. The band gains move every sample, so each update computes
// fresh coefficients.
namespace
{
enum class ShelfCase
{
    slope12,
    slope24,
    blending
};

void runShelves (benchmark::State& state, ShelfCase which)
{
    kavri::DynamicShelves shelves;
    shelves.prepare (sampleRate);
    shelves.setFrequencies ({ 120.0f, 1000.0f, 6000.0f });

    const auto input = noise (blockFrames, 2);
    std::vector<std::array<float, 4>> gains ((size_t) blockFrames);

    for (int i = 0; i < blockFrames; ++i)
    {
        const auto wobble = 0.25f * (float) i / (float) blockFrames;
        gains[(size_t) i] = { 0.5f + wobble, 0.8f - wobble, 0.6f + wobble, 0.9f - wobble };
    }

    const auto blend = which == ShelfCase::slope12 ? 0.0f : which == ShelfCase::slope24 ? 1.0f
                                                                                        : 0.5f;
    const auto need24 = which != ShelfCase::slope12;
    float sink = 0.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < blockFrames; ++i)
        {
            float y0, y1;
            shelves.updateGains (gains[(size_t) i], blend, need24);
            shelves.process (input[(size_t) (2 * i)], input[(size_t) (2 * i + 1)], y0, y1, blend, need24);
            sink += y0 + y1;
        }

        benchmark::DoNotOptimize (sink);
    }

    setPerFrameCounter (state);
}
}

static void BM_Shelves12 (benchmark::State& state) { runShelves (state, ShelfCase::slope12); }
static void BM_Shelves24 (benchmark::State& state) { runShelves (state, ShelfCase::slope24); }
static void BM_ShelvesBlend (benchmark::State& state) { runShelves (state, ShelfCase::blending); }
BENCHMARK (BM_Shelves12);
BENCHMARK (BM_Shelves24);
BENCHMARK (BM_ShelvesBlend);
