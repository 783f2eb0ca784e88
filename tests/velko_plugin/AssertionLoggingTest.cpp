#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include "support/JuceAssertions.h"

// Builds that log JUCE's assertions (the sanitizer builds) fail the test in which
// one fires, unless the test provokes it on purpose.
TEST (AssertionLogging, ALoggedJuceAssertionFailsTheTestUnlessExpected)
{
   #if JUCE_LOG_ASSERTIONS
    EXPECT_NONFATAL_FAILURE (juce::logAssertion ("Somewhere.cpp", 12), "JUCE Assertion failure in Somewhere.cpp:12");

    testsupport::ExpectedJuceAssertions expected;
    juce::logAssertion ("Somewhere.cpp", 12);
    EXPECT_EQ (expected.count(), 1);
   #else
    GTEST_SKIP() << "JUCE's assertions are not logged in this build";
   #endif
}
