/*
 * Checks the fonts that Theme's role functions build under each skin: their height, kerning,
 * typeface and digit widths. It also checks the table of embedded assets against the files on
 * disk, and the cache that hands out the typefaces. The roles read the skin at the moment they are
 * called, so a test applies a skin first and builds its fonts afterwards. That skin is shared
 * state, which the fixture puts back after each of its tests.
 */
#include "support/gui/GuiTestSupport.h"
#include "velko_gui/Fonts.h"
#include <gtest/gtest.h>

using velko::Skin;
using velko::Theme;
using velko::Weight;

namespace
{
// Tests that apply a skin must use this fixture. Theme::get() and Theme::screen() return
// references to shared objects, and without the reset a skin would carry over into whichever test
// runs next. TearDown also runs after a failed assertion.
class FontsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Theme::get() = Theme();
        Theme::screen() = Theme();
    }

    static void applySkin (Skin skin) { Theme::apply (skin, {}); }
};
} // namespace

TEST_F (FontsTest, AnEmptyTypefaceGivesTheDefaultSansSerifInsteadOfACrash)
{
    // A null typeface must cost nothing but the face: height and kerning are still applied, and
    // the positive width shows that the fallback can measure text.
    const auto font = velko::makeFont (nullptr, 17.0f, 0.05f);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);
    EXPECT_GT (font.getStringWidthFloat ("0123"), 0.0f);
}

TEST_F (FontsTest, RoleHeightsAndKerningAtTheEdgeSizes)
{
    struct Case
    {
        const char* what;
        Skin skin;
        // A function rather than a finished font: the table is built before the loop applies any
        // skin, so a font made here would belong to the wrong one.
        std::function<juce::Font()> make;
        // The size asked for, after any bump, times the factor of the face.
        float height;
        float kerning;
    };
    // Onyx numeric adds 1 to small sizes and never goes below 11: 10 becomes 11, 12.5 becomes
    // 13.5, and 5 becomes 11 rather than 6. Size 13 is left alone, so 12.5 comes out larger than
    // 13. The result is multiplied by 1.355, giving 14.905 for size 10. Display skips the bump,
    // hence 13.55 for size 10. In the dark skin numeric(10) is bumped too, but font(10) is not:
    // 1.12 * 10 = 11.2. Dark display tightens its kerning with weight, from -0.005 at 500 to
    // -0.025 at 700.
    const Case cases[] = {
        // Onyx: figures and labels in the plate face, small sizes bumped a step.
        { "onyx numeric(10)", Skin::onyx, [] { return Theme::numeric (10.0f); }, 1.355f * 11.0f, 0.02f },
        { "onyx numeric(12.5)", Skin::onyx, [] { return Theme::numeric (12.5f); }, 1.355f * 13.5f, 0.02f },
        { "onyx numeric(13)", Skin::onyx, [] { return Theme::numeric (13.0f); }, 1.355f * 13.0f, 0.02f },
        { "onyx numeric(5) bumps to 11", Skin::onyx, [] { return Theme::numeric (5.0f); }, 1.355f * 11.0f, 0.02f },
        { "onyx font(9, extraBold)", Skin::onyx, [] { return Theme::font (9.0f, Weight::extraBold); }, 12.5f, 0.0f },
        { "onyx font(15)", Skin::onyx, [] { return Theme::font (15.0f); }, 15.0f, 0.0f },
        { "onyx label(10)", Skin::onyx, [] { return Theme::label (10.0f); }, 1.355f * 11.0f, 0.02f },
        { "onyx display(20, 700)", Skin::onyx, [] { return Theme::display (20.0f, 700.0f); }, 1.355f * 20.0f, 0.02f },
        { "onyx display(10, 800) is not bumped", Skin::onyx, [] { return Theme::display (10.0f, 800.0f); }, 13.55f, 0.02f },
        { "onyx hand(30)", Skin::onyx, [] { return Theme::hand (30.0f); }, 30.0f, 0.0f },
        { "onyx mono(9)", Skin::onyx, [] { return Theme::mono (9.0f, true); }, 1.355f * 11.0f, 0.02f },
        // Light and dark: Geist, scaled to match the onyx faces' apparent size.
        { "dark font(10)", Skin::dark, [] { return Theme::font (10.0f); }, 11.2f, 0.0f },
        { "dark numeric(10)", Skin::dark, [] { return Theme::numeric (10.0f); }, 1.08f * 11.0f, 0.0f },
        { "dark label(14)", Skin::dark, [] { return Theme::label (14.0f); }, 1.12f * 14.0f, 0.01f },
        { "dark display(20, 700)", Skin::dark, [] { return Theme::display (20.0f, 700.0f); }, 22.4f, -0.025f },
        { "dark display(20, 500)", Skin::dark, [] { return Theme::display (20.0f, 500.0f); }, 22.4f, -0.005f },
        { "light screenLabel(10)", Skin::instrument, [] { return Theme::screenLabel (10.0f); }, 1.08f * 11.0f, 0.0f },
        { "dark screenLabel(10)", Skin::dark, [] { return Theme::screenLabel (10.0f); }, 1.12f * 11.0f, 0.01f },
        { "light condensed(10)", Skin::instrument, [] { return Theme::condensed (10.0f); }, 11.2f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Must come before make(), which reads the current skin.
        applySkin (c.skin);
        const auto font = c.make();
        EXPECT_NEAR (font.getHeight(), c.height, 1e-4f);
        EXPECT_NEAR (font.getExtraKerningFactor(), c.kerning, 1e-6f);
    }
}

TEST_F (FontsTest, StringBoundsSpanTheLineWithItsTrailingSpace)
{
    const auto font = velko::makeFont (nullptr, 20.0f);
    // The bounds are measured from advances, not ink, so the trailing space counts towards the
    // width.
    const auto bounds = velko::stringBounds (font, "Gain ");

    EXPECT_NEAR (bounds.getWidth(), font.getStringWidthFloat ("Gain "), 0.01f);
    EXPECT_GT (bounds.getWidth(), velko::stringBounds (font, "Gain").getWidth());
    // The baseline is y 0, so the top is the negative ascent and the height is the font's full
    // height, whatever the letters are.
    EXPECT_NEAR (bounds.getY(), -font.getAscent(), 0.01f);
    EXPECT_NEAR (bounds.getHeight(), font.getHeight(), 0.01f);
    EXPECT_TRUE (velko::stringBounds (font, {}).isEmpty());
}

//==============================================================================
// The embedded assets

#include <VelkoAssets.h>

TEST (VelkoAssets, FourteenResourcesInOrderWithTheirFilesSizes)
{
    // The order matters, as entry i is compared with resource i. An asset added or moved must be
    // added or moved here too.
    const char* const expected[] = {
        "Geist-Regular.ttf", "Geist-Medium.ttf", "Geist-SemiBold.ttf", "Geist-Bold.ttf",
        "Geist-ExtraBold.ttf", "RobotoCondensed-Medium.ttf", "RobotoCondensed-Bold.ttf",
        "Inter-Regular.ttf", "Inter-Medium.ttf", "Inter-SemiBold.ttf", "Inter-Bold.ttf",
        "SedgwickAve-Regular.ttf", "SedgwickAveDisplay-Regular.ttf", "morrick-b.png"
    };
    // Fatal, because the loop below runs to the resource count and would read past the end of
    // expected if the list were longer.
    ASSERT_EQ (VelkoAssets::namedResourceListSize, 14);

    // The sizes are compared with the source files, so the asset folder must be present when the
    // test runs.
    const juce::File assetFolder { VELKO_ASSET_DIR };
    for (int i = 0; i < VelkoAssets::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (expected[i]);
        EXPECT_STREQ (VelkoAssets::originalFilenames[i], expected[i]);

        // The array is named after the file: "Inter-Regular.ttf" -> InterRegular_ttf.
        const auto name = juce::String (expected[i]).removeCharacters ("-").replaceCharacter ('.', '_');
        EXPECT_EQ (juce::String (VelkoAssets::namedResourceList[i]), name);

        int size = 0;
        // size is filled in by the call. The name must match the generated one exactly:
        // "morrick-b.png" is found as morrickb_png.
        const auto* data = VelkoAssets::getNamedResource (VelkoAssets::namedResourceList[i], size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ ((juce::int64) size, assetFolder.getChildFile (expected[i]).getSize());
        // juce::File reports size 0 for a file that does not exist, so equal sizes alone could
        // hold with both at zero.
        EXPECT_GT (size, 1000);
    }
}

TEST (VelkoAssets, TheMarkIsA90By240PngWithAlpha)
{
    const auto mark = juce::ImageFileFormat::loadFrom (VelkoAssets::morrickb_png, (size_t) VelkoAssets::morrickb_pngSize);
    ASSERT_TRUE (mark.isValid());
    EXPECT_EQ (mark.getWidth(), 90);
    EXPECT_EQ (mark.getHeight(), 240);
    EXPECT_TRUE (mark.hasAlphaChannel());

    // A mark, not a filled block: opaque strokes on a see-through ground.
    const auto opaque = testsupport::countPixels (mark, [] (juce::Colour c) { return c.getAlpha() == 255; });
    const auto clear = testsupport::countPixels (mark, [] (juce::Colour c) { return c.getAlpha() == 0; });
    // A fifth of the 21600 pixels is 4320. Half-transparent pixels at the edges of strokes count
    // towards neither side.
    EXPECT_GT (opaque, 90 * 240 / 5);
    EXPECT_GT (clear, 90 * 240 / 5);
}

TEST_F (FontsTest, EachSlotIsItsFamilyAndStyleAndIsParsedOnce)
{
    // Family and style in slot order; the index here is the slot number passed to the cache.
    const std::pair<const char*, const char*> expected[] = {
        { "Geist", "Regular" },
        { "Geist", "Medium" },
        { "Geist", "SemiBold" },
        { "Geist", "Bold" },
        { "Geist", "ExtraBold" },
        { "Roboto Condensed", "Medium" },
        { "Roboto Condensed", "Bold" },
        { "Inter", "Regular" },
        { "Inter", "Medium" },
        { "Inter", "SemiBold" },
        { "Inter", "Bold" },
        { "Sedgwick Ave", "Regular" },
        { "Sedgwick Ave Display", "Regular" }
    };
    // Keeps the table and the slots in step at compile time, so expected[slot] stays in range when
    // a slot is added.
    static_assert (std::size (expected) == velko::FontCache::numSlots);

    auto& cache = velko::FontCache::get();
    for (int slot = 0; slot < velko::FontCache::numSlots; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto face = cache.face (slot);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), expected[slot].first);
        EXPECT_EQ (face->getStyle(), expected[slot].second);
        // The same pointer again means that the second request got the stored typeface, not a
        // newly parsed one. The comparisons of faces in the next test rely on this.
        EXPECT_EQ (cache.face (slot).get(), face.get());
    }

    // Weights out of range are clamped: -2 gives the first Geist face and 9 the last. Inter has
    // four faces, so index 4, which is extra bold in Geist, falls back to bold.
    EXPECT_EQ (velko::geistFace (-2).get(), cache.face (velko::FontCache::geistRegular).get());
    EXPECT_EQ (velko::geistFace (9).get(), cache.face (velko::FontCache::geistExtraBold).get());
    EXPECT_EQ (velko::interFace (4).get(), cache.face (velko::FontCache::interBold).get());
}

TEST_F (FontsTest, OnyxRolesPickTheirFaces)
{
    applySkin (Skin::onyx);
    const auto plateMedium = velko::plateFace (0), plateBold = velko::plateFace (1);

    EXPECT_EQ (Theme::font (9.0f, Weight::extraBold).getTypefacePtr(), velko::interFace (3));
    EXPECT_EQ (Theme::font (14.0f, 1).getTypefacePtr(), velko::interFace (1)); // plain int weights too
    // The plate has two faces, and the bold one is reserved for the heaviest weight: display
    // switches to it at 800 but not at 700, numeric at extraBold but not at bold. Mono stays with
    // the medium face even when its flag is true.
    EXPECT_EQ (Theme::display (20.0f, 700.0f).getTypefacePtr(), plateMedium);
    EXPECT_EQ (Theme::display (20.0f, 800.0f).getTypefacePtr(), plateBold);
    EXPECT_EQ (Theme::numeric (12.0f, Weight::bold).getTypefacePtr(), plateMedium);
    EXPECT_EQ (Theme::numeric (12.0f, Weight::extraBold).getTypefacePtr(), plateBold);
    EXPECT_EQ (Theme::label (12.0f).getTypefacePtr(), plateMedium);
    EXPECT_EQ (Theme::mono (12.0f, true).getTypefacePtr(), plateMedium);
    EXPECT_EQ (Theme::typeface (Weight::extraBold), plateBold);
    EXPECT_EQ (Theme::hand (20.0f).getTypefacePtr(), velko::handFace (false));
    EXPECT_EQ (Theme::hand (20.0f, true).getTypefacePtr(), velko::handFace (true));

    // The same roles must follow a change of skin within one test, so no face from onyx may
    // linger.
    applySkin (Skin::dark);
    EXPECT_EQ (Theme::font (14.0f, Weight::semiBold).getTypefacePtr()->getName(), "Geist");
    EXPECT_EQ (Theme::typeface (Weight::bold), velko::geistFace (3));
}

TEST_F (FontsTest, ReadoutFiguresHaveEqualAdvancesAndATrueMinus)
{
    for (auto skin : { Skin::onyx, Skin::dark, Skin::instrument })
    {
        applySkin (skin);
        // The list is built anew on each pass, after the skin is applied, so its fonts belong to
        // that skin.
        for (const auto& font : { Theme::numeric (12.0f), Theme::numeric (12.0f, Weight::extraBold), Theme::mono (11.0f) })
        {
            SCOPED_TRACE ("skin " + juce::String ((int) skin) + " " + font.getTypefaceName() + " " + font.getTypefaceStyle());
            // Zero sets the width that the other nine digits must match, so that a readout does
            // not shift sideways as its value changes.
            const auto zero = font.getStringWidthFloat ("0");
            for (char digit = '1'; digit <= '9'; ++digit)
                EXPECT_NEAR (font.getStringWidthFloat (juce::String::charToString (digit)), zero, 1e-3f) << digit;
            // Whole strings are compared as well: both have a minus, three digits and a point, so
            // they differ only in which digits they hold.
            EXPECT_NEAR (font.getStringWidthFloat ("-12.5"), font.getStringWidthFloat ("-88.8"), 1e-3f);

            // U+2212, the minus of negative readouts, is a bar of the face's own, not
            // the tall box it draws for characters it lacks.
            juce::Path minus;
            font.getTypefacePtr()->getOutlineForGlyph (0x2212, minus);
            const auto bar = minus.getBounds();
            // A bar is more than three times as wide as it is high, which a tall box is not. An
            // empty outline fails too, since 0 is not greater than 0.
            EXPECT_GT (bar.getWidth(), 3.0f * bar.getHeight());
        }
    }
}
