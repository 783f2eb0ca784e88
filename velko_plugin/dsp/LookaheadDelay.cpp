#include "velko_plugin/dsp/LookaheadDelay.h"

#include <cstring>

namespace velko
{

void LookaheadDelay::prepare (int channels, int maxDelay)
{
    size = (int) juce::nextPowerOfTwo (juce::jmax (1, maxDelay) + 1);

    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != size)
        buffer.setSize (channels, size, false, true, false);

    clear();
}

void LookaheadDelay::clear() noexcept
{
    buffer.clear();
    writePos = 0;
    fadeRemaining = 0;
    fadeLength = 0;
    pending = -1;

    // A smaller ring than before cannot hold the delay it had: a delay of the ring's
    // length or more would make every span empty, and process() would never end.
    delay = juce::jlimit (0, size - 1, delay);
    previousDelay = juce::jlimit (0, size - 1, previousDelay);
}

void LookaheadDelay::jumpTo (int newDelay) noexcept
{
    delay = juce::jlimit (0, juce::jmin (maximumDelay, size - 1), newDelay);
    fadeRemaining = 0;
    fadeLength = 0;
    pending = -1;
}

void LookaheadDelay::moveTo (int newDelay, int crossfadeSamples) noexcept
{
    newDelay = juce::jlimit (0, juce::jmin (maximumDelay, size - 1), newDelay);

    if (fadeRemaining > 0)
    {
        pending = newDelay == delay ? -1 : newDelay;
        return;
    }

    if (newDelay != delay)
    {
        previousDelay = delay;
        delay = newDelay;
        fadeRemaining = fadeLength = juce::jmax (1, crossfadeSamples);
    }
}

void LookaheadDelay::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                              int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels(), input.getNumChannels(), output.getNumChannels());
    if (numSamples <= 0 || numChannels <= 0)
        return;

    const int mask = size - 1;
    auto* const* ring = buffer.getArrayOfWritePointers();
    auto* const* out = output.getArrayOfWritePointers();
    auto* const* in = input.getArrayOfReadPointers();

    for (int i = 0; i < numSamples;)
    {
        if (fadeRemaining == 0)
        {
            // Without a fade, whole spans are copied in and out at once. A span ends at the
            // ring's end and is shorter than the distance from the read position forward
            // to the write position, so every read finds what a sample-by-sample loop,
            // which writes each sample before it reads, would have found.
            const int span = juce::jmin (numSamples - i, size - writePos, size - delay);
            const int readPos = (writePos - delay) & mask;
            const int beforeWrap = juce::jmin (span, size - readPos);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                std::memcpy (ring[ch] + writePos, in[ch] + i, (size_t) span * sizeof (float));
                std::memcpy (out[ch] + i, ring[ch] + readPos, (size_t) beforeWrap * sizeof (float));
                std::memcpy (out[ch] + i + beforeWrap, ring[ch], (size_t) (span - beforeWrap) * sizeof (float));
            }

            writePos = (writePos + span) & mask;
            i += span;
            continue;
        }

        const int readNew = (writePos - delay) & mask;
        const int readOld = (writePos - previousDelay) & mask;
        const auto progress = 1.0f - (float) fadeRemaining / (float) fadeLength;
        const auto weight = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * progress);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            ring[ch][writePos] = in[ch][i];
            const auto oldSample = ring[ch][readOld];
            out[ch][i] = oldSample + (ring[ch][readNew] - oldSample) * weight;
        }

        if (--fadeRemaining == 0 && pending >= 0)
        {
            previousDelay = delay;
            delay = pending;
            pending = -1;
            fadeRemaining = fadeLength;
        }

        writePos = (writePos + 1) & mask;
        ++i;
    }
}

} // namespace velko
