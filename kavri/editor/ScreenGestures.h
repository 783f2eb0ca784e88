#pragma once

#include "kavri/editor/ScreenGeometry.h"
#include "velko_gui/Wheel.h"

namespace kavri
{

/** What the pointer and the wheel do to the band screen's thresholds and crossovers,
    as plain functions of the geometry, the values they start from and the input: the
    screen owns the gestures and the parameters, these decide the values. */
namespace gestures
{
    /** How much slower a drag moves with Shift held. */
    inline constexpr float fineDragFactor = 0.15f;

    /** A drag in progress: the pointer's last position along the drag's axis (y for a
        threshold, x for a crossover), and the value it has reached (a threshold in dB,
        or the crossover line's x in pixels). */
    struct Drag
    {
        float anchor = 0.0f;
        float value = 0.0f;
    };

    /** A drag after the pointer moved: where it is now, and the parameter value that
        goes with it. */
    struct DragStep
    {
        Drag drag;
        float parameterValue = 0.0f;
    };

    /** Where a drag of `target` grabbed at `pointer` starts; nothing to drag for no
        target. */
    Drag startDrag (const ScreenGeometry& geometry, ScreenTarget target, juce::Point<float> pointer) noexcept;

    /** A threshold drag to pointer y. The movement is read on the threshold scale and
        the value kept within lowDb .. highDb at every step, so after pulling beyond the
        range it moves again as soon as the pointer turns back. */
    DragStep dragThreshold (const ScreenGeometry& geometry, Drag from, float pointerY, bool fine, float lowDb,
                            float highDb) noexcept;

    /** A crossover drag to pointer x. The line's position is not limited, only the
        frequency read from it: after pulling past a limit the pointer comes back the
        whole way before the frequency moves again. */
    DragStep dragCrossover (const ScreenGeometry& geometry, Drag from, float pointerX, bool fine,
                            CrossoverLimits limits) noexcept;

    /** What the wheel turns at `pointer`: the target under it, or else the threshold of
        the band it is over. */
    ScreenTarget wheelTargetAt (const ScreenGeometry& geometry, juce::Point<float> pointer) noexcept;

    /** A threshold after `notches` wheel steps of `rule`, each kept within
        lowDb .. highDb. */
    float wheelThreshold (float startDb, int notches, bool fine, float lowDb, float highDb,
                          const velko::wheel::Rule& rule);

    /** A crossover after `notches` wheel steps (see stepCrossover), each kept within
        its limits. */
    float wheelCrossover (float startHz, int notches, bool fine, CrossoverLimits limits) noexcept;

    /** The fractions of a notch a smooth wheel gathers over the thresholds and over the
        crossovers, kept apart: turning over the other kind starts again from nothing. */
    struct WheelRests
    {
        float threshold = 0.0f, crossover = 0.0f;

        /** The whole notches of one wheel event over a threshold or a crossover. */
        int notches (const juce::MouseWheelDetails& wheel, bool overThreshold) noexcept;
    };
} // namespace gestures

} // namespace kavri
