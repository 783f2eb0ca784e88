#include "velko_plugin/DisplayErrors.h"

// JUCE's X11 declarations (its run-time loaded libX11): the plug-in links no X library
// of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xproto.h>
#include <dlfcn.h>
#endif

#include <atomic>

namespace velko::display_errors
{

namespace
{
    std::atomic<std::uint64_t> keptCount { 0 };
    std::atomic<int> lastErrorCode { 0 }, lastRequestCode { 0 };
} // namespace

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Xlib's error conversion hook: it gets the error half filled in (codes, resource,
    // serial); False drops it before the process's error handler sees it.
    using WireToError = Bool (*) (::Display*, XErrorEvent*, xError*);
    using SetWireToError = WireToError (*) (::Display*, int, WireToError);

    Bool keepError (::Display*, XErrorEvent* error, xError*)
    {
        lastErrorCode.store (error->error_code, std::memory_order_relaxed);
        lastRequestCode.store (error->request_code, std::memory_order_relaxed);
        keptCount.fetch_add (1, std::memory_order_relaxed);

        // Called with Xlib's lock on the connection held: nothing that uses it.
        DBG ("X error kept from the host: error code " << (int) error->error_code << ", request code "
                                                       << (int) error->request_code << ", resource "
                                                       << juce::String::toHexString ((juce::int64) error->resourceid));
        return False;
    }

    /** Xlib's XESetWireToError, from the libX11 JUCE loaded when its window system
        started (it loads the library at run time; the plug-in links none). Looked up at
        each use, holding the library only meanwhile: JUCE may unload it and load it again
        when its window system restarts. */
    class XlibHook
    {
    public:
        XlibHook() : library (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) {}

        ~XlibHook()
        {
            if (library != nullptr)
                dlclose (library);
        }

        SetWireToError setWireToError() const
        {
            return library != nullptr ? reinterpret_cast<SetWireToError> (dlsym (library, "XESetWireToError")) : nullptr;
        }

    private:
        void* library;

        JUCE_DECLARE_NON_COPYABLE (XlibHook)
    };
} // namespace

void keepFromHost (void* display)
{
    const XlibHook xlib;
    auto* const setWireToError = xlib.setWireToError();
    if (display == nullptr || setWireToError == nullptr)
        return;

    // Every error code the protocol can carry, the extensions' included (0 is not an error).
    for (int code = 1; code < 256; ++code)
        setWireToError (static_cast<::Display*> (display), code, keepError);
}

void keepJuceDisplayFromHost()
{
    const auto keepJuceDisplay = [] {
        if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
            if (system->isX11Available())
                keepFromHost (system->getDisplay());
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        keepJuceDisplay();
    else
        juce::MessageManager::callAsync (keepJuceDisplay);
}
#else
// Other window systems have no process-wide error handler to keep errors from.
void keepFromHost (void*) {}
void keepJuceDisplayFromHost() {}
#endif

Kept kept() noexcept
{
    return { keptCount.load(), lastErrorCode.load(), lastRequestCode.load() };
}

} // namespace velko::display_errors
