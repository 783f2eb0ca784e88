#pragma once

#include <cstdint>

namespace velko
{

/** The X errors of the plug-in's own display connections, kept from the host.

    Xlib has one error handler for the whole process, and in a plug-in it is the host's.
    A GTK host's prints the error and exits: one BadWindow that a request of ours gets
    (a question about a window of the host's, or of another plug-in's, that went a moment
    before the request arrived, which the X server is free to answer with an error) would
    end the host and lose its session. None of these errors is the host's business.

    No scope around our own calls catches them all: Xlib reads an error when a reply, an
    event or a sync comes in, which may be long after the request, inside any of JUCE's
    calls on that connection, on the host's GUI thread or on JUCE's own message thread,
    or while the connection closes. So the connection itself turns them down: for every
    error it reads, Xlib first asks the connection's conversion hook for that error code
    (XESetWireToError), and an error the hook turns down never reaches the process's
    handler. The process's handler is never touched, so the host's own connections go on
    reporting to it, and nothing has to be put back when the plug-in goes.

    A call that got an error returns its failure as usual (XQueryTree 0, a property
    read no data), which is what our code and JUCE's test for.
*/
namespace display_errors
{
    /** Keeps the errors of `display` (an Xlib Display*) from the process's handler from
        now until it closes. Call it on the thread that uses the connection (an Xlib
        connection is not safe from two threads unless the host initialised Xlib's
        threads), right after opening it. Calling it again is harmless; nullptr does
        nothing. */
    void keepFromHost (void* display);

    /** The same for JUCE's connection, which all of JUCE's windows use, on JUCE's message
        thread: at once when called there, otherwise from the message queue. Nothing where
        JUCE has no display. Called when a plug-in instance is made: JUCE has opened its
        connection by then and uses it from then on, on its own message thread until an
        editor is attached to a host's run loop. Any thread. */
    void keepJuceDisplayFromHost();

    /** The errors kept from the host so far by this module: how many, and the last one's
        error and request codes (0 for none). */
    struct Kept
    {
        std::uint64_t count = 0;
        int errorCode = 0;
        int requestCode = 0;
    };

    Kept kept() noexcept;
} // namespace display_errors

} // namespace velko
