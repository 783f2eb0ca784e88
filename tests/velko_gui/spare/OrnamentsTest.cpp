#include "velko_gui/spare/Ornaments.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace onyx = velko::onyx;

namespace
{
struct Outline
{
    std::vector<juce::Point<float>> points; // every vertex, sub-path starts included
    int subPaths = 0, closes = 0;
};

Outline walk (const juce::Path& path)
{
    Outline outline;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++outline.subPaths;
        if (it.elementType == juce::Path::Iterator::closePath)
            ++outline.closes;
        else
            outline.points.push_back ({ it.x1, it.y1 });
    }
    return outline;
}

TEST (Ornaments, SpiralHasCountPlusOnePointsShrinkingTo18PercentOfItsRadius)
{
    const juce::Point<float> centre { 10.0f, -4.0f };
    const auto line = onyx::spiral (centre, 20.0f, 0.3f, 1.5f, -1.0f, 40);
    ASSERT_EQ (41u, line.size());

    EXPECT_NEAR (20.0f, line.front().getDistanceFrom (centre), 1.0e-4f);
    EXPECT_NEAR (10.0f + 20.0f * std::cos (0.3f), line.front().x, 1.0e-4f);
    EXPECT_NEAR (0.18f * 20.0f, line.back().getDistanceFrom (centre), 1.0e-4f);

    // 1.5 turns backwards end half a turn round from the start.
    const auto endAngle = 0.3f - 3.0f * juce::MathConstants<float>::pi;
    EXPECT_NEAR (10.0f + 3.6f * std::cos (endAngle), line.back().x, 1.0e-4f);
    EXPECT_NEAR (-4.0f + 3.6f * std::sin (endAngle), line.back().y, 1.0e-4f);

    for (auto i = 1u; i < line.size(); ++i)
        EXPECT_LT (line[i].getDistanceFrom (centre), line[i - 1].getDistanceFrom (centre));

    // No points to divide among: nothing rather than points that are not numbers.
    EXPECT_TRUE (onyx::spiral (centre, 20.0f, 0.0f, 1.0f, 1.0f, 0).empty());
    EXPECT_TRUE (onyx::spiral (centre, 20.0f, 0.0f, 1.0f, 1.0f, -3).empty());
    EXPECT_EQ (2u, onyx::spiral (centre, 20.0f, 0.0f, 1.0f, 1.0f, 1).size());
}

TEST (Ornaments, RibbonOutlinesItsLineAtTheProfilesWidth)
{
    const auto constant = [] (float) { return 2.0f; };

    EXPECT_TRUE (onyx::ribbon ({}, constant).isEmpty());
    EXPECT_TRUE (onyx::ribbon ({ { 3.0f, 3.0f } }, constant).isEmpty());
    EXPECT_TRUE (onyx::ribbon ({ { 0.0f, 0.0f }, { 10.0f, 0.0f } }, {}).isEmpty()) << "no width profile";

    // Two points: a quadrilateral, left side first, back along the right.
    const auto quad = walk (onyx::ribbon ({ { 0.0f, 0.0f }, { 10.0f, 0.0f } }, constant));
    EXPECT_EQ (1, quad.subPaths);
    EXPECT_EQ (1, quad.closes);
    EXPECT_EQ ((std::vector<juce::Point<float>> { { 0.0f, 1.0f }, { 10.0f, 1.0f }, { 10.0f, -1.0f }, { 0.0f, -1.0f } }),
               quad.points);

    // The profile runs from t = 0 at the first point to 1 at the last: a wedge.
    const auto wedge = walk (onyx::ribbon ({ { 0.0f, 0.0f }, { 0.0f, 5.0f }, { 0.0f, 10.0f } },
                                           [] (float t) { return 4.0f * (1.0f - t); }));
    ASSERT_EQ (6u, wedge.points.size());
    EXPECT_EQ (juce::Point<float> (-2.0f, 0.0f), wedge.points[0]);
    EXPECT_EQ (juce::Point<float> (-1.0f, 5.0f), wedge.points[1]);
    EXPECT_EQ (juce::Point<float> (0.0f, 10.0f), wedge.points[2]);
    EXPECT_EQ (juce::Point<float> (2.0f, 0.0f), wedge.points[5]);

    // Repeated points have no direction; they still give finite corners.
    const auto still = onyx::ribbon ({ { 1.0f, 1.0f }, { 1.0f, 1.0f } }, constant);
    for (const auto& p : walk (still).points)
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
}

TEST (Ornaments, BuildersFollowTheirShapes)
{
    // A claw is a ribbon of 19 points; mirrored, its outline flips about the origin.
    const juce::Point<float> origin { 40.0f, 30.0f };
    const auto claw = onyx::claw (origin, 1.0f, 2.0f);
    EXPECT_EQ (38u, walk (claw).points.size());
    const auto mirrored = onyx::claw (origin, -1.0f, 2.0f).getBounds();
    const auto bounds = claw.getBounds();
    EXPECT_NEAR (2.0f * origin.x - bounds.getRight(), mirrored.getX(), 1.0e-3f);
    EXPECT_NEAR (bounds.getY(), mirrored.getY(), 1.0e-3f);
    EXPECT_NEAR (bounds.getWidth(), mirrored.getWidth(), 1.0e-3f);

    // A curl is a ribbon along a 41-point spiral.
    const juce::Point<float> centre { 5.0f, 5.0f };
    const auto curl = walk (onyx::curl (centre, 10.0f));
    EXPECT_EQ (82u, curl.points.size());
    EXPECT_EQ (1, curl.closes);

    // Lightning zig-zags the amplitude to either side of its line and stays open.
    const auto bolt = walk (onyx::lightning ({ 0.0f, 0.0f }, { 60.0f, 0.0f }, 4.0f));
    EXPECT_EQ (0, bolt.closes);
    const std::vector<juce::Point<float>> zigzag { { 0.0f, 0.0f }, { 10.0f, 4.0f }, { 20.0f, -4.0f }, { 30.0f, 4.0f }, { 40.0f, -4.0f }, { 50.0f, 4.0f }, { 60.0f, 0.0f } };
    ASSERT_EQ (zigzag.size(), bolt.points.size());
    for (size_t i = 0; i < zigzag.size(); ++i)
    {
        EXPECT_NEAR (zigzag[i].x, bolt.points[i].x, 1.0e-4f);
        EXPECT_NEAR (zigzag[i].y, bolt.points[i].y, 1.0e-4f);
    }

    // Between coincident points the length counts as 1: every vertex near the point.
    const auto collapsed = walk (onyx::lightning ({ 7.0f, 7.0f }, { 7.0f, 7.0f }, 4.0f));
    EXPECT_EQ (7u, collapsed.points.size());
    for (const auto& p : collapsed.points)
        EXPECT_EQ (juce::Point<float> (7.0f, 7.0f), p);

    EXPECT_EQ (juce::Rectangle<float> (5.0f, 5.0f, 14.0f, 14.0f), onyx::plusIcon().getBounds());
    EXPECT_EQ (2, walk (onyx::plusIcon()).subPaths);
    EXPECT_EQ (juce::Rectangle<float> (5.0f, 12.0f, 14.0f, 0.0f), onyx::minusIcon().getBounds());
}

TEST (Ornaments, TheCloudIsBuiltOnceAsTwoStrokes)
{
    const auto& first = onyx::cloud();
    EXPECT_EQ (&first, &onyx::cloud());

    // Two ribbons: 31 curve points and 80 spiral points, then 15 and 56, each side.
    const auto outline = walk (first);
    EXPECT_EQ (2, outline.subPaths);
    EXPECT_EQ (2, outline.closes);
    EXPECT_EQ (2u * (111u + 71u), outline.points.size());

    const auto bounds = first.getBounds();
    EXPECT_NEAR (-50.0f, bounds.getX(), 3.0f) << "the tail starts at x = -50";
    EXPECT_LT (bounds.getRight(), 40.0f);
    EXPECT_GT (bounds.getY(), -30.0f);
    EXPECT_LT (bounds.getBottom(), 25.0f);
}

TEST (Ornaments, ScalesStayInsideTheirArea)
{
    const auto red = juce::Colours::red;
    const auto paint = [&] (juce::Rectangle<float> area, float size) {
        return testsupport::renderPainting (80, 60, 1.0f, [&] (juce::Graphics& g) { onyx::paintScales (g, area, red, size); });
    };

    const auto image = paint ({ 10.2f, 9.8f, 50.0f, 30.0f }, 12.0f);
    const auto ink = testsupport::inkBounds (image, juce::Colours::transparentBlack, 0);
    EXPECT_EQ (juce::Rectangle<int> (10, 10, 50, 30), ink) << "clipped to the rounded area and filling it";

    // Arches every third of a size down: a dense pattern, not a few strokes.
    EXPECT_GT (testsupport::countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; }), 600);

    EXPECT_EQ (juce::Rectangle<int>(), testsupport::inkBounds (paint ({ 20.0f, 20.0f, 0.0f, 0.0f }, 12.0f),
                                                               juce::Colours::transparentBlack, 0));
    EXPECT_EQ (juce::Rectangle<int>(), testsupport::inkBounds (paint ({ 10.0f, 10.0f, 50.0f, 30.0f }, 0.0f),
                                                               juce::Colours::transparentBlack, 0))
        << "a size of zero paints nothing and returns";
}
} // namespace
