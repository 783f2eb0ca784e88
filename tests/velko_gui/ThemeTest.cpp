/*
 * Pins down the colours and accents that Theme::apply leaves in the main and screen instances, and
 * the rules behind effectiveSkin, onLightAccent and bandColour. The expected colours sit in one
 * table with a row per slot, and expectColumn walks a Theme against the column for the skin and
 * instance under test. Both instances, the lock and the override are reached through static
 * functions and outlive a test, so the fixture puts them back afterwards. A test therefore applies
 * or sets what it needs first and then reads the shared state.
 */
#include "velko_gui/Theme.h"
#include "velko_gui/onyx/OnyxColours.h"
#include <gtest/gtest.h>

using velko::Accent;
using velko::Skin;
using velko::Theme;

namespace
{
// The theme is process-wide: every test leaves it as a fresh process has it.
class ThemeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Theme::get() = Theme();
        Theme::screen() = Theme();
        // Theme::apply is not what clears these two: left engaged, a lock or an override would go
        // on deciding effectiveSkin in the next test.
        Theme::lockedSkin().reset();
        Theme::skinOverride().reset();
    }

    // The four colours differ from one another, so sameAccent notices two swapped fields. All are
    // opaque, which keeps onLightAccent from deriving a colour of its own.
    const Accent productAccent { juce::Colour (0xff12a0e0), juce::Colour (0xffe01260),
                                 juce::Colour (0xff3060c0), juce::Colour (0xff808080) };
};

// The light skin's screen uses this colour at full strength for text and good, and at lower alpha
// for its lines, overlays and dimmer texts.
const juce::Colour ink { 0xff1c2218 };

// Takes the alpha as a fraction and lets JUCE turn it into a byte, so the table rounds as JUCE
// does: 0.2 becomes 51, giving 0x331C2218.
juce::uint32 inkAt (float alpha) { return ink.withAlpha (alpha).getARGB(); }

// One colour slot with its ARGB value in each situation. Dark and onyx need one column because
// both instances get the same palette there; the light skin needs two.
struct SlotRow
{
    const char* name;
    juce::uint32 byDefault, dark, lightMain, lightScreen, onyx;
};

// Rows must keep the order of Theme::colourSlotNames, as they are matched by index. The byDefault
// and dark columns differ in textDim and textFaint alone, so those two rows tell an applied dark
// skin from an untouched theme.
const SlotRow palettes[] = {
    { "base", 0xFF07090D, 0xFF07090D, 0xFFC6C6BF, 0xFFC4CBB3, 0xFF050506 },
    { "window", 0xFF0D1117, 0xFF0D1117, 0xFFD4D4CE, 0xFFBAC1A9, 0xFF0A0A0C },
    { "well", 0xFF131821, 0xFF131821, 0xFFE2E2DC, 0xFFB3BBA2, 0xFF101013 },
    { "widget", 0xFF11161E, 0xFF11161E, 0xFFDCDCD6, 0xFFB3BBA2, 0xFF0D0D10 },
    { "surface", 0xFF1A212C, 0xFF1A212C, 0xFFECECE7, 0xFFBEC5AD, 0xFF15151A },
    { "raised", 0xFF222A36, 0xFF222A36, 0xFFECECE7, 0xFFBEC5AD, 0xFF17171C },
    { "raisedHi", 0xFF2B3442, 0xFF2B3442, 0xFFF6F6F2, 0xFFC7CDB6, 0xFF222229 },
    { "line", 0x14FFFFFF, 0x14FFFFFF, 0x26141514, inkAt (0.18f), 0x18EDEAF2 },
    { "lineStrong", 0x26FFFFFF, 0x26FFFFFF, 0x55141514, inkAt (0.38f), 0x2CEDEAF2 },
    { "overlayFaint", 0x0DFFFFFF, 0x0DFFFFFF, 0x14141514, inkAt (0.09f), 0x10EDEAF2 },
    { "overlay", 0x1AFFFFFF, 0x1AFFFFFF, 0x33141514, inkAt (0.2f), 0x22EDEAF2 },
    { "text", 0xFFE9EDF3, 0xFFE9EDF3, 0xFF141514, ink.getARGB(), 0xFFEDEAF2 },
    { "textDim", 0xFF8E98A8, 0xFF9AA4B3, 0xFF4A4C49, inkAt (0.86f), 0xFFAAA7B5 },
    { "textFaint", 0xFF566070, 0xFF808A9A, 0xFF585A55, inkAt (0.78f), 0xFF8A8796 },
    { "textDisabled", 0xFF3C4452, 0xFF3C4452, 0xFFA3A59F, inkAt (0.3f), 0xFF3A3942 },
    { "danger", 0xFFFF4D5E, 0xFFFF4D5E, 0xFFD93B2B, 0xFF7A2416, 0xFFFF6B7A },
    { "warning", 0xFFFFB547, 0xFFFFB547, 0xFFE0A106, 0xFF4F4210, 0xFFFFC46B },
    { "good", 0xFF3DDC97, 0xFF3DDC97, 0xFF2F9E5B, ink.getARGB(), 0xFF8DB8FF },
    { "frame", 0xFF07090D, 0xFF07090D, 0xFFBFC1BD, 0xFF07090D, 0xFF000000 },
    { "highlight", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFDCDCD6, 0xFFCFD5C0, 0xFFF2EFFA },
};

// The column is a pointer to member, so one loop serves all five columns of the table.
void expectColumn (const Theme& theme, juce::uint32 SlotRow::*column, const char* what)
{
    // A slot added without a row stops here, before the loop could read past the table. ASSERT
    // returns from this helper only; the calling test carries on.
    ASSERT_EQ (std::size (palettes), (size_t) Theme::numColourSlots);
    for (int i = 0; i < Theme::numColourSlots; ++i)
    {
        SCOPED_TRACE (juce::String (what) + " " + palettes[i].name);
        // Checking the name as well catches reordered slots whose colours match, such as surface
        // and raised in the light skin, both 0xFFECECE7.
        EXPECT_STREQ (Theme::colourSlotNames[i], palettes[i].name);
        EXPECT_EQ (theme.slot (i).getARGB(), palettes[i].*column);
    }
}

bool sameAccent (const Accent& a, const Accent& b)
{
    return a.main == b.main && a.second == b.second && a.onLight == b.onLight && a.soft == b.soft;
}
} // namespace

TEST_F (ThemeTest, BeforeAnyApplyBothInstancesHoldTheDarkDefaults)
{
    for (auto* theme : { &Theme::get(), &Theme::screen() })
    {
        expectColumn (*theme, &SlotRow::byDefault, "default");
        EXPECT_TRUE (theme->dark);
        EXPECT_EQ (theme->skin, Skin::dark);
        EXPECT_EQ (theme->accent.main.getARGB(), 0xFFFF9A3Cu);
        EXPECT_EQ (theme->accent.second.getARGB(), 0xFFFF3D6Eu);
        EXPECT_EQ (theme->accent.onLight.getARGB(), 0xFFFFBF1Au);
        EXPECT_EQ (theme->accent.soft.getARGB(), 0xFFE4B09Au);
    }
}

TEST_F (ThemeTest, DarkSkinHasItsOwnDimTextsAndTheProductAccent)
{
    Theme::apply (Skin::dark, productAccent);

    for (auto* theme : { &Theme::get(), &Theme::screen() })
    {
        expectColumn (*theme, &SlotRow::dark, "dark");
        EXPECT_TRUE (theme->dark);
        EXPECT_TRUE (sameAccent (theme->accent, productAccent));
    }
    EXPECT_EQ (Theme::get().skin, Skin::dark);
}

TEST_F (ThemeTest, LightSkinMainIsLightAndItsScreenIsAnLcdDrawnInInk)
{
    Theme::apply (Skin::instrument, productAccent);

    expectColumn (Theme::get(), &SlotRow::lightMain, "light main");
    expectColumn (Theme::screen(), &SlotRow::lightScreen, "light screen");
    EXPECT_FALSE (Theme::get().dark);
    EXPECT_FALSE (Theme::screen().dark);
    EXPECT_EQ (Theme::get().skin, Skin::instrument);
    EXPECT_TRUE (sameAccent (Theme::get().accent, productAccent));

    // Whatever the product's accent, screen traces are drawn in the LCD's ink.
    const auto& screenAccent = Theme::screen().accent;
    EXPECT_EQ (screenAccent.main, ink);
    EXPECT_EQ (screenAccent.second, ink.withAlpha (0.8f));
    EXPECT_EQ (screenAccent.onLight, productAccent.onLight);
    EXPECT_EQ (screenAccent.soft, productAccent.soft);
}

TEST_F (ThemeTest, OnyxDiscardsTheProductAccent)
{
    Theme::apply (Skin::onyx, productAccent);

    for (auto* theme : { &Theme::get(), &Theme::screen() })
    {
        expectColumn (*theme, &SlotRow::onyx, "onyx");
        EXPECT_TRUE (theme->dark);
        EXPECT_EQ (theme->skin, Skin::onyx);
        EXPECT_EQ (theme->accent.onLight.getARGB(), 0xFFD8CCFFu);
        EXPECT_EQ (theme->accent.soft.getARGB(), 0xFF1B1834u);
    }
    // The two instances share onLight and soft but not main and second, so these are checked one
    // instance at a time.
    EXPECT_EQ (Theme::get().accent.main.getARGB(), 0xFFD8CCFFu);
    EXPECT_EQ (Theme::get().accent.second.getARGB(), 0xFF9EC0FFu);
    EXPECT_EQ (Theme::screen().accent.main.getARGB(), 0xFFEDEAF2u);
    EXPECT_EQ (Theme::screen().accent.second.getARGB(), 0xFFC9C4DCu);
}

TEST_F (ThemeTest, ApplyLeavesNothingOfThePreviousSkin)
{
    // The light skin goes first because it gives the screen a palette and an accent unlike the
    // main ones; anything dark failed to overwrite would show up in the screen instance.
    Theme::apply (Skin::instrument, productAccent);
    Theme::apply (Skin::dark, productAccent);

    expectColumn (Theme::screen(), &SlotRow::dark, "dark after light");
    EXPECT_TRUE (sameAccent (Theme::screen().accent, productAccent));
    EXPECT_TRUE (Theme::screen().dark);
}

TEST_F (ThemeTest, LockBeatsOverrideBeatsStoredChoice)
{
    EXPECT_EQ (Theme::effectiveSkin (Skin::dark), Skin::dark);

    Theme::skinOverride() = Skin::instrument;
    EXPECT_EQ (Theme::effectiveSkin (Skin::dark), Skin::instrument);

    // The override is still set to instrument here, so getting onyx shows that the lock is
    // consulted before it.
    Theme::lockedSkin() = Skin::onyx;
    EXPECT_EQ (Theme::effectiveSkin (Skin::dark), Skin::onyx);
    EXPECT_EQ (Theme::effectiveSkin (Skin::instrument), Skin::onyx);

    // So an editor resolving a stored "dark" under the lock shows onyx, never the
    // product's accent.
    Theme::apply (Theme::effectiveSkin (Skin::dark), productAccent);
    EXPECT_EQ (Theme::get().skin, Skin::onyx);
    EXPECT_FALSE (sameAccent (Theme::get().accent, productAccent));
}

TEST_F (ThemeTest, OnLightAccentIsDerivedOnlyWhenTransparent)
{
    EXPECT_EQ (velko::onLightAccent (productAccent), productAccent.onLight);

    auto derived = productAccent;
    // Zero alpha is the mark of an accent without its own onLight colour; the main colour is then
    // toned down to 85% saturation and 82% brightness.
    derived.onLight = juce::Colours::transparentBlack;
    const auto expected = productAccent.main.withMultipliedSaturation (0.85f).withMultipliedBrightness (0.82f);
    EXPECT_EQ (velko::onLightAccent (derived), expected);
    // Guards the test itself: if the factors left main unchanged, returning main as it stands
    // would pass too.
    EXPECT_NE (expected, productAccent.main);
}

TEST_F (ThemeTest, BandColoursClampNegativeIndicesAndWrapEveryEight)
{
    struct Case
    {
        Skin skin;
        int index;
        juce::uint32 expected;
    };
    // Index -3 clamps to 0 and gives the colour of index 0, instead of wrapping round to 5. Index
    // 9 wraps to 9 - 8 = 1, so it shares 0xFF5B3FA8 with index 1 in the instrument skin.
    const Case cases[] = {
        { Skin::instrument, -3, 0xFF0A5F75 },
        { Skin::instrument, 0, 0xFF0A5F75 },
        { Skin::instrument, 1, 0xFF5B3FA8 },
        { Skin::instrument, 7, 0xFFA02222 },
        { Skin::instrument, 9, 0xFF5B3FA8 },
        { Skin::dark, -3, 0xFF3DE0FF },
        { Skin::dark, 3, 0xFFFFA53D },
        { Skin::dark, 9, 0xFF8F7BFF },
        { Skin::onyx, -3, velko::onyx::colours::lilac.getARGB() },
        { Skin::onyx, 5, velko::onyx::colours::lilac.getARGB() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("skin " + juce::String ((int) c.skin) + " index " + juce::String (c.index));
        // bandColour takes just an index and reads the skin from the theme, so the skin has to be
        // applied before the call.
        Theme::apply (c.skin, productAccent);
        EXPECT_EQ (velko::bandColour (c.index).getARGB(), c.expected);
    }
}
