#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include "support/JuceAssertions.h"
#include <cstdlib>
#include <memory>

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

namespace
{
constexpr auto holdVariable = "KAVRI_HOLD_PAST_LEAK_COUNTER";

// A class of this test alone, so that its leak counter is made when this test makes
// the first one.
struct HeldByAStatic
{
    JUCE_LEAK_DETECTOR (HeldByAStatic)
};
} // namespace

// Run by the test below, in a process of its own: the object is held by a static made
// before it, so the static outlives the object's leak counter, as a static settings file
// or cache would.
TEST (AssertionLogging, HoldsAJuceObjectPastItsLeakCounter)
{
    if (std::getenv (holdVariable) == nullptr)
        GTEST_SKIP() << "run by AssertionLogging.AJuceObjectAliveAtExitFailsTheRun";

    static std::unique_ptr<HeldByAStatic> held;
    held = std::make_unique<HeldByAStatic>();
}

// JUCE's leak detectors report from static destructors, after the tests have run; the
// run that passed its tests must still fail.
TEST (AssertionLogging, AJuceObjectAliveAtExitFailsTheRun)
{
#if JUCE_LOG_ASSERTIONS && JUCE_CHECK_MEMORY_LEAKS
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ::setenv (holdVariable, "1", 1);
    juce::ChildProcess run;
    const auto started = run.start (juce::StringArray { self.getFullPathName(),
                                                        "--gtest_filter=AssertionLogging.HoldsAJuceObjectPastItsLeakCounter" });
    ::unsetenv (holdVariable);
    ASSERT_TRUE (started);

    const auto output = run.readAllProcessOutput();
    ASSERT_TRUE (run.waitForProcessToFinish (10000));
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_TRUE (output.contains ("JUCE Assertion failure in juce_LeakedObjectDetector.h")) << output;
    EXPECT_NE (0u, run.getExitCode()) << output;
#else
    GTEST_SKIP() << "JUCE's leak detectors do not report in this build";
#endif
}
