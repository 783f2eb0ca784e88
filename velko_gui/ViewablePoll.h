#pragma once

#include "velko_gui/FrameCallback.h"
#include "velko_gui/TimedCallback.h"

#include <functional>

namespace velko
{

/** A poll on a timer, of what only a component's window shows (a value that changes
    without telling anyone). While the window cannot be seen, as when a host hides a
    plug-in's window and keeps the editor, the timer stops: its first tick that finds
    the window hidden stops it, so that a hidden editor's polls wake nobody. The
    window's first frame after it shows again polls at once and starts the timer
    again (frames come only while a window can be seen, see FrameCallback).
    A component in no window polls on its timer alone. Message thread only.
*/
class ViewablePoll
{
public:
    ViewablePoll (juce::Component& component, std::function<void()> poll);

    /** Polls `hz` times a second from now on, while the window can be seen. */
    void startHz (int hz);
    void stop();

    /** Whether the timer runs: it is started and was not stopped by a hidden window. */
    bool isTicking() const noexcept { return timer.isTimerRunning(); }

    /** The rate it was started at, whether or not a hidden window stopped it; 0 when stopped. */
    int getRateHz() const noexcept { return rateHz; }

    /** Called at the tick that finds the window hidden, as its timer stops. */
    std::function<void()> onHidden;

    /** Called at the window's first frame after a tick found it hidden, before the poll. */
    std::function<void()> onShownAgain;

private:
    void tick();
    void frame();

    juce::Component& component;
    std::function<void()> poll;
    TimedCallback timer;
    FrameCallback frames;
    int rateHz = 0;      // 0 while stopped
    bool paused = false; // stopped by a hidden window, to start again with its frames
};

} // namespace velko
