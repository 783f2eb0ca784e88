// The global allocation functions of every program that links this library, counting
// per thread. The executable exports them (HeapCount.dynamic-list), so that a module
// it loads, a plug-in above all, binds its own calls of operator new and malloc to
// these and not to the C++ library's and glibc's.
//
// malloc and its family forward to glibc's __libc_ entry points, which is how glibc
// lets a program interpose them. Under a sanitizer they are left alone: its runtime
// intercepts them and must see every allocation, so there operator new and delete
// forward to the runtime's malloc and free and only they are counted.

#include "HeapCount.h"
#include <dlfcn.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELKO_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELKO_HEAP_SANITIZED 1
#endif
#endif

#ifndef VELKO_HEAP_SANITIZED
#define VELKO_HEAP_SANITIZED 0
#endif

// Seen from outside the executable whatever the build's default visibility.
#define VELKO_HEAP_EXPORT __attribute__ ((visibility ("default")))

#if ! VELKO_HEAP_SANITIZED
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}
#endif

namespace
{
// Plain, constant-initialised thread-locals of the executable: reading them never
// allocates, so the allocation functions may use them from a thread's first call on.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t operatorNews = 0;
thread_local std::size_t frees = 0;
thread_local std::size_t bytes = 0;
thread_local std::size_t largeAllocations = 0;

// The whole process's counts, always kept. Lock-free atomics of static storage: they
// need no allocation and no initialisation at run time.
std::atomic<std::size_t> processAllocations { 0 }, processOperatorNews { 0 }, processFrees { 0 },
    processBytes { 0 }, processLarge { 0 };

inline void noteAllocation (std::size_t size) noexcept
{
    const auto large = size >= velko::heap::largeBlockBytes;
    processAllocations.fetch_add (1, std::memory_order_relaxed);
    processBytes.fetch_add (size, std::memory_order_relaxed);

    if (large)
        processLarge.fetch_add (1, std::memory_order_relaxed);

    if (counting)
    {
        ++allocations;
        bytes += size;
        largeAllocations += large ? 1 : 0;
    }
}

inline void noteOperatorNew() noexcept
{
    processOperatorNews.fetch_add (1, std::memory_order_relaxed);

    if (counting)
        ++operatorNews;
}

inline void noteFree (const void* pointer) noexcept
{
    if (pointer == nullptr)
        return;

    processFrees.fetch_add (1, std::memory_order_relaxed);

    if (counting)
        ++frees;
}

// The allocator underneath, reached without passing the counting malloc and free again.
void* rawAllocate (std::size_t size) noexcept
{
#if VELKO_HEAP_SANITIZED
    return std::malloc (size);
#else
    return __libc_malloc (size);
#endif
}

void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
#if VELKO_HEAP_SANITIZED
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
#else
    return __libc_memalign (alignment, size);
#endif
}

void rawFree (void* pointer) noexcept
{
#if VELKO_HEAP_SANITIZED
    std::free (pointer);
#else
    __libc_free (pointer);
#endif
}

void* newBlock (std::size_t size)
{
    noteOperatorNew();
    noteAllocation (size);

    if (auto* p = rawAllocate (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* newAlignedBlock (std::size_t size, std::align_val_t alignment)
{
    noteOperatorNew();
    noteAllocation (size);

    if (auto* p = rawAllocateAligned (size == 0 ? 1 : size, static_cast<std::size_t> (alignment)))
        return p;

    throw std::bad_alloc();
}

void deleteBlock (void* pointer) noexcept
{
    noteFree (pointer);
    rawFree (pointer);
}
} // namespace

VELKO_HEAP_EXPORT void* operator new (std::size_t size) { return newBlock (size); }
VELKO_HEAP_EXPORT void* operator new[] (std::size_t size) { return newBlock (size); }
VELKO_HEAP_EXPORT void* operator new (std::size_t size, std::align_val_t a) { return newAlignedBlock (size, a); }
VELKO_HEAP_EXPORT void* operator new[] (std::size_t size, std::align_val_t a) { return newAlignedBlock (size, a); }

VELKO_HEAP_EXPORT void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return newBlock (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

VELKO_HEAP_EXPORT void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return newBlock (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

VELKO_HEAP_EXPORT void operator delete (void* p) noexcept { deleteBlock (p); }
VELKO_HEAP_EXPORT void operator delete[] (void* p) noexcept { deleteBlock (p); }
VELKO_HEAP_EXPORT void operator delete (void* p, std::size_t) noexcept { deleteBlock (p); }
VELKO_HEAP_EXPORT void operator delete[] (void* p, std::size_t) noexcept { deleteBlock (p); }
VELKO_HEAP_EXPORT void operator delete (void* p, std::align_val_t) noexcept { deleteBlock (p); }
VELKO_HEAP_EXPORT void operator delete[] (void* p, std::align_val_t) noexcept { deleteBlock (p); }
VELKO_HEAP_EXPORT void operator delete (void* p, std::size_t, std::align_val_t) noexcept { deleteBlock (p); }
VELKO_HEAP_EXPORT void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { deleteBlock (p); }

#if ! VELKO_HEAP_SANITIZED
extern "C"
{
    VELKO_HEAP_EXPORT void* malloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    VELKO_HEAP_EXPORT void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    // realloc of a live block to a new size hands out a block and gives one back (glibc's
    // realloc to size 0 only gives it back).
    VELKO_HEAP_EXPORT void* realloc (void* pointer, std::size_t size)
    {
        if (size > 0 || pointer == nullptr)
            noteAllocation (size);

        noteFree (pointer);
        return __libc_realloc (pointer, size);
    }

    VELKO_HEAP_EXPORT void free (void* pointer)
    {
        noteFree (pointer);
        __libc_free (pointer);
    }

    VELKO_HEAP_EXPORT void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    VELKO_HEAP_EXPORT void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    // glibc's checks and results, around its own aligned allocator.
    VELKO_HEAP_EXPORT int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        const auto isPowerOfTwo = [] (std::size_t n) { return n != 0 && (n & (n - 1)) == 0; };

        if (alignment % sizeof (void*) != 0 || ! isPowerOfTwo (alignment / sizeof (void*)))
            return EINVAL;

        noteAllocation (size);

        if (auto* p = __libc_memalign (alignment, size))
        {
            *result = p;
            return 0;
        }

        return ENOMEM;
    }
}
#endif

namespace velko::heap
{

HeapCounts operator+ (const HeapCounts& a, const HeapCounts& b) noexcept
{
    return { a.allocations + b.allocations,
             a.operatorNews + b.operatorNews,
             a.frees + b.frees,
             a.bytes + b.bytes,
             a.largeAllocations + b.largeAllocations };
}

HeapCounts operator- (const HeapCounts& later, const HeapCounts& earlier) noexcept
{
    return { later.allocations - earlier.allocations,
             later.operatorNews - earlier.operatorNews,
             later.frees - earlier.frees,
             later.bytes - earlier.bytes,
             later.largeAllocations - earlier.largeAllocations };
}

namespace
{
    HeapCounts countsSoFar() noexcept
    {
        return { allocations, operatorNews, frees, bytes, largeAllocations };
    }
} // namespace

HeapCounts processCounts() noexcept
{
    return { processAllocations.load (std::memory_order_relaxed), processOperatorNews.load (std::memory_order_relaxed),
             processFrees.load (std::memory_order_relaxed), processBytes.load (std::memory_order_relaxed),
             processLarge.load (std::memory_order_relaxed) };
}

ScopedHeapCount::ScopedHeapCount() noexcept
    : start (countsSoFar()), wasCounting (counting)
{
    counting = true;
}

ScopedHeapCount::~ScopedHeapCount()
{
    counting = wasCounting;
}

HeapCounts ScopedHeapCount::counts() const noexcept
{
    return countsSoFar() - start;
}

bool seenByLoadedModules() noexcept
{
    // A module's calls bind to the first definition in the process's global scope, which
    // starts with the executable: there they must be ours.
    const auto* ownNew = reinterpret_cast<void*> (static_cast<void* (*) (std::size_t)> (&::operator new));
    bool ours = dlsym (RTLD_DEFAULT, "_Znwm") == ownNew;

#if ! VELKO_HEAP_SANITIZED
    ours = ours && dlsym (RTLD_DEFAULT, "malloc") == reinterpret_cast<void*> (&::malloc);
#endif

    return ours;
}

bool countsMallocFamily() noexcept
{
    return ! VELKO_HEAP_SANITIZED;
}

} // namespace velko::heap
