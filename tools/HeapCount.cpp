/*
 * Adds up the requests made to malloc and its relatives, once for the calling thread and once for
 * the process. Whichever way the build intercepts them, they meet in count, which updates both
 * tallies; thisThread and wholeProcess return copies. Frees are not subtracted, so a caller takes
 * a tally before and after some work and looks at the difference. The function free is not
 * replaced, because the blocks still come from glibc's own allocator, which can take them back.
 */
#include "tools/HeapCount.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <malloc.h>

namespace velko::heap
{

namespace
{
    // The calling thread's tally lives in the executable's static TLS block, which needs
    // no allocation of its own when a thread first touches it.
    thread_local Tally threadTally __attribute__ ((tls_model ("initial-exec")));

    std::atomic<std::uint64_t> processBlocks { 0 }, processBytes { 0 }, processLarge { 0 };

    // Runs inside malloc, so it must not allocate or it would call itself again. The totals are
    // updated one after another in relaxed order: a reader on another thread may see a block
    // before its bytes.
    void count (std::size_t bytes) noexcept
    {
        // 1048576 bytes is the smallest request that adds 1 here; 1048575 adds 0.
        const auto large = bytes >= largeBlockBytes ? 1u : 0u;
        threadTally.blocks += 1;
        threadTally.bytes += bytes;
        threadTally.largeBlocks += large;
        processBlocks.fetch_add (1, std::memory_order_relaxed);
        processBytes.fetch_add (bytes, std::memory_order_relaxed);
        processLarge.fetch_add (large, std::memory_order_relaxed);
    }
} // namespace

Tally thisThread() noexcept
{
    return threadTally;
}

Tally wholeProcess() noexcept
{
    return { processBlocks.load (std::memory_order_relaxed), processBytes.load (std::memory_order_relaxed),
             processLarge.load (std::memory_order_relaxed) };
}

} // namespace velko::heap

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers own malloc; they call these hooks for every block they hand out.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
    const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (
        [] (const volatile void*, std::size_t bytes) { velko::heap::count (bytes); }, nullptr);
}

#else

// glibc's own entry points, under the names it exports for those who stand in for malloc.
extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void* __libc_valloc (std::size_t) noexcept;
    void* __libc_pvalloc (std::size_t) noexcept;

    void* malloc (std::size_t bytes) noexcept
    {
        velko::heap::count (bytes);
        return __libc_malloc (bytes);
    }

    void* calloc (std::size_t items, std::size_t bytes) noexcept
    {
        velko::heap::count (items * bytes);
        return __libc_calloc (items, bytes);
    }

    void* realloc (void* block, std::size_t bytes) noexcept
    {
        // In glibc a resize to 0 bytes frees the block, so it is no allocation. Any other resize
        // counts its whole new size, even if the block stays in place.
        if (bytes > 0)
            velko::heap::count (bytes);
        return __libc_realloc (block, bytes);
    }

    void* memalign (std::size_t alignment, std::size_t bytes) noexcept
    {
        velko::heap::count (bytes);
        return __libc_memalign (alignment, bytes);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t bytes) noexcept
    {
        // memalign does the counting; a count here would make two blocks of one.
        return memalign (alignment, bytes);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t bytes) noexcept
    {
        // The alignment has to be a power of two: 24 & 23 is 16 and fails, 32 & 31 is 0 and
        // passes. On an error *result stays untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* block = memalign (alignment, bytes);
        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }

    void* valloc (std::size_t bytes) noexcept
    {
        velko::heap::count (bytes);
        return __libc_valloc (bytes);
    }

    void* pvalloc (std::size_t bytes) noexcept
    {
        velko::heap::count (bytes);
        return __libc_pvalloc (bytes);
    }
}

#endif
