// Pictures of the header and the open preset browser at 1x and 2x, written to
// <build>/snapshots for a person to look at, with the structure probed: the mark and
// the handwritten word in the brand area, the edited star, the browser's sections,
// favourites and highlight.
#include "HeaderTestSupport.h"

using headertest::HeaderFixture;

namespace
{
using HeaderSnapshot = HeaderFixture;

juce::Rectangle<int> scaled (juce::Rectangle<int> r, float scale)
{
    return (r.toFloat() * scale).getSmallestIntegerContainer();
}

TEST_F (HeaderSnapshot, HeaderWithMarkWordAndEditedStar)
{
    open();
    processor.presetManager.load (entryNamed ("Glue Bus"));
    setParameter ("mix", 0.2f);
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return header().presetField.modified; }));
    ASSERT_TRUE (testsupport::waitForPlates());

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto picture = testsupport::renderComponent (header(), scale);
        testsupport::writeSnapshot (picture, "header-" + juce::String ((int) scale) + "x");
        EXPECT_TRUE (testsupport::identical (picture, testsupport::renderComponent (header(), scale)));

        const auto lit = [&] (juce::Rectangle<int> area, float brightness) {
            return testsupport::countPixels (picture.getClippedImage (scaled (area, scale)),
                                             [brightness] (juce::Colour c) { return c.getBrightness() > brightness; });
        };

        // The mark in its 46-pixel slot, the word right of it, nothing past the brand.
        const auto brand = header().getBrandArea();
        EXPECT_GT (lit (brand.withWidth (46), 0.5f), (int) (40 * scale * scale)) << "the mark, drawn opaque";
        EXPECT_GT (lit ({ brand.getX() + 54, brand.getY(), 90, brand.getHeight() }, 0.5f), (int) (150 * scale * scale))
            << "the handwritten word";
        EXPECT_EQ (0, lit ({ 660, 2, 60, 40 }, 0.1f)) << "plain stone between the preset group and undo";

        // The edited star in the accent, right of the centred name.
        const auto accent = velko::Theme::get().accent.main;
        const auto starPixels = testsupport::countPixels (picture.getClippedImage (scaled (header().presetField.getBounds(), scale)),
                                                          [&] (juce::Colour c) { return testsupport::coloursNear (c, accent, 40); });
        EXPECT_GT (starPixels, (int) (6 * scale * scale));
    }
}

TEST_F (HeaderSnapshot, OpenBrowserWithSectionsFavouritesAndASearch)
{
    auto& presets = processor.presetManager;
    presets.setFavourite (entryNamed ("Alpha"), true);
    presets.setFavourite (entryNamed ("Glue Bus"), true);
    presets.load (entryNamed ("Glue Bus"));
    auto& b = openBrowser();
    ASSERT_TRUE (testsupport::waitForPlates());
    ASSERT_EQ ("Favourites", b.getRows()[0].text);

    const auto region = b.getBounds().expanded (12).withTop (0);
    for (const auto& query : { juce::String(), juce::String ("warm") })
    {
        b.setQuery (query);
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (query + " at " + juce::String (scale));
            const auto picture = testsupport::renderComponent (editor->content, scale).getClippedImage (scaled (region, scale));
            testsupport::writeSnapshot (picture, "browser-" + (query.isEmpty() ? juce::String ("sections") : "search-" + query)
                                                     + "-" + juce::String ((int) scale) + "x");

            // The highlighted row's tinted box and marker bar in the accent.
            const auto row = b.getHighlightedRow();
            ASSERT_GE (row, 0);
            const auto rowArea = b.list.getRowPosition (row, true) + b.list.getPosition() + b.getPosition() - region.getPosition();
            const auto accent = velko::Theme::get().accent.main;
            const auto marker = testsupport::pixelAt (picture, (int) ((rowArea.getX() + 5) * scale), (int) (rowArea.getCentreY() * scale));
            EXPECT_TRUE (testsupport::coloursNear (marker, accent, 30)) << marker.toDisplayString (true);

            // Filled stars on the favourites' rows: accent pixels at the row's right end.
            const auto favouriteRow = b.rowOfEntry (entryNamed ("Alpha"));
            ASSERT_GE (favouriteRow, 0);
            const auto starArea = (b.list.getRowPosition (favouriteRow, true) + b.list.getPosition() + b.getPosition()
                                   - region.getPosition())
                                      .removeFromRight (30);
            EXPECT_GT (testsupport::countPixels (picture.getClippedImage (scaled (starArea, scale)),
                                                 [&] (juce::Colour c) { return testsupport::coloursNear (c, accent, 40); }),
                       (int) (40 * scale * scale));
        }
    }
}

} // namespace
