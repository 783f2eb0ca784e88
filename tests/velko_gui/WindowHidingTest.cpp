// A host hiding its window around the editor's, in real X windows (run under
// scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1). The host's window is one of JUCE's
// here, which it shows and hides as a host's toolkit does, the request sent at once.
#include "support/gui/DisplayFlush.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/WindowTest.h"
#include "support/ProcessXErrors.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/FramePacing.h"
#include "velko_gui/NativeWindow.h"
#include "velko_gui/ViewablePoll.h"
#include "velko_plugin/DisplayErrors.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>

using velko::FrameCallback;

namespace
{
void setShown (juce::Component& window, bool shown)
{
    window.setVisible (shown);
    testsupport::flushDisplay();
}

/** An editor-like window: opaque, counting its frames, and telling the frames when its
    window paints, as the editor does. */
struct PaintedAnimated : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        paintTimes.push_back (FrameCallback::now());
        FrameCallback::windowPainted (*this);
    }

    std::vector<double> times, paintTimes;
    FrameCallback frames { *this, [this] (double t) { times.push_back (t); } };
};

/** The ticks of a window's display timer (JUCE's), each with the time it came. */
struct DisplayTicks : juce::ComponentPeer::VBlankListener
{
    explicit DisplayTicks (juce::ComponentPeer& windowPeer) : peer (windowPeer) { peer.addVBlankListener (this); }
    ~DisplayTicks() override { peer.removeVBlankListener (this); }

    void onVBlank() override { times.push_back (FrameCallback::now()); }

    /** How many ticks came after `from` up to and including `until`. */
    size_t between (double from, double until) const
    {
        return (size_t) std::count_if (times.begin(), times.end(), [=] (double t) { return t > from && t <= until; });
    }

    juce::ComponentPeer& peer;
    std::vector<double> times;
};
} // namespace

using testsupport::pumpUntil;
using WindowedFrameCallback = testsupport::OnDisplay<>;

TEST_F (WindowedFrameCallback, AWindowHiddenWithTheWindowAroundItGetsNoFramesUntilItShowsAgain)
{
    // A host's window with an editor's window inside it: the host hides its own.
    juce::Component host;
    host.setBounds (0, 0, 300, 200);
    host.addToDesktop (0);
    setShown (host, true);

    PaintedAnimated editor;
    editor.setOpaque (true);
    editor.setBounds (0, 0, 300, 200);
    editor.addToDesktop (0, host.getWindowHandle());
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor.times.size() >= 5; })) << "no frames from the display";
    EXPECT_TRUE (FrameCallback::isWindowViewable (editor));

    // JUCE unmaps the host's window; the editor's own stays mapped inside it, and its
    // display timer stops calling back at its next look whether the window can be seen,
    // four times a second. Shown again, the server exposes the window, or the timer's look
    // once a second while hidden finds it shown (the test's flush on JUCE's own connection
    // may read the expose in and leave it there), and the frames resume at the next tick;
    // right after the frames found it hidden (the timer still running), when the window
    // has painted what the server asked for. Counted in the display's ticks, which a busy
    // machine makes fewer, never more.
    struct Resumption
    {
        size_t ticksWhileHidden, ticksUntilResumed;
        double gap;
    };
    std::optional<DisplayTicks> ticks;
    ticks.emplace (*editor.getPeer());
    const auto hideAndShow = [&] (int hiddenMs) {
        setShown (host, false);
        const auto hiddenAt = FrameCallback::now();
        EXPECT_TRUE (pumpUntil ([&] { return ! FrameCallback::isWindowViewable (editor); }, 1000));
        const auto stopped = editor.times.size();
        testsupport::pumpMessages (hiddenMs);
        EXPECT_EQ (stopped, editor.times.size()) << "no frames while hidden";
        EXPECT_TRUE (editor.isShowing()) << "to JUCE the editor is still on the screen";

        setShown (host, true);
        const auto shownAt = FrameCallback::now();
        EXPECT_TRUE (pumpUntil ([&] { return editor.times.size() > stopped; })) << "frames resume";
        if (editor.times.size() <= stopped)
            return Resumption {};

        // (The frames' tick, stamped a moment before or after them.)
        const auto resumed = editor.times[stopped];
        return Resumption { ticks->between (hiddenAt, shownAt), ticks->between (shownAt, resumed + 0.002),
                            resumed - editor.times[stopped - 1] };
    };

    const auto quick = hideAndShow (0);
    EXPECT_LE (quick.ticksUntilResumed, 3u) << "frames resume within a tick or two of the window painting";

    const auto slow = hideAndShow (1000);
    EXPECT_LE (slow.ticksWhileHidden, 30u) << "the display's timer stops within a quarter of a second";
    EXPECT_EQ (slow.ticksUntilResumed, 1u) << "the first tick after the window shows is a frame";
    EXPECT_GT (slow.gap, 1.0) << "the display finds the gap";

    ticks.reset();
    editor.removeFromDesktop();
    host.removeFromDesktop();
}

TEST_F (WindowedFrameCallback, AWindowThatWentCountsAsViewableAndAskingDoesNotReachTheHostsXErrorHandler)
{
    // JUCE's own connection keeps its errors, as every plug-in instance has it do.
    velko::display_errors::keepJuceDisplayFromHost();

    juce::Component editor;
    editor.setBounds (0, 0, 200, 100);
    editor.addToDesktop (0);
    setShown (editor, true);
    auto& peer = *editor.getPeer();
    ASSERT_TRUE (velko::isPeerViewable (peer));

    {
        const testsupport::ProcessXErrors hostsHandler;

        // The window goes behind JUCE's back, as when a host destroys its own window
        // around the editor's before it removes the editor.
        testsupport::destroyWindowElsewhere ((unsigned long) (juce::pointer_sized_uint) peer.getNativeHandle());

        EXPECT_TRUE (velko::isPeerViewable (peer)) << "where it cannot tell";
        EXPECT_EQ (hostsHandler.errors().size(), 0u);
    }

    editor.removeFromDesktop();
    testsupport::flushDisplay();
}

// A poll of what only the window shows stops while the window is hidden, so that a
// hidden editor wakes nobody for it, and polls again as soon as the window shows.
TEST_F (WindowedFrameCallback, APollStopsWhileItsWindowIsHiddenAndPollsAgainWhenItShows)
{
    juce::Component host;
    host.setBounds (0, 0, 300, 200);
    host.addToDesktop (0);
    setShown (host, true);

    PaintedAnimated editor;
    int polls = 0, hidings = 0, showings = 0;
    velko::ViewablePoll poll (editor, [&polls] { ++polls; });
    poll.onHidden = [&] { ++hidings; };
    poll.onShownAgain = [&] { ++showings; };
    poll.startHz (20);
    editor.setOpaque (true);
    editor.setBounds (0, 0, 300, 200);
    editor.addToDesktop (0, host.getWindowHandle());
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return polls >= 3; })) << "the poll runs while the window shows";

    setShown (host, false);
    EXPECT_TRUE (pumpUntil ([&] { return ! poll.isTicking(); }, 1000)) << "its timer stops";
    const auto pollsWhenStopped = polls;
    testsupport::pumpMessages (600);
    EXPECT_EQ (polls, pollsWhenStopped) << "no polls while hidden";
    EXPECT_EQ (1, hidings);
    EXPECT_EQ (0, showings);

    setShown (host, true);
    EXPECT_TRUE (pumpUntil ([&] { return polls > pollsWhenStopped; })) << "it polls as the window shows";
    EXPECT_TRUE (poll.isTicking());
    EXPECT_EQ (1, hidings);
    EXPECT_EQ (1, showings);

    // Stopped by its owner, a window that shows again does not start it.
    poll.stop();
    setShown (host, false);
    testsupport::pumpMessages (400);
    setShown (host, true);
    testsupport::pumpMessages (300);
    EXPECT_FALSE (poll.isTicking());

    editor.removeFromDesktop();
    host.removeFromDesktop();
}
