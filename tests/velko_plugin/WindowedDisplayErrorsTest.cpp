// The plug-in's X connections keep their errors from the process's X error handler,
// which in a plug-in is the host's; the host's own connections still report to it.
// Needs a display: run under scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1.
#include "support/MessageLoop.h"
#include "support/ProcessXErrors.h"
#include "velko_plugin/DisplayErrors.h"
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <thread>

namespace display_errors = velko::display_errors;
using testsupport::ProcessXErrors;

namespace
{
// JUCE binds its libX11 functions when its window system starts, as in a plug-in.
juce::X11Symbols& x11()
{
    juce::XWindowSystem::getInstance();
    return *juce::X11Symbols::getInstance();
}

struct WindowedDisplayErrors : ::testing::Test
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("VELKO_WINDOW_TESTS", {}) != "1")
            GTEST_SKIP() << "needs a display: run through scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1";
    }

    static ::Display* connect()
    {
        auto* display = x11().xOpenDisplay (nullptr);
        EXPECT_NE (display, nullptr);
        return display;
    }

    /** A window that existed a moment ago, as a host's window just closed. */
    static ::Window goneWindow (::Display* display)
    {
        const auto root = x11().xDefaultRootWindow (display);
        XSetWindowAttributes attributes {};
        const auto window = x11().xCreateWindow (display, root, 0, 0, 10, 10, 0, 0, InputOnly, nullptr, 0, &attributes);
        x11().xDestroyWindow (display, window);
        x11().xSync (display, False);
        return window;
    }

    static Status queryTree (::Display* display, ::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const auto status = x11().xQueryTree (display, window, &root, &parent, &children, &count);
        if (children != nullptr)
            x11().xFree (children);
        return status;
    }

    /** The ways an error reaches a connection: with the reply of the request that failed,
        at a later sync, or only while the connection closes. Each closes the connection. */
    struct Arrival
    {
        const char* name;
        std::function<void (::Display*)> fail;
    };

    static std::vector<Arrival> arrivals()
    {
        return {
            { "with the reply",
              [] (::Display* d) {
                  EXPECT_EQ (queryTree (d, goneWindow (d)), 0) << "the failed call reports its failure";
                  x11().xCloseDisplay (d);
              } },
            { "at a later sync",
              [] (::Display* d) {
                  x11().xMapWindow (d, goneWindow (d));
                  x11().xSync (d, False);
                  x11().xCloseDisplay (d);
              } },
            { "while closing",
              [] (::Display* d) {
                  x11().xMapWindow (d, goneWindow (d));
                  x11().xCloseDisplay (d);
              } },
        };
    }
};
} // namespace

TEST_F (WindowedDisplayErrors, AKeptConnectionsErrorsNeverReachTheProcessHandlerWhereverTheyArrive)
{
    for (const auto& arrival : arrivals())
    {
        SCOPED_TRACE (arrival.name);
        const ProcessXErrors handler;
        const auto keptBefore = display_errors::kept().count;

        auto* kept = connect();
        display_errors::keepFromHost (kept);
        display_errors::keepFromHost (kept); // again: still one error each
        arrival.fail (kept);

        EXPECT_EQ (handler.errors().size(), 0u);
        EXPECT_EQ (display_errors::kept().count, keptBefore + 1);
        EXPECT_EQ (display_errors::kept().errorCode, BadWindow);
    }
}

TEST_F (WindowedDisplayErrors, TheHostsOwnConnectionsStillReportToItsHandler)
{
    for (const auto& arrival : arrivals())
    {
        SCOPED_TRACE (arrival.name);
        const ProcessXErrors handler;

        // One connection of the plug-in's kept, the host's beside it.
        auto* plugins = connect();
        display_errors::keepFromHost (plugins);
        auto* hosts = connect();
        arrival.fail (hosts);

        ASSERT_EQ (handler.errors().size(), 1u);
        EXPECT_EQ (handler.countFor (hosts), 1);
        EXPECT_EQ (handler.errors()[0].errorCode, BadWindow);
        x11().xCloseDisplay (plugins);
    }
}

TEST_F (WindowedDisplayErrors, JucesConnectionIsKeptFromAnyThreadOnTheMessageThread)
{
    auto* system = juce::XWindowSystem::getInstance();
    ASSERT_TRUE (system->isX11Available());
    auto* display = system->getDisplay();

    // As a host makes a plug-in instance on a thread of its own: the connection is
    // JUCE's message thread's, which keeps it at its next message.
    std::thread ([] { display_errors::keepJuceDisplayFromHost(); }).join();
    testsupport::dispatchPendingMessages();

    const ProcessXErrors handler;
    const auto keptBefore = display_errors::kept().count;
    EXPECT_EQ (queryTree (display, goneWindow (display)), 0);
    x11().xMapWindow (display, goneWindow (display));
    x11().xSync (display, False);

    EXPECT_EQ (handler.errors().size(), 0u);
    EXPECT_EQ (display_errors::kept().count, keptBefore + 2);
}
