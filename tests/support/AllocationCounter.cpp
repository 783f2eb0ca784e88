/*
 * Measures heap use by subtracting a thread's totals saved at construction from its current ones,
 * so a counter must be read on the thread that made it.
 */
#include "support/AllocationCounter.h"
#include "tools/HeapCount.h"

namespace testsupport
{

ScopedAllocationCounter::ScopedAllocationCounter()
{
    const auto now = velko::heap::thisThread();
    startBlocks = now.blocks;
    startBytes = now.bytes;
    startLarge = now.largeBlocks;
}

std::size_t ScopedAllocationCounter::getCount() const
{
    // With 100 blocks at construction and 103 now, this gives 3.
    return (std::size_t) (velko::heap::thisThread().blocks - startBlocks);
}

std::uint64_t ScopedAllocationCounter::getBytes() const
{
    return velko::heap::thisThread().bytes - startBytes;
}

std::size_t ScopedAllocationCounter::getLargeCount() const
{
    return (std::size_t) (velko::heap::thisThread().largeBlocks - startLarge);
}

std::size_t allocationsOnThisThread()
{
    // A raw total with no saved start: subtract two readings to measure a stretch of code.
    return (std::size_t) velko::heap::thisThread().blocks;
}

} // namespace testsupport
