/*
 * Producer side of two display queues: each push asks the AbstractFifo for free space, fills it,
 * and only then calls finishedWrite(), which makes the new entries visible to the reader.
 */
#include "velko_plugin/DisplayFeeds.h"

namespace velko
{

bool HistoryFifo::push (const Frame& frame) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;

    frames[(size_t) (size1 > 0 ? start1 : start2)] = frame;
    fifo.finishedWrite (1);
    return true;
}

int StereoScopeFifo::push (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    const auto write = [&] (int destStart, int count, int sourceOffset) {
        for (int i = 0; i < count; ++i)
            pairs[(size_t) (destStart + i)] = { left[sourceOffset + i], right[sourceOffset + i] };
    };

    write (start1, size1, 0);
    // Continues after a wrap: four pairs starting at index 32766 go to 32766 and 32767, then to 0
    // and 1.
    write (start2, size2, size1);
    fifo.finishedWrite (size1 + size2);
    return size1 + size2;
}

} // namespace velko
