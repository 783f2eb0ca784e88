#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <array>

namespace velko
{

/** Peak and energy per channel, accumulated by the audio thread between two
    reads of a display, and taken by the display with an atomic exchange. */
struct LevelMeterSource
{
    std::atomic<float> peak[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> sumSquares[2] { { 0.0f }, { 0.0f } };
    std::atomic<int> count[2] { { 0 }, { 0 } };
    std::atomic<int> channels { 2 }; // written by the audio thread, read by displays

    /** Audio thread: adds a block of `numChannels` x `numSamples`. */
    void feed (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    struct Reading
    {
        bool hasSamples = false;
        float peak = 0.0f;
        float rms = 0.0f;
    };

    /** Display thread: takes what arrived since the previous read. */
    Reading take (int channel) noexcept;
};

/** A lock-free single-producer single-consumer queue of a mono mix of the
    signal for the spectrum analyzer. The audio thread pushes only while the
    reader has set `active`. */
struct AnalyzerFifo
{
    static constexpr int capacity = 32768;

    juce::AbstractFifo fifo { capacity };
    std::array<float, capacity> data {};
    std::atomic<bool> active { false };
    std::atomic<double> sampleRate { 44100.0 }; // written in prepareToPlay, read by the analyzer

    /** Audio thread: queues (ch0 + ch1) / 2, or ch0 for a mono buffer. */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Reader: copies up to `maxSamples` into `dest`, returns how many. */
    int pull (float* dest, int maxSamples) noexcept;

    /** The queue has a single consumer, but a processor may have several editors
        open. A reader claims the queue before it touches `active` or reads, and
        releases it when it is done with it; another reader's claim fails until
        then. Returns true when `reader` holds the queue. */
    bool claim (const void* reader) noexcept;
    void release (const void* reader) noexcept;

private:
    std::atomic<const void*> owner { nullptr };
};

} // namespace velko
