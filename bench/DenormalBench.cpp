// What a block of silence costs after loud material, against a block of the loud
// material itself, per phase mode, measured in the same run. Filter and detector
// states decay towards zero in silence; if they were allowed to turn denormal the
// silence would cost many times the loud material. The wrapper's processBlock runs
// with denormals flushed; the "unguarded" rows call processEffect directly, with
// the thread's default floating-point mode, to show what that guard is worth.
//
// Counters per row (per 512-sample stereo block at 48 kHz):
//   loud_us              loud material
//   silence_us           the minute of silence after it
//   silence_last10s_us   the last ten seconds of that minute, where states are smallest
//   silence_over_loud    silence_us / loud_us (about 1 when denormals cost nothing)

#include <benchmark/benchmark.h>
#include "kavri/KavriProcessor.h"
#include "support/Parameters.h"
#include "support/TestClock.h"
#include <chrono>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double loudSeconds = 2.0;
constexpr double silenceSeconds = 60.0;
constexpr double tailSeconds = 10.0;

using testsupport::setPlain;

/** The product, with the flag the wrapper clears after every block within reach of the
    rows that call processEffect without the wrapper. */
struct UnwrappedProcessor : kavri::KavriProcessor
{
    using kavri::KavriProcessor::fresh;
};

/** Noise at -12 dBFS with sines at 80 Hz and 3 kHz, well above every threshold. */
void fillLoud (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64 position)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / sampleRate;
            const auto x = 0.25 * (random.nextFloat() * 2.0f - 1.0f) + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * t)
                           + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t);
            buffer.setSample (c, i, (float) x);
        }
}

void BM_SilenceAfterLoud (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const bool guarded = state.range (1) != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    UnwrappedProcessor processor;
    processor.setMillisecondClock (&testsupport::TestClock::read); // no gap, however slow a block is
    setPlain (processor, kavri::ids::phaseMode, (float) mode);
    setPlain (processor, kavri::ids::slope, 1.0f); // 24 dB shelves: the most sections
    for (int b = 0; b < 4; ++b)
    {
        setPlain (processor, kavri::ids::band (b, "threshold"), -30.0f);
        setPlain (processor, kavri::ids::band (b, "ratio"), 4.0f);
        setPlain (processor, kavri::ids::band (b, "gain"), 3.0f);
    }
    setPlain (processor, kavri::ids::mix, 80.0f); // the dry bands pass through the split as well
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);

    const int loudBlocks = (int) (loudSeconds * sampleRate / blockSize);
    const int silenceBlocks = (int) (silenceSeconds * sampleRate / blockSize);
    const int tailStart = silenceBlocks - (int) (tailSeconds * sampleRate / blockSize);

    using Clock = std::chrono::steady_clock;
    double loudTotal = 0.0, silenceTotal = 0.0, tailTotal = 0.0;
    juce::int64 loudCount = 0, silenceCount = 0, tailCount = 0;
    juce::int64 position = 0;

    auto process = [&] {
        if (guarded)
            processor.processBlock (buffer, midi);
        else
        {
            processor.processEffect (buffer, nullptr);
            processor.fresh = false; // as the wrapper does after every block
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    for (auto _ : state)
    {
        double iterationSeconds = 0.0;

        for (int k = 0; k < loudBlocks; ++k)
        {
            fillLoud (buffer, random, position);
            position += blockSize;
            const auto start = Clock::now();
            process();
            const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
            loudTotal += elapsed;
            iterationSeconds += elapsed;
            ++loudCount;
        }

        for (int k = 0; k < silenceBlocks; ++k)
        {
            buffer.clear();
            const auto start = Clock::now();
            process();
            const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
            silenceTotal += elapsed;
            iterationSeconds += elapsed;
            ++silenceCount;

            if (k >= tailStart)
            {
                tailTotal += elapsed;
                ++tailCount;
            }
        }

        state.SetIterationTime (iterationSeconds);
    }

    const auto loudUs = 1.0e6 * loudTotal / (double) juce::jmax ((juce::int64) 1, loudCount);
    const auto silenceUs = 1.0e6 * silenceTotal / (double) juce::jmax ((juce::int64) 1, silenceCount);
    const auto tailUs = 1.0e6 * tailTotal / (double) juce::jmax ((juce::int64) 1, tailCount);
    state.counters["loud_us"] = loudUs;
    state.counters["silence_us"] = silenceUs;
    state.counters["silence_last10s_us"] = tailUs;
    state.counters["silence_over_loud"] = silenceUs / loudUs;

    static const char* modeNames[] { "Dynamic", "Crossover", "Linear" };
    state.SetLabel (std::string (modeNames[mode]) + (guarded ? ", processBlock" : ", processEffect unguarded"));
}
} // namespace

BENCHMARK (BM_SilenceAfterLoud)
    ->ArgNames ({ "mode", "guarded" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 1, 0 } })
    ->UseManualTime()
    ->Iterations (2)
    ->Unit (benchmark::kMillisecond);
