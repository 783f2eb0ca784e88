#pragma once

#include <vector>

namespace testsupport
{

/** The process's X error handler, as a host has it, taken over by a test: while one
    lives, every X error that reaches the handler is recorded with its connection instead
    of ending the process (as Xlib's own default handler and a GTK host's do). The
    handler before it is put back when it goes. One at a time, on the thread that makes
    the X calls.
*/
class ProcessXErrors
{
public:
    ProcessXErrors();
    ~ProcessXErrors();

    struct Error
    {
        const void* display;
        int errorCode;
    };

    /** The errors that reached the handler so far. */
    const std::vector<Error>& errors() const;

    /** Those of one connection (an Xlib Display*). */
    int countFor (const void* display) const;

private:
    void* previous;

    ProcessXErrors (const ProcessXErrors&) = delete;
    ProcessXErrors& operator= (const ProcessXErrors&) = delete;
};

/** Destroys the X window `window` (an XID, such as a JUCE peer's native handle) from a
    connection of its own, as another client (a host destroying its own window around
    it) does behind the back of the one that made it. Done on the server when it returns. */
void destroyWindowElsewhere (unsigned long window);

} // namespace testsupport
