#include "support/ProcessXErrors.h"

// JUCE's X11 declarations (its run-time loaded libX11), the library the code under test
// uses: the tests link no X library of their own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace testsupport
{

namespace
{
    std::vector<ProcessXErrors::Error> recorded;

    int recordError (::Display* display, XErrorEvent* event)
    {
        recorded.push_back ({ display, event->error_code });
        return 0;
    }
} // namespace

namespace
{
    // JUCE binds its libX11 functions when its window system starts.
    juce::X11Symbols& x11()
    {
        juce::XWindowSystem::getInstance();
        return *juce::X11Symbols::getInstance();
    }
} // namespace

ProcessXErrors::ProcessXErrors()
{
    recorded.clear();
    previous = reinterpret_cast<void*> (x11().xSetErrorHandler (recordError));
}

ProcessXErrors::~ProcessXErrors()
{
    x11().xSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
    recorded.clear();
}

const std::vector<ProcessXErrors::Error>& ProcessXErrors::errors() const
{
    return recorded;
}

int ProcessXErrors::countFor (const void* display) const
{
    return (int) std::count_if (recorded.begin(), recorded.end(), [display] (const Error& e) { return e.display == display; });
}

void destroyWindowElsewhere (unsigned long window)
{
    if (auto* elsewhere = x11().xOpenDisplay (nullptr))
    {
        x11().xDestroyWindow (elsewhere, (::Window) window);
        x11().xCloseDisplay (elsewhere);
    }
}

} // namespace testsupport
