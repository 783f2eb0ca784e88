#pragma once

#include <optional>

namespace velko
{

/** The interval between display frames as animations use it: the time since the
    previous frame limited to 0..0.1 s (a stall or a clock going back never makes a
    jump), and 1/60 s on the first frame. */
class FrameClock
{
public:
    /** Takes the frame time in seconds and returns the interval to use. */
    double tick (double seconds) noexcept;

    /** The time from the previous frame to `seconds`, not limited (0 before the first
        frame): a long one means the frames stopped for a while. Ask before tick(). */
    double sincePrevious (double seconds) const noexcept { return lastSeconds.has_value() ? seconds - *lastSeconds : 0.0; }

private:
    std::optional<double> lastSeconds;
};

/** A quantity that eases towards its target once per display frame:
    value += (target - value) * (1 - exp(-dt / tau)), landing on the target once
    closer than 1e-4. */
struct Animated
{
    float value = 0.0f, target = 0.0f;

    /** One frame of `dt` seconds with time constant `tauSeconds`; true when it moved. */
    bool advance (double dt, double tauSeconds) noexcept;

    /** Jumps to the target without animating. */
    void snap() noexcept { value = target; }
};

} // namespace velko
