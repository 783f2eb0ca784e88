#include "support/gui/GuiTestSupport.h"
#include "support/gui/WindowTest.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/FramePacing.h"
#include "velko_gui/TimedCallback.h"
#include <gtest/gtest.h>
#include <random>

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
    const auto after = juce::Time::getMillisecondCounterHiRes() * 0.001;
    EXPECT_GE (now, before);
    EXPECT_LE (now, after);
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

//==============================================================================
// JUCE 7 ticks at the display's rate from a timer of whole milliseconds, at 100 Hz where
// the display reports none.
TEST (FrameRateCap, LetsThroughSixtyFramesASecondAndEveryFrameOfASlowerDisplay)
{
    struct Case
    {
        const char* display;
        double periodSeconds, jitterSeconds, framesPerSecond;
        bool everyTick;
    };

    const Case cases[] {
        { "no rate reported: 100 Hz", 0.010, 0.0, 60.0, false },
        { "144 Hz", 1.0 / 144.0, 0.0, 60.0, false },
        { "144 Hz on a 6 ms timer", 0.006, 0.0, 60.0, false },
        { "60 Hz on a 16 ms timer", 0.016, 0.0, 60.0, false },
        { "60 Hz, 3 ms of jitter", 1.0 / 60.0, 0.003, 60.0, true },
        { "50 Hz", 0.020, 0.0, 50.0, true },
        { "30 Hz, 5 ms of jitter", 1.0 / 30.0, 0.005, 30.0, true },
        { "irregular, 4 to 16 ms", 0.010, 0.006, 60.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.display);
        velko::FrameRateCap cap;
        std::mt19937 random (7);
        std::uniform_real_distribution<double> jitter (-c.jitterSeconds, c.jitterSeconds);
        int ticks = 0, frames = 0;

        for (double t = 1000.0; t < 1010.0; t += c.periodSeconds, ++ticks)
            frames += cap.admit (t + jitter (random)) ? 1 : 0;

        EXPECT_NEAR (c.framesPerSecond, frames / 10.0, 0.15);
        if (c.everyTick)
        {
            EXPECT_EQ (ticks, frames) << "a display at 60 Hz or slower loses no frame";
        }
    }
}

TEST (FrameRateCap, AFrameAfterAGapOrWithAClockThatWentBackComesAtOnce)
{
    velko::FrameRateCap cap;
    EXPECT_TRUE (cap.admit (5.0)) << "the first";
    EXPECT_FALSE (cap.admit (5.01));
    EXPECT_TRUE (cap.admit (7.0)) << "after two seconds without ticks (a hidden window)";
    EXPECT_FALSE (cap.admit (7.0)) << "the same tick twice";
    EXPECT_TRUE (cap.admit (3.0)) << "a clock that went back";
    EXPECT_FALSE (cap.admit (3.01));
    EXPECT_TRUE (cap.admit (3.02));
}

TEST (ViewabilityCheck, AsksFourTimesASecondAndAtOnceWhenAHiddenWindowIsPainted)
{
    velko::ViewabilityCheck check;
    int asks = 0;
    bool viewable = false;
    const std::function<bool()> ask = [&] { ++asks; return viewable; };

    // Ticks at 128 Hz: a quarter second is 32 of them, exactly.
    double t = 50.0;
    const auto tick = [&] { return check.isViewable (t += 1.0 / 128.0, ask); };

    // A new window counts as seen until its first answer, a quarter second after its
    // first frame: the request that maps it may still be on its way to the display.
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE (tick());
    EXPECT_EQ (0, asks);
    EXPECT_FALSE (tick());
    EXPECT_EQ (1, asks);

    viewable = true;
    for (int i = 0; i < 128; ++i)
        tick();
    EXPECT_EQ (5, asks) << "a second of ticks asks four times";
    EXPECT_TRUE (check.lastAnswer());

    check.painted();
    tick();
    EXPECT_EQ (5, asks) << "a window that is seen is painted all the time";

    // Hidden: found out within a quarter of a second, and kept between asks.
    viewable = false;
    int hiddenAfter = 0;
    while (tick() && hiddenAfter < 100)
        ++hiddenAfter;
    EXPECT_LT (hiddenAfter, 32);
    EXPECT_FALSE (check.lastAnswer());

    // Shown again: its first paint has the next tick ask.
    viewable = true;
    const auto asked = asks;
    EXPECT_FALSE (tick());
    check.painted();
    EXPECT_TRUE (tick());
    EXPECT_EQ (asked + 1, asks);

    // A clock that went back asks again.
    t -= 10.0;
    tick();
    EXPECT_EQ (asked + 2, asks);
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
using WindowedFrameCallback = testsupport::OnDisplay<>;

TEST_F (WindowedFrameCallback, TheDisplayCallsBackWithRisingClockTimes)
{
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

TEST_F (WindowedFrameCallback, AWindowGetsAtMostSixtyFramesASecondStampedOnceForAllItsCallbacks)
{
    // Xvfb reports no refresh rate: JUCE ticks at 100 Hz.
    Animated parent, child;
    parent.setBounds (0, 0, 200, 100);
    child.setBounds (10, 10, 50, 50);
    parent.addAndMakeVisible (child);
    parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    parent.setVisible (true);

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return parent.times.size() >= 2; }));
    const auto first = parent.times.size();
    testsupport::pumpMessages (1000);
    parent.removeFromDesktop();

    // The frames after the first over the span: 60 a second, plus one for a first frame
    // that came up to a period after its deadline and a quarter for a last one that came
    // up to a quarter period before its own, both of which the cap lets count (a busy
    // machine's timer is late and early by that much).
    const auto frames = (double) (parent.times.size() - first);
    const auto seconds = parent.times.back() - parent.times[first - 1];
    EXPECT_LE (frames, 60.0 * seconds + 1.25) << frames << " frames in " << seconds << " s";
    EXPECT_GE (frames, 10.0) << "frames keep coming";
    EXPECT_EQ (parent.times, child.times) << "one time stamp per frame for the whole window";
}
