#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{

/** In builds that log JUCE's assertions (JUCE_LOG_ASSERTIONS, the sanitizer builds),
    the test executables fail the test in which an assertion fires, on any thread.
    The test main installs this logger. */
class FailingAssertionLogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override;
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
