// Counting what the audio thread must not do: lock a mutex or allocate.
//
// pthread_mutex_lock is defined here, in the test executable, so that every call
// from JUCE and from our own code (all linked into this executable) and from the
// shared C++ library comes through it; it forwards to the next definition, which
// is glibc's or, in sanitizer builds, the sanitizer runtime's interceptor. glibc's
// internal locks (malloc's arenas, the loader) do not go through the public symbol,
// so only the locks code really asks for are counted.
//
// malloc, calloc and realloc are interposed the same way in plain builds (JUCE's
// HeapBlock and AudioBuffer allocate with them, not with operator new), forwarding
// to glibc's __libc_ entry points. Under a sanitizer they are left alone: its
// allocator must see every allocation.

#include "StressSupport.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KAVRI_STRESS_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define KAVRI_STRESS_SANITIZED 1
 #endif
#endif

#ifndef KAVRI_STRESS_SANITIZED
 #define KAVRI_STRESS_SANITIZED 0
#endif

namespace
{
// Plain thread-locals of the executable: reading them never allocates or locks.
thread_local bool probing = false;
thread_local bool insideHook = false;
thread_local std::size_t lockCount = 0;
thread_local std::size_t mallocCount = 0;
thread_local std::size_t traceOfLock = (std::size_t) -1; // lockCount value whose stack is kept
thread_local void* lockFrames[48];
thread_local int lockFrameCount = 0;

using MutexLock = int (*) (pthread_mutex_t*);
std::atomic<MutexLock> realMutexLock { nullptr };

MutexLock resolveMutexLock() noexcept
{
    auto fn = realMutexLock.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        realMutexLock.store (fn, std::memory_order_release);
    }
    return fn;
}

// Resolves the forwarding target and loads the unwinder before any test runs, so
// that neither happens for the first time inside a probed block.
struct Warmup
{
    Warmup()
    {
        resolveMutexLock();
        void* frames[4];
        backtrace (frames, 4);
    }
} warmup;
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (probing && ! insideHook)
    {
        insideHook = true;
        if (lockCount++ == traceOfLock)
            lockFrameCount = backtrace (lockFrames, 48);
        insideHook = false;
    }

    return resolveMutexLock() (mutex);
}

#if ! KAVRI_STRESS_SANITIZED
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    if (probing)
        ++mallocCount;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (probing)
        ++mallocCount;
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    if (probing)
        ++mallocCount;
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    __libc_free (pointer);
}
}
#endif

namespace stress
{

std::string RealtimeCounts::describe() const
{
    return "operator new " + std::to_string (allocations) + ", malloc/calloc/realloc " + std::to_string (mallocs)
           + ", mutex locks " + std::to_string (locks);
}

ScopedRealtimeProbe::ScopedRealtimeProbe()
    : mallocStart (mallocCount), lockStart (lockCount), wasProbing (probing)
{
    lockFrameCount = 0;
    traceOfLock = lockStart;
    probing = true;
}

ScopedRealtimeProbe::~ScopedRealtimeProbe()
{
    probing = wasProbing;
    traceOfLock = (std::size_t) -1;
}

RealtimeCounts ScopedRealtimeProbe::counts() const
{
    RealtimeCounts result;
    result.allocations = newCounter.getCount();
    result.mallocs = mallocCount - mallocStart;
    result.locks = lockCount - lockStart;
    return result;
}

std::string ScopedRealtimeProbe::lockTrace() const
{
    const bool was = probing;
    probing = false;

    std::string text;
    if (lockFrameCount > 0)
        if (char** symbols = backtrace_symbols (lockFrames, lockFrameCount))
        {
            for (int i = 0; i < lockFrameCount; ++i)
                text += std::string ("    ") + symbols[i] + "\n";
            ::free (symbols);
        }

    probing = was;
    return text;
}

bool lockProbeActive()
{
    return resolveMutexLock() != nullptr;
}

bool mallocProbeActive()
{
    return ! KAVRI_STRESS_SANITIZED;
}

} // namespace stress
