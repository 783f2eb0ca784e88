#include "velko_gui/Fonts.h"
#include <gtest/gtest.h>

using velko::Skin;
using velko::Theme;
using velko::Weight;

namespace
{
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
    const auto font = velko::makeFont (nullptr, 17.0f, 0.05f);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);
    EXPECT_GT (font.getStringWidthFloat ("0123"), 0.0f);
}

TEST_F (FontsTest, RoleHeightsAndKerningAtTheEdgeSizes)
{
    struct Case { const char* what; Skin skin; std::function<juce::Font()> make; float height; float kerning; };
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
        applySkin (c.skin);
        const auto font = c.make();
        EXPECT_NEAR (font.getHeight(), c.height, 1e-4f);
        EXPECT_NEAR (font.getExtraKerningFactor(), c.kerning, 1e-6f);
    }
}

TEST_F (FontsTest, StringBoundsSpanTheLineWithItsTrailingSpace)
{
    const auto font = velko::makeFont (nullptr, 20.0f);
    const auto bounds = velko::stringBounds (font, "Gain ");

    EXPECT_NEAR (bounds.getWidth(), font.getStringWidthFloat ("Gain "), 0.01f);
    EXPECT_GT (bounds.getWidth(), velko::stringBounds (font, "Gain").getWidth());
    EXPECT_NEAR (bounds.getY(), -font.getAscent(), 0.01f);
    EXPECT_NEAR (bounds.getHeight(), font.getHeight(), 0.01f);
    EXPECT_TRUE (velko::stringBounds (font, {}).isEmpty());
}
