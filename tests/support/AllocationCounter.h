#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport
{

/** Counts the heap blocks the current thread allocates while an instance is alive:
    every malloc, calloc, realloc and aligned allocation, so every operator new and
    every block JUCE takes for itself (images, edge tables, strings) as well. Use it
    around code that runs on the audio thread, or around a display frame. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();

    std::size_t getCount() const;
    /** The bytes of those blocks, and how many of them were of 1 MiB or more. */
    std::uint64_t getBytes() const;
    std::size_t getLargeCount() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::uint64_t startBlocks, startBytes, startLarge;
};

/** Allocations counted on the current thread so far. */
std::size_t allocationsOnThisThread();

} // namespace testsupport
