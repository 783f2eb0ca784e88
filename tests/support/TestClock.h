#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>
#include <utility>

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

/** A processor of the framework (the test product, Kavri's), made with `args`, that
    reads the test clock: the way every test that plays blocks through the audio
    wrapper makes one. */
template <typename Processor, typename... Args>
std::unique_ptr<Processor> makeTestProcessor (Args&&... args)
{
    auto processor = std::make_unique<Processor> (std::forward<Args> (args)...);
    processor->setMillisecondClock (&TestClock::read);
    return processor;
}

} // namespace testsupport
