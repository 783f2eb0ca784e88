#pragma once

// Fixture bases for tests that need a real window on a display: frame callbacks from
// the display, menus, focus, the window's own graphics context. They run under
// scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1 and skip themselves headless.

#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace testsupport
{

/** True where the window tests may open windows: scripts/xvfb-run.sh gives them a
    private display and the test's command line sets VELKO_WINDOW_TESTS=1. */
inline bool windowTestsEnabled()
{
    return juce::SystemStats::getEnvironmentVariable ("VELKO_WINDOW_TESTS", {}) == "1";
}

/** A fixture (on `Base`) whose tests skip themselves without a display. A derived
    SetUp calls this one first and returns when IsSkipped(). */
template <typename Base = ::testing::Test>
struct OnDisplay : Base
{
    void SetUp() override
    {
        if (! windowTestsEnabled())
            GTEST_SKIP() << "needs a display: run through scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1";
    }
};

/** A test with a window of its own: `window`, a plain component that showWindow puts on
    the desktop; at the end any menu it opened is dismissed and the window is gone. */
template <typename Base = ::testing::Test>
struct WindowTestOn : OnDisplay<Base>
{
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (20);
        window.removeFromDesktop();
    }

    /** Shows the window at `bounds` and lets its first frames and paints arrive. */
    void showWindow (juce::Rectangle<int> bounds)
    {
        window.setBounds (bounds);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        pumpMessages (50);
    }

    /** The server's real pointer far from the window: its crossing and motion events
        would mix with synthetic ones, and a menu highlights the item under it. */
    static void movePointerAway()
    {
        juce::Desktop::setMousePosition ({ 1200, 1000 });
        pumpMessages (20);
    }

    juce::Component window;
};

using WindowTest = WindowTestOn<>;

} // namespace testsupport
