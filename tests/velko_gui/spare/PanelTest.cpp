/*
 * Checks a panel's layout arithmetic, its snapping to device pixels and what it paints, the last
 * by rendering to an image and reading pixels from it. Expected colours are built from the active
 * theme, so each painting test sets its skin through a scope object before it asks for colours or
 * renders. Cases sit in small tables, and a trace names the one that failed. Pixel positions are
 * image coordinates: in a scaled render they are the logical position times the scale.
 */
#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"
#include "velko_gui/spare/Panel.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using testsupport::coloursNear;
using velko::Panel;
using velko::Skin;
using velko::Theme;

namespace
{
// Content is inset by 12 at the sides and 10 at top and bottom, and a title takes up to 18 more:
// 100 - 20 - 18 = 62. At 200x32 the insets leave 12, so the title takes those 12 and the content
// starts at 22 with height 0. Width stops at zero too: 20 - 24 gives 0, not -4.
TEST (Panel, ContentBoundsLeaveRoomForTheTitleAndNeverGoNegative)
{
    struct Case
    {
        const char* title;
        int width, height;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "", 200, 100, { 12, 10, 176, 80 } },
        { "Output", 200, 100, { 12, 28, 176, 62 } },
        { "Output", 200, 32, { 12, 22, 176, 0 } }, // the title takes what is left, no more
        { "Output", 20, 25, { 12, 15, 0, 0 } },
        { "", 5, 5, { 12, 10, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " " + juce::String (c.width) + "x" + juce::String (c.height));
        Panel panel (c.title, Panel::Style::surface);
        panel.setSize (c.width, c.height);
        EXPECT_EQ (c.expected, panel.getContentBounds());
    }

    Panel panel ("Output", Panel::Style::screen);
    // Both flags start as the opposite of the expected answer, so the checks fail if the call
    // leaves them unwritten.
    bool self = true, children = false;
    panel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self) << "the panel itself takes no clicks";
    EXPECT_TRUE (children);
}

// A graphics context that reports no pixel scale, as some contexts do.
struct UnscaledContext : juce::LowLevelGraphicsSoftwareRenderer
{
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    // With a scale of zero there is no pixel grid to snap to, and dividing by it would give no
    // usable number; the coordinate must come back unchanged.
    float getPhysicalPixelScaleFactor() override { return 0.0f; }
};

// Expected values add the component's offset in the window, scale, round, and go back. For x =
// 10.2 in the child, (10.2 + 7) * 1.5 = 25.8 rounds to 26, and 26 / 1.5 - 7 = 10.333. Rounding
// without the offset would give 15 / 1.5 = 10, which is pixel 25.5 in the window.
TEST (Panel, SnapToDeviceLandsOnWindowPixels)
{
    juce::Component window, child;
    window.setBounds (0, 0, 100, 100);
    // addChildComponent leaves the child invisible, which does no harm here: only its position in
    // the window counts.
    window.addChildComponent (child);
    child.setBounds (7, 3, 50, 50);

    juce::Image image (juce::Image::ARGB, 150, 150, true);

    {
        UnscaledContext context (image);
        juce::Graphics g (context);
        EXPECT_EQ (10.2f, Panel::snapToDevice (child, g, 10.2f, false));
        EXPECT_EQ (10.2f, Panel::snapToDevice (child, g, 10.2f, true));
    }

    juce::Graphics g (image);
    // The transform makes one unit 1.5 device pixels wide, so a whole coordinate such as 1 falls
    // between two pixels.
    g.addTransform (juce::AffineTransform::scale (1.5f));

    struct Case
    {
        const juce::Component* component;
        float v;
        bool vertical;
        float expected;
    };
    const Case cases[] = {
        { &child, 10.2f, false, 26.0f / 1.5f - 7.0f }, // window x 17.2 -> 25.8 px -> 26 px
        { &child, 10.2f, true, 20.0f / 1.5f - 3.0f },  // window y 13.2 -> 19.8 px -> 20 px
        { &child, -6.0f, false, 2.0f / 1.5f - 7.0f },  // 1.5 px: halves round away from zero
        { &window, 10.2f, false, 15.0f / 1.5f },       // the window itself has no offset
        { &window, -1.0f, true, -2.0f / 1.5f },        // -1.5 px -> -2 px
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("v " + juce::String (c.v) + (c.vertical ? " vertical" : " horizontal"));
        const auto snapped = Panel::snapToDevice (*c.component, g, c.v, c.vertical);
        EXPECT_NEAR (c.expected, snapped, 1.0e-5f);

        // On a device pixel as the window sees it.
        const auto offset = c.component == &child ? (c.vertical ? 3.0f : 7.0f) : 0.0f;
        // The way back for the first case: (10.333 + 7) * 1.5 = 26, a whole pixel.
        const auto devicePixels = (snapped + offset) * 1.5f;
        EXPECT_NEAR (std::round (devicePixels), devicePixels, 1.0e-4f);
    }
}

TEST (Panel, ReadoutTagStrengthensOutlineAndTextWithEmphasis)
{
    const testsupport::ThemeScope scope (Skin::onyx);
    const auto& screen = Theme::screen();
    const auto font = Theme::font (18.0f, velko::Weight::bold);
    const juce::String text = "-12.5 dB";
    const auto width = Panel::readoutTagWidth (font, text);
    EXPECT_EQ (std::ceil (velko::stringBounds (font, text).getWidth()) + 16.0f, width);

    // The tag's fill is slightly transparent, so the expected colour is mixed over black, the same
    // background the image is rendered on.
    const auto fill = juce::Colours::black.overlaidWith (screen.base.withAlpha (0.94f));

    struct Case
    {
        float emphasis, outlineAlpha, textAlpha;
    };
    // Emphasis is held within 0 to 1: -1 must look like 0, and 3 like 1.
    for (const auto& c : { Case { 0.0f, 0.6f, 0.78f }, Case { 1.0f, 1.0f, 1.0f }, Case { -1.0f, 0.6f, 0.78f }, Case { 3.0f, 1.0f, 1.0f } })
    {
        SCOPED_TRACE ("emphasis " + juce::String (c.emphasis));
        constexpr float scale = 3.0f;
        const auto image = testsupport::renderPainting ((int) width, 30, scale, [&] (juce::Graphics& g) {
            Panel::paintReadoutTag (g, { 0.0f, 0.0f, width, 30.0f }, text, font, c.emphasis);
        },
                                                        juce::Colours::black);

        // The middle of the left edge: the outline over the fill.
        const auto outline = fill.overlaidWith (screen.lineStrong.withMultipliedAlpha (c.outlineAlpha));
        // At scale 3 the image is 90 pixels high, so y = 45 is the middle, clear of the corners,
        // and x = 1 lies within the first logical unit.
        EXPECT_TRUE (coloursNear (image.getPixelAt (1, 45), outline, 3));
        EXPECT_TRUE (coloursNear (image.getPixelAt (60, 6), fill, 2)) << "above the text";

        // The strongest glyph pixel is the text colour at its alpha over the fill.
        const auto ink = fill.overlaidWith (screen.text.withAlpha (c.textAlpha));
        int best = 0;
        juce::Colour strongest;
        // The margin of 24 pixels is 8 units, half of the 16 added to the text width, which keeps
        // the outline out of the search.
        for (int y = 20; y < 70; ++y)
            for (int x = 24; x < (int) (width * scale) - 24; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto contrast = std::abs (p.getRed() - fill.getRed()) + std::abs (p.getGreen() - fill.getGreen())
                                      + std::abs (p.getBlue() - fill.getBlue());
                // Smoothed glyph edges are mixed with the fill and differ less from it, so the
                // pixel with the largest difference is one the text covers fully.
                if (contrast > best)
                {
                    best = contrast;
                    strongest = p;
                }
            }
        EXPECT_TRUE (coloursNear (strongest, ink, 3));
    }
}

TEST (Panel, LightSkinSurfaceShowsOnlyItsTitleAndARuleWhereThereIsRoom)
{
    const testsupport::ThemeScope scope (Skin::instrument);
    const auto rule = Theme::get().text.withAlpha (0.62f);
    // The width is measured on "gain" in lower case although the panel is given "Gain"; the
    // positions below rest on this width.
    const auto textWidth = std::ceil (velko::stringBounds (Theme::label (12.0f), "gain").getWidth());
    constexpr int ruleY = 9 + 7 + 1; // the title box's middle, one below

    Panel wide ("Gain", Panel::Style::surface);
    wide.setSize (200, 60);
    const auto image = testsupport::renderComponent (wide);
    // The title box ends at 200 - 12 = 188, so 187 is the rule's last pixel and 188 must be empty.
    EXPECT_TRUE (coloursNear (image.getPixelAt (187, ruleY), rule, 2)) << "the rule runs to the title box's end";
    EXPECT_EQ (0, image.getPixelAt (188, ruleY).getAlpha());
    // The title starts at 12 and a gap of 10 follows it; this is the last pixel of that gap.
    EXPECT_EQ (0, image.getPixelAt (12 + (int) textWidth + 10 - 1, ruleY).getAlpha()) << "a gap after the title";
    EXPECT_EQ (0, image.getPixelAt (100, 45).getAlpha()) << "a surface has no background in the light skin";
    EXPECT_LE (testsupport::inkBounds (image, juce::Colours::transparentBlack, 0).getBottom(), 9 + 14) << "nothing below the title";

    // Just too narrow for the rule: the title alone.
    Panel narrow ("Gain", Panel::Style::surface);
    // The side insets take 24, which leaves 8 after the title, less than the gap of 10 that comes
    // before a rule.
    narrow.setSize (24 + (int) textWidth + 8, 60);
    const auto narrowImage = testsupport::renderComponent (narrow);
    // Starting 2 pixels past the measured width leaves room for the last letter's edge.
    for (int x = 12 + (int) textWidth + 2; x < narrow.getWidth(); ++x)
        EXPECT_EQ (0, narrowImage.getPixelAt (x, ruleY).getAlpha()) << "x " << x;
}

TEST (Panel, BackgroundsFollowStyleAndSkin)
{
    struct Case
    {
        Skin skin;
        Panel::Style style;
    };
    // The light skin's surface style is left out here, as it has no background to compare.
    for (const auto& c : { Case { Skin::instrument, Panel::Style::screen }, Case { Skin::dark, Panel::Style::screen },
                           Case { Skin::onyx, Panel::Style::surface } })
    {
        SCOPED_TRACE ("skin " + juce::String ((int) c.skin) + " style " + juce::String ((int) c.style));
        // Declared inside the loop, the scope ends with its case, so one skin is gone before the
        // next is set.
        const testsupport::ThemeScope scope (c.skin);
        Panel panel ("", c.style);
        panel.setSize (120, 80);
        const auto image = testsupport::renderComponent (panel);

        // The middle shows the LCD's glass in the light skin, else the surface gradient
        // half way from `surface` to `widget`.
        const auto& theme = Theme::get();
        const auto expected = c.skin == Skin::instrument
                                  ? Theme::screen().widget.brighter (0.035f).interpolatedWith (Theme::screen().widget.darker (0.025f), 0.5f)
                                  : theme.surface.interpolatedWith (theme.widget, 0.5f).withAlpha (0.92f);
        // With a height of 80, y = 40 is half way down, where the two gradient colours are mixed
        // equally. The empty title keeps text away from this pixel.
        EXPECT_TRUE (coloursNear (image.getPixelAt (30, 40), expected, 3));
        EXPECT_EQ (0, image.getPixelAt (0, 0).getAlpha()) << "rounded corners";
    }
}
} // namespace
