#include "tools/DisplayWindows.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/shmproto.h>
#include <X11/extensions/record.h>

namespace velko::host
{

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

//==============================================================================
/** RECORD takes two connections: one to control the recording, one on which the
    recorded requests arrive (blocked in XRecordEnableContext until it is disabled). */
struct PaintCounter::Connections
{
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;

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
    void countImage (XPointer counter, XRecordInterceptData* data)
    {
        if (data->category == XRecordFromClient)
            ++*reinterpret_cast<std::atomic<long>*> (counter);
        XRecordFreeData (data);
    }
} // namespace

PaintCounter::PaintCounter() = default;

bool PaintCounter::start (std::string& error)
{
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
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;

    int shmOpcode = 0, firstEvent = 0, firstError = 0;
    if (XQueryExtension (opened->control, "MIT-SHM", &shmOpcode, &firstEvent, &firstError))
    {
        ranges[1] = XRecordAllocRange();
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

    XSync (opened->control, False);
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
    recorder.join();
}

} // namespace velko::host
