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
    It lets through at most 60 frames a second (every frame of a slower display).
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

private:
    class Window;

    void componentParentHierarchyChanged (juce::Component&) override;
    void attachToWindow();

    juce::Component& component;
    std::function<void (double)> callback;
    Window* window = nullptr;   // the display's frames of the window the component is in

    JUCE_DECLARE_NON_COPYABLE (FrameCallback)
};

} // namespace velko
