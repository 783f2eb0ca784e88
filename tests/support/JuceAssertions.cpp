#include "support/JuceAssertions.h"
#include <gtest/gtest.h>
#include <iostream>

namespace testsupport
{

namespace
{
    thread_local ExpectedJuceAssertions* expectedOnThisThread = nullptr;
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
