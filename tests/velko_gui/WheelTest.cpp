/*
 * Checks the wheel rules by themselves, without parameters. A rule takes a value, a direction and
 * the fine flag and returns the next value. One table runs the linear, list and time rules through
 * the same call, and a second test fixes the values ratioList() builds for different maxima.
 */
#include "velko_gui/Wheel.h"

#include <gtest/gtest.h>

namespace
{
using velko::wheel::Rule;

struct WheelCase
{
    const char* name;
    Rule rule;
    float value;
    // Above zero steps up; zero goes down, like a negative direction.
    int direction;
    bool fine;
    float expected;
};

TEST (WheelRules, StepToTheExpectedValues)
{
    const auto linear1 = velko::wheel::linear (1.0f);
    const auto oneTwoFour = velko::wheel::list ({ 1.0f, 2.0f, 4.0f });
    const auto time = velko::wheel::time();

    // A value between grid points moves to the nearest point in its direction, so 3.4 goes up to 4
    // or down to 3. A value close enough to a point counts as being on it: 3.9995 steps to 5, but
    // 3.998 only to 4. In the time rule the step depends on the direction where two bands meet: 20
    // goes up by 2 but down by 1, and 1000 up by 100 but down by 50. Fine moves a fifth of the
    // step without snapping, so 20 becomes 20.4. Lists ignore it.
    const WheelCase cases[] = {
        { "linear on the grid up", linear1, 3.0f, 1, false, 4.0f },
        { "linear between points up", linear1, 3.4f, 1, false, 4.0f },
        { "linear between points down", linear1, 3.4f, -1, false, 3.0f },
        { "linear on the grid down", linear1, 3.0f, -1, false, 2.0f },
        { "linear direction 0 steps down", linear1, 3.0f, 0, false, 2.0f },
        { "linear within tolerance of 4 counts as 4", linear1, 3.9995f, 1, false, 5.0f },
        { "linear just outside tolerance", linear1, 3.998f, 1, false, 4.0f },
        { "linear negative values", linear1, -2.5f, 1, false, -2.0f },
        { "linear fine up", linear1, 3.0f, 1, true, 3.2f },
        { "linear fine down", linear1, 3.0f, -1, true, 2.8f },
        { "linear half steps", velko::wheel::linear (0.5f), 0.7f, 1, false, 1.0f },
        { "linear zero step up", velko::wheel::linear (0.0f), 3.7f, 1, false, 3.7f },
        { "linear zero step fine down", velko::wheel::linear (0.0f), 3.7f, -1, true, 3.7f },

        { "list up", oneTwoFour, 2.0f, 1, false, 4.0f },
        { "list stays at the top", oneTwoFour, 4.0f, 1, false, 4.0f },
        { "list stays at the bottom", oneTwoFour, 1.0f, -1, false, 1.0f },
        { "list between values down", oneTwoFour, 2.5f, -1, false, 2.0f },
        { "list below the first down", oneTwoFour, 0.0f, -1, false, 1.0f },
        { "list above the last down", oneTwoFour, 9.0f, -1, false, 4.0f },
        { "list ignores fine", oneTwoFour, 2.0f, 1, true, 4.0f },
        { "list within tolerance of 2", oneTwoFour, 2.001f, -1, false, 1.0f },
        { "empty list keeps the value", velko::wheel::list ({}), 2.5f, 1, false, 2.5f },

        { "time up into a coarser band", time, 20.0f, 1, false, 22.0f },
        { "time down into a finer band", time, 20.0f, -1, false, 19.0f },
        { "time up at a second", time, 1000.0f, 1, false, 1100.0f },
        { "time down at a second", time, 1000.0f, -1, false, 950.0f },
        { "time down below 0.1 ms", time, 0.05f, -1, false, 0.04f },
        { "time up from 0.1 ms", time, 0.1f, 1, false, 0.2f },
        { "time down from 0.1 ms", time, 0.1f, -1, false, 0.09f },
        { "time up from 5 s", time, 5000.0f, 1, false, 5500.0f },
        { "time down from 5 s", time, 5000.0f, -1, false, 4800.0f },
        { "time between points", time, 123.0f, 1, false, 130.0f },
        { "time fine", time, 20.0f, 1, true, 20.4f },
        { "time in seconds", velko::wheel::timeInSeconds(), 0.02f, 1, false, 0.022f },
        { "time in seconds down", velko::wheel::timeInSeconds(), 1.0f, -1, false, 0.95f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " from " + juce::String (c.value) + (c.direction > 0 ? " up" : " down"));
        // Relative above 1, absolute below: 5500 may be off by 0.055, while 0.04 must match within
        // 0.00001.
        EXPECT_NEAR (c.expected, c.rule (c.value, c.direction, c.fine), 1.0e-5f * std::max (1.0f, std::abs (c.expected)));
    }
}

TEST (WheelRules, RatioListsEndOnTheMaximum)
{
    using List = std::vector<float>;
    // The maximum closes the list even where the regular values would skip it: 5 follows 4 here,
    // and 30 follows 24 below. A maximum under 1 leaves itself as the single entry.
    EXPECT_EQ ((List { 1, 2, 3, 4, 5 }), velko::wheel::ratioList (5.0f));
    EXPECT_EQ ((List { 1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20 }), velko::wheel::ratioList (20.0f));
    EXPECT_EQ ((List { 1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 30 }), velko::wheel::ratioList (30.0f));
    EXPECT_EQ ((List { 0.5f }), velko::wheel::ratioList (0.5f));
}

} // namespace
