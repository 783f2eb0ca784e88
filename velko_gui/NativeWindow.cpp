#include "velko_gui/NativeWindow.h"
#include "velko_plugin/DisplayErrors.h"

// JUCE's X11 declarations (its run-time loaded libX11), as JUCE's other modules reach
// them: the plug-in links no X library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

namespace velko
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** A connection to the display of our own, for asking about windows. A round trip
        on JUCE's connection would read whatever events are waiting into Xlib's queue,
        where JUCE, which reads events when its connection has data, would leave them
        until the next one arrives: the Expose of a window being shown again among them,
        and the window would stay unpainted. Nothing is selected on this one, so it
        receives no events. Opened on first use, closed with JUCE's own (which is made
        first, so goes last). */
    class AskingConnection : public juce::DeletedAtShutdown
    {
    public:
        AskingConnection()
        {
            // Where JUCE connects to.
            const char* name = std::getenv ("DISPLAY");
            display = symbols()->xOpenDisplay (name != nullptr && std::strlen (name) > 0 ? name : ":0.0");

            // Its questions are about windows that may go at any moment, its own
            // included: a window that has gone must not reach the host's X error
            // handler, which may end the host.
            display_errors::keepFromHost (display);

            if (display != nullptr)
                wmState = symbols()->xInternAtom (display, "WM_STATE", True);
        }

        ~AskingConnection() override
        {
            if (display != nullptr)
                symbols()->xCloseDisplay (display);

            clearSingletonInstance();
        }

        static juce::X11Symbols* symbols() { return juce::X11Symbols::getInstance(); }

        /** A window manager's iconic state: the window is minimised. */
        bool isIconic (::Window window) const
        {
            if (wmState == None)
                return false;

            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            const auto status = symbols()->xGetWindowProperty (display, window, wmState, 0, 1, False, wmState, &type,
                                                               &format, &items, &remaining, &data);
            const auto iconic = status == Success && type == wmState && format == 32 && items > 0
                                && *reinterpret_cast<unsigned long*> (data) == IconicState;

            if (data != nullptr)
                symbols()->xFree (data);

            return iconic;
        }

        ::Display* display = nullptr;
        Atom wmState = None;

        JUCE_DECLARE_SINGLETON (AskingConnection, false)
    };

    JUCE_IMPLEMENT_SINGLETON (AskingConnection)
} // namespace
#endif

bool isPeerViewable (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || ! system->isX11Available())
        return true;

    const auto* connection = AskingConnection::getInstance();
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
    if (connection->display == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    if (AskingConnection::symbols()->xGetWindowAttributes (connection->display, window, &attributes) == 0)
        return true;

    // Unmapped here or above: nothing of it is on the screen. A minimised top-level
    // window is unmapped too under most window managers; the window manager's own
    // state is asked as well for those that keep it mapped.
    return attributes.map_state == IsViewable && ! connection->isIconic (window);
#else
    return ! peer.isMinimised();
#endif
}

} // namespace velko
