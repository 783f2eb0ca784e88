#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace velko
{

/** Levels the processed signal to the loudness of the latency-aligned dry
    signal (K-weighted, sliding 3 s window of 100 ms blocks) and publishes the
    applied gain in dB for the editor. */
class LoudnessMatch
{
public:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** Recomputes the filters for the rate, clears the measurement, gain 1. */
    void prepare (double sampleRate);

    /** Clears the measurement and returns to gain 1, as after prepare. */
    void reset() noexcept;

    /** Scales `wet` in place towards the loudness of `dry` (or back to unity
        when disabled). Never allocates. */
    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& wet,
                  int channels, int numSamples, bool enabled) noexcept;

    /** The applied gain in dB; safe to read from any thread. */
    float getGainDb() const noexcept { return gainDb.load (std::memory_order_relaxed); }

    /** The applied gain in dB, published by the audio thread for the editor's readout. */
    std::atomic<float> gainDb { 0.0f };

    /** What tests measure of the inside: the filters, the measurement's block length
        and progress, the applied gain and the gain it approaches. */
    struct Inspection
    {
        Biquad dryShelf, dryHighPass, wetShelf, wetHighPass;
        int blockLength, filled;
        double gain, target;
    };

    Inspection inspect() const noexcept
    {
        return { dryShelf, dryHighPass, wetShelf, wetHighPass, blockLength, filled, gain, target };
    }

private:
    void clearMeasurement() noexcept;
    void finishBlock() noexcept;

    Biquad dryShelf, dryHighPass;
    double dryState[8] {};
    Biquad wetShelf, wetHighPass;
    double wetState[8] {};
    int blockLength = 4800;
    int blockCount = 0;
    double blockSum[2] {};
    double dryBlocks[30] {};
    double wetBlocks[30] {};
    int ringIndex = 0;
    int filled = 0;
    bool measuring = false;
    double gain = 1.0;
    double target = 1.0;
    double coefficient = 1e-5;
};

} // namespace velko
