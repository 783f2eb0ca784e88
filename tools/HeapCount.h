#pragma once

#include <cstddef>
#include <cstdint>

// Counts the heap blocks this process allocates, at the level of malloc itself, so that
// JUCE's own blocks (images, edge tables, strings) count as well as every operator new.
// Linked into the test host and the tests; nothing of it ships in the plug-in.
// Sanitizer builds count through the sanitizers' allocation hooks, other builds by
// standing in for glibc's malloc family and passing every call on to glibc.

namespace velko::heap
{

/** Blocks of this size or larger count as large. */
inline constexpr std::size_t largeBlockBytes = std::size_t { 1 } << 20;

/** What has been allocated: blocks, their bytes, and the large ones among them. */
struct Tally
{
    std::uint64_t blocks = 0, bytes = 0, largeBlocks = 0;

    Tally operator- (const Tally& earlier) const noexcept
    {
        return { blocks - earlier.blocks, bytes - earlier.bytes, largeBlocks - earlier.largeBlocks };
    }
};

/** Everything the calling thread has allocated since it started. */
Tally thisThread() noexcept;

/** Everything the whole process has allocated since it started. */
Tally wholeProcess() noexcept;

} // namespace velko::heap
