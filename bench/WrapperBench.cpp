// Cost of the framework's audio wrapper around an effect that does nothing,
// against a plain copy of the same buffers measured in the same run.
#include <benchmark/benchmark.h>
#include "support/TestProduct.h"

namespace
{
void fillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (42);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
}

void setFrameCounter (benchmark::State& state, int blockSize)
{
    state.counters["ns_per_frame"] = benchmark::Counter ((double) blockSize * 1.0e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
}

void BM_WrapperPassThrough (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    testsupport::TestProduct product; // no delay, no gain: its effect does nothing
    product.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        product.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setFrameCounter (state, blockSize);
}

// The reference: only the copy that the wrapper benchmark also does per block.
void BM_PlainCopy (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setFrameCounter (state, blockSize);
}
} // namespace

BENCHMARK (BM_PlainCopy)->Arg (64)->Arg (512);
BENCHMARK (BM_WrapperPassThrough)->Arg (64)->Arg (512);
