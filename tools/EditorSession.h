#pragma once

#include "tools/VelkoHost.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>

namespace velko::host
{

/** One step of an editor script (velko_host editor --steps "step; step; ..."). */
struct EditorStep
{
    enum class Kind
    {
        wait,         // wait <ms>: run the message loop
        play,         // play on|off: a programme through the plug-in in real time, or silence
        shot,         // shot <name>: a screenshot of the editor
        size,         // size <width> <height>: the host resizes the editor's window
        move,         // move <x> <y>: the real pointer to a point of the editor (xdotool)
        down,         // down: the left button pressed (xdotool)
        up,           // up: and released
        click,        // click <x> <y>: move, press and release
        key,          // key <name>: a key pressed and released, e.g. Down or ctrl+z (xdotool)
        param,        // param <name>: the parameter's value as the host reads it
        gestures,     // gestures: the edit gestures the plug-in began and ended so far
        close,        // close: the window and the editor go, whatever is going on in them
        open,         // open: the editor opens again
        cycle,        // cycle <count>: the editor opens and closes that many times
        cpu,          // cpu <seconds>: the process's CPU time over that time, the audio thread apart
        wakes,        // wakes <seconds>: how often the plug-in's and the process's threads wake
        hide,         // hide: the host unmaps its window; the editor stays open in it
        show,         // show: and maps it again
        paints,       // paints <seconds>: the images all clients put on the display over that time
        automate,     // automate <per second> <name> | automate off: the host moves a parameter
        exitOnXError, // exitonxerror: any X error of the process ends it from now on, as in GTK hosts
        focusRace,    // focusrace <rounds>: focus messages while focused windows come and go
        at,           // at <x> <y>: the host's window moved there, as a user drags it
        where,        // where: the host's window's place on the screen, as the X server tells
        bar,          // bar <pixels>: the host's bar above the view takes that height
        noticed,      // noticed: run the message loop until the editor has noticed whether its window shows
        settled,      // settled: and until it is done placing the window (the room measured, its place checked)
        sized,        // sized <width> <height>: run the message loop until the editor has that size
        drawn,        // drawn <x> <y> <rrggbb> <tolerance>: run it until the editor shows that colour there
        shared        // shared <kB>: run it until the process keeps at most that much shared memory
    };

    Kind kind = Kind::wait;
    juce::StringArray arguments;
};

/** Parses an editor script; false with the reason in `error` for an unknown step or bad
    arguments. Steps are separated by ';'; a step's words by blanks; a parameter name
    runs to the end of its step. */
bool parseEditorScript (const juce::String& script, std::vector<EditorStep>& steps, juce::String& error);

/** A real host's view of a plug-in's editor: its window on the X display, resized by the
    host, with audio playing through the instance on an audio thread of its own, real
    pointer events through xdotool, screenshots read back from the display, the edit
    gestures the plug-in reports, and the process's CPU time and memory. Each step writes
    one report line. Message thread only.
*/
class EditorSession
{
public:
    /** `displayScale` is the scale a HiDPI display hands the plug-in's view (VST3
        content scale); screenshots go to `shotFolder`. */
    EditorSession (LoadedPlugin& plugin, double sampleRate, int blockSize, float displayScale,
                   const juce::File& shotFolder, juce::OutputStream& out, juce::OutputStream& err);
    ~EditorSession();

    /** A host whose window never gets smaller than the size the editor opened at: a
        smaller size the plug-in asks for is answered a moment later with that size, as
        Ardour 7 answers a resizable view. For the editors opened after the call. */
    void keepOpeningSize (bool shouldKeep) noexcept { keepsOpeningSize = shouldKeep; }

    /** A host window with a bar of its own (a toolbar) of `height` pixels above the
        plug-in's view, which the window grows and shrinks with. For the editors opened
        after the call. */
    void setHostBarHeight (int height) noexcept { hostBarHeight = height; }

    /** Where the host's window opens, its top-left corner in the screen's pixels: (0, 0)
        unless told, or a place past the screen's edge, as Ardour 7 reopens a plug-in's
        window after a session reload. For the editors opened after the call. */
    void setWindowPosition (juce::Point<int> topLeft) noexcept { windowPosition = topLeft; }

    /** Opens the editor in its window; writes "editor width height shown". */
    bool open();
    void close();
    bool isOpen() const noexcept { return editor != nullptr; }

    /** Runs one step; false when it failed (reported on `err`). */
    bool run (const EditorStep& step);

    class Player;
    class GestureWatch;
    class Automation;
    class OpeningSizeKeeper;
    class HostBar;

private:
    bool openQuietly();
    void detachPluginWindow();
    bool requireEditor (const char* step);
    juce::Point<int> toScreen (const juce::StringArray& arguments, int first) const;
    bool xdotool (const juce::StringArray& arguments);
    bool shot (const juce::String& name);
    bool resize (int width, int height);
    bool cycle (int count);
    double runMessageLoop (double seconds, const std::function<void (double cpuMs)>& dispatched);
    bool measureCpu (double seconds);
    bool countWakeUps (double seconds);
    bool setWindowShown (bool shown);
    bool countPaints (double seconds);
    bool automate (const juce::String& arguments);
    bool raceFocus (int rounds);
    bool reportWhere();
    bool setBarHeight (int height);
    bool awaitPlacement (EditorStep::Kind step);
    bool awaitSize (int width, int height);
    bool awaitDrawn (juce::Point<int> position, juce::Colour colour, int tolerance);
    bool awaitSharedMemory (juce::int64 kilobytes);
    int pumpUntil (const std::function<bool()>& done);

    LoadedPlugin& plugin;
    const double sampleRate;
    const int blockSize;
    const float displayScale;
    const juce::File shotFolder;
    juce::OutputStream& out;
    juce::OutputStream& err;

    std::unique_ptr<Player> player;
    std::unique_ptr<GestureWatch> gestures;
    std::unique_ptr<Automation> automation;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<OpeningSizeKeeper> openingSizeKeeper;
    std::unique_ptr<HostBar> hostBar;
    bool keepsOpeningSize = false;
    int hostBarHeight = 0;
    juce::Point<int> windowPosition;
    bool windowHidden = false; // by the hide step, until the window shows again
};

/** The resident memory of this process in kilobytes (0 where unknown). */
juce::int64 residentKilobytes();

} // namespace velko::host
