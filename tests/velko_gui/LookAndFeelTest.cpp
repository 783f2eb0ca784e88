/*
 * Checks the look-and-feel in two ways: sizes and boxes it returns are compared with numbers, and
 * what it draws is rendered to images and compared with the theme's colours. Where the theme
 * matters, a ThemeScope puts a skin in place before expected colours or fonts are read. The colour
 * test repeats its checks in three skins, with a second instance that has been through a skin
 * change. The last test follows the shared instance from its first holder to its last, and on to a
 * new one.
 */
#include "velko_gui/LookAndFeel.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using testsupport::coloursNear;
using testsupport::ThemeScope;
using velko::Skin;
using velko::Theme;

namespace
{
int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (velko::stringBounds (font, text).getWidth());
}

TEST (LookAndFeel, IdealMenuItemSizesMeasureWithTheTickedFont)
{
    const ThemeScope onyx (Skin::onyx);
    velko::LookAndFeel lnf;

    int width = 0, height = 0;
    // A separator has a fixed size: neither its text nor the standard height of 99 has a say.
    lnf.getIdealPopupMenuItemSize ("Anything", true, 99, width, height);
    EXPECT_EQ (50, width);
    EXPECT_EQ (9, height);

    for (auto text : { "", "Undo", "Interface size: 150 %" })
    {
        SCOPED_TRACE (text);
        lnf.getIdealPopupMenuItemSize (text, false, 99, width, height);
        // Ticked items are drawn semi-bold, so measuring with that face leaves room for a tick.
        // The 56 covers the 40 that menuItemLayout keeps from the text, with 16 to spare: 100
        // units of text give an item 156 wide with 116 for the text.
        EXPECT_EQ (widthOf (Theme::font (13.0f, velko::Weight::semiBold), text) + 56, width);
        EXPECT_EQ (30, height);
    }

    EXPECT_EQ (6, lnf.getPopupMenuBorderSize());
}

TEST (LookAndFeel, TooltipsOpenAwayFromTheMouseTowardsTheLargerSide)
{
    const ThemeScope onyx (Skin::onyx);
    velko::LookAndFeel lnf;

    const auto font = Theme::font (12.5f);
    const juce::String tip ("Threshold");
    const auto tw = widthOf (font, tip), th = (int) std::ceil (font.getHeight());
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    struct Case
    {
        const char* where;
        juce::Point<int> mouse;
        juce::Point<int> expectedTopLeft;
    };
    // The box is 24 wider and 14 taller than the text. Opening right and down, it starts 24 across
    // and 6 below the mouse. Opening left, x = 900 - 12 - (tw + 24); opening up, y = 700 - 6 - (th
    // + 14). A mouse exactly at the centre counts as right and down.
    const Case cases[] = {
        { "top left", { 100, 100 }, { 124, 106 } },
        { "top right", { 900, 100 }, { 900 - tw - 36, 106 } },
        { "bottom left", { 100, 700 }, { 124, 700 - th - 20 } },
        { "bottom right", { 900, 700 }, { 900 - tw - 36, 700 - th - 20 } },
        { "exactly at the centre", { 500, 400 }, { 524, 406 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto bounds = lnf.getTooltipBounds (tip, c.mouse, parent);
        EXPECT_EQ (juce::Rectangle<int> (c.expectedTopLeft.x, c.expectedTopLeft.y, tw + 24, th + 14), bounds);
    }

    // Opening to the left, the box ends 12 left of the mouse; above, 6 above it.
    const auto bottomRight = lnf.getTooltipBounds (tip, { 900, 700 }, parent);
    EXPECT_EQ (888, bottomRight.getRight());
    EXPECT_EQ (694, bottomRight.getBottom());

    // A long text is capped at 336 units of text, and the box stays inside the parent.
    const auto longTip = juce::String::repeatedString ("Bypass: effect off, no clicks. ", 4);
    ASSERT_GT (widthOf (font, longTip), velko::LookAndFeel::maxTooltipTextWidth);
    EXPECT_EQ (360, lnf.getTooltipBounds (longTip, { 100, 100 }, parent).getWidth());

    const juce::Rectangle<int> small (0, 0, 300, 30);
    // The parent is narrower than the capped box of 360, so the width has to give way.
    const auto squeezed = lnf.getTooltipBounds (longTip, { 280, 25 }, small);
    EXPECT_TRUE (small.contains (squeezed)) << squeezed.toString();
    EXPECT_EQ (300, squeezed.getWidth());
}

/** The contrast ratio of two opaque colours, from their relative luminance (1 to 21). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c) {
        // Undoes the sRGB encoding, because luminance adds up only in linear light. The three
        // weights sum to 1, so white gives 1 and black 0.
        const auto linear = [] (juce::uint8 channel) {
            const auto v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    // The larger goes on top, so argument order doesn't matter. The 0.05 keeps black from dividing
    // by zero: white on black is 1.05 / 0.05 = 21, equal colours give 1. Alpha is ignored, so
    // translucent colours must be laid over their background first.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

TEST (LookAndFeel, ColoursFollowTheThemeInEverySkin)
{
    // A product accent that leaves its on-light colour to be derived.
    auto accent = ThemeScope::productAccent();
    accent.onLight = juce::Colours::transparentBlack;

    using Popup = juce::PopupMenu;
    using Editor = juce::TextEditor;
    using Alert = juce::AlertWindow;
    using Button = juce::TextButton;
    using Tooltip = juce::TooltipWindow;

    // Text and what it is drawn on (a translucent face over the window's own).
    struct Reading
    {
        const char* what;
        int text, face, under;
    };
    const Reading readings[] = {
        { "menu", Popup::textColourId, Popup::backgroundColourId, Popup::backgroundColourId },
        { "highlighted menu item", Popup::highlightedTextColourId, Popup::highlightedBackgroundColourId, Popup::backgroundColourId },
        { "text editor", Editor::textColourId, Editor::backgroundColourId, Editor::backgroundColourId },
        { "selected text", Editor::highlightedTextColourId, Editor::highlightColourId, Editor::backgroundColourId },
        { "alert", Alert::textColourId, Alert::backgroundColourId, Alert::backgroundColourId },
        { "button off", Button::textColourOffId, Button::buttonColourId, Button::buttonColourId },
        { "button on", Button::textColourOnId, Button::buttonColourId, Button::buttonColourId },
        { "tooltip", Tooltip::textColourId, Tooltip::backgroundColourId, Tooltip::backgroundColourId },
    };

    // Lines, outlines and marks, which only need to come from the theme.
    const int marks[] = { Editor::outlineColourId, Editor::focusedOutlineColourId, juce::CaretComponent::caretColourId,
                          Alert::outlineColourId, juce::ScrollBar::thumbColourId, Tooltip::outlineColourId };

    for (const auto skin : { Skin::instrument, Skin::dark, Skin::onyx })
    {
        SCOPED_TRACE ("skin " + juce::String ((int) skin));
        const ThemeScope scope (skin, accent);
        const auto& t = Theme::get();

        velko::LookAndFeel lnf; // a fresh instance takes its colours at construction
        velko::LookAndFeel refreshed;
        // Takes the second instance through a different skin and back. A colour that is set only
        // in some skins would keep the other skin's value and so differ from the fresh instance.
        // The way back also returns the theme to the skin the expectations are read from.
        Theme::apply (skin == Skin::dark ? Skin::onyx : Skin::dark, accent);
        refreshed.refreshColours();
        Theme::apply (skin, accent);
        refreshed.refreshColours();

        // A colour of the theme, perhaps made translucent: no colour of its own.
        const auto fromTheme = [&] (juce::Colour c) {
            std::vector<juce::Colour> themed { t.accent.main, velko::draw::accent() };
            for (int slot = 0; slot < Theme::numColourSlots; ++slot)
                themed.push_back (t.slot (slot));
            return std::any_of (themed.begin(), themed.end(), [c] (juce::Colour candidate) {
                // Compares red, green and blue alone, then lets the alpha be lowered but not
                // raised: an opaque theme colour used at 0.35 passes.
                return c.withAlpha (1.0f) == candidate.withAlpha (1.0f) && c.getAlpha() <= candidate.getAlpha();
            });
        };

        std::vector<int> ids (std::begin (marks), std::end (marks));
        // The under ids need no adding, as each one is also the face of some row.
        for (const auto& r : readings)
            ids.insert (ids.end(), { r.text, r.face });

        for (const auto id : ids)
        {
            SCOPED_TRACE ("colour id 0x" + juce::String::toHexString (id));
            // JUCE's V4 base class sets colours of its own, so being specified isn't enough; the
            // theme check below catches one left at JUCE's default.
            EXPECT_TRUE (lnf.isColourSpecified (id));
            EXPECT_EQ (lnf.findColour (id), refreshed.findColour (id)) << "nothing left of the skin before";
            if (id != Popup::highlightedBackgroundColourId) // the light skin's is a blend of two
            {
                EXPECT_TRUE (fromTheme (lnf.findColour (id))) << lnf.findColour (id).toDisplayString (true);
            }
        }

        // Every text reads on what it is drawn on.
        for (const auto& r : readings)
        {
            SCOPED_TRACE (r.what);
            const auto under = t.window.overlaidWith (lnf.findColour (r.under));
            const auto face = under.overlaidWith (lnf.findColour (r.face));
            // 4.5 to 1 is the WCAG AA minimum for normal text. The text may be translucent too, so
            // it is laid over the face before measuring.
            EXPECT_GE (contrast (face.overlaidWith (lnf.findColour (r.text)), face), 4.5);
        }

        // The light skin's tooltip is the dark one of its panel; the others raise a surface.
        EXPECT_EQ (skin == Skin::instrument ? t.text : t.surface, lnf.findColour (Tooltip::backgroundColourId));
        EXPECT_EQ (velko::draw::accent().withAlpha (0.35f), lnf.findColour (Editor::highlightColourId));

        using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
        // Some of JUCE's V4 drawing reads this scheme and not the colour ids, so refreshColours
        // has to bring both up to date.
        const auto scheme = refreshed.getCurrentColourScheme();
        EXPECT_EQ (t.window, scheme.getUIColour (UI::windowBackground));
        EXPECT_EQ (t.widget, scheme.getUIColour (UI::widgetBackground));
        EXPECT_EQ (t.surface, scheme.getUIColour (UI::menuBackground));
        EXPECT_EQ (t.line, scheme.getUIColour (UI::outline));
        EXPECT_EQ (t.base, scheme.getUIColour (UI::highlightedText));
        EXPECT_EQ (t.accent.main, scheme.getUIColour (UI::highlightedFill));
    }
}

TEST (LookAndFeel, JuceWidgetsGetTheThemesFaceAndNeverAnEmptyOne)
{
    const ThemeScope onyx (Skin::onyx);
    velko::LookAndFeel lnf;

    // JUCE's default fonts carry this placeholder name rather than a real face's, so it is the
    // request that has to be redirected.
    const juce::Font sansSerif (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    const auto face = lnf.getTypefaceForFont (sansSerif);
    ASSERT_NE (nullptr, face);

    // plateFace can return null, and then the check for a non-null face is the only one that
    // applies.
    if (velko::plateFace (0) != nullptr)
    {
        EXPECT_EQ (velko::plateFace (0)->getName(), face->getName());
    }
}

//==============================================================================
// Menus, rendered at 3x so that whole pixels fall inside each shape.
constexpr float scale = 3.0f;

juce::Image renderMenuItem (velko::LookAndFeel& lnf, juce::Rectangle<int> area, bool separator, bool active,
                            bool highlighted, bool ticked, const juce::String& text = "Ill Ill Ill")
{
    // Painted on the opaque surface colour, so a pixel where nothing was drawn compares equal to
    // it. The default text is mostly straight stems, which at 3x can fill whole pixels with the
    // text colour.
    return testsupport::renderPainting (
        area.getWidth(), area.getHeight(), scale, [&] (juce::Graphics& g) {
            lnf.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, false, text, {}, nullptr, nullptr);
        },
        Theme::get().surface);
}

// The pixel of the text that stands out most from the background: the text colour,
// where glyphs cover whole pixels.
juce::Colour strongestInk (const juce::Image& image, juce::Colour background)
{
    // Starting at the background means that a blank image returns the background itself.
    // Antialiased edge pixels mix text and background, so they lie closer to it and lose to a
    // fully covered pixel.
    juce::Colour strongest = background;
    float difference = 0.0f;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto d = std::abs (c.getPerceivedBrightness() - background.getPerceivedBrightness());
            if (d > difference)
            {
                difference = d;
                strongest = c;
            }
        }

    return strongest;
}

TEST (LookAndFeel, MenuItemsShowHighlightTickInactiveTextAndSeparators)
{
    const ThemeScope onyx (Skin::onyx);
    const auto& t = Theme::get();
    velko::LookAndFeel lnf;
    const juce::Rectangle<int> area (0, 0, 200, 30);
    const auto atUnits = [] (const juce::Image& image, float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

    // Highlight: a rounded body inset 4 and 1, under the text.
    const auto highlighted = renderMenuItem (lnf, area, false, true, true, false);
    // x = 8 is inside the highlight but left of the tick column at 14, so neither tick nor text
    // covers the sample; x = 2 is outside the inset of 4.
    EXPECT_TRUE (coloursNear (atUnits (highlighted, 8.0f, 15.0f), t.surface.overlaidWith (velko::LookAndFeel::menuHighlight())));
    EXPECT_TRUE (coloursNear (atUnits (highlighted, 2.0f, 15.0f), t.surface));
    EXPECT_TRUE (coloursNear (strongestInk (highlighted, t.surface), t.text, 12));

    // Inactive: no highlight even while highlighted, and faint text.
    const auto inactive = renderMenuItem (lnf, area, false, false, true, false);
    EXPECT_TRUE (coloursNear (atUnits (inactive, 8.0f, 15.0f), t.surface));
    EXPECT_TRUE (coloursNear (strongestInk (inactive, t.surface), t.textFaint, 12));

    // Tick: a 6-unit dot centred in the tick column (from x = 14, 12 wide), shaded
    // from the main accent at its top left to the second at its bottom right.
    const auto ticked = renderMenuItem (lnf, area, false, true, false, true);
    // The dot spans 17 to 23 across and 12 to 18 down, so its centre is halfway along the shading.
    // The point 18.5, 13.5 is 1.5 of 6 in from the left and the top, a quarter of the way, and
    // still within the radius of 3.
    EXPECT_TRUE (coloursNear (atUnits (ticked, 20.0f, 15.0f), t.accent.main.interpolatedWith (t.accent.second, 0.5f), 12));
    EXPECT_TRUE (coloursNear (atUnits (ticked, 18.5f, 13.5f), t.accent.main.interpolatedWith (t.accent.second, 0.25f), 12));
    EXPECT_TRUE (coloursNear (atUnits (ticked, 24.0f, 15.0f), t.surface));
    EXPECT_TRUE (coloursNear (atUnits (renderMenuItem (lnf, area, false, true, false, false), 20.0f, 15.0f), t.surface));

    // A ticked item's text is semi-bold: it covers more pixels than the regular one.
    const auto inkCount = [&t] (const juce::Image& image) {
        return testsupport::countPixels (image, [&t] (juce::Colour c) { return ! coloursNear (c, t.surface, 40); });
    };
    const auto tickedText = renderMenuItem (lnf, area, false, true, false, true, "Medium");
    const auto plainText = renderMenuItem (lnf, area, false, true, false, false, "Medium");
    EXPECT_GT (inkCount (tickedText), inkCount (plainText));

    // Separator: a 1-unit line in the middle, 8 in from each side.
    const auto separator = renderMenuItem (lnf, { 0, 0, 200, 9 }, true, true, true, true);
    EXPECT_TRUE (coloursNear (atUnits (separator, 100.0f, 4.5f), t.surface.overlaidWith (t.line)));
    EXPECT_TRUE (coloursNear (atUnits (separator, 100.0f, 3.5f), t.surface));
    EXPECT_TRUE (coloursNear (atUnits (separator, 7.5f, 4.5f), t.surface));
    EXPECT_TRUE (coloursNear (atUnits (separator, 8.5f, 4.5f), t.surface.overlaidWith (t.line)));
    EXPECT_TRUE (coloursNear (atUnits (separator, 192.5f, 4.5f), t.surface));
}

TEST (LookAndFeel, NarrowMenuItemsShrinkTheirTickColumnAndHighlight)
{
    struct Case
    {
        int width;
        float tickWidth, textWidth, rowWidth;
    };
    // The text gets the width less 40, the tick the width less 28 but at most 12, the row the
    // width less 8, each stopping at 0. A shrinking item thus loses its text first, then the tick:
    // 36 wide leaves 0 and 8. At 7 the row would be -1 and is held at 0.
    const Case cases[] = {
        { 200, 12.0f, 160.0f, 192.0f },
        { 40, 12.0f, 0.0f, 32.0f },
        { 36, 8.0f, 0.0f, 28.0f },
        { 20, 0.0f, 0.0f, 12.0f },
        { 7, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("item width " + juce::String (c.width));
        const auto layout = velko::LookAndFeel::menuItemLayout ({ 10, 20, c.width, 30 });
        EXPECT_EQ (juce::Rectangle<float> (14.0f, 21.0f, c.rowWidth, 28.0f), layout.row);
        EXPECT_EQ (juce::Rectangle<float> (24.0f, 21.0f, c.tickWidth, 28.0f), layout.tick);
        EXPECT_EQ (juce::Rectangle<float> (24.0f + c.tickWidth, 21.0f, c.textWidth, 28.0f), layout.text);
    }
}

TEST (LookAndFeel, CornerResizerDotsBrightenUnderTheMouseAndHideInTheLightSkin)
{
    // Built before a skin is put in place, so the dots have to take their colour from the theme in
    // force when they are drawn.
    velko::LookAndFeel lnf;
    const auto resizer = [&lnf] (bool over, bool dragging) {
        return testsupport::renderPainting (20, 20, scale, [&] (juce::Graphics& g) { lnf.drawCornerResizer (g, 20, 20, over, dragging); });
    };

    {
        const ThemeScope onyx (Skin::onyx);
        const auto dim = Theme::get().textDim;

        for (const auto& [over, dragging, alpha] : { std::tuple { false, false, 0.45f }, { true, false, 0.9f }, { false, true, 0.9f } })
        {
            SCOPED_TRACE (juce::String ("over ") + (over ? "yes" : "no") + ", dragging " + (dragging ? "yes" : "no"));
            const auto image = resizer (over, dragging);

            // In the 20-unit box one dot sits 6 in from the right and bottom edges, the others 5
            // further left and 5 further up.
            for (const auto centre : { juce::Point<float> (14.0f, 14.0f), { 9.0f, 14.0f }, { 14.0f, 9.0f } })
            {
                EXPECT_TRUE (coloursNear (image.getPixelAt ((int) (centre.x * scale), (int) (centre.y * scale)), dim.withAlpha (alpha), 3));
            }

            // Only the three dots (2.4 across): nothing between them or further out.
            const auto dots = juce::Rectangle<float> (7.8f, 7.8f, 7.4f, 7.4f) * scale;
            // Dots of radius 1.2 around 9 and 14 span 7.8 to 15.2, which is pixels 23 to 46 once
            // scaled by 3 and rounded outwards. The check after this samples 9, 9, the corner of
            // that square without a dot.
            EXPECT_TRUE (dots.getSmallestIntegerContainer().contains (testsupport::inkBounds (image, juce::Colours::transparentBlack, 8)));
            EXPECT_EQ (0, image.getPixelAt ((int) (9.0f * scale), (int) (9.0f * scale)).getAlpha());
        }
    }

    const ThemeScope light (Skin::instrument);
    // Both states are on and the threshold is 0, so even the faintest dot would count as ink.
    EXPECT_TRUE (testsupport::inkBounds (resizer (true, true), juce::Colours::transparentBlack, 0).isEmpty());
}

//==============================================================================
TEST (LookAndFeel, TheSharedInstanceIsJucesDefaultOnlyWhileHeld)
{
    const auto isOurs = [] (juce::LookAndFeel& lnf) { return dynamic_cast<velko::LookAndFeel*> (&lnf) != nullptr; };
    ASSERT_FALSE (isOurs (juce::LookAndFeel::getDefaultLookAndFeel()));

    {
        // Two editors, each holding the shared instance and making it the default.
        auto first = std::make_unique<juce::SharedResourcePointer<velko::LookAndFeel>>();
        // SharedResourcePointer counts its holders: the first creates the object, later ones get
        // the same one, and the last to go deletes it. Setting the default hands over no
        // ownership.
        juce::LookAndFeel::setDefaultLookAndFeel (&first->get());
        juce::SharedResourcePointer<velko::LookAndFeel> second;
        juce::LookAndFeel::setDefaultLookAndFeel (&second.get());
        EXPECT_EQ (&first->get(), &second.get());

        first.reset();
        // Closing one editor must not take the default from the other, whose pointer still keeps
        // the instance alive.
        EXPECT_EQ (&second.get(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }

    // The last holder is gone: JUCE is back on a look-and-feel of its own, and its
    // widgets paint with it.
    auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_FALSE (isOurs (fallback));

    juce::TextButton button ("OK");
    button.setSize (60, 24);
    // A component with no parent and no look-and-feel of its own uses the default, so painting it
    // exercises the fallback.
    EXPECT_EQ (&fallback, &button.getLookAndFeel());
    EXPECT_FALSE (testsupport::renderComponent (button).isNull());

    // A later editor gets a fresh shared instance.
    juce::SharedResourcePointer<velko::LookAndFeel> later;
    EXPECT_TRUE (isOurs (later.get()));
}

} // namespace
