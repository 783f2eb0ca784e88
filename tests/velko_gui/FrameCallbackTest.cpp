#include "support/gui/GuiTestSupport.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/TimedCallback.h"
#include <gtest/gtest.h>

using velko::FrameCallback;

namespace
{
// An animated component in the style the editor's are written: its frame callback
// passes the time on, and the animation step takes it as an argument.
struct Animated : juce::Component
{
    explicit Animated (std::vector<std::pair<Animated*, double>>* log = nullptr)
        : frames (*this, [this] (double t) { onFrame (t); }), journal (log) {}

    void onFrame (double t)
    {
        times.push_back (t);
        if (journal != nullptr)
            journal->emplace_back (this, t);
    }

    std::vector<double> times;
    FrameCallback frames;
    std::vector<std::pair<Animated*, double>>* journal;
};
} // namespace

TEST (FrameCallback, FramesCarryTheTimesTheyAreGiven)
{
    Animated animated;
    animated.frames.frame (12.5);
    animated.frames.frame (12.516);
    EXPECT_EQ (animated.times, (std::vector<double> { 12.5, 12.516 }));

    // The display's clock is the high-resolution millisecond counter, in seconds.
    const auto before = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto now = FrameCallback::now();
    EXPECT_GE (now, before);
    EXPECT_LT (now - before, 1.0);
}

TEST (FrameCallback, FrameAllDrivesATreeInCreationOrderAndNothingOutsideIt)
{
    std::vector<std::pair<Animated*, double>> journal;
    Animated root (&journal), stranger (&journal);
    auto child = std::make_unique<Animated> (&journal);
    Animated grandChild (&journal);
    root.addAndMakeVisible (*child);
    child->addAndMakeVisible (grandChild);

    EXPECT_EQ (FrameCallback::frameAll (root, 1.0), 3);
    EXPECT_EQ (journal, (std::vector<std::pair<Animated*, double>> { { &root, 1.0 }, { child.get(), 1.0 }, { &grandChild, 1.0 } }));
    EXPECT_TRUE (stranger.times.empty());

    child->removeChildComponent (&grandChild);
    child.reset(); // a destroyed callback is never called again
    journal.clear();
    EXPECT_EQ (testsupport::runFrames (root, 2.0, 3, 0.5), 3.0);
    EXPECT_EQ (journal, (std::vector<std::pair<Animated*, double>> { { &root, 2.0 }, { &root, 2.5 }, { &root, 3.0 } }));
}

TEST (FrameCallback, AFrameThatDestroysAnotherCallbackSkipsIt)
{
    Animated root;
    auto doomed = std::make_unique<Animated>();
    root.addAndMakeVisible (*doomed);
    FrameCallback killer (root, [&doomed] (double) { doomed.reset(); });

    // Created after root's own callback and before killer: runs before the kill.
    EXPECT_EQ (FrameCallback::frameAll (root, 1.0), 3);
    EXPECT_EQ (FrameCallback::frameAll (root, 2.0), 2);
}

TEST (TimedCallback, CallsBackAtItsRateUntilStoppedOrDestroyed)
{
    int calls = 0;
    {
        velko::TimedCallback timer ([&calls] { ++calls; });
        EXPECT_FALSE (timer.isTimerRunning());
        timer.startTimer (10);
        EXPECT_EQ (timer.getTimerInterval(), 10);
        testsupport::pumpMessages (120);
        EXPECT_GE (calls, 3);

        timer.stopTimer();
        const int stopped = calls;
        testsupport::pumpMessages (40);
        EXPECT_EQ (calls, stopped);

        timer.callback = [&calls] { calls += 100; };
        timer.startTimerHz (100);
    }
    const int destroyed = calls;
    testsupport::pumpMessages (40);
    EXPECT_EQ (calls, destroyed);
}

//==============================================================================
// In a real window the display drives the frames (run under scripts/xvfb-run.sh).
TEST (WindowedFrameCallback, TheDisplayCallsBackWithRisingClockTimes)
{
    if (juce::SystemStats::getEnvironmentVariable ("VELKO_WINDOW_TESTS", {}) != "1")
        GTEST_SKIP() << "needs a display: run through scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1";

    Animated animated;
    animated.setBounds (0, 0, 200, 100);
    animated.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    animated.setVisible (true);

    const auto start = FrameCallback::now();
    for (int i = 0; i < 200 && animated.times.size() < 5; ++i)
        testsupport::pumpMessages (10);
    animated.removeFromDesktop();

    ASSERT_GE (animated.times.size(), 5u) << "no frames from the display";
    EXPECT_GE (animated.times.front(), start);
    EXPECT_LE (animated.times.back(), FrameCallback::now());
    EXPECT_TRUE (std::is_sorted (animated.times.begin(), animated.times.end()));
    EXPECT_GT (animated.times.back(), animated.times.front());
}
