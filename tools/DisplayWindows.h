#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace velko::host
{

/** Maps or unmaps the X window `window` (an XID) on the display, as a host hides and
    shows its own window around a plug-in's while the plug-in's editor lives on. Knows
    nothing of JUCE, whose headers clash with Xlib's macros. False, with the reason in
    `error`, when there is no display. */
bool setWindowMapped (std::uint64_t window, bool mapped, std::string& error);

/** A rectangle on the X display, in its pixels from the root window's top-left corner. */
struct DisplayRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** Where the X window `window` (an XID) is on the screen, its border included, and the
    size of the screen it is on, as the X server tells (not what a toolkit caches). False,
    with the reason in `error`, without a display or the window. Knows nothing of JUCE. */
bool windowOnScreen (std::uint64_t window, DisplayRect& place, DisplayRect& screen, std::string& error);

/** From now on an X error on any of the process's display connections ends the process
    with exit code 1 after printing it, as a GTK host's X error handler does (Xlib keeps
    one handler for the whole process; whatever a plug-in's connection does wrong reaches
    it too). Knows nothing of JUCE. */
void exitOnXErrors();

/** The keyboard focus racing a plug-in window's questions about it. A thread of its own,
    on a connection of its own, keeps making a stack of nested windows, gives the
    innermost the focus and destroys the stack again; meanwhile nudge() tells the
    plug-in's window through XEmbed that it gains and loses the focus, as a host's
    embedding does when its own windows come and go. A plug-in that then asks which
    window has the focus and walks up that window's parents (JUCE 7.0.5 does on every
    focus message) keeps asking about windows that are gone by the time its request
    arrives: BadWindow on its connection. Counts the errors the X server sends any client
    meanwhile (X RECORD). Knows nothing of JUCE.
*/
class FocusRace
{
public:
    FocusRace();
    ~FocusRace();

    /** Finds the plug-in window inside the host's embedding window `embedding` (an XID)
        and takes the keyboard focus from every window, until the race is destroyed.
        False, with the reason in `error`, without a display, its RECORD extension or a
        window inside `embedding`. */
    bool start (std::uint64_t embedding, std::string& error);

    /** Starts the windows coming and going, and the count of errors. Call it once the
        windows that had the focus have heard that they lost it: a JUCE host's would join
        the race otherwise, since its own windows ask the same questions. */
    void begin();

    /** Tells the plug-in's window that it gained the focus and lost it again. */
    void nudge();

    /** The X errors sent to clients since begin(). */
    long errors() const noexcept { return errorCount.load(); }

    /** The stacks of windows that took the focus and went since begin(). */
    long stacks() const noexcept { return stackCount.load(); }

private:
    struct Connections;

    std::unique_ptr<Connections> connections;
    std::thread recorder, racer;
    std::atomic<bool> stopping { false };
    std::atomic<long> errorCount { 0 }, stackCount { 0 };

    FocusRace (const FocusRace&) = delete;
    FocusRace& operator= (const FocusRace&) = delete;
};

/** Counts the images that clients put on the X display, whether or not the window they
    go to can be seen: what every paint of a window sends (a core PutImage, or MIT-SHM's
    ShmPutImage, which JUCE uses where it can). Records those requests of every client
    through the X server's RECORD extension, on a thread of its own, from start() until
    it is destroyed. Knows nothing of JUCE.
*/
class PaintCounter
{
public:
    PaintCounter();
    ~PaintCounter();

    /** False, with the reason in `error`, without a display or its RECORD extension. */
    bool start (std::string& error);

    /** The images put since start(). */
    long count() const noexcept { return images.load(); }

private:
    struct Connections;

    std::unique_ptr<Connections> connections;
    std::thread recorder;
    std::atomic<long> images { 0 };

    PaintCounter (const PaintCounter&) = delete;
    PaintCounter& operator= (const PaintCounter&) = delete;
};

} // namespace velko::host
