#include "velko_gui/NativeWindow.h"
#include "velko_plugin/DisplayErrors.h"

// JUCE's X11 declarations (its run-time loaded libX11), as JUCE's other modules reach
// them: the plug-in links no X library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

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
        AskingConnection() : library (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD))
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

            // JUCE's symbols have no plain move; Xlib's own, from the library JUCE loaded.
            if (library != nullptr)
                moveWindow = reinterpret_cast<MoveWindow> (dlsym (library, "XMoveWindow"));
        }

        ~AskingConnection() override
        {
            if (display != nullptr)
                symbols()->xCloseDisplay (display);

            if (library != nullptr)
                dlclose (library);

            clearSingletonInstance();
        }

        static juce::X11Symbols* symbols() { return juce::X11Symbols::getInstance(); }

        /** The state a window manager keeps in WM_STATE on the top-level windows it
            manages (its clients' own, inside its frame if any); nothing where it keeps none. */
        std::optional<unsigned long> windowManagerState (::Window window) const
        {
            if (wmState == None)
                return {};

            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            const auto status = symbols()->xGetWindowProperty (display, window, wmState, 0, 1, False, wmState, &type,
                                                               &format, &items, &remaining, &data);
            std::optional<unsigned long> state;

            if (status == Success && type == wmState)
                state = format == 32 && items > 0 ? *reinterpret_cast<unsigned long*> (data) : (unsigned long) WithdrawnState;

            if (data != nullptr)
                symbols()->xFree (data);

            return state;
        }

        /** A window manager's iconic state: the window is minimised. */
        bool isIconic (::Window window) const { return windowManagerState (window) == (unsigned long) IconicState; }

        /** Whether a window manager manages `window`. */
        bool isManaged (::Window window) const { return windowManagerState (window).has_value(); }

        /** The win_gravity of `window`'s size hints: how a window manager reads the
            position its client asks for (NorthWest where the client names none). */
        int gravityOf (::Window window) const
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            // The hints' 18 items: flags first, win_gravity last.
            constexpr long hintItems = 18, gravityItem = 17, gravityFlag = 1L << 9;
            const auto status = symbols()->xGetWindowProperty (display, window, XA_WM_NORMAL_HINTS, 0, hintItems, False,
                                                               XA_WM_SIZE_HINTS, &type, &format, &items, &remaining, &data);
            auto gravity = NorthWestGravity;

            if (status == Success && type == XA_WM_SIZE_HINTS && format == 32 && items == (unsigned long) hintItems)
            {
                const auto* hints = reinterpret_cast<const long*> (data);
                if ((hints[0] & gravityFlag) != 0 && hints[gravityItem] >= NorthWestGravity && hints[gravityItem] <= StaticGravity)
                    gravity = (int) hints[gravityItem];
            }

            if (data != nullptr)
                symbols()->xFree (data);

            return gravity;
        }

        /** The frame a window manager draws outside `window`, where it announces one. */
        juce::BorderSize<int> frameAround (::Window window) const
        {
            if (frameExtents == None)
                return {};

            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            const auto status = symbols()->xGetWindowProperty (display, window, frameExtents, 0, 4, False, XA_CARDINAL,
                                                               &type, &format, &items, &remaining, &data);
            juce::BorderSize<int> frame;

            if (status == Success && type == XA_CARDINAL && format == 32 && items == 4)
            {
                // left, right, top, bottom; Xlib hands 32-bit items over as longs.
                const auto* sides = reinterpret_cast<const long*> (data);
                if (sides[0] >= 0 && sides[1] >= 0 && sides[2] >= 0 && sides[3] >= 0)
                    frame = { (int) sides[2], (int) sides[0], (int) sides[3], (int) sides[1] };
            }

            if (data != nullptr)
                symbols()->xFree (data);

            return frame;
        }

        using MoveWindow = int (*) (::Display*, ::Window, int, int);

        void* library = nullptr;
        MoveWindow moveWindow = nullptr;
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

namespace
{
#if JUCE_LINUX || JUCE_BSD
    /** `peer`'s window and the windows it sits in, up to the one just below the root: the
        host's top-level window, or the frame a reparenting window manager put around it.
        Empty where it cannot tell. */
    struct WindowChain
    {
        std::vector<::Window> windows;
        ::Window root = 0;

        ::Window outer() const { return windows.back(); }
    };

    std::optional<WindowChain> chainOf (juce::ComponentPeer& peer, const AskingConnection& connection)
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        if (system == nullptr || ! system->isX11Available() || connection.display == nullptr)
            return {};

        auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
        if (window == 0)
            return {};

        WindowChain chain;
        chain.windows.push_back (window);

        for (int depth = 0; depth < 64; ++depth)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int childCount = 0;

            if (AskingConnection::symbols()->xQueryTree (connection.display, window, &root, &parent, &children, &childCount) == 0)
                return {};

            if (children != nullptr)
                AskingConnection::symbols()->xFree (children);

            chain.root = root;

            if (parent == 0 || parent == root)
                return chain;

            window = parent;
            chain.windows.push_back (window);
        }

        return {};
    }

    /** Where `window` is on the screen with its border, from the root's top-left. */
    std::optional<juce::Rectangle<int>> boundsOnRoot (const AskingConnection& connection, ::Window window, ::Window root)
    {
        auto* x = AskingConnection::symbols();

        XWindowAttributes attributes {};
        if (x->xGetWindowAttributes (connection.display, window, &attributes) == 0)
            return {};

        int left = 0, top = 0;
        ::Window child = 0;
        if (x->xTranslateCoordinates (connection.display, window, root, 0, 0, &left, &top, &child) == 0)
            return {};

        // Translated is the inside of the border.
        const auto border = attributes.border_width;
        return juce::Rectangle<int> (left - border, top - border, attributes.width + 2 * border, attributes.height + 2 * border);
    }

    /** The outer window's bounds with the frame a window manager draws outside it. */
    std::optional<juce::Rectangle<int>> outerBounds (const AskingConnection& connection, const WindowChain& chain)
    {
        const auto bounds = boundsOnRoot (connection, chain.outer(), chain.root);
        if (! bounds.has_value())
            return {};

        return connection.frameAround (chain.outer()).addedTo (*bounds);
    }

    /** Where on a side of `size` a window manager's gravity puts its reference point:
        0 at the left (top), half-way, or at the right (bottom). */
    juce::Point<int> referencePoint (int gravity, juce::Point<int> size)
    {
        const auto column = (gravity - 1) % 3, row = (gravity - 1) / 3;
        return { column * size.x / 2, row * size.y / 2 };
    }
#endif
} // namespace

std::optional<juce::Point<int>> outerWindowSize (juce::ComponentPeer& peer)
{
    if (const auto bounds = outerWindowBounds (peer))
        return bounds->getBottomRight() - bounds->getPosition();

    return {};
}

namespace
{
    /** The top-level window's bounds on the screen, with the frame a window manager
        announces outside it or without. */
    std::optional<juce::Rectangle<int>> outerWindowRect (juce::ComponentPeer& peer, bool withFrame)
    {
#if JUCE_LINUX || JUCE_BSD
        const auto* connection = AskingConnection::getInstance();
        const ErrorCheck trap (connection->display);
        const auto chain = chainOf (peer, *connection);
        if (! chain.has_value())
            return {};

        const auto bounds = withFrame ? outerBounds (*connection, *chain) : boundsOnRoot (*connection, chain->outer(), chain->root);
        if (! bounds.has_value() || trap.failed())
            return {};

        return bounds;
#else
        juce::ignoreUnused (peer, withFrame);
        return {};
#endif
    }
} // namespace

std::optional<juce::Rectangle<int>> outerWindowBounds (juce::ComponentPeer& peer)
{
    return outerWindowRect (peer, true);
}

std::optional<juce::Point<int>> outerWindowPlace (juce::ComponentPeer& peer)
{
    if (const auto bounds = outerWindowRect (peer, false))
        return bounds->getPosition();

    return {};
}

bool moveOuterWindow (juce::ComponentPeer& peer, juce::Point<int> topLeft)
{
#if JUCE_LINUX || JUCE_BSD
    const auto* connection = AskingConnection::getInstance();
    if (connection->moveWindow == nullptr)
        return false;

    const ErrorCheck trap (connection->display);
    const auto chain = chainOf (peer, *connection);
    if (! chain.has_value())
        return false;

    const auto frame = outerBounds (*connection, *chain);
    if (! frame.has_value())
        return false;

    // The host's own top-level window: the highest one a window manager manages (inside
    // its frame, if it draws one), or the outer window where none does.
    auto managed = std::find_if (chain->windows.rbegin(), chain->windows.rend(),
                                 [&] (::Window window) { return connection->isManaged (window); });
    auto position = topLeft;

    if (managed != chain->windows.rend())
    {
        const auto own = boundsOnRoot (*connection, *managed, chain->root);
        if (! own.has_value())
            return false;

        // A window manager reads the position asked for by the window's gravity: with
        // the default, NorthWest, it is where the frame's top-left corner goes; with
        // Static, where the window's own goes; otherwise the frame's reference point
        // goes where the window's would be.
        const auto gravity = connection->gravityOf (*managed);
        const auto offset = topLeft - frame->getPosition();

        if (gravity == StaticGravity)
            position = own->getPosition() + offset;
        else
            position = topLeft + referencePoint (gravity, frame->getBottomRight() - frame->getPosition())
                       - referencePoint (gravity, own->getBottomRight() - own->getPosition());
    }

    const auto window = managed != chain->windows.rend() ? *managed : chain->outer();
    connection->moveWindow (connection->display, window, position.x, position.y);
    return ! trap.failed();
#else
    juce::ignoreUnused (peer, topLeft);
    return false;
#endif
}

} // namespace velko
