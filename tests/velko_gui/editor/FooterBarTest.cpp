/*
 * Checks the editor's footer row from three sides: the arithmetic that places its items and its
 * help text, the choice of text for a given width, and the pixels that come out. The first two
 * call static functions with plain numbers. Item positions fix the right end of the help area, and
 * that area's width decides which text is shown and on how many lines. Mouse events are handed
 * straight to the footer's listener methods, so no real pointer has to move. The drawing tests
 * then try the same geometry at 2x, where coordinates count double.
 */
#include "velko_gui/Accessibility.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/editor/FooterBar.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::FooterBar;
using velko::Skin;
using velko::Theme;

namespace
{
// Rounds up, so the result is the smallest whole width that holds the text: 200.4 pixels give 201,
// and 200 is then too narrow. The help line test relies on this when it tries a width and the same
// width less one.
int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (velko::stringBounds (font, text).getWidth());
}

TEST (FooterBar, ItemsPackFromTheRightAndAreCutWhenTheRowRunsOut)
{
    using Bounds = std::vector<juce::Rectangle<int>>;
    const std::vector<int> chips { 96, 84, 104 };

    // The first item in the list is the rightmost. Packing starts 8 pixels in from the right edge
    // and leaves 8 between items: 960 - 8 - 96 = 856, 856 - 8 - 84 = 764, 764 - 8 - 104 = 652.
    EXPECT_EQ ((Bounds { { 856, 6, 96, 22 }, { 764, 6, 84, 22 }, { 652, 6, 104, 22 } }),
               FooterBar::itemBounds ({ 0, 0, 960, 32 }, chips));
    EXPECT_EQ ((Bounds { { 496, 6, 96, 22 }, { 404, 6, 84, 22 }, { 292, 6, 104, 22 } }),
               FooterBar::itemBounds ({ 0, 0, 600, 32 }, chips));

    // 134 pixels of row: "Bypass" whole, "Delta" cut to what is left after the gap, "Match" gone.
    EXPECT_EQ ((Bounds { { 46, 6, 96, 22 }, { 8, 6, 30, 22 }, { 8, 6, 0, 22 } }),
               FooterBar::itemBounds ({ 0, 0, 150, 32 }, chips));

    // A taller footer keeps 22-pixel items centred; an offset footer moves them along.
    EXPECT_EQ ((Bounds { { 866, 14, 96, 22 } }), FooterBar::itemBounds ({ 10, 8, 960, 32 }, { 96 }));
}

TEST (FooterBar, HelpAreaEndsTwelvePixelsLeftOfTheLeftmostItem)
{
    EXPECT_EQ (juce::Range<int> (14, 640), FooterBar::helpArea (960, 652));
    EXPECT_EQ (juce::Range<int> (14, 280), FooterBar::helpArea (600, 292));
    // With no items the area stops as far from the right edge as it starts from the left one: 960
    // - 14 = 946.
    EXPECT_EQ (juce::Range<int> (14, 946), FooterBar::helpArea (960, std::nullopt));
    // Too little room gives an empty range, not a reversed one. Here 20 - 14 = 6 lies left of the
    // start, so the end stays at 14; with an item at 20 the end is 20 - 12 = 8 and the start moves
    // back to meet it.
    EXPECT_EQ (juce::Range<int> (14, 14), FooterBar::helpArea (20, std::nullopt));
    EXPECT_EQ (juce::Range<int> (8, 8), FooterBar::helpArea (150, 20));
}

TEST (FooterBar, HelpLineChoosesTheHintItsShortFormOrTwoSmallerLines)
{
    for (const auto skin : { Skin::onyx, Skin::instrument })
    {
        SCOPED_TRACE ((int) skin);
        const testsupport::ThemeScope theme (skin);
        const auto font = Theme::font (skin == Skin::instrument ? 11.5f : 12.0f);
        const auto fullHint = widthOf (font, FooterBar::hint);
        const auto help = juce::String ("Threshold: level where compression starts");
        const auto helpWidth = widthOf (font, help);
        // 266 is the width of the help area from 14 to 280, as found above for a 600-pixel footer.
        ASSERT_GT (fullHint, 266) << "the hint no longer needs its short form in a 600-pixel footer";

        // 89 is one pixel below the smallest width that shows text; the cramped case below gets
        // its two lines at 90.
        EXPECT_FALSE (FooterBar::helpLine ({}, 89).has_value());
        EXPECT_FALSE (FooterBar::helpLine (help, 89).has_value());

        const auto wide = FooterBar::helpLine ({}, fullHint);
        ASSERT_TRUE (wide.has_value());
        EXPECT_EQ (FooterBar::hint, wide->text);
        EXPECT_TRUE (wide->isHint);
        EXPECT_FALSE (wide->twoLines);
        EXPECT_EQ (font, wide->font);

        const auto narrow = FooterBar::helpLine ({}, fullHint - 1);
        ASSERT_TRUE (narrow.has_value());
        EXPECT_EQ (FooterBar::shortHint, narrow->text);
        EXPECT_FALSE (narrow->twoLines);

        // Narrower still than the short hint: it goes on two lines in size 11.
        const auto cramped = FooterBar::helpLine ({}, 90);
        ASSERT_TRUE (cramped.has_value());
        EXPECT_EQ (FooterBar::shortHint, cramped->text);
        EXPECT_TRUE (cramped->twoLines);
        EXPECT_EQ (Theme::font (11.0f), cramped->font);

        const auto fits = FooterBar::helpLine (help, helpWidth);
        ASSERT_TRUE (fits.has_value());
        EXPECT_EQ (help, fits->text);
        EXPECT_FALSE (fits->isHint);
        EXPECT_FALSE (fits->twoLines);

        // Help has no short form, so one missing pixel sends the same words to two lines, where
        // the hint changes its wording first.
        const auto wraps = FooterBar::helpLine (help, helpWidth - 1);
        ASSERT_TRUE (wraps.has_value());
        EXPECT_EQ (help, wraps->text);
        EXPECT_TRUE (wraps->twoLines);
    }
}

// The mouse as JUCE's dispatcher reports it to a listener of an ancestor: the event
// belongs to the component under the mouse.
juce::MouseEvent over (juce::Component& under)
{
    const juce::Point<float> position (2.0f, 2.0f);
    const auto now = juce::Time::getCurrentTime();
    // The component is passed both as the event's own and as its originator, so the search for
    // help starts at it whichever of the two is read.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &under, &under, now, position, now, 0, false);
}

TEST (FooterBar, HelpFollowsTheMouseToTheNearestAncestorWithHelp)
{
    // Declared before the footer, so they are destroyed after it. Neither `legend` nor `bare` has
    // help of its own; only `legend` has an ancestor with some.
    juce::Component watched, knob, plate, legend, bare, numbered;
    velko::setHelp (knob, "Ratio: how strongly levels above the threshold are reduced");
    velko::setHelp (plate, "Plate: the band's controls");
    numbered.getProperties().set (velko::helpProperty, 42);
    watched.addAndMakeVisible (knob);
    watched.addAndMakeVisible (plate);
    plate.addAndMakeVisible (legend);
    watched.addAndMakeVisible (bare);
    watched.addAndMakeVisible (numbered);

    FooterBar footer (watched);
    EXPECT_TRUE (footer.getHelpText().isEmpty());

    footer.mouseEnter (over (knob));
    EXPECT_EQ (juce::String ("Ratio: how strongly levels above the threshold are reduced"), footer.getHelpText());
    footer.mouseExit (over (knob));
    EXPECT_TRUE (footer.getHelpText().isEmpty());

    footer.mouseEnter (over (legend));
    EXPECT_EQ (juce::String ("Plate: the band's controls"), footer.getHelpText()) << "the nearest ancestor's help";
    footer.mouseMove (over (bare));
    EXPECT_TRUE (footer.getHelpText().isEmpty()) << "no help anywhere up the tree";
    // A property that holds a number is shown as its text, not ignored.
    footer.mouseMove (over (numbered));
    EXPECT_EQ (juce::String ("42"), footer.getHelpText());
}

// Each render builds a new footer, but these components live as long as the test. Help left on
// `labelled` by one call would show up in the next, so a call for the hint has to remove it.
struct FooterPicture : ::testing::Test
{
    // The footer with three invisible stand-in items, showing `help` (the hint when empty).
    juce::Image render (int width, const juce::String& help)
    {
        FooterBar footer (watched);
        watched.addAndMakeVisible (footer);
        footer.setBounds (0, 0, width, 32);
        footer.addItem (first, 96);
        footer.addItem (second, 84);
        footer.addItem (third, 104);

        if (help.isEmpty())
            labelled.getProperties().remove (velko::helpProperty);
        else
            velko::setHelp (labelled, help);

        footer.mouseEnter (over (labelled));
        return testsupport::renderComponent (footer, 2.0f);
    }

    // The bounds of the text drawn in x 0..width (logical), below the top line.
    static juce::Rectangle<int> textInk (const juce::Image& image, int width)
    {
        // The colour of an empty spot in the footer, the base at 70% over nothing; what differs
        // from it counts as ink.
        const auto background = juce::Colours::transparentBlack.overlaidWith (Theme::get().base.withAlpha (0.7f));
        // The picture is at 2x, so the width doubles and the four rows left out are the top two
        // logical pixels. The result stays in picture pixels.
        return testsupport::inkBounds (image.getClippedImage ({ 0, 4, width * 2, image.getHeight() - 4 }), background, 40);
    }

    juce::Component watched, labelled;
    juce::Component first, second, third;
};

TEST_F (FooterPicture, TextStaysLeftOfTheItemsAndWrapsOnlyWhenItMust)
{
    const testsupport::ThemeScope onyx (Skin::onyx);

    const auto hint = render (960, {});
    const auto hintInk = textInk (hint, 960);
    EXPECT_FALSE (hintInk.isEmpty());
    // The help area of 14 to 640 becomes 28 to 1280 in picture pixels.
    EXPECT_GE (hintInk.getX(), 28);
    EXPECT_LE (hintInk.getRight(), 1280) << "the text ends where the help area does";
    EXPECT_FALSE (testsupport::coloursNear (hint.getPixelAt (2, 0), hint.getPixelAt (2, 20), 8)) << "the top line";

    const juce::String help ("Attack: how fast the compressor reacts once the level rises above the threshold");
    // The help areas of the two footers are 640 - 14 = 626 and 280 - 14 = 266 wide. If the fonts
    // changed so that this text no longer wrapped in just the narrow one, the comparison of
    // heights below would mean nothing.
    ASSERT_FALSE (FooterBar::helpLine (help, 626)->twoLines);
    ASSERT_TRUE (FooterBar::helpLine (help, 266)->twoLines);

    const auto oneLine = textInk (render (960, help), 960);
    const auto narrow = render (600, help);
    const auto twoLines = textInk (narrow, 600);
    EXPECT_LE (twoLines.getRight(), 560);
    EXPECT_GT (twoLines.getHeight(), oneLine.getHeight() + 16) << "a second line";

    testsupport::writeSnapshot (hint, "footer-hint-onyx-2x");
    testsupport::writeSnapshot (narrow, "footer-two-lines-onyx-2x");
}

// At 424 the leftmost item starts at 424 - 308 = 116, so the help area runs from 14 to 104 and is
// exactly 90 wide. One pixel less leaves 89, and both the hint and a help text disappear.
TEST_F (FooterPicture, NothingIsDrawnInAHelpAreaUnder90Pixels)
{
    const testsupport::ThemeScope onyx (Skin::onyx);

    // The items take 308 pixels with their margins and gaps, the help area 26 more.
    for (const auto& [width, shows] : { std::pair { 424, true }, std::pair { 423, false } })
    {
        SCOPED_TRACE (width);
        EXPECT_EQ (shows, ! textInk (render (width, {}), width).isEmpty());
        EXPECT_EQ (shows, ! textInk (render (width, "Mix: dry/wet balance"), width).isEmpty());
    }
}

TEST (FooterBar, LightSkinDrawsOnlyItsRuleBehindTheText)
{
    const testsupport::ThemeScope light (Skin::instrument);
    juce::Component watched;
    FooterBar footer (watched);
    footer.setBounds (0, 0, 100, 32); // too narrow for text
    const auto image = testsupport::renderComponent (footer, 2.0f);

    // Picture row 3 belongs to the second logical row, where the rule lies; row 0 is above it and
    // row 40 well below.
    EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt (100, 3), Theme::get().text, 4)) << "the rule";
    EXPECT_TRUE (image.getPixelAt (100, 0).isTransparent());
    EXPECT_TRUE (image.getPixelAt (100, 40).isTransparent()) << "no fill";
}

} // namespace
