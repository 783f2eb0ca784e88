/*
 * Bounds the time between frames and eases values by it, so that easing keeps its pace at
 * different frame rates.
 */
#include "velko_gui/Animation.h"

#include <algorithm>
#include <cmath>

namespace velko
{

double FrameClock::tick (double seconds) noexcept
{
    const auto dt = lastSeconds.has_value() ? std::clamp (seconds - *lastSeconds, 0.0, 0.1) : 1.0 / 60.0;
    lastSeconds = seconds;
    return dt;
}

bool Animated::advance (double dt, double tauSeconds) noexcept
{
    const auto before = value;
    value += (target - value) * (float) (1.0 - std::exp (-dt / tauSeconds));

    // Without this landing the value would only creep closer.
    if (std::abs (target - value) < 1.0e-4f)
        value = target;

    return value != before;
}

} // namespace velko
