#pragma once

#include <functional>
#include <limits>
#include <optional>

namespace velko
{

/** Lets through at most `maxPerSecond` of the display's frames a second, and every
    frame of a display that is slower.

    JUCE 7 on Linux calls back at the display's rate from a timer: at 100 Hz where the
    display reports no rate (Xvfb, VNC), at 144 Hz on a fast monitor, and at 62.5 Hz
    for a 60 Hz one (the timer's period is whole milliseconds). Skipping any tick that
    comes less than 1/60 s after the last frame would turn 100 Hz into 50 frames a
    second; instead a deadline advances by 1/60 s per frame, so 100 ticks a second make
    60 frames. A tick a little early (a quarter period) still counts, so a 60 Hz display
    with a jittery timer loses none; a deadline that falls a whole period behind (a slow
    display, a stall) starts again from the tick.
*/
class FrameRateCap
{
public:
    explicit FrameRateCap (double maxPerSecond = 60.0) noexcept : period (1.0 / maxPerSecond) {}

    /** Whether the display's tick at `seconds` is a frame. */
    bool admit (double seconds) noexcept;

private:
    const double period;
    double deadline = -std::numeric_limits<double>::infinity();
};

/** When to ask the window system whether a window can be seen, and what it said last.

    The answer costs a round trip to the display server, so it is asked every
    `intervalSeconds` of frame time, and no more often. A hidden window shown again is
    painted (its contents were lost while it was unmapped) before the interval is up:
    a paint while hidden has the next frame ask again, so frames resume within a frame
    or two of the window showing.

    A new window counts as seen, and is first asked about an interval after its first
    frame: the request that maps it may not have reached the display server yet (the
    window system's client library sends requests in batches).
*/
class ViewabilityCheck
{
public:
    static constexpr double intervalSeconds = 0.25;

    /** The answer for the frame at `seconds`: `ask`'s, when it is due, else the last. */
    bool isViewable (double seconds, const std::function<bool()>& ask);

    /** The last answer (true before the first). */
    bool lastAnswer() const noexcept { return viewable; }

    /** The window was painted: while it is hidden, the next frame asks again. */
    void painted() noexcept;

private:
    bool viewable = true;
    bool askNow = false;
    std::optional<double> askedAt; // or, before the first answer, the first frame
};

} // namespace velko
