// Cost of the spectrum analyzer on the message thread, per display frame at 60 fps:
// feeding and advancing both traces' engines (the transform and the display points
// of a 900-pixel-wide analyzer), against a bare 4096-point transform measured in
// the same run. The budget is 1 % of one core: 167 us per frame.
#include <benchmark/benchmark.h>
#include "velko_gui/analyzer/SpectrumEngine.h"

#include <random>
#include <vector>

namespace
{
constexpr int analyzerWidth = 900;
constexpr double framesPerSecond = 60.0;

std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Microseconds per frame and the share of one core it takes at 60 frames per second.
void setFrameCounters (benchmark::State& state)
{
    state.counters["us_per_frame"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate
                                                                     | benchmark::Counter::kInvert);
    state.counters["core_percent_at_60fps"] = benchmark::Counter (framesPerSecond * 100.0,
                                                                  benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);
}

// Both traces for one frame: rate / 60 new samples each, one advance each.
void BM_AnalyzerEnginesFrame (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    const auto perFrame = (int) (rate / framesPerSecond);
    const auto source = noise ((size_t) perFrame * 64, 5);
    const auto feel = velko::SpectrumEngine::feelForSpeed (1, 4.5f);

    velko::SpectrumEngine pre, post;
    for (auto* e : { &pre, &post })
        e->setDisplay (20.0f, 20000.0f, analyzerWidth / 2);

    size_t offset = 0;
    for (auto _ : state)
    {
        pre.write (source.data() + offset, perFrame);
        post.write (source.data() + offset, perFrame);
        benchmark::DoNotOptimize (pre.advance (1.0f / 60, rate, feel));
        benchmark::DoNotOptimize (post.advance (1.0f / 60, rate, feel));
        offset = (offset + (size_t) perFrame) % (source.size() - (size_t) perFrame);
    }

    setFrameCounters (state);
}

// The reference: one bare 4096-point magnitude transform, what each trace
// needs about once per frame at 48 kHz.
void BM_Fft4096Reference (benchmark::State& state)
{
    juce::dsp::FFT fft (velko::SpectrumEngine::fftOrder);
    const auto source = noise (velko::SpectrumEngine::fftSize, 6);
    std::vector<float> work ((size_t) velko::SpectrumEngine::fftSize * 2);

    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), work.begin());
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    }

    setFrameCounters (state);
}
} // namespace

BENCHMARK (BM_Fft4096Reference);
BENCHMARK (BM_AnalyzerEnginesFrame)->Arg (48000)->Arg (96000);
