#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velko
{

/** The dry compensation delay: a power-of-two ring per channel whose read
    position follows the effect's latency. A change of delay crossfades between
    the old and the new read position with a raised cosine; one further change
    can wait in `pending` while a crossfade runs.
*/
class LookaheadDelay
{
public:
    static constexpr int maximumDelay = 65536;

    /** Sizes the ring for the given channels and maximum delay (allocates). */
    void prepare (int channels, int maxDelay);

    /** Clears the ring and the fade, keeping the sizes. */
    void clear() noexcept;

    /** Moves to a new delay, crossfading over `crossfadeSamples`, or queues it
        while another crossfade runs. */
    void moveTo (int newDelay, int crossfadeSamples) noexcept;

    /** Jumps to a new delay at once: no fade and nothing pending. */
    void jumpTo (int newDelay) noexcept;

    /** Writes `numSamples` of `input` (first `numChannels` channels) and writes
        the delayed signal into `output`. */
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  int numChannels, int numSamples) noexcept;

    bool isCrossfading() const noexcept { return fadeRemaining > 0; }

    /** The ring's length: a power of two, one more than the largest delay it holds. */
    int getSize() const noexcept { return size; }

    /** Where the read position stands: the delay, the one a running crossfade leaves
        and the samples left of that crossfade, and the delay queued after it (-1 for none). */
    struct Position
    {
        int delay, previousDelay, fadeRemaining, pending;
    };

    Position getPosition() const noexcept { return { delay, previousDelay, fadeRemaining, pending }; }

private:
    juce::AudioBuffer<float> buffer;
    int size = 1;
    int writePos = 0;
    int delay = 0;
    int previousDelay = 0;
    int fadeRemaining = 0;
    int fadeLength = 0;
    int pending = -1;
};

} // namespace velko
