#pragma once

#include "tools/heap/HeapCount.h"
#include <cstddef>

namespace testsupport
{

/** Counts heap allocations made by the current thread while an instance is
    alive: operator new and, outside sanitizer builds, malloc and its family
    (JUCE's HeapBlock and AudioBuffer allocate with malloc). Use it around the
    editor's frame and paint code; around code of the audio thread, which must not
    lock either, use ScopedRealtimeProbe (RealtimeProbe.h). */
class ScopedAllocationCounter
{
public:
    std::size_t getCount() const { return heapCount.counts().allocations; }
    /** Of those, the blocks of 1 MiB or more (an image re-rendered, a buffer regrown). */
    std::size_t getLargeCount() const { return heapCount.counts().largeAllocations; }

private:
    velko::heap::ScopedHeapCount heapCount;
};

} // namespace testsupport
