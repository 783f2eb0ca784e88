#pragma once

#include <cmath>
#include <algorithm>

namespace velko
{

/** A linear ramp towards a target over a fixed number of steps.

    Used by the audio wrapper for the bypass and Delta gains. Unlike
    juce::SmoothedValue it can be set to "current = target, not counting down"
    explicitly, which the wrapper needs after a restart and after a gap in the stream.
*/
class LinearRamp
{
public:
    /** Setting the length makes the ramp rest at its target. */
    void setLength (int steps) noexcept
    {
        lengthInSteps = std::max (0, steps);
        current = target;
        countdown = 0;
    }

    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTarget (float newTarget) noexcept
    {
        if (nearlyEqual (newTarget, target))
            return;

        if (lengthInSteps <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        target = newTarget;
        countdown = lengthInSteps;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown == 0 ? target : current + step;
        return current;
    }

    bool isCountingDown() const noexcept { return countdown > 0; }
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }

    static bool nearlyEqual (float a, float b) noexcept
    {
        const auto diff = std::abs (a - b);
        if (diff <= 1.1754944e-38f)
            return true;
        return diff <= 1.1920929e-07f * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int lengthInSteps = 0;
};

} // namespace velko
