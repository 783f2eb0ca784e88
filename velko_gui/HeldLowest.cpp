#include "velko_gui/HeldLowest.h"

#include <algorithm>

namespace velko
{

void HeldLowest::pushBack (const Sample& sample)
{
    if (count == storage.size())
    {
        // Unroll the ring into a larger one, oldest first.
        std::vector<Sample> grown;
        grown.reserve (std::max<std::size_t> (16, 2 * storage.size()));
        for (std::size_t i = 0; i < count; ++i)
            grown.push_back (at (i));
        grown.resize (grown.capacity());
        storage = std::move (grown);
        first = 0;
    }

    storage[(first + count) % storage.size()] = sample;
    ++count;
}

bool HeldLowest::feed (float value, double dtSeconds, int tag)
{
    pushBack ({ clock, value, tag });
    clock += dtSeconds;

    // A sample exactly a window old stays. The newest reading always stays, even
    // after an interval longer than the window, so there is always one to report.
    while (count > 1 && clock - at (0).time > windowSeconds)
    {
        first = (first + 1) % storage.size();
        --count;
    }

    sinceUpdate += dtSeconds;
    if (updated && sinceUpdate < evaluationSeconds)
        return false;

    updated = true;
    sinceUpdate = 0.0;

    const auto& newest = at (count - 1);
    auto lowest = newest.value;
    auto lowestTag = newest.tag;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& sample = at (i);
        if (sample.value < lowest)
        {
            lowest = sample.value;
            lowestTag = sample.tag;
        }
    }

    // "!(a == b)" so that a NaN on either side counts as a change.
    const bool changed = ! (lowest == held) || lowestTag != heldTag;
    held = lowest;
    heldTag = lowestTag;
    return changed;
}

} // namespace velko
