// The header's and the preset browser's layout, name fitting, placement, menu ticks
// and keyboard steps, as plain functions.
#include "velko_gui/Theme.h"
#include "velko_gui/editor/HeaderRules.h"
#include "velko_gui/editor/PresetBrowser.h"

#include <gtest/gtest.h>

using juce::Rectangle;
using velko::Skin;
namespace header = velko::header;

namespace
{
TEST (HeaderRules, DesignSizeLayoutInTheOnyxSkin)
{
    const auto l = header::layout ({ 0, 0, 960, 52 }, Skin::onyx);

    EXPECT_EQ (Rectangle<int> (12, 8, 300, 34), l.brand);
    EXPECT_EQ (Rectangle<int> (315, 8, 28, 34), l.prev);
    EXPECT_EQ (Rectangle<int> (347, 8, 238, 34), l.field);
    EXPECT_EQ (Rectangle<int> (589, 8, 28, 34), l.next);
    EXPECT_EQ (Rectangle<int> (617, 8, 28, 34), l.save);
    EXPECT_EQ (Rectangle<int> (736, 8, 28, 34), l.undo);
    EXPECT_EQ (Rectangle<int> (766, 8, 28, 34), l.redo);
    EXPECT_EQ (Rectangle<int> (810, 11, 30, 28), l.a);
    EXPECT_EQ (Rectangle<int> (844, 11, 30, 28), l.b);
    EXPECT_EQ (Rectangle<int> (878, 8, 28, 34), l.copy);
    EXPECT_EQ (Rectangle<int> (918, 8, 30, 34), l.settings);
    EXPECT_EQ (Rectangle<int> (315, 8, 330, 34), l.presetGroup()) << "covers the next button too";
}

TEST (HeaderRules, BrandWidthPerSkinAndControlsNeverCoverTheBrand)
{
    EXPECT_EQ (330, header::layout ({ 0, 0, 960, 52 }, Skin::instrument).brand.getWidth());
    EXPECT_EQ (200, header::layout ({ 0, 0, 960, 52 }, Skin::dark).brand.getWidth());
    EXPECT_EQ (40, header::layout ({ 0, 0, 960, 52 }, Skin::instrument).a.getWidth());

    // A bar too narrow for everything: the right-hand controls shrink to what the brand
    // leaves, gaps first as they come, and none reaches into the brand.
    for (const auto width : { 0, 24, 330, 420, 500 })
    {
        SCOPED_TRACE (width);
        const auto l = header::layout ({ 0, 0, width, 52 }, Skin::onyx);
        EXPECT_LE (l.brand.getRight(), juce::jmax (12, width - 12));

        for (const auto& r : { l.undo, l.redo, l.a, l.b, l.copy, l.settings })
        {
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getX(), l.brand.getRight());
        }
    }

    const auto flat = header::layout ({ 0, 0, 960, 10 }, Skin::onyx);
    EXPECT_EQ (0, flat.brand.getHeight());
    EXPECT_EQ (0, flat.a.getHeight());
}

TEST (HeaderRules, NamesAreShortenedToTheirLongestFittingPrefix)
{
    const auto font = velko::Theme::font (14.0f, velko::Weight::medium);
    const auto width = [&] (const juce::String& s) { return header::textWidth (font, s); };

    // The shown text fits, and one more character would not have.
    const juce::String longName { "Extremely Long Mastering Chain Preset Name" };
    const auto room = width ("Extremely Long Mast...");
    const auto shown = header::fitName (longName, font, room);
    EXPECT_TRUE (shown.endsWith ("..."));
    EXPECT_LE (width (shown), room);
    const auto prefix = shown.dropLastCharacters (3);
    EXPECT_TRUE (longName.startsWith (prefix));
    EXPECT_GT (width (longName.substring (0, prefix.length() + 1) + "..."), room);

    struct Case
    {
        juce::String name;
        int available;
        juce::String expected;
    };

    const Case cases[] = {
        { "Punch", 1000, "Punch" },                  // fits: unchanged
        { "Punch", width ("Punch"), "Punch" },       // exactly fits
        { "Big Room", width ("Big ..."), "Big..." }, // the blank before the dots goes
        { "W", 1, "W..." },                          // one character is never cut
        { "", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + " in " + juce::String (c.available));
        EXPECT_EQ (c.expected, header::fitName (c.name, font, c.available));
    }
}

TEST (HeaderRules, TheStarReserveShortensTheNameRoom)
{
    const auto star = velko::Theme::font (15.0f, velko::Weight::bold);
    const auto plain = header::fieldText ({ 347, 8, 238, 34 }, false, star);
    const auto edited = header::fieldText ({ 347, 8, 238, 34 }, true, star);

    EXPECT_EQ (357, plain.textLeft);
    EXPECT_EQ (202, plain.textWidth); // 218 padded, less the 12-pixel chevron and a 4-pixel gap
    EXPECT_EQ (0, plain.starReserve);
    EXPECT_EQ ((header::textWidth (star, "*") + 3) * 2, edited.starReserve);
    EXPECT_EQ (plain.textWidth, edited.textWidth) << "the name stays centred in the same room";
    EXPECT_EQ (0, header::fieldText ({ 0, 0, 10, 34 }, false, star).textWidth);
}

TEST (HeaderRules, BrowserPlacement)
{
    const Rectangle<int> group { 315, 8, 330, 34 };
    EXPECT_EQ (Rectangle<int> (280, 48, 400, 430), header::browserBounds ({ 960, 640 }, { 0, 0, 960, 52 }, group));

    // Short parents keep at least 220 pixels; narrow ones a browser 16 pixels narrower,
    // never closer than 8 to the left edge.
    EXPECT_EQ (220, header::browserBounds ({ 960, 200 }, { 0, 0, 960, 52 }, group).getHeight());
    const auto narrow = header::browserBounds ({ 300, 640 }, { 0, 0, 300, 52 }, { 0, 8, 330, 34 });
    EXPECT_EQ (284, narrow.getWidth());
    EXPECT_EQ (8, narrow.getX());
    EXPECT_EQ (552, header::browserBounds ({ 960, 640 }, { 0, 0, 960, 52 }, { 900, 8, 330, 34 }).getX());
}

TEST (HeaderRules, SizeItemsAndTheirTicks)
{
    juce::StringArray texts;
    for (const auto s : header::menuScales)
        texts.add (header::scaleItemText (s));
    EXPECT_EQ (juce::StringArray ({ "75%", "100%", "125%", "150%", "175%", "200%" }), texts);

    EXPECT_TRUE (header::scaleTicked (1.26f, 1.25f));
    EXPECT_FALSE (header::scaleTicked (1.3f, 1.25f));
    EXPECT_FALSE (header::scaleTicked (1.3f, 1.5f));
    EXPECT_EQ ("Multiband Compressor", header::displayName ("Kavri"));
    EXPECT_EQ ("Other", header::displayName ("Other"));
}

TEST (PresetBrowserRules, LayoutAtTheProductSize)
{
    const auto l = velko::PresetBrowser::layout ({ 0, 0, 400, 430 });
    EXPECT_EQ (Rectangle<int> (10, 10, 380, 32), l.search);
    EXPECT_EQ (Rectangle<int> (10, 50, 380, 334), l.list);

    const int xs[] = { 10, 87, 164, 241, 318 };
    for (size_t i = 0; i < l.keys.size(); ++i)
        EXPECT_EQ (Rectangle<int> (xs[i], 392, 71, 28), l.keys[i]) << i;

    // Nothing goes negative in a panel too small for its parts.
    const auto tiny = velko::PresetBrowser::layout ({ 0, 0, 30, 30 });
    for (const auto& r : { tiny.search, tiny.list, tiny.keys[0], tiny.keys[4] })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST (PresetBrowserRules, KeyboardStepsPassEveryRowAndClamp)
{
    using Row = velko::PresetManager::BrowserRow;
    // A favourite (entry 1) shows twice: in "Favourites" and in its category.
    const std::vector<Row> rows { { true, "Favourites", -1 }, { false, "B", 1 }, { true, "Bass", -1 }, { false, "A", 0 }, { false, "B", 1 }, { false, "C", 2 }, { true, "Drums", -1 }, { false, "D", 3 } };

    struct Case
    {
        int from, step, expected;
    };

    const Case cases[] = {
        { 1, 1, 3 },
        { 3, 1, 4 },
        { 4, 1, 5 },
        { 5, 1, 7 }, // down passes the favourite's second row
        { 7, 1, 7 },
        { 1, -1, 1 }, // the ends hold
        { 5, -1, 4 },
        { 4, -1, 3 }, // up from the favourite's own row
        { -1, 1, 1 },
        { -1, -1, 7 },
        { -1, 8, 7 },
        { -1, -8, 1 }, // no highlight: from the top or bottom
        { 4, 8, 7 },
        { 5, -8, 1 }, // pages clamp
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.expected, velko::PresetBrowser::stepRow (rows, c.from, c.step)) << c.from << " by " << c.step;

    EXPECT_EQ (-1, velko::PresetBrowser::stepRow ({ { true, "No presets match", -1 } }, -1, 1));
}

} // namespace
