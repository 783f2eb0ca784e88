/*
 * Checks how drags and wheel turns become threshold and crossover values. A drag is a small value,
 * the pointer's anchor and the handle's value there; each step takes the last drag and a new
 * pointer position and returns the parameter value with the drag to go on from. Threshold drags
 * carry clamped decibels while crossover drags carry an unclamped pixel position, so the two
 * behave differently once past a limit. The wheel tests cover the choice of target, the size of a
 * step and the gathering of whole notches, which alone keeps state between calls.
 */
#include "kavri/editor/ScreenGestures.h"

#include <gtest/gtest.h>
#include <cmath>

using kavri::CrossoverLimits;
using kavri::ScreenGeometry;
using kavri::ScreenTarget;
using Kind = kavri::ScreenTarget::Kind;
namespace gestures = kavri::gestures;

namespace
{
/** A plot 1000 pixels wide (three decades, a third of the width each) whose thresholds
    span 600 pixels, 10 per dB: 0 dB at y = 132, -20 dB at 332. */
ScreenGeometry roundGeometry()
{
    ScreenGeometry geometry;
    geometry.plot = { 0.0f, 0.0f, 1000.0f, 800.0f };
    // The -60 dB end lies 10 pixels above the plate: 742 - 10 = 732, which is 600 below the 0 dB
    // line at 132.
    geometry.plateTop = 742.0f;
    geometry.crossovers = { 120.0f, 1000.0f, 6000.0f };
    geometry.thresholds = { -20.0f, -20.0f, -20.0f, -20.0f };
    return geometry;
}

TEST (ScreenGestures, DragsStartWhereTheHandleIs)
{
    const auto geometry = roundGeometry();
    // The pointer is 3 pixels below the threshold's line at 332. The anchor takes the pointer's
    // place and the value the handle's, so taking hold off-centre causes no jump.
    const juce::Point<float> pointer { 400.0f, 335.0f };

    const auto threshold = gestures::startDrag (geometry, { Kind::threshold, 1 }, pointer);
    EXPECT_FLOAT_EQ (335.0f, threshold.anchor);
    EXPECT_FLOAT_EQ (-20.0f, threshold.value);

    // A crossover drag holds its value in pixels, not hertz: 1 kHz is at about x = 566 here.
    const auto crossover = gestures::startDrag (geometry, { Kind::crossover, 1 }, pointer);
    EXPECT_FLOAT_EQ (400.0f, crossover.anchor);
    EXPECT_NEAR (geometry.crossoverX (1), crossover.value, 1.0e-3f);
}

TEST (ScreenGestures, ThresholdDragsFollowTheThresholdScaleWithinTheRange)
{
    const auto geometry = roundGeometry();
    struct Case
    {
        const char* name;
        gestures::Drag from;
        float pointerY;
        bool fine;
        float expectedDb;
    };

    // 100 pixels are 10 dB, or 1.5 dB when fine. The rows that start at y = 2000 go on from a drag
    // already clamped at -60 dB, so 100 pixels up reads -50 dB at once although the pointer is
    // still far below the plot.
    const Case cases[] = {
        { "100 pixels down: 10 dB", { 332.0f, -20.0f }, 432.0f, false, -30.0f },
        { "fine: 0.15 as far", { 332.0f, -20.0f }, 432.0f, true, -21.5f },
        { "up past 0 dB: stops there", { 182.0f, -5.0f }, 82.0f, false, 0.0f },
        { "down past the floor: stops there", { 700.0f, -55.0f }, 2000.0f, false, -60.0f },
        { "back from far below: turns at once", { 2000.0f, -60.0f }, 1900.0f, false, -50.0f },
        { "fine, back from far below", { 2000.0f, -60.0f }, 1900.0f, true, -58.5f },
        { "no movement", { 400.0f, -33.3f }, 400.0f, false, -33.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto step = gestures::dragThreshold (geometry, c.from, c.pointerY, c.fine, -60.0f, 0.0f);
        EXPECT_NEAR (c.expectedDb, step.parameterValue, 1.0e-3f);
        EXPECT_FLOAT_EQ (step.parameterValue, step.drag.value) << "the drag goes on from the clamped value";
        // Each step moves the anchor to the pointer, so only the movement since the last step
        // counts and fine can change during a drag without a jump.
        EXPECT_FLOAT_EQ (c.pointerY, step.drag.anchor);
    }
}

TEST (ScreenGestures, CrossoverDragsFollowTheLogScaleWithinTheSpacing)
{
    auto geometry = roundGeometry();
    geometry.crossovers = { 400.0f, 504.0f, 6000.0f }; // the first two as close as they may be
    // Restates the log axis from 20 Hz over 1000 pixels, so the expected values do not lean on the
    // geometry's own mapping.
    const auto xOf = [&] (float hz) { return 1000.0f * std::log (hz / 20.0f) / std::log (1000.0f); };
    // The range passed is the full 20 Hz to 20 kHz, which leaves the neighbours' spacing to decide
    // everywhere but at the outer ends.
    const auto limitsOf = [&] (int index) { return kavri::crossoverLimits (index, geometry.crossovers, 20.0f, 20000.0f); };

    struct Case
    {
        const char* name;
        int index;
        gestures::Drag from;
        float pointerX;
        bool fine;
        float expectedHz;
    };

    // 50 pixels are a factor of 1000^0.05, about 1.41, so 504 Hz goes to about 712. A decade up
    // would be 5040 Hz, over 6000 / 1.26 = 4762, and is cut there. In the last row the line starts
    // near x = 1004.7, past the end at 1000; 50 pixels left puts it at 954.7, about 14.6 kHz.
    const Case cases[] = {
        { "50 pixels right", 1, { 0.0f, xOf (504.0f) }, 50.0f, false, 504.0f * std::pow (1000.0f, 0.05f) },
        { "a decade right: stops at the upper neighbour's spacing", 1, { 0.0f, xOf (504.0f) }, 1000.0f / 3.0f, false, 6000.0f / 1.26f },
        { "fine: 0.15 as far", 1, { 0.0f, xOf (504.0f) }, 100.0f, true, 504.0f * std::pow (1000.0f, 0.015f) },
        { "left into the lower neighbour's spacing: stops at it", 1, { 500.0f, xOf (504.0f) }, 300.0f, false, 504.0f },
        { "the lower one up into the spacing: stops at it", 0, { 0.0f, xOf (400.0f) }, 50.0f, false, 400.0f },
        { "the last one past the top of the range", 2, { 0.0f, xOf (6000.0f) }, 200.0f, false, 20000.0f },
        { "back, but still beyond the limit", 2, { 200.0f, xOf (20000.0f) + 200.0f }, 100.0f, false, 20000.0f },
        { "back across the limit: moves again", 2, { 200.0f, xOf (18000.0f) + 20.0f }, 150.0f, false, 18000.0f * std::pow (1000.0f, -0.03f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto step = gestures::dragCrossover (geometry, c.from, c.pointerX, c.fine, limitsOf (c.index));
        // The tolerance is relative because the same pixel error is worth far more hertz at 20 kHz
        // than at 400 Hz.
        EXPECT_NEAR (c.expectedHz, step.parameterValue, 1.0e-3f * c.expectedHz);
        EXPECT_FLOAT_EQ (c.pointerX, step.drag.anchor);
        // The pixel position runs on past the limit, so the pointer has to come back across it
        // before the frequency moves again.
        EXPECT_NEAR (c.from.value + (c.fine ? 0.15f : 1.0f) * (c.pointerX - c.from.anchor), step.drag.value, 1.0e-3f)
            << "the line itself is not limited";
    }
}

TEST (ScreenGestures, WheelStepsWithinTheRangeAndLimits)
{
    const auto rule = velko::wheel::linear (1.0f);
    struct ThresholdCase
    {
        float startDb;
        int notches;
        bool fine;
        float expectedDb;
    };

    // A start between whole decibels first goes to the next whole one: -20.4 up one notch gives
    // -20, not -19.4. A fine notch is 0.2 dB, and results stop at the ends of the range.
    const ThresholdCase thresholds[] = {
        { -20.0f, 1, false, -19.0f },
        { -20.0f, -1, true, -20.2f },
        { -20.0f, 3, false, -17.0f },
        { -20.4f, 1, false, -20.0f },
        { -0.5f, 2, false, 0.0f },
        { -60.0f, -1, false, -60.0f },
        { -59.5f, -4, false, -60.0f },
    };

    for (const auto& c : thresholds)
        EXPECT_NEAR (c.expectedDb, gestures::wheelThreshold (c.startDb, c.notches, c.fine, -60.0f, 0.0f, rule), 1.0e-4f)
            << c.startDb << " dB, " << c.notches << " notches" << (c.fine ? ", fine" : "");

    struct CrossoverCase
    {
        float startHz;
        int notches;
        bool fine;
        CrossoverLimits limits;
        float expectedHz;
    };

    // Twelve notches of a twelfth of an octave double the frequency. Two notches from 1000 Hz
    // would reach about 1122 and are cut to the upper limit of 1050.
    const CrossoverCase crossovers[] = {
        { 1000.0f, 1, false, { 20.0f, 20000.0f }, 1000.0f * std::exp2 (1.0f / 12.0f) },
        { 1000.0f, -1, true, { 20.0f, 20000.0f }, 1000.0f * std::exp2 (-1.0f / 60.0f) },
        { 1000.0f, 12, false, { 20.0f, 20000.0f }, 2000.0f },
        { 1000.0f, 2, false, { 500.0f, 1050.0f }, 1050.0f },
        { 500.0f, -1, false, { 500.0f, 1050.0f }, 500.0f },
    };

    for (const auto& c : crossovers)
        EXPECT_NEAR (c.expectedHz, gestures::wheelCrossover (c.startHz, c.notches, c.fine, c.limits), 1.0e-3f * c.expectedHz)
            << c.startHz << " Hz, " << c.notches << " notches" << (c.fine ? ", fine" : "");
}

TEST (ScreenGestures, TheWheelTurnsWhatIsUnderIt)
{
    const auto geometry = roundGeometry();
    EXPECT_EQ ((ScreenTarget { Kind::crossover, 1 }), gestures::wheelTargetAt (geometry, geometry.beadCentre (1)));
    EXPECT_EQ ((ScreenTarget { Kind::threshold, 3 }), gestures::wheelTargetAt (geometry, geometry.diamondCentre (3)));
    // The point is 30 pixels right of crossover 1, in band 2, and 268 below that band's rule at y
    // = 332, so it is out of reach of both.
    EXPECT_EQ ((ScreenTarget { Kind::threshold, 2 }), gestures::wheelTargetAt (geometry, { geometry.crossoverX (1) + 30.0f, 600.0f }))
        << "over no handle: the band's threshold";
}

// A smooth wheel gathers fractions of a notch (0.1 is 0.43 of one) for the kind of
// handle it turns, and drops them when it turns the other kind.
TEST (ScreenGestures, SmoothWheelRestsAreKeptPerKind)
{
    struct Event
    {
        bool overThreshold;
        int expectedNotches;
    };

    // The rests run 0.43, 0.86, then 0.43 for the other kind. Back on the threshold they start
    // again at 0.43 and 0.86, and 1.29 gives a notch. Had the first two been kept, the fourth
    // event would already give one; had the crossover's 0.43 been kept, the eighth would.
    const Event events[] = {
        { true, 0 },
        { true, 0 },
        { false, 0 },
        { true, 0 },
        { true, 0 },
        { true, 1 },
        { false, 0 },
        { false, 0 },
        { false, 1 },
    };

    // One object takes all the events in turn, so each expected count depends on the rows before
    // it.
    gestures::WheelRests rests;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    wheel.isSmooth = true;
    for (size_t i = 0; i < std::size (events); ++i)
        EXPECT_EQ (events[i].expectedNotches, rests.notches (wheel, events[i].overThreshold)) << "event " << i;
}
} // namespace
