#pragma once

#include <cstddef>
#include <vector>

namespace velko
{

/** Turns a reading that changes every display frame into a steady label value: the
    lowest reading of the last 1.5 seconds, re-evaluated at most every 0.25 seconds.

    A display feeds one reading per frame with the frame interval. The label then
    changes at most four times a second, and a deep excursion stays visible for 1.5 to
    1.75 seconds after it happened. Each reading carries a tag that is reported with
    the minimum (the newest reading's tag when it holds the minimum, else the oldest
    one's).

    A default-constructed object allocates nothing until its first reading; once the
    window has grown to a frame rate's worth of readings, feeding does not allocate.
    Not thread-safe: one display's message thread only.
*/
class HeldLowest
{
public:
    /** Adds a reading fed `dtSeconds` after the previous one; returns true when the
        reported minimum or its tag changed at this call. The first call always
        evaluates. */
    bool feed (float value, double dtSeconds, int tag = 0);

    float held = 0.0f; // the reported lowest reading
    int heldTag = 0;   // its tag

    static constexpr double windowSeconds = 1.5;
    static constexpr double evaluationSeconds = 0.25;

private:
    struct Sample
    {
        double time; // the clock when the reading was fed, before its interval
        float value;
        int tag;
    };

    // The window as a ring over `storage`, oldest first; it grows by doubling and
    // keeps its storage, so a steady frame rate never allocates.
    void pushBack (const Sample& sample);
    const Sample& at (std::size_t index) const noexcept { return storage[(first + index) % storage.size()]; }

    std::vector<Sample> storage;
    std::size_t first = 0, count = 0;
    double clock = 0.0;       // seconds: the sum of every interval fed
    double sinceUpdate = 0.0; // seconds fed since the last evaluation
    bool updated = false;     // true once the first evaluation has run
};

} // namespace velko
