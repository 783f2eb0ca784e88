/*
 * Checks that a wheel rule chosen from nothing but a parameter moves a value to the expected
 * neighbour. Some parameters belong to the test product, others are built here to cover further
 * ranges and units. Each case asks defaultFor() for a rule and applies it once, without the fine
 * modifier. The last check is a parameter that gets no rule.
 */
#include "support/gui/PlateProduct.h"
#include "velko_gui/Wheel.h"
#include "velko_plugin/Params.h"

#include <gtest/gtest.h>

namespace
{
// A time parameter that stores seconds while its text shows times, as a
// framework product might declare a release.
std::unique_ptr<juce::AudioParameterFloat> secondsParameter (float minSeconds, float maxSeconds)
{
    // The value stays in seconds and only the text is converted: 0.25 is handed to the formatter
    // as 250 ms. The parameter starts at its minimum.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "seconds", 1 }, "Seconds", juce::NormalisableRange<float> (minSeconds, maxSeconds), minSeconds,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float seconds, int) { return velko::format::ms (seconds * 1000.0f); }));
}

TEST (WheelDefaults, PickARuleFromTheParameterTypeAndUnit)
{
    testsupport::PlateProduct processor;
    // The pointers refer to parameters owned by `processor`, which therefore has to outlive the
    // table.
    const auto parameter = [&] (const char* id) { return &processor.parameter (id); };

    // Framework parameters of shapes no product here has.
    const auto narrowDb = velko::params::decibels ("narrow", "Narrow", -3.0f, 3.0f, 0.0f, 0.0f);
    const auto narrowPercent = velko::params::percent ("narrowPct", "Narrow %", 0.0f, 40.0f, 0.0f);
    // Both ranges are linear, so their middles are 0.25 s and 1.75 s, one on each side of a
    // second. That makes the text differ in unit while the stored unit stays the same.
    const auto secondsShowingMs = secondsParameter (0.01f, 0.49f);
    const auto secondsShowingSeconds = secondsParameter (0.5f, 3.0f);
    const auto msShowingSeconds = velko::params::timeMs ("long", "Long", 500.0f, 3000.0f, 1000.0f);

    struct Case
    {
        const char* name;
        juce::RangedAudioParameter* parameter;
        float value;
        int direction;
        float expected;
    };

    // Several values start off the grid to show that a step lands on it: 0.3 dB goes to 1.0 and
    // not 1.3, and 1750 ms goes to 1800.
    const Case cases[] = {
        { "threshold, 60 dB span: whole dB", parameter ("threshold"), -20.0f, 1, -19.0f },
        { "gain, 48 dB span: whole dB", parameter ("output"), 0.3f, 1, 1.0f },
        { "6 dB span: half dB", narrowDb.get(), 0.2f, 1, 0.5f },
        { "attack in ms", parameter ("attack"), 10.0f, 1, 11.0f },
        { "release in ms", parameter ("time"), 120.0f, -1, 110.0f },
        { "ms shown in seconds", msShowingSeconds.get(), 1750.0f, 1, 1800.0f },
        { "seconds shown in ms", secondsShowingMs.get(), 0.25f, 1, 0.26f },
        { "seconds shown in seconds", secondsShowingSeconds.get(), 1.75f, 1, 1.8f },
        { "ratio steps through the ratio list", parameter ("ratio"), 4.0f, 1, 6.0f },
        { "ratio ends on its maximum", parameter ("ratio"), 18.5f, 1, 20.0f },
        { "ratio stays on its maximum", parameter ("ratio"), 20.0f, 1, 20.0f },
        { "mix, 100 % span: steps of 5", parameter ("mix"), 50.0f, 1, 55.0f },
        { "40 % span: steps of 1", narrowPercent.get(), 10.0f, 1, 11.0f },
        { "choice: one item", parameter ("mode"), 1.0f, -1, 0.0f },
        { "bool: one step", parameter ("switch"), 0.0f, 1, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " (" + c.parameter->getName (32) + ", middle text \""
                      + c.parameter->getText (0.5f, 32) + "\")");
        // The rule may come back empty, so it is asserted before it is called.
        const auto rule = velko::wheel::defaultFor (*c.parameter);
        ASSERT_TRUE (rule);
        // The tolerance grows with the expected value above 1: about 0.18 at 1800, but 0.0001 at
        // 0.26.
        EXPECT_NEAR (c.expected, rule (c.value, c.direction, false), 1.0e-4f * std::max (1.0f, std::abs (c.expected)));
    }

    // Frequencies carry no unit with a rule: the caller keeps its own step.
    EXPECT_FALSE (velko::wheel::defaultFor (processor.parameter ("crossover")));
}

} // namespace
