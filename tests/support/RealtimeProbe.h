#pragma once

#include "tools/heap/HeapCount.h"
#include <cstddef>
#include <string>

namespace testsupport
{

/** What the audio thread did that it must not: heap allocations (operator new,
    and malloc and its family where they can be interposed) and mutex locks. */
struct RealtimeCounts
{
    std::size_t allocations = 0; // operator new
    std::size_t mallocs = 0;     // every allocation, operator new's included (0 where malloc is not counted)
    std::size_t locks = 0;       // pthread_mutex_lock

    bool allocated() const noexcept { return allocations > 0 || mallocs > 0; }
    /** Neither allocated nor locked: what a process call must be. */
    bool clean() const noexcept { return ! allocated() && locks == 0; }
    std::string describe() const;

    /** Adds the counts of another probed call: one check over a run of many. */
    RealtimeCounts& operator+= (const RealtimeCounts& other) noexcept
    {
        allocations += other.allocations;
        mallocs += other.mallocs;
        locks += other.locks;
        return *this;
    }
};

/** Counts, for the current thread, what RealtimeCounts lists while alive. The
    first lock taken inside is remembered with its call stack (see lockTrace).

    Around code that runs on the audio thread: a process call, a queue's push, a
    DSP block. Linking it into a test executable interposes pthread_mutex_lock there
    (forwarding every call), which is why it lives in its own source. */
class ScopedRealtimeProbe
{
public:
    ScopedRealtimeProbe();
    ~ScopedRealtimeProbe();

    RealtimeCounts counts() const;

    /** The call stack of the first lock counted in this scope, one frame a line. */
    std::string lockTrace() const;

    ScopedRealtimeProbe (const ScopedRealtimeProbe&) = delete;
    ScopedRealtimeProbe& operator= (const ScopedRealtimeProbe&) = delete;

private:
    velko::heap::ScopedHeapCount heapCount;
    std::size_t lockStart;
    bool wasProbing;
};

/** What `call` did on this thread, as a probe around it counts it. */
template <typename Call>
RealtimeCounts realtimeCountsOf (Call&& call)
{
    const ScopedRealtimeProbe probe;
    call();
    return probe.counts();
}

/** Whether locks are counted in this build (pthread_mutex_lock interposed). */
bool lockProbeActive();
/** Whether malloc and its family are counted in this build (not under sanitizers,
    which bring their own allocator). */
bool mallocProbeActive();

} // namespace testsupport
