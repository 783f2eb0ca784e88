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

    // JUCE unmaps the host's window; the editor's own stays mapped inside it. Shown
    // again right after the frames found it hidden: the next regular check is at most a
    // quarter of a second away, and when the server has the window paint again (an
    // expose), that paint has the frames ask at once. The paint is timed from when it
    // came, so that a slow (sanitizer) build's slow expose does not count against it.
    struct Resumption
    {
        double sinceShown, sincePaint, gap;
    };
    const auto hideAndShow = [&] (int hiddenMs) {
        setShown (host, false);
        EXPECT_TRUE (pumpUntil ([&] { return ! FrameCallback::isWindowViewable (editor); }, 1000));
        const auto stopped = editor.times.size();
        testsupport::pumpMessages (hiddenMs);
        EXPECT_EQ (stopped, editor.times.size()) << "no frames while hidden";
        EXPECT_TRUE (editor.isShowing()) << "to JUCE the editor is still on the screen";

        const auto paintsBefore = editor.paintTimes.size();
        setShown (host, true);
        const auto shownAt = FrameCallback::now();
        EXPECT_TRUE (pumpUntil ([&] { return editor.times.size() > stopped; })) << "frames resume";
        pumpUntil ([&] { return editor.paintTimes.size() > paintsBefore; }, 500);
        EXPECT_TRUE (FrameCallback::isWindowViewable (editor));

        const auto resumed = editor.times[std::min (stopped, editor.times.size() - 1)];
        const auto painted = editor.paintTimes.size() > paintsBefore ? editor.paintTimes[paintsBefore] : resumed;
        return Resumption { resumed - shownAt, resumed - painted, resumed - editor.times[stopped - 1] };
    };

    const auto quick = hideAndShow (0);
    EXPECT_LT (quick.sincePaint, 0.1) << "frames resumed " << quick.sincePaint << " s after the window painted";
    EXPECT_LT (quick.sinceShown, velko::ViewabilityCheck::intervalSeconds + 0.25)
        << "frames resumed " << quick.sinceShown << " s after the window showed";
    EXPECT_GT (hideAndShow (600).gap, 0.6) << "the display finds the gap";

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
