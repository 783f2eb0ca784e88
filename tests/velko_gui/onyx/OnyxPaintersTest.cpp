/*
 * Paints single controls into small images on black and checks them by the brightness of chosen
 * pixels, by the area the ink covers, or by comparing two whole images. The layout functions for
 * glass text and legends are tested through the numbers they return, with no image involved. The
 * fixture holds the onyx theme while a test runs and supplies the two helpers, paint and
 * luminance. Pixel positions are logical positions times the scale, so the point (10, 10) is read
 * at (20, 20) in a 2x image. The last test needs no theme and stands outside the fixture.
 */
#include <gtest/gtest.h>

#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"

#include <cmath>

using namespace velko;
using namespace velko::onyx;

namespace
{
// The painters read the process-wide theme: each test runs under onyx.
class OnyxPainters : public ::testing::Test
{
protected:
    // As a fixture member it is constructed before the test body and destroyed after it, so fonts
    // and colours read anywhere in the body come from this theme.
    const testsupport::ThemeScope onyx { Skin::onyx };

    // On the black background an unpainted pixel has luminance 0, so the brightness limits and ink
    // bounds in the tests measure what the painter itself drew.
    static juce::Image paint (int width, int height, float scale, const std::function<void (juce::Graphics&)>& painter)
    {
        return testsupport::renderPainting (width, height, scale, painter, juce::Colours::black);
    }

    // The Rec. 709 weights add up to 1 and are applied to the 8-bit channels as they are, so the
    // result runs from 0 for black to 255 for white. The limits in the tests are on that scale.
    static float luminance (juce::Colour c) { return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue(); }
};
} // namespace

TEST_F (OnyxPainters, KnobPointerFollowsTheValueAndClampsOutsideTheRange)
{
    // Everything but the value is fixed, so two of these images can differ only through the value.
    const auto knob = [] (float value) {
        return paint (100, 100, 2.0f, [value] (juce::Graphics& g) { paintPearlKnob (g, { 50.0f, 50.0f }, 20.0f, value, true, 0.0f); });
    };

    // Half way out along the pointer the face is the pointer's near-black; a quarter
    // turn away it is the light pearl of the top face.
    struct Case
    {
        float value;
        float pointerDegrees;
    };
    // The pointer sweeps 270 degrees with 0 pointing straight up: degrees = -135 + 270 * value, so
    // 0.25 gives -135 + 67.5 = -67.5.
    const Case cases[] = { { 0.0f, -135.0f }, { 0.5f, 0.0f }, { 1.0f, 135.0f }, { 0.25f, -67.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto image = knob (c.value);
        const auto along = [&] (float degrees) {
            // Angles run clockwise from the top, hence sine for x and minus cosine for y. At
            // radius 10, half the knob's 20, 0 degrees reads pixel (100, 80) and 90 degrees reads
            // (120, 100).
            const float a = juce::degreesToRadians (degrees);
            return image.getPixelAt (juce::roundToInt (2.0f * (50.0f + 10.0f * std::sin (a))),
                                     juce::roundToInt (2.0f * (50.0f - 10.0f * std::cos (a))));
        };
        // The pointer must be dark at the expected angle and the face light on both sides of it,
        // so a face that is dark all over fails as well as a pointer at the wrong angle.
        EXPECT_LT (luminance (along (c.pointerDegrees)), 40.0f);
        EXPECT_GT (luminance (along (c.pointerDegrees + 90.0f)), 150.0f);
        EXPECT_GT (luminance (along (c.pointerDegrees - 90.0f)), 150.0f);
    }

    EXPECT_TRUE (testsupport::identical (knob (-0.1f), knob (0.0f)));
    EXPECT_TRUE (testsupport::identical (knob (1.3f), knob (1.0f)));
    // Guards the two comparisons above: they would also pass if the knob ignored its value.
    EXPECT_FALSE (testsupport::identical (knob (0.5f), knob (0.0f)));
}

TEST_F (OnyxPainters, KnobSitsOnWholePhysicalPixelsAndNeverVanishes)
{
    // A centre off the pixel grid paints exactly as the snapped one.
    const auto at = [] (juce::Point<float> centre, float radius, float scale) {
        return paint (40, 40, scale, [=] (juce::Graphics& g) { paintPearlKnob (g, centre, radius, 0.3f, false, 0.5f); });
    };
    // At 1x the centre snaps to whole units: 20.2 and 19.9 both become 20.
    EXPECT_TRUE (testsupport::identical (at ({ 20.2f, 19.9f }, 9.0f, 1.0f), at ({ 20.0f, 20.0f }, 9.0f, 1.0f)));
    // At 2x a physical pixel is half a unit, so the snap is finer: 20.1 * 2 = 40.2 goes to 40,
    // which is 20.0, and 20.3 * 2 = 40.6 goes to 41, which is 20.5.
    EXPECT_TRUE (testsupport::identical (at ({ 20.1f, 20.3f }, 9.0f, 2.0f), at ({ 20.0f, 20.5f }, 9.0f, 2.0f)));

    // A radius far below a pixel is drawn one physical pixel wide, without trouble.
    for (float radius : { 0.0f, 0.1f, 0.6f })
    {
        SCOPED_TRACE (radius);
        const auto tiny = at ({ 20.0f, 20.0f }, radius, 1.0f);
        // Radii of 0, 0.1 and 0.6 must give the very picture of radius 1, which is the floor at
        // this scale.
        EXPECT_TRUE (testsupport::identical (tiny, at ({ 20.0f, 20.0f }, 1.0f, 1.0f)));
    }
}

TEST_F (OnyxPainters, GlassTextLosesItsTrackingFirstThenShrinksToNoLessThan78Percent)
{
    const juce::String value ("-12.5"), unit ("dB");
    // The area starts at x = 10 rather than 0, so a layout that forgets the area's own offset
    // shows up in the x checks.
    const auto layout = [&] (float width, juce::Justification j = juce::Justification::centred) {
        return layoutGlassText ({ 10.0f, 5.0f, width, 20.0f }, value, 13.0f, unit, j);
    };

    // 500 units leave the text at full size and tracking, which makes this the reference for the
    // narrower layouts below.
    const auto roomy = layout (500.0f);
    const auto font = Theme::numeric (13.0f, Weight::bold);
    EXPECT_EQ (roomy.valueFont.getHeight(), font.getHeight());
    EXPECT_EQ (roomy.valueFont.getExtraKerningFactor(), font.getExtraKerningFactor());
    // Text widths are rounded up to whole units, value and unit separately, and the total adds a
    // gap of 3 between them.
    EXPECT_FLOAT_EQ (roomy.valueWidth, std::ceil (stringBounds (font, value).getWidth()));
    EXPECT_FLOAT_EQ (roomy.totalWidth, roomy.valueWidth + std::ceil (stringBounds (roomy.unitFont, unit).getWidth()) + 3.0f);
    // The area's centre is 10 + 500 / 2 = 260, and the text starts half its total width to the
    // left of that.
    EXPECT_FLOAT_EQ (roomy.x, 10.0f + 250.0f - 0.5f * roomy.totalWidth);

    // Just too narrow: the tracking goes, the size stays.
    const auto tight = layout (roomy.totalWidth - 0.5f);
    EXPECT_EQ (tight.valueFont.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (tight.unitFont.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (tight.valueFont.getHeight(), font.getHeight());
    // An assertion, because the next step takes this total as the width of the text without
    // tracking. Dropping the tracking must win back at least the missing half unit.
    ASSERT_LE (tight.totalWidth, roomy.totalWidth - 0.5f);

    // Narrower than the untracked text: it shrinks in proportion, but not below 78 %.
    const auto narrow = layout (0.9f * tight.totalWidth);
    // Nine tenths of the untracked width asks for a scale of 0.9, which is above the floor of 0.78
    // and is therefore used as it is.
    EXPECT_NEAR (narrow.valueFont.getHeight(), 0.9f * font.getHeight(), 0.01f);
    const auto squeezed = layout (10.0f);
    EXPECT_NEAR (squeezed.valueFont.getHeight(), 0.78f * font.getHeight(), 0.01f);
    // The unit has its own font size, so it is compared with its own roomy height: value and unit
    // shrink by the same factor.
    EXPECT_NEAR (squeezed.unitFont.getHeight() / roomy.unitFont.getHeight(), 0.78f, 0.001f);

    // Left starts at the area; right (like any other) centres.
    EXPECT_FLOAT_EQ (layout (500.0f, juce::Justification::left).x, 10.0f);
    EXPECT_FLOAT_EQ (layout (500.0f, juce::Justification::right).x, roomy.x);
}

TEST_F (OnyxPainters, LegendTightensThenShrinksToNoLessThan80PercentAndOnlyWithAWidthLimit)
{
    // A last argument of 0 means no width limit. The result is the reference for the limited
    // layouts below.
    const auto free = layoutLegend ("Threshold", 100.0f, 11.5f, 0.0f);
    EXPECT_EQ (free.text, "THRESHOLD");
    EXPECT_FLOAT_EQ (free.font.getExtraKerningFactor(), 0.08f);
    // The text is centred on x = 100 and its start is then rounded to a whole unit.
    EXPECT_EQ (free.x, juce::roundToInt (100.0f - 0.5f * free.width));
    // Tracking is also added after the last letter, where it would push the centred text to the
    // left, so the width leaves that one out. For a font 11.5 high it is 11.5 * 0.08 = 0.92.
    EXPECT_FLOAT_EQ (free.width, stringBounds (free.font, "THRESHOLD").getWidth() - free.font.getHeight() * 0.08f);

    // No limit never shrinks, however long the text.
    const auto longFree = layoutLegend ("a very long legend indeed", 0.0f, 11.5f, 0.0f);
    EXPECT_FLOAT_EQ (longFree.font.getHeight(), free.font.getHeight());
    EXPECT_FLOAT_EQ (longFree.font.getExtraKerningFactor(), 0.08f);

    // Half a unit too narrow is enough to lower the tracking from 0.08 to 0.03 of the height.
    // Unlike glass text, a legend keeps some tracking, and its size is untouched at this stage.
    const auto tightened = layoutLegend ("Threshold", 100.0f, 11.5f, free.width - 0.5f);
    EXPECT_FLOAT_EQ (tightened.font.getExtraKerningFactor(), 0.03f);
    EXPECT_FLOAT_EQ (tightened.font.getHeight(), free.font.getHeight());

    // Five units cannot hold the word at any permitted size. The floor of 80 % wins over the
    // limit, so a legend can end up wider than it was asked to be.
    const auto shrunk = layoutLegend ("Threshold", 100.0f, 11.5f, 5.0f);
    EXPECT_NEAR (shrunk.font.getHeight(), 0.8f * free.font.getHeight(), 0.01f);
}

TEST_F (OnyxPainters, LabelledHandleHasNoPearlPip)
{
    for (auto kind : { Handle::circle, Handle::diamond })
    {
        SCOPED_TRACE ((int) kind);
        const auto handle = [kind] (const juce::String& label) {
            // The label is captured by reference, which holds because the painting is finished
            // when paint returns its image.
            return paint (60, 60, 1.0f, [&] (juce::Graphics& g) { paintHandle (g, { 30.0f, 30.0f }, kind, 7.0f, false, label, 0.0f); });
        };

        // A label of one space draws no ink of its own, so only the pip could light the middle.
        EXPECT_GT (luminance (handle ({}).getPixelAt (30, 30)), 200.0f);
        EXPECT_LT (luminance (handle (" ").getPixelAt (30, 30)), 20.0f);
        // Where the strokes of the digit fall depends on the font, so a bright pixel anywhere will
        // do.
        EXPECT_GT (testsupport::countPixels (handle ("2"), [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 0);
    }

    // Hot handles are bigger.
    const auto normal = paint (60, 60, 1.0f, [] (juce::Graphics& g) { paintHandle (g, { 30.0f, 30.0f }, Handle::circle, 7.0f, false, {}, 0.0f); });
    const auto hot = paint (60, 60, 1.0f, [] (juce::Graphics& g) { paintHandle (g, { 30.0f, 30.0f }, Handle::circle, 7.0f, true, {}, 0.0f); });
    // Both handles get the same radius of 7, so a difference in ink width comes from the hot flag
    // alone.
    EXPECT_GT (testsupport::inkBounds (hot, juce::Colours::black).getWidth(), testsupport::inkBounds (normal, juce::Colours::black).getWidth());
}

TEST_F (OnyxPainters, LampsGlassAndKeysShowTheirStates)
{
    // Pixel (20, 20) of the 2x image is the lamp's centre at (10, 10).
    const auto lamp = [] (std::function<void (juce::Graphics&)> p) { return paint (20, 20, 2.0f, p).getPixelAt (20, 20); };
    const auto on = lamp ([] (juce::Graphics& g) { paintLed (g, { 10.0f, 10.0f }, true, 2.6f); });
    const auto off = lamp ([] (juce::Graphics& g) { paintLed (g, { 10.0f, 10.0f }, false, 2.6f); });
    const auto clip = lamp ([] (juce::Graphics& g) { paintClipLed (g, { 10.0f, 10.0f }, 2.6f); });
    EXPECT_GT (luminance (on), 200.0f);
    EXPECT_LT (luminance (off), 80.0f);
    // The channels are checked one by one, because luminance alone does not tell a red lamp from a
    // grey one.
    EXPECT_GT (clip.getRed(), 200);
    EXPECT_LT (clip.getGreen(), 150);

    // The glass: dark inside, shaded under its top edge, a lip of light below it.
    for (auto finish : { Finish::black, Finish::purple })
    {
        SCOPED_TRACE ((int) finish);
        // The glass spans x 10 to 70 and y 10 to 30, which is columns 20 to 140 and rows 20 to 60
        // of the image.
        const auto glass = paint (80, 40, 2.0f, [finish] (juce::Graphics& g) { paintGlass (g, { 10.0f, 10.0f, 60.0f, 20.0f }, finish); });
        const auto middle = glass.getPixelAt (80, 40);
        EXPECT_LT (luminance (middle), 30.0f);
        // Row 21 lies just inside the top edge at row 20. The half step of tolerance lets the
        // shaded row be as dark as the middle when both are close to black.
        EXPECT_LT (luminance (glass.getPixelAt (80, 21)), luminance (middle) + 0.5f);
        // Row 62 is just under the bottom edge at row 60, where the lip lies. Row 70 is further
        // down, so the light must stay close to the edge.
        EXPECT_GT (luminance (glass.getPixelAt (80, 62)), luminance (glass.getPixelAt (80, 70)) + 10.0f);
    }

    // A level bar through (12, 12), the middle of its own span, lets the test say exactly which
    // pixel the icon has to darken.
    juce::Path bar;
    bar.startNewSubPath (4.0f, 12.0f);
    bar.lineTo (20.0f, 12.0f);
    const auto key = [&bar] (bool down) {
        return paint (60, 40, 2.0f, [&] (juce::Graphics& g) { paintPearlKey (g, { 10.0f, 5.0f, 40.0f, 26.0f }, bar, down, 0.0f); });
    };
    // The key's centre is (10 + 20, 5 + 13) = (30, 18), read at pixel (60, 36). The face is read
    // near the top left corner, at pixel (30, 20).
    const auto up = key (false), pressed = key (true);
    EXPECT_GT (luminance (up.getPixelAt (30, 20)), luminance (pressed.getPixelAt (30, 20))); // the face, away from the icon
    EXPECT_LT (luminance (up.getPixelAt (60, 36)), 60.0f);                                   // the icon's bar across the middle
}

TEST_F (OnyxPainters, RulesAndEdgesDrawOnlyTheirLines)
{
    // y = 5.5 is the middle of pixel row 5, so a line one unit thick fills that row. On y = 5 it
    // would spread over two rows at half strength, and the count of lit pixels below would no
    // longer hold.
    const auto dotted = paint (100, 10, 1.0f, [] (juce::Graphics& g) { paintDottedLine (g, { 0.0f, 5.5f, 60.0f, 5.5f }, 1.0f); });
    const auto dashed = paint (100, 10, 1.0f, [] (juce::Graphics& g) { paintDashedRule (g, { 0.0f, 5.5f, 60.0f, 5.5f }, 1.0f, 4.0f, 2.0f); });
    const auto edge = paint (20, 20, 1.0f, [] (juce::Graphics& g) { paintScreenEdge (g, 7.0f, 2.0f, 18.0f); });

    const auto lit = [] (const juce::Image& image) { return testsupport::countPixels (image, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }); };
    EXPECT_EQ (lit (dotted), 10); // a dot every 6 pixels
    // 60 units hold ten periods of 4 + 2, so 10 * 4 = 40 pixels are lit.
    EXPECT_EQ (lit (dashed), 40); // 4 on, 2 off
    // One pixel wide at x = 7, and 18 - 2 = 16 high, with the end position left out.
    EXPECT_EQ (testsupport::inkBounds (edge, juce::Colours::black, 2), juce::Rectangle<int> (7, 2, 1, 16));
}

TEST_F (OnyxPainters, TracesBadgesAndScreenTexts)
{
    juce::Path trace;
    trace.startNewSubPath (10.0f, 30.0f);
    trace.lineTo (50.0f, 10.0f);
    trace.lineTo (90.0f, 30.0f);
    // Stroke and fill share one image: the peak at (50, 10) tests the stroke, and the column below
    // it tests the fill.
    const auto traced = paint (100, 50, 1.0f, [&] (juce::Graphics& g) { strokeTrace (g, trace, 1.5f); fillUnderTrace (g, trace, 45.0f, 0.5f); });
    EXPECT_GT (luminance (traced.getPixelAt (50, 10)), 200.0f);
    // The fill fades downwards: row 25 lies between the trace and the base at 45, and row 44 is
    // just above the base.
    EXPECT_GT (luminance (traced.getPixelAt (50, 25)), luminance (traced.getPixelAt (50, 44)));

    juce::Path flat;
    flat.startNewSubPath (10.0f, 30.0f);
    flat.lineTo (90.0f, 30.0f);
    // A level trace gets no fill at all, even at full strength and with 15 units between it and
    // the base.
    EXPECT_TRUE (testsupport::inkBounds (paint (100, 50, 1.0f, [&] (juce::Graphics& g) { fillUnderTrace (g, flat, 45.0f, 1.0f); }),
                                         juce::Colours::black)
                     .isEmpty());

    // A value too wide for its badge shrinks and stays inside it.
    const auto badge = paint (200, 60, 1.0f, [] (juce::Graphics& g) {
        paintReadoutBadge (g, { 20.0f, 7.0f, 150.0f, 46.0f }, "GR", "-123456.7", "dB");
    });
    // The bounds take in the ink of the whole image, so the badge's body, its label and its unit
    // have to stay inside as well.
    EXPECT_TRUE (juce::Rectangle<int> (20, 7, 150, 46).contains (testsupport::inkBounds (badge, juce::Colours::black, 4)));

    const auto text = paint (100, 30, 1.0f, [] (juce::Graphics& g) {
        paintScreenText (g, "LOW", { 0.0f, 0.0f, 100.0f, 30.0f }, 1.0f, 12.0f, juce::Justification::centredLeft, Weight::bold);
    });
    const auto ink = testsupport::inkBounds (text, juce::Colours::black);
    // Checked first, because the bounds of an empty image could pass the test on x below.
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_LT (ink.getX(), 5);
}

TEST (WithMinus, ReplacesEveryHyphenMinusByTheMinusSign)
{
    // Built from the code point, so the test does not depend on the encoding of the source file.
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
    EXPECT_EQ (withMinus ("-12.0 dB"), minus + "12.0 dB");
    // Position plays no part: a hyphen between digits is replaced just like a leading one, and two
    // in a row give two signs.
    EXPECT_EQ (withMinus ("-3--4"), minus + "3" + minus + minus + "4");
    EXPECT_EQ (withMinus ("120 Hz"), "120 Hz");
    EXPECT_EQ (withMinus ({}), juce::String());
}
