/*
 * Checks the mapping between pixels and frequencies or decibels, the hit testing built on it, and
 * the free functions that limit crossovers, format readings, place text and choose band captions.
 * Each test starts from designGeometry() or from plain numbers and changes only local copies, so
 * the tests can run in any order. The longer ones walk tables of named cases, where the trace or
 * the streamed name tells which row failed.
 */
#include "DesignGeometry.h"
#include "kavri/editor/ScreenGeometry.h"

#include <gtest/gtest.h>
#include <cmath>

using kavri::ScreenGeometry;
using kavri::ScreenTarget;
using screentest::designGeometry;
using Kind = kavri::ScreenTarget::Kind;

namespace
{
TEST (ScreenGeometry, ScalesAtTheDesignSize)
{
    const auto geometry = designGeometry();

    // The scale is linear from 0 dB at y = 132 to -60 dB at 389, so 257 pixels carry 60 dB and -30
    // dB falls halfway, at 132 + 128.5 = 260.5.
    EXPECT_FLOAT_EQ (132.0f, geometry.yForThreshold (0.0f));
    EXPECT_FLOAT_EQ (260.5f, geometry.yForThreshold (-30.0f));
    EXPECT_FLOAT_EQ (389.0f, geometry.yForThreshold (-60.0f)); // 10 pixels above the plate
    EXPECT_FLOAT_EQ (-30.0f, geometry.thresholdForY (260.5f));

    // 1 kHz: ln 50 / ln 1000 of the width.
    EXPECT_NEAR (872.0f * std::log (50.0f) / std::log (1000.0f), geometry.crossoverX (1), 1.0e-3f);
    // The axis starts at 20 Hz, which is where the 50 for 1 kHz comes from (1000 / 20). Going back
    // from the pixel must undo the logarithm within rounding.
    EXPECT_NEAR (1000.0f, geometry.frequencyAtX (geometry.crossoverX (1)), 0.01f);

    // Each crossover starts the band above it.
    const auto x0 = geometry.crossoverX (0);
    EXPECT_EQ (0, geometry.bandAtX (x0 - 0.01f));
    EXPECT_EQ (1, geometry.bandAtX (x0));
    EXPECT_EQ (3, geometry.bandAtX (871.0f));
    // Three crossovers make four bands and five edges; edge 4 is the right end of the plot.
    EXPECT_FLOAT_EQ (872.0f, geometry.bandEdge (4));

    // Diamonds sit 18 pixels inside the band's right edge, or mid-band when it is narrow.
    EXPECT_FLOAT_EQ (x0 - 18.0f, geometry.diamondCentre (0).x);
    // Between 1000 and 1100 Hz band 1 is about 12 pixels wide (872 * ln 1.1 / ln 1000), so a
    // diamond 18 pixels in from its right edge would land in the band below.
    auto narrow = geometry;
    narrow.crossovers = { 1000.0f, 1100.0f, 6000.0f };
    EXPECT_FLOAT_EQ ((narrow.crossoverX (0) + narrow.crossoverX (1)) / 2.0f, narrow.diamondCentre (1).x);
}

TEST (ScreenGeometry, AWindowWithNoRoomAboveThePlateStillMapsToFiniteThresholds)
{
    // The plate's top at 142 would leave no distance between 0 and -60 dB, above it a
    // negative one; a drag there must neither divide by zero nor run backwards.
    for (const auto plateTop : { 142.0f, 120.0f, 43.0f })
    {
        SCOPED_TRACE (plateTop);
        auto geometry = designGeometry();
        geometry.plateTop = plateTop;

        const auto db = geometry.thresholdForY (140.0f);
        EXPECT_TRUE (std::isfinite (db));
        EXPECT_LT (geometry.thresholdForY (150.0f), geometry.thresholdForY (140.0f)) << "lower on screen is lower";
        // Both directions must use the same substitute scale, or a dragged threshold would be
        // drawn away from the pointer that set it.
        EXPECT_FLOAT_EQ (140.0f, geometry.yForThreshold (db));
    }
}

TEST (ScreenGeometry, TargetsUnderThePointerInTheirOrder)
{
    auto geometry = designGeometry();
    const auto bead1 = geometry.beadCentre (1);
    const auto diamond0 = geometry.diamondCentre (0);
    // The rule cases need band 2's threshold at -20 dB in the design geometry: this height comes
    // from the number here, not from the geometry's own threshold.
    const auto ruleY = geometry.yForThreshold (-20.0f);
    const auto band2Middle = (geometry.crossoverX (1) + geometry.crossoverX (2)) / 2.0f;
    const auto x2 = geometry.crossoverX (2);

    struct Case
    {
        const char* name;
        juce::Point<float> p;
        ScreenTarget expected;
    };

    // Reaches exclude their end: 10.9 pixels hits a bead and 11.0 misses, 5.9 hits a rule and 6.0
    // misses. The diamond is probed 10 pixels above its centre, beyond the rule's reach, so that
    // the rule cannot answer for it. An empty target means no handle.
    const Case cases[] = {
        { "bead", bead1, { Kind::crossover, 1 } },
        { "just inside a bead's reach", bead1 + juce::Point<float> (10.9f, 0.0f), { Kind::crossover, 1 } },
        { "just outside it", bead1 + juce::Point<float> (11.0f, 0.0f), {} },
        { "diamond", diamond0 + juce::Point<float> (0.0f, -10.0f), { Kind::threshold, 0 } },
        { "threshold rule", { band2Middle, ruleY + 5.9f }, { Kind::threshold, 2 } },
        { "below the rule's reach", { band2Middle, ruleY + 6.0f }, {} },
        { "the rule stops 4 px short of the crossover", { x2 - 3.0f, ruleY }, { Kind::crossover, 2 } },
        { "crossover line", { x2 + 5.0f, 100.0f }, { Kind::crossover, 2 } },
        { "the top strip belongs to no line", { x2, 7.9f }, {} },
        { "the line ends 26 px above the bottom", { x2, 530.0f }, { Kind::crossover, 2 } },
        { "below its end", { x2, 531.0f }, {} },
        { "empty plot", { band2Middle, 300.0f }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.expected, geometry.targetAt (c.p)) << c.name;

    // A bead wins over a diamond that overlaps it.
    geometry.thresholds[0] = geometry.thresholdForY (geometry.beadCentre (0).y);
    // At equal height the two centres are 18 pixels apart, so the midpoint is 9 from each and
    // inside the bead's reach of 11.
    const auto between = (geometry.beadCentre (0) + geometry.diamondCentre (0)) / 2.0f;
    EXPECT_EQ ((ScreenTarget { Kind::crossover, 0 }), geometry.targetAt (between));
}

// Neighbouring crossovers keep a ratio of at least 1.26, and each limit is the tighter of that
// spacing and the crossover's own range.
TEST (ScreenGeometry, CrossoversKeepTheirSpacingAndLimits)
{
    struct Case
    {
        const char* name;
        int index;
        std::array<float, 3> spaced;
        float rangeStart, rangeEnd;
        float low, high;
    };

    // For the middle case 400 * 1.26 = 504 and 2000 / 1.26 is about 1587. With neighbours at 400
    // and 600 the bounds would cross, 504 above 476, so the spacing is given up for the whole
    // range and low never exceeds high.
    const Case cases[] = {
        { "first: its range, below the second's spacing", 0, { 120.0f, 1000.0f, 6000.0f }, 30.0f, 500.0f, 30.0f, 500.0f },
        { "first: pressed by the second", 0, { 120.0f, 300.0f, 6000.0f }, 30.0f, 500.0f, 30.0f, 300.0f / 1.26f },
        { "middle: between both neighbours", 1, { 400.0f, 1000.0f, 2000.0f }, 200.0f, 5000.0f, 504.0f, 2000.0f / 1.26f },
        { "last: above the middle one", 2, { 120.0f, 1400.0f, 6000.0f }, 1500.0f, 16000.0f, 1764.0f, 16000.0f },
        { "no room: the whole range", 1, { 400.0f, 504.0f, 600.0f }, 200.0f, 5000.0f, 200.0f, 5000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto limits = kavri::crossoverLimits (c.index, c.spaced, c.rangeStart, c.rangeEnd);
        EXPECT_NEAR (c.low, limits.low, 0.01f);
        EXPECT_NEAR (c.high, limits.high, 0.01f);
        EXPECT_EQ (limits.low, limits.clamp (limits.low - 1.0f));
        EXPECT_EQ (limits.high, limits.clamp (limits.high + 1.0f));
    }

    // Steps are ratios: a normal one is a twelfth of an octave, 1000 Hz to about 1059.46, and a
    // fine one a sixtieth, 1000 Hz down to about 988.51.
    EXPECT_NEAR (1000.0f * std::exp2 (1.0f / 12.0f), kavri::stepCrossover (1000.0f, 1, false), 1.0e-3f);
    EXPECT_NEAR (1000.0f * std::exp2 (-1.0f / 60.0f), kavri::stepCrossover (1000.0f, -1, true), 1.0e-3f);
}

TEST (ScreenGeometry, TextsAndTheirPlaces)
{
    // The bytes are not ASCII, so they must be marked as UTF-8 for juce::String to read them as
    // one character.
    const juce::String minus = juce::CharPointer_UTF8 ("\xe2\x88\x92");

    // Every branch and its edges. Readings keep one decimal at any size, with the true
    // minus, and read 0.0 within 0.05 dB of zero.
    const std::pair<float, juce::String> readings[] {
        { -20.0f, minus + "20.0 dB" },
        { -3.2f, minus + "3.2 dB" },
        { -0.04f, "0.0 dB" },
        { 0.04f, "0.0 dB" },
        { -0.05f, minus + "0.1 dB" },
        { 0.06f, "0.1 dB" },
        { 6.0f, "6.0 dB" },
        { -99.94f, minus + "99.9 dB" },
        { -99.96f, minus + "100.0 dB" },
        { -120.0f, minus + "120.0 dB" },
        { 171.25f, "171.2 dB" },
    };

    // 171.25 is exact in binary and so a real tie, which goes to the even digit: 171.2. A value of
    // -0.04 loses its sign together with its digits.
    for (const auto& [db, text] : readings)
        EXPECT_EQ (text, kavri::decibels (db)) << db << " dB";

    // Whole hertz below 1 kHz (also below 100 Hz), rounded after the kHz test and with
    // halves to even; then kHz with two decimals and, from 10 kHz, one.
    const std::pair<float, const char*> crossovers[] {
        { 30.0f, "30 Hz" },
        { 30.5f, "30 Hz" },
        { 31.5f, "32 Hz" },
        { 99.6f, "100 Hz" },
        { 120.0f, "120 Hz" },
        { 999.6f, "1000 Hz" },
        { 1000.0f, "1.00 kHz" },
        { 1065.0f, "1.07 kHz" },
        { 9999.0f, "10.00 kHz" },
        { 10000.0f, "10.0 kHz" },
        { 12500.0f, "12.5 kHz" },
        { 16000.0f, "16.0 kHz" },
    };

    // 999.6 is under 1000 and stays in hertz although it then reads 1000, and 9999 is under 10000
    // and keeps its two decimals as 10.00.
    for (const auto& [hz, text] : crossovers)
        EXPECT_EQ (text, kavri::crossoverText (hz)) << hz << " Hz";

    using J = juce::Justification;
    // Limits this far out never bind, so the next three lines show the justification alone: a 40
    // pixel text at 100 starts at 100, 80 or 60.
    constexpr float none = 1.0e9f;
    EXPECT_FLOAT_EQ (100.0f, kavri::textLeftEdge (100.0f, 40.0f, J::left, -none, none));
    EXPECT_FLOAT_EQ (80.0f, kavri::textLeftEdge (100.0f, 40.0f, J::centred, -none, none));
    EXPECT_FLOAT_EQ (60.0f, kavri::textLeftEdge (100.0f, 40.0f, J::right, -none, none));
    // Centred on 10 the text would start at -10 and is pushed to 4; centred on 860 it would end at
    // 880 and is pulled back to 868 - 40 = 828.
    EXPECT_FLOAT_EQ (4.0f, kavri::textLeftEdge (10.0f, 40.0f, J::centred, 4.0f, 868.0f));
    EXPECT_FLOAT_EQ (828.0f, kavri::textLeftEdge (860.0f, 40.0f, J::centred, 4.0f, 868.0f));
    EXPECT_FLOAT_EQ (4.0f, kavri::textLeftEdge (10.0f, 40.0f, J::left, 4.0f, 30.0f)) << "too wide: from the left limit";
}

TEST (ScreenGeometry, BandCaptionsUnderSoloAndBypass)
{
    const juce::String held = "-3.0 dB";

    struct Case
    {
        const char* name;
        bool selected, solo, bypass, anySolo;
        bool muted;
        float nameAlpha;
        juce::String text;
        float textAlpha;
    };

    // Bypass wins over solo for the text, and muting wins over selection for the name: a selected
    // band falls from 1.0 to 0.3 while another is soloed. Rows with solo set also set anySolo,
    // since the band itself counts.
    const Case cases[] = {
        { "plain", false, false, false, false, false, 0.6f, held, 0.55f },
        { "selected", true, false, false, false, false, 1.0f, held, 0.55f },
        { "soloed", false, true, false, true, false, 1.0f, "SOLO  " + held, 1.0f },
        { "another band soloed", true, false, false, true, true, 0.3f, held, 0.3f },
        { "bypassed", true, false, true, false, true, 0.3f, "BYPASS", 1.0f },
        { "bypassed while soloed", false, true, true, true, true, 0.3f, "BYPASS", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto caption = kavri::bandCaption (c.selected, c.solo, c.bypass, c.anySolo, held);
        EXPECT_EQ (c.muted, caption.muted);
        // The alphas are compared exactly, so a caption must carry these very constants and not
        // results computed close to them.
        EXPECT_EQ (c.nameAlpha, caption.nameAlpha);
        EXPECT_EQ (c.text, caption.text);
        EXPECT_EQ (c.textAlpha, caption.textAlpha);
    }
}
} // namespace
