#pragma once

#include "tools/heap/HeapCount.h"
#include <cstddef>

namespace testsupport
{

/** Counts heap allocations made by the current thread while an instance is
    alive: operator new and, outside sanitizer builds, malloc and its family
    (JUCE's HeapBlock and AudioBuffer allocate with malloc). Use it around code
    that runs on the audio thread. */
class ScopedAllocationCounter
{
public:
    std::size_t getCount() const { return heapCount.counts().allocations; }

private:
    velko::heap::ScopedHeapCount heapCount;
};

} // namespace testsupport
