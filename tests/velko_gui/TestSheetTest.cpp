// The test sheet: every palette swatch, each font role at its sizes and the maker's
// mark, written to <build>/snapshots for a person to look at, and probed here.
#include "support/gui/GuiTestSupport.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/Finish.h"
#include "velko_gui/onyx/OnyxColours.h"
#include <VelkoAssets.h>
#include <gtest/gtest.h>

using velko::Skin;
using velko::Theme;
using velko::Weight;

namespace
{
constexpr int sheetWidth = 1320, sheetHeight = 1000;
constexpr int swatchSize = 22, rowHeight = 26, columnWidth = 200;
const juce::Colour paper { 0xff202024 };

// One column of the sheet: a skin and which of its two themes to show.
struct ThemeColumn
{
    const char* title;
    Skin skin;
    // Chooses Theme::screen() over Theme::get() once the skin is applied.
    bool screen;
};

// Both the painter and the probes walk this table by index, so a column's place in it is its place
// on the sheet.
const ThemeColumn themeColumns[] = {
    { "dark", Skin::dark, false },
    { "light", Skin::instrument, false },
    { "light screen", Skin::instrument, true },
    { "onyx", Skin::onyx, false },
};

// The three swatch functions are shared by painting and probing, so a moved swatch is still probed
// in the right place. Column 1, slot 2 is at (20 + 200, 50 + 52) = (220, 102).
juce::Point<int> themeSwatch (int column, int slot) { return { 20 + column * columnWidth, 50 + slot * rowHeight }; }
// Swatches step by 44 both ways and are painted 36 wide, which leaves gaps of 8. Finish 1, slot 3
// is at (152, 664).
juce::Point<int> paletteSwatch (int finish, int slot) { return { 20 + slot * 44, 620 + finish * 44 }; }
juce::Point<int> namedSwatch (int index) { return { 20 + index * 64, 730 }; }

void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
            const juce::Font& font = velko::makeFont (velko::interFace (0), 13.0f))
{
    g.setColour (colour);
    g.setFont (font);
    velko::text::drawText (g, text, area, juce::Justification::centredLeft, true);
}

// Applies each column's skin to the shared theme and leaves the last one applied; renderSheet()
// resets it afterwards.
void paintThemeColumns (juce::Graphics& g)
{
    for (int column = 0; column < (int) std::size (themeColumns); ++column)
    {
        const auto& c = themeColumns[column];
        // Must come before the theme is read, since get() and screen() return whatever the last
        // apply() set.
        Theme::apply (c.skin, {});
        // A copy, so the colours used for this column do not depend on the shared theme staying
        // put.
        const auto theme = c.screen ? Theme::screen() : Theme::get();

        const auto top = themeSwatch (column, 0);
        g.setColour (theme.window);
        // The ground is painted before the swatches that lie on it. It starts 34 above the first
        // swatch to take in the title, which starts 30 above.
        g.fillRect (top.x - 8, top.y - 34, columnWidth - 10, Theme::numColourSlots * rowHeight + 40);
        label (g, c.title, { top.x, top.y - 30, 180, 24 }, theme.text);

        for (int slot = 0; slot < Theme::numColourSlots; ++slot)
        {
            const auto at = themeSwatch (column, slot);
            g.setColour (theme.slot (slot));
            g.fillRect (at.x, at.y, swatchSize, swatchSize);
            label (g, Theme::colourSlotNames[slot], { at.x + swatchSize + 8, at.y, 150, swatchSize }, theme.text);
        }
    }
}

void paintOnyxColours (juce::Graphics& g)
{
    using velko::onyx::Finish;
    const std::pair<const char*, Finish> finishes[] = { { "black", Finish::black }, { "purple", Finish::purple } };

    label (g, "onyx finish palettes", { 20, 590, 300, 24 }, juce::Colours::white);
    for (int f = 0; f < 2; ++f)
    {
        // The palette is looked up by finish, so the skin left over from the theme columns does
        // not matter here.
        const auto& palette = velko::onyx::paletteFor (finishes[f].second);
        for (int slot = 0; slot < velko::onyx::Palette::numSlots; ++slot)
        {
            const auto at = paletteSwatch (f, slot);
            g.setColour (palette[slot]);
            g.fillRect (at.x, at.y, 36, 36);
        }
        // The name stands to the right at a fixed place: 20 + 14 * 44 + 4 = 640.
        label (g, finishes[f].first, { paletteSwatch (f, 14).x + 4, paletteSwatch (f, 0).y, 80, 36 }, juce::Colours::white);
    }

    namespace colours = velko::onyx::colours;
    // The order matters to the test, which probes index 9 and expects clip there.
    const juce::Colour named[] = { colours::stone, colours::pearl, colours::pearlBright, colours::lilac, colours::ice,
                                   colours::bolt, colours::boltBright, colours::slabViolet, colours::slabBlue, colours::clip };
    for (int i = 0; i < (int) std::size (named); ++i)
    {
        const auto at = namedSwatch (i);
        g.setColour (named[i]);
        g.fillRect (at.x, at.y, 56, 30);
    }
}

void paintFontRoles (juce::Graphics& g)
{
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // the 2 and 4 of 24.0 would become part of the last escape.
    const juce::String sample = juce::CharPointer_UTF8 ("Threshold \xe2\x88\x92"
                                                        "24.0 dB 0123456789");
    struct Role
    {
        const char* name;
        // A function and not a ready font, because the same role is made again after each skin is
        // applied and may come out differently.
        std::function<juce::Font()> make;
    };
    const Role roles[] = {
        { "font 9 (extraBold)", [] { return Theme::font (9.0f, Weight::extraBold); } },
        { "font 12.5", [] { return Theme::font (12.5f); } },
        { "font 15 medium", [] { return Theme::font (15.0f, Weight::medium); } },
        { "numeric 10", [] { return Theme::numeric (10.0f); } },
        { "numeric 12.5", [] { return Theme::numeric (12.5f); } },
        { "numeric 13 bold", [] { return Theme::numeric (13.0f, Weight::bold); } },
        { "label 10", [] { return Theme::label (10.0f); } },
        { "screenLabel 10", [] { return Theme::screenLabel (10.0f); } },
        { "mono 11", [] { return Theme::mono (11.0f); } },
        { "display 20 @700", [] { return Theme::display (20.0f, 700.0f); } },
        { "display 20 @800", [] { return Theme::display (20.0f, 800.0f); } },
        { "hand 24", [] { return Theme::hand (24.0f); } },
        { "hand 24 display", [] { return Theme::hand (24.0f, true); } },
    };

    // Each skin with the left edge of its column: 840 and 1080.
    const std::pair<Skin, int> skins[] = { { Skin::onyx, 840 }, { Skin::dark, 840 + 240 } };
    for (const auto& [skin, x] : skins)
    {
        // Applied before any role is made, so that the fonts below belong to this skin.
        Theme::apply (skin, {});
        label (g, skin == Skin::onyx ? "onyx fonts" : "light / dark fonts", { x, 16, 220, 24 }, juce::Colours::white);
        int y = 50;
        for (const auto& role : roles)
        {
            const auto font = role.make();
            label (g, role.name, { x, y, 220, 14 }, juce::Colours::grey, velko::makeFont (velko::interFace (0), 11.0f));
            label (g, sample, { x, y + 14, 230, (int) std::ceil (font.getHeight()) + 2 }, juce::Colour (0xffeeeef1), font);
            // The name takes 14 and the sample its rounded-up height plus 2; a step of height plus
            // 24 leaves 8 between roles. A font 15 high moves on by 39.
            y += 18 + (int) std::ceil (font.getHeight()) + 6;
        }
    }
}

void paintMark (juce::Graphics& g)
{
    const auto mark = juce::ImageFileFormat::loadFrom (VelkoAssets::morrickb_png, (size_t) VelkoAssets::morrickb_pngSize);
    label (g, "mark", { 700, 600, 100, 24 }, juce::Colours::white);
    g.setColour (velko::onyx::colours::stone);
    g.fillRect (700, 630, 110, 260);
    g.drawImageAt (mark, 710, 640);
    // Set after the full-size copy and before the scaled one, which is the one that needs
    // resampling.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (mark, juce::Rectangle<float> (820.0f, 640.0f, 9.75f, 26.0f)); // as the onyx header shows it
}

// Draws the whole sheet at the given scale. All positions are in unscaled units, and the shared
// themes are back at their defaults on return.
juce::Image renderSheet (float scale)
{
    auto image = testsupport::renderPainting (
        sheetWidth, sheetHeight, scale, [] (juce::Graphics& g) {
            paintThemeColumns (g);
            paintOnyxColours (g);
            paintFontRoles (g);
            paintMark (g);
        },
        paper);

    // The painters applied several skins to shared state. Without this reset the last skin would
    // leak into whatever runs next.
    Theme::get() = Theme();
    Theme::screen() = Theme();
    return image;
}

// Reads the middle of a swatch, away from its blended edges. A swatch of 22 at (20, 50) has its
// centre at (31, 61), which is pixel (62, 122) at scale 2.
juce::Colour centreOf (const juce::Image& sheet, juce::Point<int> swatchTopLeft, int size, float scale)
{
    const auto centre = (swatchTopLeft.toFloat() + juce::Point<float> ((float) size, (float) size) * 0.5f) * scale;
    return sheet.getPixelAt ((int) centre.x, (int) centre.y);
}
} // namespace

TEST (TestSheet, ShowsEverySwatchFontRoleAndTheMark)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        const auto sheet = renderSheet (scale);
        testsupport::writeSnapshot (sheet, scale == 1.0f ? "test-sheet" : "test-sheet@2x");

        // Opaque theme slots show their own colour.
        for (int column = 0; column < (int) std::size (themeColumns); ++column)
        {
            // Rendering has reset the themes, so the skin is applied again to get the expected
            // colours.
            Theme::apply (themeColumns[column].skin, {});
            const auto theme = themeColumns[column].screen ? Theme::screen() : Theme::get();
            for (int slot = 0; slot < Theme::numColourSlots; ++slot)
            {
                // A translucent slot blends with the window colour beneath it, so its pixel would
                // not equal the slot's own value.
                if (! theme.slot (slot).isOpaque())
                    continue;
                // The tolerance is 0: a plain opaque fill must come out exactly.
                EXPECT_TRUE (testsupport::coloursNear (centreOf (sheet, themeSwatch (column, slot), swatchSize, scale),
                                                       theme.slot (slot), 0))
                    << themeColumns[column].title << " " << Theme::colourSlotNames[slot];
            }
        }
        // Reset here too, because the loop above left the last column's skin applied.
        Theme::get() = Theme();
        Theme::screen() = Theme();

        for (int slot = 0; slot < velko::onyx::Palette::numSlots; ++slot)
        {
            EXPECT_TRUE (testsupport::coloursNear (centreOf (sheet, paletteSwatch (0, slot), 36, scale),
                                                   velko::onyx::paletteFor (velko::onyx::Finish::black)[slot], 0));
            EXPECT_TRUE (testsupport::coloursNear (centreOf (sheet, paletteSwatch (1, slot), 36, scale),
                                                   velko::onyx::paletteFor (velko::onyx::Finish::purple)[slot], 0));
        }
        // Named swatches are 56 by 30. A size of 30 gives (611, 745), which is left of the middle
        // but well inside.
        EXPECT_TRUE (testsupport::coloursNear (centreOf (sheet, namedSwatch (9), 30, scale), velko::onyx::colours::clip, 0));

        // The mark's stem is pearl on the stone ground.
        const auto stem = sheet.getPixelAt ((int) (728 * scale), (int) (760 * scale));
        // The mark is drawn from (710, 640), so the probe at (728, 760) lies 18 across and 120
        // down in it.
        EXPECT_GT (stem.getBrightness(), 0.7f);
    }
}

TEST (TestSheet, RendersTheSameEveryTime)
{
    // At 1.5 many edges fall between pixels, so the blending must repeat exactly as well.
    EXPECT_EQ (testsupport::imageHash (renderSheet (1.5f)), testsupport::imageHash (renderSheet (1.5f)));
}
