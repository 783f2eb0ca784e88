#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>

namespace velko
{

// What a product's audio side hands to the framework's further displays (level
// history, dynamics curve, gain-reduction meter, loudness readout, vectorscope). They
// live on the processor side so that the audio code that writes them never sees the
// editor; the displays only read them.

/** One level in dB, stored by the audio side at any rate and read by a display once
    per frame. */
struct AtomicLevel
{
    std::atomic<float> db { 0.0f };
};

/** Frames of level history, single producer (the audio side, about 120 frames per
    second) and single consumer (a history graph). */
struct HistoryFifo
{
    struct Frame
    {
        float inputDb = -120.0f;
        float outputDb = -120.0f;
        float gainChangeDb = 0.0f; // 0, or negative while reducing
        float detectorDb = -120.0f;
    };

    // About half a minute at 120 frames per second: a display that stalls for a
    // while catches up without losing the recent history.
    static constexpr int capacity = 4096;

    juce::AbstractFifo fifo { capacity };
    std::array<Frame, capacity> frames {};

    /** Audio side: queues one frame; a full queue drops it and returns false. */
    bool push (const Frame& frame) noexcept;
};

/** Left/right sample pairs for a vectorscope, single producer and single consumer. */
struct StereoScopeFifo
{
    struct Pair
    {
        float left = 0.0f, right = 0.0f;
    };

    // Two display frames of a 96 kHz signal at a slow 10 frames per second.
    static constexpr int capacity = 32768;

    juce::AbstractFifo fifo { capacity };
    std::array<Pair, capacity> pairs {};

    /** Audio side: queues `numSamples` pairs (pass the same pointer twice for a mono
        signal); what does not fit is dropped. Returns how many were queued. */
    int push (const float* left, const float* right, int numSamples) noexcept;
};

/** The results of a loudness measurement (momentary, short-term and integrated
    loudness, their maxima, loudness range, true peak) as a display reads them, and
    the display's request to start the measurement afresh. The measurement stores
    the results; each is an atomic, so a display never reads a torn value. */
struct LoudnessMeter
{
    static constexpr float silence = -120.0f;

    std::atomic<float> momentaryLufs { silence };
    std::atomic<float> shortTermLufs { silence };
    std::atomic<float> integratedLufs { silence };
    std::atomic<float> maxMomentaryLufs { silence };
    std::atomic<float> maxTruePeakDb { silence }; // dBTP
    std::atomic<float> rangeLu { 0.0f };

    /** Raised by a display; the measurement clears it when it restarts. */
    std::atomic<bool> resetRequest { false };
};

} // namespace velko
