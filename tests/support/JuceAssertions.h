#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

namespace testsupport
{

/** In builds that log JUCE's assertions (JUCE_LOG_ASSERTIONS, the sanitizer builds),
    the test executables fail the test in which an assertion fires, on any thread.

    An assertion after the tests have run fails the process: JUCE's leak detectors
    assert from their counters' static destructors, after main has returned, for every
    JUCE object still alive then (leaked, or held by a static). The logger reports each
    one with the stack that names the object's class, and when its own static destructor
    runs, the process exits with a failure. The test main installs it before anything of
    JUCE exists, so it outlives every leak counter. */
class FailingAssertionLogger : public juce::Logger
{
public:
    /** The process's logger, made on the first call and installed as JUCE's current one. */
    static FailingAssertionLogger& install();

    /** From here on there is no test left to fail: assertions fail the process. */
    void testsHaveRun() noexcept;

    ~FailingAssertionLogger() override;

    void logMessage (const juce::String& message) override;

private:
    FailingAssertionLogger() = default;

    std::atomic<bool> afterTests { false };
    std::atomic<int> assertionsAfterTests { 0 };
};

/** While alive, an assertion that JUCE logs on this thread is what the test provokes
    on purpose (a host's abuse reaching JUCE before any of our code): it is counted
    instead of failing the test. */
class ExpectedJuceAssertions
{
public:
    ExpectedJuceAssertions();
    ~ExpectedJuceAssertions();

    int count() const;

    ExpectedJuceAssertions (const ExpectedJuceAssertions&) = delete;
    ExpectedJuceAssertions& operator= (const ExpectedJuceAssertions&) = delete;

private:
    ExpectedJuceAssertions* previous;
    int assertions = 0;

    friend class FailingAssertionLogger;
};

} // namespace testsupport
