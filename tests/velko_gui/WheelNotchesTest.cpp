/*
 * Checks how wheel events become whole notches. notches() returns the count and keeps the unused
 * fraction in the caller's `rest`, which it takes by reference. Notched events are rounded on
 * their own, while smooth ones add up across calls.
 */
#include "velko_gui/WheelNotches.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseWheelDetails wheel (float deltaY, bool smooth, float deltaX = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isSmooth = smooth;
    details.isReversed = reversed;
    return details;
}

TEST (WheelNotches, NotchedEventsTurnAtLeastOneNotchAndRoundTiesToEven)
{
    struct Case
    {
        const char* name;
        juce::MouseWheelDetails details;
        int notches;
    };
    // The tie cases put one notch at a delta of 0.234375: 0.3515625 is exactly 1.5 of them and
    // 0.5859375 exactly 2.5, and both round to 2.
    const Case cases[] = {
        { "X11 notch (50/256)", wheel (50.0f / 256.0f, false), 1 },
        { "tiny delta still one", wheel (0.01f, false), 1 },
        { "1.49 notches", wheel (0.35f, false), 1 },
        { "1.5 notches ties to 2", wheel (0.3515625f, false), 2 },
        { "2.5 notches ties to 2", wheel (0.5859375f, false), 2 },
        { "down", wheel (-0.5f, false), -2 },
        { "no vertical delta: the horizontal one", wheel (0.0f, false, -0.2f), -1 },
        { "reversed", wheel (0.2f, false, 0.0f, true), -1 },
        { "no delta at all", wheel (0.0f, false), 0 },
    };

    for (const auto& c : cases)
    {
        // Starts above zero so that clearing it can be seen; an event without any delta has to
        // leave it at 0.7.
        float rest = 0.7f;
        EXPECT_EQ (c.notches, velko::wheel::notches (c.details, rest)) << c.name;
        EXPECT_EQ (c.notches == 0 ? 0.7f : 0.0f, rest) << c.name << ": a notched event clears the rest";
    }
}

TEST (WheelNotches, SmoothEventsGatherFractionsAndDropThemWhenTheDirectionTurns)
{
    struct Event
    {
        float delta;
        int notches;
        float restAfter;
    };

    constexpr auto notch = velko::wheel::notchDelta;
    // Three deltas of 0.1 make 1.28 notches, so the third returns 1 and leaves 0.28. The turn
    // drops that 0.28, and -0.1 then -0.2 reach -1.28, giving -1 and a rest of -0.28.
    const Event events[] = {
        { 0.1f, 0, 0.1f / notch },
        { 0.1f, 0, 0.2f / notch },
        { 0.1f, 1, 0.3f / notch - 1.0f },
        { -0.1f, 0, -0.1f / notch }, // turning back starts from nothing
        { -0.2f, -1, -0.3f / notch + 1.0f },
    };

    // Carried through the whole table, so the events depend on their order.
    float rest = 0.0f;
    for (const auto& event : events)
    {
        SCOPED_TRACE (event.delta);
        EXPECT_EQ (event.notches, velko::wheel::notches (wheel (event.delta, true), rest));
        EXPECT_NEAR (event.restAfter, rest, 1.0e-5f);
    }
}
} // namespace
