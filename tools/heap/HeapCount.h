#pragma once

#include <cstddef>

namespace velko::heap
{

/** Blocks of this size or larger count as large: an image or buffer of that size taken
    again and again is what makes a process slow, more than many small blocks. */
inline constexpr std::size_t largeBlockBytes = std::size_t { 1 } << 20;

/** What one thread did with the heap while it was counting. */
struct HeapCounts
{
    std::size_t allocations = 0;      // every block handed out, whichever the entry point
    std::size_t operatorNews = 0;     // of which through operator new
    std::size_t frees = 0;            // blocks given back (operator delete, free, a moving realloc)
    std::size_t bytes = 0;            // bytes asked for by the allocations
    std::size_t largeAllocations = 0; // of the allocations, those of largeBlockBytes or more

    bool any() const noexcept { return allocations > 0 || frees > 0; }
};

HeapCounts operator+ (const HeapCounts& a, const HeapCounts& b) noexcept;
HeapCounts operator- (const HeapCounts& later, const HeapCounts& earlier) noexcept;

/** Counts the calling thread's heap operations while alive (instances nest).

    Every program linking this library replaces the global operator new and delete and,
    outside sanitizer builds, malloc, calloc, realloc, free, aligned_alloc, memalign and
    posix_memalign (forwarding to glibc's own allocator). The replacements are exported
    from the executable, so a plug-in module it loads binds to them as well: what a
    plug-in allocates on a counting thread is counted, as a strict validator counts it.
*/
class ScopedHeapCount
{
public:
    ScopedHeapCount() noexcept;
    ~ScopedHeapCount();

    /** Counted on this thread since construction. */
    HeapCounts counts() const noexcept;

    ScopedHeapCount (const ScopedHeapCount&) = delete;
    ScopedHeapCount& operator= (const ScopedHeapCount&) = delete;

private:
    HeapCounts start;
    bool wasCounting;
};

/** What every thread of the process did with the heap since it started, counting or
    not: for a report of what a whole program allocates while it runs, threads of a
    loaded plug-in included. */
HeapCounts processCounts() noexcept;

/** Whether a module loaded into this process binds its calls of operator new (and of
    malloc, where counted) to this library's functions: they are the process's first
    definitions, exported by the executable. Without that only the program's own
    allocations would be counted. */
bool seenByLoadedModules() noexcept;

/** Whether malloc and its family are counted too. Not under a sanitizer, whose runtime
    must see every allocation: there only operator new and delete are counted. */
bool countsMallocFamily() noexcept;

} // namespace velko::heap
