#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velko::wheel
{

/** The delta of one notch of a mouse wheel in JUCE's wheel units. */
inline constexpr float notchDelta = 0.234375f;

/** The whole notches one wheel event turns, signed (> 0 up).

    The event's vertical delta counts, or its horizontal one when there is none, with
    the platform's reversed direction undone. A notched wheel moves at least one notch
    per event, however small its delta (X11 sends 50/256 of a unit), and rounds larger
    deltas to the nearest whole notch, ties to even. A smooth wheel (a trackpad)
    accumulates fractions of a notch in `rest`, which the caller keeps between events:
    a change of direction drops what was gathered, and a notched event clears it. */
int notches (const juce::MouseWheelDetails& wheel, float& rest) noexcept;

} // namespace velko::wheel
