// The preset browser over the product's own factory library, where two favourites sit
// side by side in one section with another section after it.
#include "kavri/KavriProcessor.h"
#include "support/gui/HeaderFixture.h"

namespace
{
using ProductPresetBrowser = headertest::HeaderFixtureOn<kavri::KavriProcessor>;

// A favourite shows twice, in "Favourites" and in its own section; the highlight and
// the hover name the preset, so both of its rows show them. The keyboard still steps
// from the row it is on: from a favourite's row in its section, Down goes on in that
// section instead of back to the row after it in "Favourites".
TEST_F (ProductPresetBrowser, AFavouritesTwoRowsBothShowTheHighlightAndTheHover)
{
    auto& presets = processor.presetManager;
    for (const auto& name : { "Gentle Master Glue", "Master Low-End Control" })
        presets.setFavourite (entryNamed (name), true);
    presets.load (entryNamed ("Gentle Master Glue"));
    auto& b = openBrowser();
    ASSERT_TRUE (testsupport::waitForPlates());

    // 0 Favourites, 1 Gentle, 2 Low-End, 3 Mastering, 4 Gentle, 5 Low-End, 6 the next section.
    const auto& rows = b.getRows();
    ASSERT_GE (rows.size(), 8u);
    const auto gentle = entryNamed ("Gentle Master Glue"), lowEnd = entryNamed ("Master Low-End Control");
    ASSERT_EQ (std::vector<int> ({ -1, gentle, lowEnd, -1, gentle, lowEnd, -1 }),
               std::vector<int> ({ rows[0].entry, rows[1].entry, rows[2].entry, rows[3].entry, rows[4].entry,
                                   rows[5].entry, rows[6].entry }));

    const auto region = b.getBounds();
    const auto& theme = velko::Theme::get();

    // What each of the first eight rows shows, read from the picture: the highlight's
    // marker bar at its left, else the hover's box or the bare panel near its top.
    const auto looks = [&] (float scale, const juce::String& snapshot = {}) {
        const auto picture = testsupport::renderComponent (editor->content, scale)
                                 .getClippedImage ((region.toFloat() * scale).getSmallestIntegerContainer());
        if (snapshot.isNotEmpty())
            testsupport::writeSnapshot (picture, snapshot + "-" + juce::String ((int) scale) + "x");

        juce::StringArray seen;
        for (int row = 0; row < 8; ++row)
        {
            const auto area = (b.list.getRowPosition (row, true) + b.list.getPosition()).toFloat() * scale;
            const auto at = [&] (float x, float y) { return testsupport::pixelAt (picture, (int) (area.getX() + x * scale),
                                                                                  (int) (area.getY() + y * scale)); };
            const auto top = at (0.5f * (float) b.list.getWidth(), 3.0f);
            if (rows[(size_t) row].header)
                seen.add ("section");
            else if (testsupport::coloursNear (at (5.0f, 14.0f), theme.accent.main, 30))
                seen.add ("highlight");
            else if (testsupport::coloursNear (top, theme.raisedHi, 3))
                seen.add ("hover");
            else if (testsupport::coloursNear (top, theme.surface, 3))
                seen.add ("plain");
            else
                seen.add (top.toDisplayString (true));
        }
        return seen.joinIntoString (" ");
    };

    const juce::String opened ("section highlight plain section highlight plain section plain");
    EXPECT_EQ (opened, looks (1.0f, "browser-favourite-highlight"));

    // The mouse over the second favourite in "Favourites" lights its row in its section too.
    b.mouseMove (eventOn (*rowComponent (b, 2), { 50.0f, 10.0f }));
    const juce::String hovered ("section highlight hover section highlight hover section plain");
    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_EQ (hovered, looks (scale, "browser-favourite-hover")) << scale;

    // Down through the favourites' rows in "Favourites" and again in their section
    // (keys clear the hover), and on past the section's end.
    struct Step
    {
        int row;
        const char* looks;
    };

    const Step steps[] = { { 2, "section plain highlight section plain highlight section plain" },
                           { 4, "section highlight plain section highlight plain section plain" },
                           { 5, "section plain highlight section plain highlight section plain" },
                           { 7, "section plain plain section plain plain section highlight" } };

    for (const auto& step : steps)
    {
        press (b.searchBox, juce::KeyPress::downKey);
        EXPECT_EQ (step.row, b.getHighlightedRow());
        EXPECT_EQ (juce::String (step.looks), looks (1.0f)) << step.row;
    }
}

} // namespace
