/*
 * Turns pointer positions and wheel notches into new threshold and crossover values, leaving it to
 * the caller to store them. A drag begins in startDrag, and the Drag inside each DragStep has to
 * go into the next call, since movement is measured from the last pointer position. For the wheel,
 * wheelTargetAt picks the target, WheelRests counts whole notches and the two wheel functions
 * apply them one at a time.
 */
#include "kavri/editor/ScreenGestures.h"

#include "velko_gui/WheelNotches.h"

#include <cstdlib>

namespace kavri::gestures
{

namespace
{
    using Kind = ScreenTarget::Kind;

    float dragFactor (bool fine) noexcept { return fine ? fineDragFactor : 1.0f; }
} // namespace

Drag startDrag (const ScreenGeometry& geometry, ScreenTarget target, juce::Point<float> pointer) noexcept
{
    switch (target.kind)
    {
        case Kind::threshold: return { pointer.y, geometry.thresholds[(size_t) target.index] };
        // Keeps the line's x, not its frequency, so that dragCrossover can add pointer pixels to
        // it directly.
        case Kind::crossover: return { pointer.x, geometry.crossoverX (target.index) };
        case Kind::none: break;
    }
    return {};
}

DragStep dragThreshold (const ScreenGeometry& geometry, Drag from, float pointerY, bool fine, float lowDb,
                        float highDb) noexcept
{
    const auto moved = geometry.thresholdForY (pointerY) - geometry.thresholdForY (from.anchor);
    // Measured from the last step, so changing `fine` in mid-drag scales only later movement: 10
    // dB of travel then adds 1.5 dB, without a jump.
    const auto value = juce::jlimit (lowDb, highDb, from.value + dragFactor (fine) * moved);
    return { { pointerY, value }, value };
}

DragStep dragCrossover (const ScreenGeometry& geometry, Drag from, float pointerX, bool fine,
                        CrossoverLimits limits) noexcept
{
    const auto lineX = from.value + dragFactor (fine) * (pointerX - from.anchor);
    return { { pointerX, lineX }, limits.clamp (geometry.frequencyAtX (lineX)) };
}

ScreenTarget wheelTargetAt (const ScreenGeometry& geometry, juce::Point<float> pointer) noexcept
{
    const auto target = geometry.targetAt (pointer);
    if (target.kind == Kind::none)
        return { Kind::threshold, geometry.bandAtX (pointer.x) };
    return target;
}

float wheelThreshold (float startDb, int notches, bool fine, float lowDb, float highDb, const velko::wheel::Rule& rule)
{
    const auto direction = notches > 0 ? 1 : -1;
    auto value = startDb;
    // With zero notches the loop is skipped and startDb comes back without being limited.
    for (int n = 0; n < std::abs (notches); ++n)
        value = juce::jlimit (lowDb, highDb, rule (value, direction, fine));
    return value;
}

float wheelCrossover (float startHz, int notches, bool fine, CrossoverLimits limits) noexcept
{
    const auto direction = notches > 0 ? 1 : -1;
    auto value = startHz;
    for (int n = 0; n < std::abs (notches); ++n)
        value = limits.clamp (stepCrossover (value, direction, fine));
    return value;
}

// The rest of the other kind is zeroed on every event, even one that yields no whole notch.
int WheelRests::notches (const juce::MouseWheelDetails& wheel, bool overThreshold) noexcept
{
    (overThreshold ? crossover : threshold) = 0.0f;
    return velko::wheel::notches (wheel, overThreshold ? threshold : crossover);
}

} // namespace kavri::gestures
