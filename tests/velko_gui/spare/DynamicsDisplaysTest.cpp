/*
 * Checks how the compressor curve with its level dot and the gain reduction bar move, repaint and
 * draw, without a window or a real clock. A test writes a level into an AtomicLevel, and hold()
 * then calls the display's onFrame() with times it makes up, so a time constant can be read to the
 * millisecond. The time hold() returns goes into the next call, which keeps the clock rising
 * through a test. Results are read from the display's getters, from a repaint recorder, or from
 * the pixels of a rendered image, for which a ThemeScope first sets the skin.
 */
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/spare/DynamicsCurve.h"
#include "velko_gui/spare/GainReductionMeter.h"

#include <gtest/gtest.h>
#include <cmath>

using velko::AtomicLevel;
using velko::DynamicsCurve;
using velko::GainReductionMeter;
using velko::Skin;

namespace
{
constexpr double frame = 1.0 / 1000.0; // millisecond frames, to read time constants closely

/** 4:1 above -20 dB. */
float compressor (float in) { return in <= -20.0f ? in : -20.0f + (in - -20.0f) / 4.0f; }

/** Runs frames `frame` apart for `seconds`, the level set to `db` first. */
template <typename Display>
double hold (Display& display, AtomicLevel& level, float db, double seconds, double now)
{
    level.db = db;
    // Rounded, because a quotient such as 0.035 / 0.001 may land just under the whole number, and
    // truncating it would lose a frame.
    for (int i = 0; i < juce::roundToInt (seconds / frame); ++i)
        display.onFrame (now += frame);
    // `now` is a copy, so a caller that carries on must take this value, or its next frames would
    // go back in time.
    return now;
}
} // namespace

//==============================================================================
TEST (DynamicsCurve, DotRisesWith35MsAndFallsWith220Ms)
{
    AtomicLevel level;
    DynamicsCurve curve (compressor, &level);
    // One frame at 10.001 s, then 2 s, some 57 rise times, after which the dot has to be exactly
    // at -60 dB. The numbers below count from there, hence the ASSERT.
    double now = hold (curve, level, -60.0f, 0.001, 10.0);
    now = hold (curve, level, -60.0f, 2.0, now);
    ASSERT_EQ (curve.getDot(), -60.0f);

    now = hold (curve, level, -20.0f, 0.035, now);
    // After one time constant e^-1 = 0.368 of the 40 dB is still to go: -20 - 14.7 = -34.7 dB.
    EXPECT_NEAR (curve.getDot(), -20.0f - 40.0f * std::exp (-1.0f), 0.3f);

    now = hold (curve, level, -20.0f, 1.0, now);
    EXPECT_EQ (curve.getDot(), -20.0f);
    hold (curve, level, -60.0f, 0.220, now);
    // The same on the way down, with 220 ms: 14.7 dB are left above -60, so about -45.3 dB.
    EXPECT_NEAR (curve.getDot(), -60.0f + 40.0f * std::exp (-1.0f), 0.3f);
}

TEST (DynamicsCurve, RepaintsOnlyAroundTheMovingDot)
{
    const testsupport::ThemeScope onyx (Skin::onyx);
    AtomicLevel level;
    DynamicsCurve curve (compressor, &level);
    curve.setBounds (0, 0, 168, 168);
    curve.setVisible (true);
    // Attached before the first frame, so that the dot's whole way is recorded.
    auto& recorder = testsupport::RepaintRecorder::attach (curve);

    double now = hold (curve, level, -30.0f, 0.5, 10.0);
    ASSERT_TRUE (recorder.any());
    EXPECT_EQ (recorder.whole, 0);
    // From the bottom-left corner (-60 dB) to -30 dB, with the dot's halo around.
    const auto dotAt = DynamicsCurve::pointFor (-30.0f, compressor (-30.0f), curve.plotArea());
    EXPECT_TRUE (recorder.parts.getBounds().contains (dotAt.toInt()));
    // Below -20 dB the function returns its input, so the dot climbs the diagonal from the lower
    // left. Only the right and top edges of the repainted area can therefore show that too much
    // was repainted; 12 pixels leave room for the halo.
    EXPECT_LE (recorder.parts.getBounds().getRight(), (int) dotAt.x + 12);
    EXPECT_GE (recorder.parts.getBounds().getY(), (int) dotAt.y - 12);

    // Settled: no more repaints.
    now = hold (curve, level, -30.0f, 1.0, now);
    // Cleared only after a further second, so that the last small movements do not count as
    // repaints at rest.
    recorder.clear();
    hold (curve, level, -30.0f, 1.0, now);
    EXPECT_FALSE (recorder.any());
}

TEST (DynamicsCurve, WithoutALevelOrAFunction)
{
    const testsupport::ThemeScope onyx (Skin::onyx);

    // No level: the static curve, the dot stays away.
    DynamicsCurve still (compressor, nullptr);
    still.setSize (100, 100);
    for (int i = 0; i < 10; ++i)
        still.onFrame (i * 0.02);
    EXPECT_EQ (still.getDot(), -120.0f);
    EXPECT_FALSE (testsupport::inkBounds (testsupport::renderComponent (still), juce::Colours::transparentBlack).isEmpty());

    // No function: nothing is drawn, even with a level.
    AtomicLevel level;
    level.db = -10.0f;
    DynamicsCurve empty ({}, &level);
    empty.setSize (100, 100);
    for (int i = 0; i < 10; ++i)
        empty.onFrame (i * 0.02);
    EXPECT_TRUE (testsupport::inkBounds (testsupport::renderComponent (empty), juce::Colours::transparentBlack).isEmpty());
}

TEST (DynamicsCurve, CurveAndDotLieWhereTheFunctionPutsThem)
{
    const testsupport::ThemeScope onyx (Skin::onyx);
    AtomicLevel level;
    DynamicsCurve curve (compressor, &level);
    curve.setSize (128, 128); // a 120-pixel plot: 2 pixels per dB
    hold (curve, level, -8.0f, 2.0, 10.0);

    const auto image = testsupport::renderComponent (curve);
    testsupport::writeSnapshot (image, "dynamics-curve");
    const auto plot = curve.plotArea();

    // Down the column of -40 dB in, the curve's brightest pixel is at -40 dB out; at
    // -4 dB in (4:1 above -20) it is at -16 dB out.
    for (auto [in, out] : { std::pair { -40.0f, -40.0f }, std::pair { -4.0f, -16.0f } })
    {
        // -4 dB in is 16 dB above the threshold, which 4:1 turns into 4 dB: -16 dB out. At 2
        // pixels per dB that is 112 pixels from the plot's left edge and 32 below its top.
        const auto at = DynamicsCurve::pointFor (in, out, plot).toInt();
        // Starting at -1 lets even a fully transparent pixel count, so brightestY is always a row
        // of the window; among equals the topmost stays.
        int brightestY = -1, brightest = -1;
        for (int y = at.y - 12; y <= at.y + 12; ++y)
        {
            if (const auto alpha = image.getPixelAt (at.x, y).getAlpha(); alpha > brightest)
            {
                brightest = alpha;
                brightestY = y;
            }
        }
        // One pixel is half a dB here.
        EXPECT_NEAR (brightestY, at.y, 1) << in;
    }

    // The dot, in the highlight colour, sits on the curve at the input level.
    const auto dot = DynamicsCurve::pointFor (-8.0f, compressor (-8.0f), plot).toInt();
    EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt (dot.x, dot.y), velko::Theme::screen().highlight, 8));
}

//==============================================================================
TEST (GainReductionMeter, BarFollowsWith20MsAttackAnd180MsRelease)
{
    AtomicLevel gainChange;
    GainReductionMeter meter (gainChange, 12.0f);
    double now = hold (meter, gainChange, 0.0f, 0.1, 10.0);

    now = hold (meter, gainChange, -10.0f, 0.020, now);
    // One attack time covers 1 - e^-1 = 0.632 of the way from 0 to -10: -6.32 dB.
    EXPECT_NEAR (meter.getCurrent(), -10.0f * (1.0f - std::exp (-1.0f)), 0.15f);

    now = hold (meter, gainChange, -10.0f, 0.5, now);
    EXPECT_EQ (meter.getCurrent(), -10.0f);
    hold (meter, gainChange, 0.0f, 0.180, now);
    // One release time leaves 0.368 of the reduction: -3.68 dB.
    EXPECT_NEAR (meter.getCurrent(), -10.0f * std::exp (-1.0f), 0.15f);
}

TEST (GainReductionMeter, DeepestValueRenewsAfter1Point5SecondsOrWhenDeeper)
{
    AtomicLevel gainChange;
    GainReductionMeter meter (gainChange, 12.0f);
    double now = hold (meter, gainChange, -10.0f, 0.1, 10.0);
    EXPECT_EQ (meter.getDeepest(), -10.0f);

    // The -10 dB first came at 10.001 s. It is 1.4 s old after this call and 1.6 s after the next,
    // on either side of the 1.5 s limit.
    now = hold (meter, gainChange, -3.0f, 1.3, now);
    EXPECT_EQ (meter.getDeepest(), -10.0f);
    now = hold (meter, gainChange, -3.0f, 0.2, now);
    EXPECT_EQ (meter.getDeepest(), -3.0f);

    // One millisecond frame is enough, in which a 20 ms attack covers only about 5 % of its way:
    // the deepest value comes from the level itself, not from the smoothed bar.
    hold (meter, gainChange, -12.0f, 0.001, now);
    EXPECT_EQ (meter.getDeepest(), -12.0f);
}

TEST (GainReductionMeter, RepaintsOnlyWhenItsPictureChanges)
{
    AtomicLevel gainChange;
    GainReductionMeter meter (gainChange, 12.0f);
    meter.setSize (28, 200);
    meter.setVisible (true);
    // Attached after sizing and showing the meter, whose repaints would otherwise spoil the check
    // of the still second below.
    auto& recorder = testsupport::RepaintRecorder::attach (meter);

    double now = hold (meter, gainChange, 0.0f, 1.0, 10.0);
    EXPECT_FALSE (recorder.any());

    now = hold (meter, gainChange, -6.0f, 0.1, now);
    EXPECT_TRUE (recorder.any());

    // A steady reduction renews its hold every 1.5 s with the same value: no repaint.
    now = hold (meter, gainChange, -6.0f, 1.0, now);
    recorder.clear();
    // 4 s span at least two renewals of the hold.
    hold (meter, gainChange, -6.0f, 4.0, now);
    EXPECT_FALSE (recorder.any());
}

// A gain change and the share of the bar, 0 to 1, that it should fill.
struct BarCase
{
    float gainChangeDb, filled;
};

struct GainReductionBar : ::testing::TestWithParam<BarCase>
{
};

TEST_P (GainReductionBar, FillsItsShareOfTheRangeFromTheTop)
{
    const auto [gainChangeDb, filled] = GetParam();
    const testsupport::ThemeScope dark (Skin::dark);
    AtomicLevel gainChange;
    GainReductionMeter meter (gainChange, 12.0f);
    meter.setSize (28, 200);
    hold (meter, gainChange, gainChangeDb, 1.0, 10.0);

    const auto image = testsupport::renderComponent (meter);
    const auto bar = GainReductionMeter::layoutFor (meter.getLocalBounds().toFloat()).bar;

    // The bar's red fill reaches down to its share of the bar (the deepest marker
    // sits 1 pixel above the same place).
    const auto danger = velko::Theme::screen().danger;
    // Stays -1 if no row is red, which the empty-bar check below accepts.
    int lowestRed = -1;
    for (int y = (int) bar.getY(); y < (int) bar.getBottom(); ++y)
    {
        const auto c = image.getPixelAt (4, y);
        // Red must stand out clearly from blue and reach a third of the danger colour's own, so
        // faint or neutral pixels do not count as fill.
        if (c.getRed() > c.getBlue() + 60 && c.getRed() > danger.getRed() / 3)
            lowestRed = y;
    }

    const auto expectedBottom = bar.getY() + filled * bar.getHeight();
    // An empty bar may show red in its first row at most. Otherwise lowestRed + 1 is the lower
    // edge of the last red row, comparable with the fill's end.
    if (filled == 0.0f)
        EXPECT_LT (lowestRed, (int) bar.getY() + 1);
    else
        EXPECT_NEAR ((float) lowestRed + 1.0f, expectedBottom, 1.0f);
}

// Over 12 dB, -6 fills 6 / 12 = 0.5. -20 would be 1.67 and stops at 1, and a rise of 3 dB stays at
// 0 instead of going negative.
INSTANTIATE_TEST_SUITE_P (Range12, GainReductionBar,
                          ::testing::Values (BarCase { -6.0f, 0.5f }, BarCase { -20.0f, 1.0f }, BarCase { 0.0f, 0.0f },
                                             BarCase { 3.0f, 0.0f }));

TEST (GainReductionMeter, LightSkinMarksOnlyARealReduction)
{
    const testsupport::ThemeScope light (Skin::instrument);
    // -0.02 dB is not zero, yet must leave no marker.
    for (auto [deepest, marked] : { std::pair { -0.02f, false }, std::pair { -3.0f, true } })
    {
        SCOPED_TRACE (deepest);
        AtomicLevel gainChange;
        GainReductionMeter meter (gainChange, 12.0f);
        meter.setSize (28, 200);
        hold (meter, gainChange, deepest, 1.0, 10.0);

        // The marker is drawn in full ink: unlit segments are faint, lit ones red.
        const auto image = testsupport::renderComponent (meter);
        const auto bar = GainReductionMeter::layoutFor (meter.getLocalBounds().toFloat()).bar;
        const auto ink = velko::Theme::screen().text;
        // Clipped to the bar, so that ink elsewhere in the meter is not counted.
        const auto inked = testsupport::countPixels (image.getClippedImage (bar.toNearestInt()),
                                                     [&] (juce::Colour c) { return testsupport::coloursNear (c, ink, 10); });
        EXPECT_EQ (inked > 0, marked);
    }
}

TEST (DynamicsCurve, CachedCurveFollowsTheSkin)
{
    // Made once, outside the loop, so that whatever it caches lives through the skin changes.
    // Without a level no dot can cover the pixel that is read.
    DynamicsCurve curve (compressor, nullptr);
    curve.setSize (128, 128);
    const auto at = DynamicsCurve::pointFor (-40.0f, -40.0f, curve.plotArea()).toInt();

    // Going back to the first skin also catches a cache that is renewed only once.
    for (auto skin : { Skin::onyx, Skin::instrument, Skin::onyx })
    {
        SCOPED_TRACE ((int) skin);
        const testsupport::ThemeScope theme (skin);
        const auto image = testsupport::renderComponent (curve);
        // -40 dB lies 20 of the 60 dB from the left edge, a third of the way across, hence the
        // blend of 0.33 between the two accent colours.
        const auto ink = velko::Theme::screen().accent.main.interpolatedWith (velko::Theme::screen().accent.second, 0.33f);
        EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt (at.x, at.y), ink, 40));
    }
}
