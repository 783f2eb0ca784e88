/*
 * Renders the velko::draw helpers into small off-screen images and compares single pixels with
 * colours worked out from the same inputs. Each expected colour is a blend over the known
 * background, or a plain theme colour, so a change of opacity, offset or skin shows up as a
 * mismatch at a fixed coordinate. Where no background is passed, the tests read alpha instead. The
 * last test builds its own software renderer, because it needs a clip made of several rectangles.
 */
#include "velko_gui/Draw.h"
#include "support/AllocationCounter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using testsupport::coloursNear;
using testsupport::renderPainting;
using testsupport::ThemeScope;
using velko::Skin;
using velko::Theme;

namespace
{
const auto white = juce::Colours::white;

TEST (Draw, RaisedBodySinksIntoItsSideWhenPressed)
{
    // A grey body on whole pixels, read down its middle column.
    const juce::Colour grey (0xff808080);
    // The face covers x 10 to 50 and y 10 to 30. Column 30 is its middle, well clear of the
    // corners of radius 4.
    const juce::Rectangle<float> r (10.0f, 10.0f, 40.0f, 20.0f);
    const auto column = [&] (float pressed) {
        const auto image = renderPainting (
            60, 40, 1.0f, [&] (juce::Graphics& g) { velko::draw::raised (g, r, 4.0f, grey, pressed); }, white);
        // The image is captured by copy, so the returned reader still holds it after this lambda
        // has ended.
        return [image] (int y) { return image.getPixelAt (30, y); };
    };

    const auto side = grey.darker (0.32f);
    // Ten percent black over white, about 230 in each channel.
    const auto shadow = white.overlaidWith (juce::Colours::black.withAlpha (0.1f));

    const auto up = column (0.0f);
    EXPECT_TRUE (coloursNear (up (9), white));
    // 128 + 0.22 * (255 - 128) is about 156, clearly lighter than the plain face read at row 20.
    EXPECT_TRUE (coloursNear (up (11), grey.overlaidWith (white.withAlpha (0.22f)))) << "the top light";
    EXPECT_TRUE (coloursNear (up (20), grey));
    // The face ends at y 30 and the side fills the three rows below it, 30 to 32. Row 33 then
    // holds the shadow and row 34 is background again.
    for (int y = 30; y < 33; ++y)
    {
        EXPECT_TRUE (coloursNear (up (y), side)) << "side band row " << y;
    }
    EXPECT_TRUE (coloursNear (up (33), shadow));
    EXPECT_TRUE (coloursNear (up (34), white));

    const auto down = column (1.0f);
    // A full press moves the face down by the three rows of the side: its top light goes from row
    // 11 to row 14 and its lower edge from 30 to 33. Row 12 is therefore bare background, row 31
    // is face, and the shadow stays at row 33.
    EXPECT_TRUE (coloursNear (down (12), white)) << "the face left its place";
    EXPECT_TRUE (coloursNear (down (14), grey.overlaidWith (white.withAlpha (0.22f))));
    EXPECT_TRUE (coloursNear (down (31), grey)) << "no side shows below a fully pressed face";
    EXPECT_TRUE (coloursNear (down (33), shadow));
    EXPECT_TRUE (coloursNear (down (34), white));

    // A light face catches a stronger top light.
    const juce::Colour pale (0xffe0e0e0);
    const auto paleImage = renderPainting (
        60, 40, 1.0f, [&] (juce::Graphics& g) { velko::draw::raised (g, r, 4.0f, pale, 0.0f); }, juce::Colours::black);
    // 224 + 0.55 * 31 is about 241. With the darker body's 0.22 it would be about 231.
    EXPECT_TRUE (coloursNear (paleImage.getPixelAt (30, 11), pale.overlaidWith (white.withAlpha (0.55f))));
}

TEST (Draw, HoverEdgeFadesInAboveAThreshold)
{
    // The rectangle spans y 5 to 25, so rows 5 and 24 are its first and last rows: the edge is
    // drawn inside the bounds, and row 15 in the middle stays untouched.
    const auto edge = [] (float amount) {
        return renderPainting (
            40, 30, 1.0f, [amount] (juce::Graphics& g) { velko::draw::hoverEdge (g, { 5.0f, 5.0f, 30.0f, 20.0f }, 4.0f, amount); }, white);
    };

    EXPECT_TRUE (testsupport::inkBounds (edge (0.001f), white, 0).isEmpty());
    EXPECT_TRUE (coloursNear (edge (1.0f).getPixelAt (20, 5), white.overlaidWith (juce::Colours::black.withAlpha (0.16f))));
    // The opacity is 0.16 times the amount, so 0.5 gives 0.08 and white drops to about 235.
    EXPECT_TRUE (coloursNear (edge (0.5f).getPixelAt (20, 24), white.overlaidWith (juce::Colours::black.withAlpha (0.08f))));
    EXPECT_TRUE (coloursNear (edge (1.0f).getPixelAt (20, 15), white));
}

TEST (Draw, FocusRingAndLedsTakeTheSkinsColours)
{
    for (const auto skin : { Skin::instrument, Skin::onyx })
    {
        SCOPED_TRACE ("skin " + juce::String ((int) skin));
        // The scope must stand before Theme::get() is read, since the expected colours below come
        // from the skin it selects.
        const ThemeScope scope (skin);
        const auto& t = Theme::get();
        const auto ringColour = skin == Skin::instrument ? t.text : t.accent.main;

        // Two units wide, centred 3 outside the rectangle.
        const auto ring = renderPainting (40, 40, 1.0f, [] (juce::Graphics& g) { velko::draw::focusRing (g, { 10.0f, 10.0f, 20.0f, 20.0f }, 0.0f); });
        // The ring's upper line is centred at 10 - 3 = 7 and covers y 6 to 8, which is rows 6 and
        // 7 in full. Rows 5 and 9 must stay transparent.
        EXPECT_TRUE (coloursNear (ring.getPixelAt (20, 6), ringColour));
        EXPECT_TRUE (coloursNear (ring.getPixelAt (20, 7), ringColour));
        EXPECT_EQ (0, ring.getPixelAt (20, 5).getAlpha());
        EXPECT_EQ (0, ring.getPixelAt (20, 9).getAlpha());

        // A dark body lights its LED warm white in every skin; a light one in the accent.
        EXPECT_EQ (juce::Colour (0xfffff8e6), velko::draw::ledOnColour (juce::Colour::greyLevel (0.5f)));
        EXPECT_EQ (velko::draw::accent(), velko::draw::ledOnColour (juce::Colour::greyLevel (0.9f)));
        // The line above only ties the LED to accent(). This one fixes accent() itself: the
        // instrument skin passes its accent through onLightAccent, onyx uses the main accent as it
        // is.
        EXPECT_EQ (skin == Skin::instrument ? velko::onLightAccent (t.accent) : t.accent.main, velko::draw::accent());

        // At scale 4 the centre (10, 10) falls on pixel (40, 40). Pixel (40, 56) is 16 pixels or 4
        // units below it, past the body but within the glow.
        const auto led = [] (bool on) {
            return renderPainting (20, 20, 4.0f, [on] (juce::Graphics& g) { velko::draw::led (g, { 10.0f, 10.0f }, on, juce::Colours::red); });
        };
        const auto lit = led (true), unlit = led (false);
        EXPECT_TRUE (coloursNear (lit.getPixelAt (40, 40), juce::Colours::red));
        EXPECT_TRUE (coloursNear (lit.getPixelAt (40, 56), juce::Colours::red.withAlpha (0.35f))) << "the glow";
        // An unlit LED ignores the colour it is given and takes its body from the theme.
        EXPECT_TRUE (coloursNear (unlit.getPixelAt (40, 40), t.textDisabled.darker (0.1f)));
        EXPECT_EQ (0, unlit.getPixelAt (40, 56).getAlpha()) << "no glow while off";
    }
}

TEST (Draw, DisabledLayerDimsEverythingPaintedInsideIt)
{
    const auto paintWhite = [] (bool disabled) {
        return renderPainting (
            10, 10, 1.0f, [disabled] (juce::Graphics& g) {
                // A named local, so that it lives across both fills.
                const velko::draw::DisabledLayer layer (g, disabled);
                g.setColour (white);
                g.fillRect (0, 0, 10, 5);
                g.fillRect (0, 3, 10, 7); // overlapping parts dim as one
            },
            juce::Colours::black);
    };

    EXPECT_TRUE (coloursNear (paintWhite (false).getPixelAt (5, 4), white));
    // Row 4 is covered by both fills and row 8 by one, yet both must come out at 0.4, about 102.
    // Dimming each fill by itself would give row 4 an opacity of 1 - 0.6 * 0.6 = 0.64.
    EXPECT_TRUE (coloursNear (paintWhite (true).getPixelAt (5, 4), juce::Colours::black.interpolatedWith (white, 0.4f)));
    EXPECT_TRUE (coloursNear (paintWhite (true).getPixelAt (5, 8), juce::Colours::black.interpolatedWith (white, 0.4f)));
}

// A paint skips what lies outside the window's repaint, a list of rectangles, and asks
// again for every part. Under a translation the answers are the renderer's own; under
// a scale or a clip to a path they are false only where filling the area changes no
// pixel; and under the list they cost no allocation.
TEST (Draw, ClipTestAnswersAsTheRendererWithoutAllocating)
{
    juce::RectangleList<int> repaint;
    repaint.add ({ 10, 10, 30, 20 });
    repaint.add ({ 120, 50, 40, 40 });
    // The area at (60, 60) lies inside the bounds of the whole list but in neither rectangle, so a
    // test against the bounds alone would wrongly say yes. Scaled by 1.5, the area at (27, 22)
    // starts at (40.5, 33), just past the first rectangle, and the one at (80, 34) lands at (120,
    // 51), inside the second.
    const juce::Rectangle<int> areas[] { { 0, 0, 10, 10 }, { 35, 25, 10, 10 }, { 45, 10, 70, 30 }, { 150, 80, 5, 5 }, { 60, 60, 20, 10 }, { 0, 0, 200, 100 }, { 27, 22, 2, 2 }, { 80, 34, 2, 2 } };

    struct Case
    {
        const char* what;
        std::function<void (juce::Graphics&)> setUp;
        // When false, the answer is not compared with the renderer's, but a no is still checked by
        // filling the area.
        bool renderersAnswer;
    };
    const Case cases[] { { "translated", [] (juce::Graphics& g) { g.setOrigin ({ 3, -2 }); }, true },
                         { "a plain list", [] (juce::Graphics&) {}, true },
                         { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, false },
                         { "clipped to a path",
                           [] (juce::Graphics& g) {
                               juce::Path ellipse;
                               ellipse.addEllipse (0.0f, 0.0f, 150.0f, 100.0f);
                               g.reduceClipRegion (ellipse);
                           },
                           true } };

    int answeredNo = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& area : areas)
        {
            // A fresh, cleared image for each area, so that ink from an earlier fill cannot fail a
            // later one.
            juce::Image image (juce::Image::ARGB, 200, 100, true);
            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, repaint);
            juce::Graphics g (context);
            c.setUp (g);

            std::size_t blocks = 0;
            bool meets = false;
            {
                // The counter's scope holds just the call under test, and the count is read before
                // it ends. The renderer's own answer and the failure messages come later and may
                // allocate.
                const testsupport::ScopedAllocationCounter counter;
                meets = velko::draw::clipRegionIntersects (g, area);
                blocks = counter.getCount();
            }

            if (c.renderersAnswer)
            {
                EXPECT_EQ (meets, g.clipRegionIntersects (area)) << area.toString();
            }
            EXPECT_EQ (blocks, 0u) << area.toString();

            if (! meets)
            {
                ++answeredNo;
                g.setColour (juce::Colours::white);
                // The area is filled slightly enlarged, to 10.01 for one that ends at 10, and even
                // that must leave no ink.
                g.fillRect (area.toFloat().expanded (0.01f));
                EXPECT_TRUE (testsupport::inkBounds (image, juce::Colours::transparentBlack, 0).isEmpty())
                    << area.toString() << " lies outside the clip, yet filling it showed";
            }
        }
    }
    // The translated and plain cases give four no answers each, so passing 8 takes at least one
    // more from the scaled or the path case.
    EXPECT_GT (answeredNo, 8); // the parts between the repaint's rectangles, in every case
}

} // namespace
