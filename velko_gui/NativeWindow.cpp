#include "velko_gui/NativeWindow.h"
#include "velko_plugin/DisplayErrors.h"

// JUCE's X11 declarations (its run-time loaded libX11), as JUCE's other modules reach
// them: the plug-in links no X library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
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
            {
                wmState = symbols()->xInternAtom (display, "WM_STATE", True);
                frameExtents = symbols()->xInternAtom (display, "_NET_FRAME_EXTENTS", True);
            }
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

        /** The frame a window manager draws outside `window` (left + right, top + bottom),
            where it announces one. */
        juce::Point<int> frameAround (::Window window) const
        {
            if (frameExtents == None)
                return {};

            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            const auto status = symbols()->xGetWindowProperty (display, window, frameExtents, 0, 4, False, XA_CARDINAL,
                                                               &type, &format, &items, &remaining, &data);
            juce::Point<int> frame;

            if (status == Success && type == XA_CARDINAL && format == 32 && items == 4)
            {
                // left, right, top, bottom; Xlib hands 32-bit items over as longs.
                const auto* sides = reinterpret_cast<const long*> (data);
                if (sides[0] >= 0 && sides[1] >= 0 && sides[2] >= 0 && sides[3] >= 0)
                    frame = { (int) (sides[0] + sides[1]), (int) (sides[2] + sides[3]) };
            }

            if (data != nullptr)
                symbols()->xFree (data);

            return frame;
        }

        ::Display* display = nullptr;
        Atom wmState = None, frameExtents = None;

        JUCE_DECLARE_SINGLETON (AskingConnection, false)
    };

    JUCE_IMPLEMENT_SINGLETON (AskingConnection)

    /** Whether a request made since it was made got an X error. The asking connection
        keeps its errors from the host's handler (the window asked about may be destroyed
        by its owner at any moment); they are counted there, and all of them have arrived
        once the connection syncs. */
    class ErrorCheck
    {
    public:
        explicit ErrorCheck (::Display* displayToSync) : display (displayToSync), before (display_errors::kept().count) {}

        bool failed() const
        {
            AskingConnection::symbols()->xSync (display, False);
            return display_errors::kept().count != before;
        }

    private:
        ::Display* display;
        std::uint64_t before;
    };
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

std::optional<juce::Point<int>> outerWindowSize (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || ! system->isX11Available())
        return {};

    const auto* connection = AskingConnection::getInstance();
    auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
    if (connection->display == nullptr || window == 0)
        return {};

    auto* x = AskingConnection::symbols();
    const ErrorCheck trap (connection->display);

    // Up to the window just below the root: the host's top-level window, or the frame a
    // reparenting window manager put around it.
    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int childCount = 0;

        if (x->xQueryTree (connection->display, window, &root, &parent, &children, &childCount) == 0)
            return {};

        if (children != nullptr)
            x->xFree (children);

        if (parent == 0 || parent == root)
            break;

        window = parent;
    }

    XWindowAttributes attributes {};
    if (x->xGetWindowAttributes (connection->display, window, &attributes) == 0 || trap.failed())
        return {};

    const auto frame = connection->frameAround (window);
    if (trap.failed())
        return {};

    return juce::Point<int> (attributes.width + 2 * attributes.border_width + frame.x,
                             attributes.height + 2 * attributes.border_width + frame.y);
#else
    juce::ignoreUnused (peer);
    return {};
#endif
}

} // namespace velko
