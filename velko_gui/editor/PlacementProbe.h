#pragma once

namespace velko
{

/** What an editor does to place its window, told to a test host.

    A host loads the plug-in as a VST3 module and cannot reach the editor inside it, while
    what the editor does a moment after one of the host's steps may take seconds on a busy
    machine: noticing that its window was hidden or shown again, measuring the room the
    host's window takes around it, checking the window's place on the screen. The module
    keeps counts of these over all its editors and hands them out through one C function,
    velkoEditorPlacement (below), which a test host looks up in the loaded module; nothing
    in the plug-in calls it. The counts change a few times in a window's life, each time
    by an atomic addition: a host that never asks pays nothing else, and a user sees
    nothing of them.

    Each editor owns one probe; what it is doing (a window seen hidden, a measurement or a
    check under way) leaves the counts with it. An editor starts what follows from a state
    before it leaves that state (the check a measurement or a show starts is under way
    before the measurement has ended or the show is counted), so that a reader of
    "hidden", "measuring" and "checking", in that order, never finds it idle in between.
    Message thread only; the counts may be read on any thread.
*/
class PlacementProbe
{
public:
    PlacementProbe() = default;
    ~PlacementProbe();

    /** The editor has noticed that its window is hidden, or shown again. */
    void windowHidden();
    void windowShownAgain();

    /** A measurement of the room the host's window takes has started; it has ended,
        with a room or without (given up). */
    void measuring();
    void measured (bool gotRoom);

    /** A check of the window's place on the screen has started (again); it has ended,
        having moved the window or not. */
    void checking();
    void checked (bool movedWindow);

private:
    bool hidden = false, measuringNow = false, checkingNow = false;

    PlacementProbe (const PlacementProbe&) = delete;
    PlacementProbe& operator= (const PlacementProbe&) = delete;
};

} // namespace velko

/** The module's count of that name, or -1 for a name it does not know:
        hidden      editors that noticed their window hidden and not yet shown again
        measuring   editors measuring the room their host's window takes around them
        checking    editors with a check of their window's place on the screen under way
        hides       times an editor noticed its window hidden
        shows       times an editor noticed it shown again
        measured    rooms measured
        checks      checks of a window's place that ended
        moves       windows those checks moved
    Any thread. For a test host, which looks it up in the loaded module by this name. */
extern "C" __attribute__ ((visibility ("default"))) int velkoEditorPlacement (const char* name);
