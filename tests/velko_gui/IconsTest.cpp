#include "velko_gui/Icons.h"
#include "IconSet.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The outline as text: M (start), L (line), Q (quadratic), C (cubic) with their
// points, Z (close); numbers rounded to 0.01.
juce::String outline (const juce::Path& path)
{
    const auto number = [] (float v) { return juce::String (std::round (v * 100.0f) / 100.0f); };
    const auto point = [&] (float x, float y) { return number (x) + "," + number (y); };

    juce::StringArray parts;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        using E = juce::Path::Iterator;
        switch (it.elementType)
        {
            case E::startNewSubPath: parts.add ("M" + point (it.x1, it.y1)); break;
            case E::lineTo: parts.add ("L" + point (it.x1, it.y1)); break;
            case E::quadraticTo: parts.add ("Q" + point (it.x1, it.y1) + " " + point (it.x2, it.y2)); break;
            case E::cubicTo: parts.add ("C" + point (it.x1, it.y1) + " " + point (it.x2, it.y2) + " " + point (it.x3, it.y3)); break;
            case E::closePath: parts.add ("Z"); break;
            default: break;
        }
    }

    return parts.joinIntoString (" ");
}

TEST (Icons, OutlinesStayInsideTheGridAreDistinctAndMirroredPairsMatch)
{
    // A stroke of up to 2 units is centred on the outline: it stays on the 24-unit grid
    // when the outline keeps a unit from every edge.
    const juce::Rectangle<float> inside (1.0f, 1.0f, 22.0f, 22.0f);
    juce::StringArray outlines;
    for (const auto& [name, path] : icontest::allIcons())
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (path.isEmpty());
        EXPECT_TRUE (inside.contains (path.getBounds())) << path.getBounds().toString();
        EXPECT_FALSE (outlines.contains (outline (path))) << "the same outline as another icon";
        outlines.add (outline (path));
    }

    // Each of a pair is the other mirrored about the grid's vertical centre line.
    const auto mirrored = [] (juce::Path path) {
        path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (24.0f, 0.0f));
        return outline (path);
    };
    EXPECT_EQ (outline (velko::icons::chevronRight()), mirrored (velko::icons::chevronLeft()));
    EXPECT_EQ (outline (velko::icons::redo()), mirrored (velko::icons::undo()));

    // The outlines other checks measure against, as designed.
    EXPECT_EQ ("M7,7 L17,17 M17,7 L7,17", outline (velko::icons::cross()));
    EXPECT_EQ ("M15,5 L8,12 L15,19", outline (velko::icons::chevronLeft()));
    EXPECT_EQ ("M6,9 L12,15 L18,9", outline (velko::icons::chevronDown()));
    EXPECT_EQ ("M9,5 L4,10 L9,15 M4,10 L14,10 C18,10 20.5,12.5 20.5,15 C20.5,17.5 18,20 14,20 L11,20",
               outline (velko::icons::undo()));
}

TEST (Icons, CurvedOutlinesStartAndSitWhereDesigned)
{
    // Icons built with JUCE's ellipse and arc helpers: their straight parts and
    // the box the curves fill.
    const auto settings = velko::icons::settings();
    EXPECT_TRUE (outline (settings).startsWith ("M4,7 L20,7 M4,12 L20,12 M4,17 L20,17 M"));
    EXPECT_EQ (juce::Rectangle<float> (4.0f, 5.0f, 16.0f, 14.0f), settings.getBounds());

    const auto headphones = velko::icons::headphones();
    EXPECT_TRUE (outline (headphones).startsWith ("M4.5,16 L4.5,12.5 C4.5,8 7.8,4.5 12,4.5 C16.2,4.5 19.5,8 19.5,12.5 L19.5,16 M"));
    EXPECT_EQ (juce::Rectangle<float> (3.5f, 4.5f, 17.0f, 15.5f), headphones.getBounds());

    // The power arc opens at the top: it starts 40 degrees clockwise from twelve
    // o'clock and ends at 320, every point on the circle, the stroke last.
    const auto power = outline (velko::icons::power());
    EXPECT_TRUE (power.startsWith ("M16.82,7.25 ")) << power;
    EXPECT_TRUE (power.endsWith ("L7.18,7.25 M12,3.5 L12,11.5")) << power;

    const auto powerPath = velko::icons::power();
    juce::PathFlatteningIterator flat (powerPath);
    for (int subPath = -1; flat.next();)
    {
        subPath += flat.subPathIndex == 0 ? 1 : 0;
        if (subPath == 0)
        {
            EXPECT_NEAR (7.5f, juce::Point<float> (flat.x2 - 12.0f, flat.y2 - 13.0f).getDistanceFromOrigin(), 0.01f);
        }
    }

    const auto mark = velko::icons::brandMark();
    EXPECT_TRUE (juce::Rectangle<float> (24.0f, 24.0f).contains (mark.getBounds()));
    EXPECT_TRUE (outline (mark).contains ("Z"));
}

TEST (Icons, ProductGlyphsByNameInAnyCase)
{
    EXPECT_EQ (outline (velko::icons::product ("kavri")), outline (velko::icons::product ("Kavri")));
    EXPECT_EQ (outline (velko::icons::product ("kavri")), outline (velko::icons::product ("KAVRI")));
    EXPECT_NE (outline (velko::icons::product ("kavri")), outline (velko::icons::brandMark()));

    for (auto name : { "", "unknown", "kavri2" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (outline (velko::icons::brandMark()), outline (velko::icons::product (name)));
    }
}

TEST (Icons, DrawCentresTheGridInTheAreaAtAFixedStrokeWidth)
{
    // The cross spans 7..17 of the 24-unit box: in a 48 x 24 area it is drawn at
    // scale 1, centred horizontally (12 units in), the stroke staying 2 wide.
    const auto black = juce::Colours::black;
    const auto crossIn = [] (float width, float height) {
        return [=] (juce::Graphics& g) { velko::icons::draw (g, velko::icons::cross(), { width, height }, juce::Colours::white, 2.0f); };
    };

    // Ink is where the stroke covers at least half a pixel.
    const auto image = testsupport::renderPainting (48, 24, 1.0f, crossIn (48.0f, 24.0f), black);
    EXPECT_EQ (juce::Rectangle<int> (12 + 6, 6, 12, 12), testsupport::inkBounds (image, black, 127));

    // Twice the area: twice the outline, the same stroke.
    const auto large = testsupport::renderPainting (96, 48, 1.0f, crossIn (96.0f, 48.0f), black);
    EXPECT_EQ (juce::Rectangle<int> (24 + 13, 13, 22, 22), testsupport::inkBounds (large, black, 127));
    EXPECT_GT (large.getPixelAt (48, 24).getBrightness(), 0.8f);
    EXPECT_EQ (black, large.getPixelAt (48, 27)) << "the stroke grew with the area";

    const auto glyph = testsupport::renderPainting (
        48, 24, 1.0f, [] (juce::Graphics& g) {
            velko::icons::drawGlyph (g, velko::icons::cross(), { 48.0f, 24.0f }, juce::Colours::white, 2.0f);
        },
        black);
    EXPECT_TRUE (testsupport::identical (image, glyph));
}

} // namespace
