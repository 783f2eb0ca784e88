// A host hiding its window around the editor's, in real X windows (run under
// scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1). The host's window is one of JUCE's
// here, which it shows and hides as a host's toolkit does, the request sent at once.
#include "support/gui/DisplayFlush.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/WindowTest.h"
#include "velko_gui/FrameCallback.h"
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
        FrameCallback::windowPainted (*this);
    }

    std::vector<double> times;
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
    // again right after the frames found it hidden: the next regular check is a quarter
    // of a second away, but the window's first paint has the frames ask at once.
    const auto hideAndShow = [&] (int hiddenMs) {
        setShown (host, false);
        EXPECT_TRUE (pumpUntil ([&] { return ! FrameCallback::isWindowViewable (editor); }, 1000));
        const auto stopped = editor.times.size();
        testsupport::pumpMessages (hiddenMs);
        EXPECT_EQ (stopped, editor.times.size()) << "no frames while hidden";
        EXPECT_TRUE (editor.isShowing()) << "to JUCE the editor is still on the screen";

        setShown (host, true);
        const auto shownAt = FrameCallback::now();
        EXPECT_TRUE (pumpUntil ([&] { return editor.times.size() > stopped; })) << "frames resume";
        EXPECT_TRUE (FrameCallback::isWindowViewable (editor));
        // When frames resumed after the window showed, and the gap the display found.
        const auto resumed = editor.times[std::min (stopped, editor.times.size() - 1)];
        return std::pair { resumed - shownAt, resumed - editor.times[stopped - 1] };
    };

    const auto soon = hideAndShow (0).first;
    EXPECT_LT (soon, 0.15) << "frames resumed " << soon << " s after the window showed";
    EXPECT_GT (hideAndShow (600).second, 0.6) << "the display finds the gap";

    editor.removeFromDesktop();
    host.removeFromDesktop();
}
