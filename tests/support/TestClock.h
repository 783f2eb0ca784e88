#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

namespace testsupport
{

/** The wall clock the processors under test read for the audio wrapper's gap
    detection: it moves only when a test moves it, so that a slow (sanitizer)
    run never finds a gap by chance. */
struct TestClock
{
    static inline std::atomic<juce::uint32> nowMs { 1000 };
    static juce::uint32 read() { return nowMs.load(); }
};

} // namespace testsupport
