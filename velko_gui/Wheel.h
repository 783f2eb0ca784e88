#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <vector>

namespace velko
{

/** Mouse-wheel step rules. A notch over a knob or a screen handle should land on
    a value a person would pick (the next whole decibel, the next ratio in
    1, 2, 3, 4, 6 ..., the next 10 ms) rather than move by a fixed fraction of
    the range.

    A rule takes the current plain (not normalised) value, the direction of the
    step (> 0 up, otherwise down) and the fine flag, and returns the new plain
    value. It never clamps: the caller limits the result to its range.
*/
namespace wheel
{
    using Rule = std::function<float (float value, int direction, bool fine)>;

    /** Snaps to the grid of multiples of `step` (a fifth of it when fine). A value
        within 0.1 % of a step from a grid point counts as on it and moves a whole
        step; one between grid points moves to the next point in that direction.
        A zero step leaves every value unchanged. */
    Rule linear (float step);

    /** Steps through an ascending list of values (the rule keeps its own copy),
        stopping at either end. The fine flag is ignored. An empty list leaves
        every value unchanged. */
    Rule list (std::vector<float> values);

    /** The ratio values for `list`: 1, 2, 3, 4, then even numbers up to 24, cut at
        `maximum` and ending on `maximum` itself. */
    std::vector<float> ratioList (float maximum);

    /** Times in milliseconds, with steps that grow with the magnitude
        (0.01 ms below 0.1 ms up to 500 ms from 5 s on; a fifth of that when fine). */
    Rule time();

    /** `time` for a parameter that stores seconds while its text shows times. */
    Rule timeInSeconds();

    /** The rule for a parameter, picked from its type and the unit of its text at
        the middle of its range; an empty function when none fits (the caller then
        uses its own default step). */
    Rule defaultFor (juce::RangedAudioParameter& parameter);
} // namespace wheel

} // namespace velko
