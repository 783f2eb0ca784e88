#pragma once

#include <cstddef>

namespace testsupport
{

/** Counts heap allocations made by the current thread while an instance is
    alive (the global operator new of the test executables is replaced).
    Use it around code that runs on the audio thread. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};

/** Allocations counted on the current thread so far (while counting was on). */
std::size_t allocationsOnThisThread();

} // namespace testsupport
