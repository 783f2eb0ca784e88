#include "support/JuceAssertions.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define KAVRI_SANITIZER_STACKS 1
#endif

namespace testsupport
{

namespace
{
    thread_local ExpectedJuceAssertions* expectedOnThisThread = nullptr;

    // Release builds compile JUCE's own report (the leaked class's name) out; the stack
    // of the assertion names it instead.
    void printStack()
    {
#if KAVRI_SANITIZER_STACKS
        __sanitizer_print_stack_trace();
#else
        std::cerr << juce::SystemStats::getStackBacktrace() << std::endl;
#endif
    }
} // namespace

FailingAssertionLogger& FailingAssertionLogger::install()
{
    static FailingAssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    return logger;
}

void FailingAssertionLogger::testsHaveRun() noexcept
{
    afterTests = true;
}

FailingAssertionLogger::~FailingAssertionLogger()
{
    juce::Logger::setCurrentLogger (nullptr);

    if (assertionsAfterTests.load() == 0)
        return;

    std::cerr << assertionsAfterTests.load() << " JUCE assertion(s) after the tests had run: the run fails." << std::endl;
    std::fflush (stdout);
    std::cout.flush();
    // Static destructors are running, so the exit status can no longer be returned.
    std::_Exit (EXIT_FAILURE);
}

void FailingAssertionLogger::logMessage (const juce::String& message)
{
    if (! message.startsWith ("JUCE Assertion failure"))
    {
        std::cerr << message << std::endl;
        return;
    }

    if (auto* expected = expectedOnThisThread)
    {
        ++expected->assertions;
        return;
    }

    if (afterTests)
    {
        // From juce_LeakedObjectDetector.h: a JUCE object was still alive when its
        // class's leak counter went at exit.
        ++assertionsAfterTests;
        std::cerr << message << " (after the tests had run)" << std::endl;
        printStack();
        return;
    }

    // Fails the test it fires in; outside any test (the JUCE environment's set-up
    // or tear-down), the run.
    ADD_FAILURE() << message;
}

ExpectedJuceAssertions::ExpectedJuceAssertions() : previous (expectedOnThisThread)
{
    expectedOnThisThread = this;
}

ExpectedJuceAssertions::~ExpectedJuceAssertions()
{
    expectedOnThisThread = previous;
}

int ExpectedJuceAssertions::count() const
{
    return assertions;
}

} // namespace testsupport
