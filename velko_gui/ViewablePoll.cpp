/*
 * Switches one poll between a repeating timer and the window's frames: tick() pauses it when the
 * window is hidden, frame() resumes it, and `paused` tells that pause from a caller's stop().
 */
#include "velko_gui/ViewablePoll.h"

namespace velko
{

ViewablePoll::ViewablePoll (juce::Component& owner, std::function<void()> onPoll)
    : component (owner),
      poll (std::move (onPoll)),
      timer ([this] { tick(); }),
      frames (owner, [this] (double) { frame(); })
{
}

void ViewablePoll::startHz (int hz)
{
    rateHz = hz;
    paused = false;
    timer.startTimerHz (hz);
}

void ViewablePoll::stop()
{
    rateHz = 0;
    paused = false;
    timer.stopTimer();
}

void ViewablePoll::tick()
{
    if (! FrameCallback::isWindowViewable (component))
    {
        timer.stopTimer();
        paused = true;

        if (onHidden != nullptr)
            onHidden();

        return;
    }

    poll();
}

void ViewablePoll::frame()
{
    if (! paused)
        return;

    // Cleared and restarted before the callbacks, so that a stop() made inside them holds.
    paused = false;
    timer.startTimerHz (rateHz);

    if (onShownAgain != nullptr)
        onShownAgain();

    poll();
}

} // namespace velko
