#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** Calls back once per display frame with the frame time in seconds.

    JUCE 7 calls its display listeners without a time and only while a component is
    in a window (never headless). Animations take the time as an argument instead, so
    frame() can be called directly with made-up times, and frameAll() drives every
    frame callback of a component tree the way the display would.

    The display's frames come through one listener per window, which stamps each frame
    once for all the window's callbacks and runs them in the order they were created.
    It lets through at most 60 frames a second (every frame of a slower display), and
    none while the window cannot be seen: unmapped, itself or with a window it sits in
    (a host hiding a plug-in's window keeps the editor alive), or minimised. Whether it
    can be seen is asked of the window system four times a second, and again as soon as
    a hidden window is painted (see windowPainted), so frames resume within a frame or
    two of it showing. A display that was away finds a long gap before its next frame
    and starts afresh from it.
*/
class FrameCallback : private juce::ComponentListener
{
public:
    FrameCallback (juce::Component& component, std::function<void (double seconds)> onFrame);
    ~FrameCallback() override;

    /** Runs the callback for a frame at `seconds`. */
    void frame (double seconds);

    juce::Component& getComponent() const noexcept { return component; }

    /** The clock the display's frames are stamped with, in seconds. */
    static double now();

    /** Runs every live frame callback whose component is `root` or inside it, in the
        order they were created, with the frame time `seconds`; returns how many ran.
        Runs them whether or not a window shows them. */
    static int frameAll (juce::Component& root, double seconds);

    /** The most display frames a second a window's callbacks get. */
    static constexpr double maxFramesPerSecond = 60.0;

    /** Whether the window showing `component` can be seen: the answer its frames last
        got, or the window system's when that is a check's interval old (frames stop
        while the window is hidden); true when it has no window or no frame callbacks
        (nothing asks for it). Work that runs on a timer rather than per frame (a poll)
        skips itself while false. */
    static bool isWindowViewable (const juce::Component& component);

    /** Tells the frames of the window showing `component` that the window was painted.
        A hidden window that is painted is probably being shown again (the window system
        asks for the contents it lost); its next frame asks at once whether it can be
        seen. The editor calls this from its paint. */
    static void windowPainted (const juce::Component& component);

private:
    class Window;

    void componentParentHierarchyChanged (juce::Component&) override;
    void attachToWindow();

    juce::Component& component;
    std::function<void (double)> callback;
    Window* window = nullptr; // the display's frames of the window the component is in

    JUCE_DECLARE_NON_COPYABLE (FrameCallback)
};

} // namespace velko
