/*
 * Converts a wheel event to whole signed steps by two paths: smooth events add to the fraction the
 * caller carries, notched ones are rounded on their own.
 */
#include "velko_gui/WheelNotches.h"

#include <algorithm>
#include <cmath>

namespace velko::wheel
{

int notches (const juce::MouseWheelDetails& wheel, float& rest) noexcept
{
    auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;

    if (delta == 0.0f)
        return 0;

    if (wheel.isSmooth)
    {
        if ((rest > 0.0f && delta < 0.0f) || (rest < 0.0f && delta > 0.0f))
            rest = 0.0f;

        const auto turned = delta / notchDelta + rest;
        // Truncation keeps the sign of the remainder: -1.5 notches return -1 and leave -0.5 in
        // `rest`.
        const auto whole = std::trunc (turned);
        rest = turned - whole;
        return (int) whole;
    }

    rest = 0.0f;
    // nearbyint rounds half to even in the default rounding mode.
    const auto whole = std::max (1.0f, std::nearbyint (std::abs (delta) / notchDelta));
    return delta > 0.0f ? (int) whole : -(int) whole;
}

} // namespace velko::wheel
