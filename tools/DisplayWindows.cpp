/*
 * Talks to the X server over connections of its own: one opened and closed within each call that
 * maps or measures a window, and several held for the life of a counter or a focus race. Both
 * classes fill their connections in start() and keep them only on success, so a null pointer means
 * not started. A recorder thread then blocks on the data connection while a callback adds to an
 * atomic that other threads read. The destructors end the recording over the control connection
 * and join the threads before the connections close. A race runs in the order start(), begin(),
 * then nudge() as often as wanted.
 */
#include "tools/DisplayWindows.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/shmproto.h>
#include <X11/extensions/record.h>

#include <cstdio>
#include <cstdlib>

namespace velko::host
{

// True says that the server has handled the request, not that the window existed: a bad XID is
// reported to the process's X error handler during the XSync.
bool setWindowMapped (std::uint64_t window, bool mapped, std::string& error)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "cannot open the X display";
        return false;
    }

    if (mapped)
        XMapWindow (display, (Window) window);
    else
        XUnmapWindow (display, (Window) window);

    // Done on the server before this returns: what the caller measures next sees it.
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool windowOnScreen (std::uint64_t window, DisplayRect& place, DisplayRect& screen, std::string& error)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "cannot open the X display";
        return false;
    }

    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes come first because they supply the root window that the translation is made
    // against; if they fail, the && skips the translation. The child is not used, but Xlib wants
    // somewhere to write it.
    const auto found = XGetWindowAttributes (display, (Window) window, &attributes) != 0
                       && XTranslateCoordinates (display, (Window) window, attributes.root, 0, 0, &x, &y, &child) != 0;

    if (found)
    {
        // Translated is the inside of the border.
        const auto border = attributes.border_width;
        // With a border of 2, an inside of 300x200 found at (102, 52) gives a place of (100, 50)
        // and 304x204.
        place = { x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border };
        screen = { 0, 0, WidthOfScreen (attributes.screen), HeightOfScreen (attributes.screen) };
    }
    else
    {
        error = "no such window";
    }

    XCloseDisplay (display);
    return found;
}

//==============================================================================
namespace
{
    int exitingErrorHandler (Display* display, XErrorEvent* event)
    {
        char text[256] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr,
                      "velko_host: received an X Window System error: %s (error code %d, request code %d, "
                      "resource 0x%lx)\n",
                      text, (int) event->error_code, (int) event->request_code, event->resourceid);
        // _Exit does not flush stdio buffers, so the message is pushed out here first.
        std::fflush (stderr);
        // Without unwinding: the error arrives inside whatever Xlib call read it.
        std::_Exit (1);
    }
} // namespace

void exitOnXErrors()
{
    XSetErrorHandler (exitingErrorHandler);
}

//==============================================================================
/** RECORD takes two connections: one to control the recording, one on which the
    recorded requests arrive (blocked in XRecordEnableContext until it is disabled). */
struct PaintCounter::Connections
{
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;

    // Copes with a half-filled set, since start() drops one whenever it fails midway. The context
    // goes first, while the control connection that frees it is still open.
    ~Connections()
    {
        if (context != 0)
            XRecordFreeContext (control, context);
        for (auto* display : { data, control })
            if (display != nullptr)
                XCloseDisplay (display);
    }
};

namespace
{
    // Runs on the recorder thread, inside XRecordEnableContext. The counter is the address of
    // PaintCounter::images, passed through Xlib's untyped pointer, so its type here must match
    // that field. The data belongs to the callback and is freed whatever its category.
    void countImage (XPointer counter, XRecordInterceptData* data)
    {
        // The recording also delivers markers, such as the one for its start, which are not
        // requests and must not be counted.
        if (data->category == XRecordFromClient)
            ++*reinterpret_cast<std::atomic<long>*> (counter);
        XRecordFreeData (data);
    }
} // namespace

PaintCounter::PaintCounter() = default;

bool PaintCounter::start (std::string& error)
{
    // Held locally until everything has worked: each early return closes what was opened and
    // leaves the object as not started.
    auto opened = std::make_unique<Connections>();
    opened->control = XOpenDisplay (nullptr);
    opened->data = XOpenDisplay (nullptr);

    if (opened->control == nullptr || opened->data == nullptr)
    {
        error = "cannot open the X display";
        return false;
    }

    int major = 0, minor = 0;
    if (! XRecordQueryVersion (opened->control, &major, &minor))
    {
        error = "the X server has no RECORD extension";
        return false;
    }

    XRecordRange* ranges[2] = { XRecordAllocRange(), nullptr };
    int rangeCount = 1;
    // A range whose first and last are equal selects that single request.
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;

    int shmOpcode = 0, firstEvent = 0, firstError = 0;
    if (XQueryExtension (opened->control, "MIT-SHM", &shmOpcode, &firstEvent, &firstError))
    {
        ranges[1] = XRecordAllocRange();
        // An extension's major opcode is assigned by the server, so it has to be asked for, while
        // the minor one is fixed by the extension. Without MIT-SHM only the core range is
        // recorded.
        ranges[1]->ext_requests.ext_major.first = ranges[1]->ext_requests.ext_major.last = (unsigned char) shmOpcode;
        ranges[1]->ext_requests.ext_minor.first = ranges[1]->ext_requests.ext_minor.last = X_ShmPutImage;
        rangeCount = 2;
    }

    XRecordClientSpec clients = XRecordAllClients;
    opened->context = XRecordCreateContext (opened->control, 0, &clients, 1, ranges, rangeCount);
    for (int i = 0; i < rangeCount; ++i)
        XFree (ranges[i]);

    if (opened->context == 0)
    {
        error = "cannot create a RECORD context";
        return false;
    }

    // The context is created over one connection and enabled over another. The server must have
    // handled the creation before the second connection names it.
    XSync (opened->control, False);
    // Must come before the thread starts, as its lambda reads the member.
    connections = std::move (opened);
    recorder = std::thread ([this] {
        XRecordEnableContext (connections->data, connections->context, countImage,
                              reinterpret_cast<XPointer> (&images));
    });
    return true;
}

PaintCounter::~PaintCounter()
{
    if (connections == nullptr)
        return;

    // Ends the recorder's wait in XRecordEnableContext.
    XRecordDisableContext (connections->control, connections->context);
    XSync (connections->control, False);
    // The thread uses the connections and the counter, so it has to end before the members are
    // destroyed.
    recorder.join();
}

//==============================================================================
/** The racer's and the messenger's connections, and RECORD's two for counting errors. */
struct FocusRace::Connections
{
    Display* racing = nullptr;
    Display* messaging = nullptr;
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    Window pluginWindow = 0;
    Atom xembed = None;
    Window focusBefore = None;
    int revertBefore = RevertToPointerRoot;

    ~Connections()
    {
        if (context != 0)
            XRecordFreeContext (control, context);
        for (auto* display : { data, control, messaging, racing })
            if (display != nullptr)
                XCloseDisplay (display);
    }
};

namespace
{
    // Deep enough that a walk from the innermost window up to the top takes many round
    // trips, during which the stack goes.
    constexpr int stackDepth = 48;

    void countError (XPointer counter, XRecordInterceptData* data)
    {
        if (data->category == XRecordFromServer)
            ++*reinterpret_cast<std::atomic<long>*> (counter);
        XRecordFreeData (data);
    }

    // XEmbed's messages, from the protocol.
    constexpr long xembedFocusIn = 4, xembedFocusOut = 5, xembedFocusCurrent = 0;
} // namespace

FocusRace::FocusRace() = default;

bool FocusRace::start (std::uint64_t embedding, std::string& error)
{
    auto opened = std::make_unique<Connections>();
    for (auto** display : { &opened->racing, &opened->messaging, &opened->control, &opened->data })
    {
        *display = XOpenDisplay (nullptr);
        if (*display == nullptr)
        {
            error = "cannot open the X display";
            return false;
        }
    }

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int childCount = 0;
    // XQueryTree lists children from the bottom of the stacking order up, so with several the
    // lowest is taken.
    if (XQueryTree (opened->messaging, (Window) embedding, &root, &parent, &children, &childCount) != 0
        && childCount > 0)
        opened->pluginWindow = children[0];
    if (children != nullptr)
        XFree (children);

    if (opened->pluginWindow == 0)
    {
        error = "no plug-in window inside the host's embedding window";
        return false;
    }

    // False creates the atom if no client has done so yet.
    opened->xembed = XInternAtom (opened->messaging, "_XEMBED", False);

    int major = 0, minor = 0;
    if (! XRecordQueryVersion (opened->control, &major, &minor))
    {
        error = "the X server has no RECORD extension";
        return false;
    }

    XRecordRange* range = XRecordAllocRange();
    // Covers every nonzero error code, those of extensions included.
    range->errors.first = 1;
    range->errors.last = 255;
    XRecordClientSpec clients = XRecordAllClients;
    opened->context = XRecordCreateContext (opened->control, 0, &clients, 1, &range, 1);
    XFree (range);

    if (opened->context == 0)
    {
        error = "cannot create a RECORD context";
        return false;
    }

    // No focus at all between the stacks, rather than the root's or the pointer's: a
    // focus that moves from either to a stack is also announced to the windows under the
    // pointer, the host's own among them, which would then join the race.
    XGetInputFocus (opened->racing, &opened->focusBefore, &opened->revertBefore);
    XSetInputFocus (opened->racing, None, RevertToNone, CurrentTime);
    // The focus is gone on the server when start() returns, so a caller that pumps its messages
    // before begin() lets its windows hear of the loss.
    XSync (opened->racing, False);
    XSync (opened->control, False);

    connections = std::move (opened);
    return true;
}

void FocusRace::begin()
{
    // A second call does nothing; assigning to a thread that is still joinable would terminate the
    // process.
    if (connections == nullptr || racer.joinable())
        return;

    recorder = std::thread ([this] {
        XRecordEnableContext (connections->data, connections->context, countError,
                              reinterpret_cast<XPointer> (&errorCount));
    });

    // This thread alone uses the racing connection until it is joined; nudge() sends on the
    // messaging one.
    racer = std::thread ([this] {
        auto* display = connections->racing;
        XSetWindowAttributes attributes {};
        // Keeps a window manager from taking charge of the top window.
        attributes.override_redirect = True;

        while (! stopping.load())
        {
            const auto top = XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, InputOnly,
                                            nullptr, CWOverrideRedirect, &attributes);
            auto innermost = top;
            // Starts at 1 because the top counts as the first: 47 more make a stack of 48.
            for (int i = 1; i < stackDepth; ++i)
            {
                innermost = XCreateWindow (display, innermost, 0, 0, 1, 1, 0, 0, InputOnly, nullptr, 0, nullptr);
                XMapWindow (display, innermost);
            }

            // The top last: the whole stack can be seen at once.
            XMapWindow (display, top);
            // X gives the focus only to a viewable window, so the innermost and all its ancestors
            // must be mapped by now.
            XSetInputFocus (display, innermost, RevertToNone, CurrentTime);
            // The focus stays there for a round trip, long enough for the plug-in to
            // ask; then the stack goes, maybe in the middle of its walk.
            XSync (display, False);
            // Destroying the top takes its descendants along, and RevertToNone leaves no window
            // focused until the next stack.
            XDestroyWindow (display, top);
            XSync (display, False);
            ++stackCount;
        }
    });
}

void FocusRace::nudge()
{
    if (connections == nullptr)
        return;

    // Gain before loss, so each nudge leaves the plug-in told that it has no focus.
    for (const auto message : { xembedFocusIn, xembedFocusOut })
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = connections->pluginWindow;
        event.xclient.message_type = connections->xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[2] = xembedFocusCurrent;
        // With no event mask the event goes to the client that made the window.
        XSendEvent (connections->messaging, connections->pluginWindow, False, NoEventMask, &event);
    }

    // Sends the messages without waiting for an answer, so a nudge does not hold up the caller for
    // a round trip.
    XFlush (connections->messaging);
}

FocusRace::~FocusRace()
{
    if (connections == nullptr)
        return;

    // The racer looks at this only between stacks, so it finishes and destroys the one in hand
    // before the join returns.
    stopping = true;
    if (racer.joinable())
        racer.join();

    // Only after the racer has ended, or its next stack would take the focus away again. Its
    // connection is free for this thread by now.
    XSetInputFocus (connections->racing, connections->focusBefore, connections->revertBefore, CurrentTime);
    XSync (connections->racing, False);

    // Without begin() there is no recorder, and the context was never enabled.
    if (recorder.joinable())
    {
        XRecordDisableContext (connections->control, connections->context);
        XSync (connections->control, False);
        recorder.join();
    }
}

} // namespace velko::host
