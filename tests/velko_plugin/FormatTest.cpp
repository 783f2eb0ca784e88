/*
 * Checks how parameter values become text and how typed text becomes values, first on the format
 * functions alone and then through the parameters that the factories build. Tables of cases drive
 * the direct tests. The factory tests take the host's path, where a value is normalised to 0 to 1,
 * converted back and only then formatted, so float error enters. The round-trip suite runs that
 * path for eight parameters, on round decimals that must match exactly and on a sweep that skips
 * points next to a rounding threshold.
 */
#include <gtest/gtest.h>
#include "velko_plugin/Params.h"
#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>

namespace
{
namespace format = velko::format;
namespace params = velko::params;

// The plain const char* constructor of juce::String is meant for ASCII, so text that may hold the
// infinity sign has to go through fromUTF8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
// The space after the last escape matters: a hex escape runs on for as long as hex digits follow
// it.
const char* const infinityRatio = "\xe2\x88\x9e : 1"; // "∞ : 1"

// A host reaches a parameter through its base class.
const juce::AudioProcessorParameter& host (const params::FloatParam& p) { return *p; }

//==============================================================================
struct TextCase
{
    const char* what;
    // Held as a callable so that the format call runs in the checking loop, next to the label that
    // names a failing row.
    std::function<juce::String()> text;
    const char* expected; // UTF-8
};

TEST (Format, ValueTexts)
{
    // The number of decimals is chosen before rounding, so 9999 Hz keeps the two decimals of a
    // value below 10 and shows 10.00 kHz, while 12000 Hz shows 12.0 kHz. Exact halves go to the
    // even digit. 1065 and 1135 go different ways because the float nearest 1.065 lies just above
    // it and the one nearest 1.135 just below. A decibel value that rounds to zero loses its sign,
    // plus or minus. A ratio turns into infinity from 99.5, the point where it would otherwise
    // round to 100.
    const std::vector<TextCase> cases {
        { "hz 12000", [] { return format::hz (12000.0f); }, "12.0 kHz" },
        { "hz 1000", [] { return format::hz (1000.0f); }, "1.00 kHz" },
        { "hz 120", [] { return format::hz (120.0f); }, "120 Hz" },
        { "hz 30", [] { return format::hz (30.0f); }, "30.0 Hz" },
        { "hz 5", [] { return format::hz (5.0f); }, "5.00 Hz" },
        { "hz 100.5 halves to even", [] { return format::hz (100.5f); }, "100 Hz" },
        { "hz 101.5 halves to even", [] { return format::hz (101.5f); }, "102 Hz" },
        { "hz 1065, halfway, as a float", [] { return format::hz (1065.0f); }, "1.07 kHz" },
        { "hz 1135, halfway, as a float", [] { return format::hz (1135.0f); }, "1.13 kHz" },
        { "hz 9999", [] { return format::hz (9999.0f); }, "10.00 kHz" },

        { "db -20", [] { return format::db (-20.0f, true); }, "-20.0 dB" },
        { "db 1.5 plus", [] { return format::db (1.5f, true); }, "+1.5 dB" },
        { "db 1.5 no plus", [] { return format::db (1.5f, false); }, "1.5 dB" },
        { "db 0.03", [] { return format::db (0.03f, false); }, "0.0 dB" },
        { "db 0.03 plus", [] { return format::db (0.03f, true); }, "0.0 dB" },
        { "db -0.04", [] { return format::db (-0.04f, true); }, "0.0 dB" },
        { "db -0", [] { return format::db (-0.0f, true); }, "0.0 dB" },
        { "db 120", [] { return format::db (120.0f, false); }, "120 dB" },
        { "db -120", [] { return format::db (-120.0f, true); }, "-120 dB" },
        { "db six significant digits", [] { return format::db (123456.7f, true); }, "+123457 dB" },

        { "ms 2000", [] { return format::ms (2000.0f); }, "2.00 s" },
        { "ms 1065, halfway, as a float", [] { return format::ms (1065.0f); }, "1.07 s" },
        { "ms 200", [] { return format::ms (200.0f); }, "200 ms" },
        { "ms 30", [] { return format::ms (30.0f); }, "30.0 ms" },
        { "ms 0.1", [] { return format::ms (0.1f); }, "0.10 ms" },

        { "percent 100", [] { return format::percent (100.0f); }, "100%" },
        { "percent 49.6", [] { return format::percent (49.6f); }, "50%" },
        { "percent 0.5 halves to even", [] { return format::percent (0.5f); }, "0%" },
        { "percent -0.4", [] { return format::percent (-0.4f); }, "0%" },

        { "ratio 20", [] { return format::ratio (20.0f); }, "20 : 1" },
        { "ratio 2", [] { return format::ratio (2.0f); }, "2 : 1" },
        { "ratio 2.5", [] { return format::ratio (2.5f); }, "2.5 : 1" },
        { "ratio 1.96", [] { return format::ratio (1.96f); }, "2 : 1" },
        { "ratio 1.06", [] { return format::ratio (1.06f); }, "1.1 : 1" },
        { "ratio 10.5 halves to even", [] { return format::ratio (10.5f); }, "10 : 1" },
        { "ratio 99.4", [] { return format::ratio (99.4f); }, "99 : 1" },
        { "ratio 99.5", [] { return format::ratio (99.5f); }, infinityRatio },
        { "ratio 100", [] { return format::ratio (100.0f); }, infinityRatio },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text(), utf8 (c.expected)) << c.what;
}

struct ParseCase
{
    // A plain function pointer lets one table drive all four parsers, as they share this
    // signature.
    float (*parse) (const juce::String&);
    const char* text; // UTF-8
    float expected;
};

TEST (Format, Parsers)
{
    // A comma counts as a decimal point, and text without a number gives 0. Infinity is read as
    // 1000000, which lies far above the ratio ranges used here, so a parameter clamps it to its
    // maximum. Units scale the number: a k multiplies by 1000, and so does a lone s for seconds,
    // in either case, but the s that ends "ms" must not, so "15 ms" stays 15.
    const std::vector<ParseCase> cases {
        { format::parseNumber, "12,5 %", 12.5f },
        { format::parseNumber, "dB", 0.0f },
        { format::parseNumber, "", 0.0f },
        { format::parseNumber, "  -20.0 dB ", -20.0f },
        { format::parseNumber, "+3", 3.0f },
        { format::parseNumber, "1e3", 1000.0f },

        { format::parseRatio, infinityRatio, 1000000.0f },
        { format::parseRatio, "INF", 1000000.0f },
        { format::parseRatio, " Infinity ", 1000000.0f },
        { format::parseRatio, "4 : 1", 4.0f },
        { format::parseRatio, "2.5", 2.5f },

        { format::parseHz, "1.2k", 1200.0f },
        { format::parseHz, "1.2 kHz", 1200.0f },
        { format::parseHz, "120", 120.0f },
        { format::parseHz, "120 Hz", 120.0f },

        { format::parseMs, "1.5 s", 1500.0f },
        { format::parseMs, " 2 S ", 2000.0f },
        { format::parseMs, "15 ms", 15.0f },
        { format::parseMs, "15", 15.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.parse (utf8 (c.text)), c.expected) << "\"" << c.text << "\"";
}

TEST (Format, LogRange)
{
    const auto range = params::logRange (1.0f, 20.0f);

    // Halfway along a logarithmic range lies the geometric mean of its ends, here the square root
    // of 1 * 20.
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), std::sqrt (20.0f), 1.0e-4f); // 4.472
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (1.0f), 20.0f);
    EXPECT_NEAR (range.convertTo0to1 (std::sqrt (20.0f)), 0.5f, 1.0e-6f);
    // Values outside the range are clamped. The bare logarithm would give about -0.23 for 0.5 and
    // 1.14 for 30, outside the 0 to 1 that a host expects.
    EXPECT_EQ (range.convertTo0to1 (0.5f), 0.0f);
    EXPECT_EQ (range.convertTo0to1 (30.0f), 1.0f);
    EXPECT_EQ (range.snapToLegalValue (0.5f), 1.0f);
    EXPECT_EQ (range.snapToLegalValue (30.0f), 20.0f);
    // A value inside the range passes through unchanged, as there is no step to snap to.
    EXPECT_EQ (range.snapToLegalValue (7.3f), 7.3f);
}

//==============================================================================
// The factories as a host sees them: ranges, texts through the parameter, and
// the clamp of out-of-range entries.
TEST (Format, FactoriesAssembleRangeAndTexts)
{
    const auto gain = params::decibels ("gain", "Gain", -24.0f, 24.0f, 0.0f, 0.5f);
    EXPECT_EQ (gain->getParameterID(), "gain");
    EXPECT_EQ (gain->getVersionHint(), 1);
    EXPECT_EQ (gain->getName (100), "Gain");
    // The unit is already part of the value text, so the label stays empty.
    EXPECT_EQ (gain->getLabel(), "");
    EXPECT_EQ (gain->range.interval, 0.5f);
    EXPECT_EQ (gain->getCurrentValueAsText(), "0.0 dB");
    // 3 dB normalises to (3 + 24) / 48 = 0.5625, and getText turns that back before formatting.
    // The result has seven characters although four were asked for.
    EXPECT_EQ (host (gain).getText (gain->convertTo0to1 (3.0f), 4), "+3.0 dB"); // the length limit is ignored
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (host (gain).getValueForText ("-6,5 dB")), -6.5f);

    const auto ratio = params::ratio ("ratio", "Ratio", 1.0f, 100.0f, 4.0f);
    EXPECT_NEAR (ratio->convertFrom0to1 (0.5f), 10.0f, 1.0e-4f);
    EXPECT_EQ (ratio->getCurrentValueAsText(), "4 : 1");
    // The parser returns 1000000, which is clamped to the maximum of 100 and so normalises to 1.
    // The next line goes the other way: 1 becomes 100, which is shown as infinity.
    EXPECT_EQ (host (ratio).getValueForText (utf8 (infinityRatio)), 1.0f);
    EXPECT_EQ (host (ratio).getText (1.0f, 0), utf8 (infinityRatio));

    const auto attack = params::timeMs ("attack", "Attack", 0.1f, 500.0f, 10.0f);
    EXPECT_EQ (attack->getCurrentValueAsText(), "10.0 ms");
    EXPECT_NEAR (attack->convertFrom0to1 (host (attack).getValueForText ("0.2 s")), 200.0f, 0.001f);

    const auto crossover = params::frequency ("xover2", "Crossover 2", 200.0f, 5000.0f, 1000.0f);
    EXPECT_EQ (crossover->getCurrentValueAsText(), "1.00 kHz");
    // 20 kHz lies above the 5000 Hz maximum, so the entry ends up at the top of the range instead
    // of being refused.
    EXPECT_EQ (host (crossover).getValueForText ("20 kHz"), 1.0f);
    EXPECT_NEAR (crossover->convertFrom0to1 (host (crossover).getValueForText ("1.2k")), 1200.0f, 0.01f);

    const auto mix = params::percent ("mix", "Mix", 0.0f, 100.0f, 100.0f);
    // The percent range is linear, unlike the ratio, time and frequency ranges above: 25 of 100 is
    // exactly 0.25.
    EXPECT_EQ (mix->convertTo0to1 (25.0f), 0.25f);
    EXPECT_EQ (mix->getCurrentValueAsText(), "100%");
    EXPECT_EQ (host (mix).getValueForText ("50 %"), 0.5f);
}

//==============================================================================
// A host reads a value text through the normalised value; the text it shows
// must be the table's text of the plain value.
struct RoundTripCase
{
    // Becomes the last part of the test name, so it must be unique and made of letters and digits.
    const char* name;
    std::function<params::FloatParam()> make;
    std::function<juce::String (float)> text;
    // Selects how the sweep estimates rounding error; it does not change the parameter that make
    // builds.
    bool linear = false;
};

class FactoryRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{};

// Values users type and presets hold: decimals of up to three significant
// digits, and on a linear range every multiple of 0.005, which puts values
// exactly on the thresholds of the one- and two-decimal texts (0.05 dB,
// 1000 Hz, 99.5 : 1, 2.5 %...). Each must show the text of its exact value.
std::vector<float> roundValues (const juce::NormalisableRange<float>& range)
{
    std::vector<float> values;

    // Mantissas 100 to 999 give three significant digits, from 0.001 up to 999000. For example,
    // mantissa 995 with exponent 1 gives 99.5, the threshold of the infinite ratio.
    for (int exponent = -3; exponent <= 5; ++exponent)
        for (int mantissa = 100; mantissa < 1000; ++mantissa)
            for (double sign : { 1.0, -1.0 })
                values.push_back ((float) (sign * mantissa * std::pow (10.0, exponent - 2)));

    // The width of the range decides here, not its shape, so the logarithmic ratio range from 1 to
    // 100 gets these values too. Multiplying k anew for each value avoids the drift of adding
    // 0.005 over and over.
    if (range.end - range.start <= 200.0f)
        for (auto k = (int) std::ceil (range.start / 0.005f); k * 0.005 <= range.end; ++k)
            values.push_back ((float) (k * 0.005));

    values.push_back (0.0f);
    // The lists above ignore the limits, so this drops what the parameter would clamp, such as
    // negative values on a frequency range. Both ends of the range are kept.
    values.erase (std::remove_if (values.begin(), values.end(),
                                  [&] (float v) { return v < range.start || v > range.end; }),
                  values.end());
    return values;
}

TEST_P (FactoryRoundTrip, TextSurvivesTheNormalisedRoundTrip)
{
    const auto& c = GetParam();
    const auto param = c.make();
    const auto& range = param->range;

    // Takes the host's path: normalise, then let the parameter convert back and format. The length
    // of 0 is passed because the limit is ignored.
    auto hostText = [&] (float v) { return host (param).getText (param->convertTo0to1 (v), 0); };
    auto cameBackAs = [&] (float v) { return juce::String (param->convertFrom0to1 (param->convertTo0to1 (v)), 9); };

    const auto values = roundValues (range);
    // Guards against a loop that passes because it has nothing to check. The crossover range, for
    // one, yields 1201 values: 800 below 1000 Hz and 401 from there to 5000 Hz.
    ASSERT_GT (values.size(), 500u);

    // No tolerance here: 99.5 must show as infinity even if the conversion returns a float
    // slightly below it.
    for (const float v : values)
        ASSERT_EQ (hostText (v), c.text (v)) << c.name << ": " << juce::String (v, 9) << " came back as " << cameBackAs (v);

    // Any value at all, unless it lies within rounding of a threshold, where
    // its text may go either way. A logarithmic range errs relative to the
    // value, a linear one relative to its largest magnitude.
    const float errorScale = c.linear ? std::max (std::abs (range.start), std::abs (range.end)) : 0.0f;
    int checked = 0;

    for (int k = 0; k <= 20000; ++k)
    {
        // The steps are even in the normalised value, so a logarithmic range is sampled evenly by
        // proportion, not by distance.
        const auto v = range.convertFrom0to1 ((float) k / 20000.0f);
        const auto expected = c.text (v);
        // On the gain range the margin is at least 24 * 0.00001 = 0.00024 dB, even close to 0 dB.
        // On a logarithmic range it shrinks with the value: 0.01 Hz at 1000 Hz.
        const float delta = std::max (std::abs (v), errorScale) * 1.0e-5f;

        // If the text changes within the margin, rounding alone could tip it. A gain of 0.0499 dB
        // shows 0.0 dB, but 0.00024 more gives +0.1 dB, so that point is skipped.
        if (c.text (v - delta) != expected || c.text (v + delta) != expected)
            continue;

        ASSERT_EQ (hostText (v), expected) << c.name << ": " << juce::String (v, 9) << " came back as " << cameBackAs (v);
        ++checked;
    }

    // At most 1000 of the 20001 points may be skipped, so a margin that grew too wide would fail
    // here instead of quietly emptying the test.
    EXPECT_GT (checked, 19000);
}

// Each text function must match the format its factory uses, including the plus sign for decibels.
// The decibel cases pass an interval of 0, since a step such as 0.5 would snap the value and its
// text would no longer match that of the exact input.
INSTANTIATE_TEST_SUITE_P (
    Format, FactoryRoundTrip,
    ::testing::Values (
        RoundTripCase { "CrossoverHz", [] { return params::frequency ("x", "Crossover 2", 200.0f, 5000.0f, 1000.0f); },
                        [] (float v) { return format::hz (v); } },
        RoundTripCase { "AudibleHz", [] { return params::frequency ("f", "Frequency", 20.0f, 20000.0f, 1000.0f); },
                        [] (float v) { return format::hz (v); } },
        RoundTripCase { "RatioToInfinity", [] { return params::ratio ("r", "Ratio", 1.0f, 100.0f, 4.0f); },
                        [] (float v) { return format::ratio (v); } },
        RoundTripCase { "AttackMs", [] { return params::timeMs ("a", "Attack", 0.1f, 500.0f, 10.0f); },
                        [] (float v) { return format::ms (v); } },
        RoundTripCase { "ReleaseMs", [] { return params::timeMs ("r", "Release", 5.0f, 5000.0f, 200.0f); },
                        [] (float v) { return format::ms (v); } },
        RoundTripCase { "ThresholdDb", [] { return params::decibels ("t", "Threshold", -60.0f, 0.0f, -20.0f, 0.0f); },
                        [] (float v) { return format::db (v, true); }, true },
        RoundTripCase { "GainDb", [] { return params::decibels ("g", "Gain", -24.0f, 24.0f, 0.0f, 0.0f); },
                        [] (float v) { return format::db (v, true); }, true },
        RoundTripCase { "MixPercent", [] { return params::percent ("m", "Mix", 0.0f, 100.0f, 100.0f); },
                        [] (float v) { return format::percent (v); }, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
