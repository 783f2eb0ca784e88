#pragma once

#include <limits>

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

} // namespace velko
