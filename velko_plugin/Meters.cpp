#include "velko_plugin/Meters.h"

namespace velko
{

namespace
{
    // A meter nobody reads (the input meter of a product that shows none, the output
    // meter while the editor is closed) would count samples until the int wraps, after
    // about 12 hours at 48 kHz, and sum energy long after the float sum has lost its
    // precision. Past this many samples unread (2.7 s at 48 kHz; displays read many
    // times a second) the accumulation starts again, so that any later reading is the
    // level of the latest stretch.
    constexpr int restartAfterSamples = 1 << 17;
} // namespace

void LevelMeterSource::feed (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const int fed = juce::jmin (numChannels, 2, buffer.getNumChannels());

    for (int c = 0; c < fed; ++c)
    {
        const auto* x = buffer.getReadPointer (c);

        // Four running peaks and sums, one per sample position modulo 4: four short
        // dependency chains instead of one long one, so that consecutive samples'
        // additions overlap.
        float peaks[4] {}, sums[4] {};
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            for (int j = 0; j < 4; ++j)
            {
                peaks[j] = std::max (peaks[j], std::abs (x[i + j]));
                sums[j] += x[i + j] * x[i + j];
            }
        }

        for (int j = 0; i < numSamples; ++i, ++j)
        {
            peaks[j] = std::max (peaks[j], std::abs (x[i]));
            sums[j] += x[i] * x[i];
        }

        const auto blockPeak = std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));
        const auto blockSum = (sums[0] + sums[1]) + (sums[2] + sums[3]);

        // Sum and peak are published before the count, which a reader takes first: a reading
        // between the stores sees a new sum with the old count, too low for a moment, never
        // the old sum over the new count.
        if (count[c].load (std::memory_order_relaxed) > restartAfterSamples - numSamples)
        {
            peak[c].store (blockPeak, std::memory_order_relaxed);
            sumSquares[c].store (blockSum, std::memory_order_relaxed);
            count[c].store (numSamples, std::memory_order_release);
            continue;
        }

        auto stored = peak[c].load (std::memory_order_relaxed);
        while (blockPeak > stored && ! peak[c].compare_exchange_weak (stored, blockPeak, std::memory_order_relaxed))
        {
        }

        auto sum = sumSquares[c].load (std::memory_order_relaxed);
        while (! sumSquares[c].compare_exchange_weak (sum, sum + blockSum, std::memory_order_relaxed))
        {
        }

        count[c].fetch_add (numSamples, std::memory_order_relaxed);
    }

    if (fed > 0)
        channels = fed;
}

LevelMeterSource::Reading LevelMeterSource::take (int channel) noexcept
{
    Reading reading;
    if (channel < 0 || channel > 1)
        return reading;

    const auto taken = count[channel].exchange (0);
    const auto takenPeak = peak[channel].exchange (0.0f);
    const auto takenSum = sumSquares[channel].exchange (0.0f);

    if (taken <= 0)
        return reading;

    reading.hasSamples = true;
    reading.peak = takenPeak;
    reading.rms = std::sqrt (takenSum / (float) taken);
    return reading;
}

void AnalyzerFifo::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (! active.load (std::memory_order_acquire) || buffer.getNumChannels() < 1)
        return;

    const int n = buffer.getNumSamples();
    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : nullptr;

    auto write = [&] (int destStart, int count, int sourceOffset) {
        for (int i = 0; i < count; ++i)
        {
            const int s = sourceOffset + i;
            data[(size_t) (destStart + i)] = right != nullptr ? (left[s] + right[s]) * 0.5f : left[s];
        }
    };

    write (start1, size1, 0);
    write (start2, size2, size1);
    fifo.finishedWrite (size1 + size2);
}

int AnalyzerFifo::pull (float* dest, int maxSamples) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (maxSamples, start1, size1, start2, size2);

    if (size1 > 0)
        std::copy_n (data.data() + start1, size1, dest);
    if (size2 > 0)
        std::copy_n (data.data() + start2, size2, dest + size1);

    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

bool AnalyzerFifo::claim (const void* reader) noexcept
{
    const void* expected = nullptr;
    return owner.compare_exchange_strong (expected, reader) || expected == reader;
}

void AnalyzerFifo::release (const void* reader) noexcept
{
    auto expected = reader;
    owner.compare_exchange_strong (expected, nullptr);
}

} // namespace velko
