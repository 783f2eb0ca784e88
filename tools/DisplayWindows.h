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
