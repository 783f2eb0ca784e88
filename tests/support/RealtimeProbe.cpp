// Counting what the audio thread must not do: lock a mutex or allocate.
//
// pthread_mutex_lock is defined here, and so in every test executable that uses the
// probe (the linker takes this file from the support library only for those), so
// that every call from JUCE and from our own code (all linked into the executable)
// and from the shared C++ library comes through it; it forwards to the next definition, which
// is glibc's or, in sanitizer builds, the sanitizer runtime's interceptor. glibc's
// internal locks (malloc's arenas, the loader) do not go through the public symbol,
// so only the locks code really asks for are counted.
//
// Allocations are counted by the heap counting every test executable links (operator
// new, and malloc with its family outside sanitizer builds).

#include "support/RealtimeProbe.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace
{
// Plain thread-locals of the executable: reading them never allocates or locks.
thread_local bool probing = false;
thread_local bool insideHook = false;
thread_local std::size_t lockCount = 0;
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

namespace testsupport
{

std::string RealtimeCounts::describe() const
{
    return "operator new " + std::to_string (allocations) + ", all allocations " + std::to_string (mallocs)
           + ", mutex locks " + std::to_string (locks);
}

ScopedRealtimeProbe::ScopedRealtimeProbe()
    : lockStart (lockCount), wasProbing (probing)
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
    const auto heap = heapCount.counts();
    result.allocations = heap.operatorNews;
    result.mallocs = velko::heap::countsMallocFamily() ? heap.allocations : 0;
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
    return velko::heap::countsMallocFamily();
}

} // namespace testsupport
