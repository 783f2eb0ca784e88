#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** Calls back once per display frame with the frame time in seconds.

    JUCE 7's VBlankAttachment calls back without a time and only while the component
    is on screen (never headless). Animations take the time as an argument instead, so
    frame() can be called directly with made-up times, and frameAll() drives every
    frame callback of a component tree the way the display would.
*/
class FrameCallback
{
public:
    FrameCallback (juce::Component& component, std::function<void (double seconds)> onFrame);
    ~FrameCallback();

    /** Runs the callback for a frame at `seconds`. */
    void frame (double seconds);

    juce::Component& getComponent() const noexcept { return component; }

    /** The clock the display's frames are stamped with, in seconds. */
    static double now();

    /** Runs every live frame callback whose component is `root` or inside it, in the
        order they were created, with the frame time `seconds`; returns how many ran. */
    static int frameAll (juce::Component& root, double seconds);

private:
    juce::Component& component;
    std::function<void (double)> callback;
    juce::VBlankAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (FrameCallback)
};

} // namespace velko
