// The heap counting the tests and the test host rely on: every allocation entry point
// and its frees are counted on the counting thread, nothing of other threads, and a
// module loaded into the process binds to the counting functions.

#include <gtest/gtest.h>
#include "tools/heap/HeapCount.h"
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{

using velko::heap::HeapCounts;
using velko::heap::ScopedHeapCount;

// Stored through a volatile pointer, so that no allocation is optimised away.
void* volatile sink = nullptr;

struct alignas (64) CacheLine
{
    char bytes[64];
};

struct EntryCase
{
    const char* name;
    std::function<void()> allocateAndFree;
    bool mallocFamily; // counted only where malloc is interposed
    std::size_t allocations;
    std::size_t frees;
};

TEST (HeapCount, CountsEveryEntryPointAndItsFrees)
{
    const EntryCase cases[] {
        { "new and delete", [] { auto* p = new int (1); sink = p; delete static_cast<int*> (sink); }, false, 1, 1 },
        { "new[] and delete[]", [] { auto* p = new char[100]; sink = p; delete[] static_cast<char*> (sink); }, false, 1, 1 },
        { "aligned new and delete", [] { auto* p = new CacheLine; sink = p; delete static_cast<CacheLine*> (sink); }, false, 1, 1 },
        { "malloc and free", [] { sink = std::malloc (24); std::free (sink); }, true, 1, 1 },
        { "calloc and free", [] { sink = std::calloc (4, 8); std::free (sink); }, true, 1, 1 },
        // A grown block is handed out and the old one given back.
        { "realloc", [] { sink = std::malloc (16); sink = std::realloc (sink, 1 << 20); std::free (sink); }, true, 2, 2 },
        { "aligned_alloc", [] { sink = std::aligned_alloc (64, 128); std::free (sink); }, true, 1, 1 },
        { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 128) == 0) sink = p; std::free (sink); }, true, 1, 1 },
        { "free of null", [] { sink = nullptr; std::free (sink); }, true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeapCounts counts;

        {
            const ScopedHeapCount counting;
            c.allocateAndFree();
            counts = counting.counts();
        }

        const bool counted = ! c.mallocFamily || velko::heap::countsMallocFamily();
        EXPECT_EQ (counts.allocations, counted ? c.allocations : 0u);
        EXPECT_EQ (counts.frees, counted ? c.frees : 0u);
        EXPECT_EQ (counts.operatorNews, c.mallocFamily ? 0u : c.allocations);
    }

    // Scopes nest: what an inner one counts, the outer one counts too.
    const ScopedHeapCount outer;
    {
        const auto before = outer.counts();
        const ScopedHeapCount inner;
        sink = new int (2);
        delete static_cast<int*> (sink);
        EXPECT_EQ (inner.counts().allocations, 1u);
        EXPECT_EQ ((outer.counts() - before).allocations, 1u);
    }
}

TEST (HeapCount, OtherThreadsAreNotCounted)
{
    std::atomic<int> stage { 0 };
    std::thread other ([&] {
        while (stage.load() == 0)
            std::this_thread::yield();

        for (int i = 0; i < 100; ++i)
        {
            sink = new int (i);
            delete static_cast<int*> (sink);
        }

        stage = 2;
    });

    HeapCounts counts;

    {
        const ScopedHeapCount counting;
        stage = 1;

        while (stage.load() != 2)
            std::this_thread::yield();

        counts = counting.counts();
    }

    other.join();
    EXPECT_FALSE (counts.any());
}

TEST (HeapCount, LargeBlocksAndEveryThreadOfTheProcess)
{
    const auto processBefore = velko::heap::processCounts();
    HeapCounts counts;

    {
        const ScopedHeapCount counting;
        sink = new char[velko::heap::largeBlockBytes - 1];
        delete[] static_cast<char*> (sink);
        sink = new char[velko::heap::largeBlockBytes];
        delete[] static_cast<char*> (sink);
        counts = counting.counts();
    }

    EXPECT_EQ (counts.allocations, 2u);
    EXPECT_EQ (counts.largeAllocations, 1u);

    // Another thread, not counting, still counts for the process.
    std::thread other ([] {
        sink = new char[velko::heap::largeBlockBytes * 2];
        delete[] static_cast<char*> (sink);
    });
    other.join();

    const auto process = velko::heap::processCounts() - processBefore;
    EXPECT_GE (process.allocations, 3u);
    EXPECT_GE (process.frees, 3u);
    EXPECT_EQ (process.largeAllocations, 2u);
}

TEST (HeapCount, LoadedModulesBindToTheCountingFunctions)
{
    EXPECT_TRUE (velko::heap::seenByLoadedModules());
}

} // namespace
