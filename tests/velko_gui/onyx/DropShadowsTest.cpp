/*
 * Holds the project's shadow drawing to two promises: drawDropShadow gives the same pixels as
 * juce::DropShadow, and drawShadow reuses blurred images instead of making them again. An image is
 * found by a key of tag, size, colour, radius, offset and the position's fraction of a pixel,
 * rounded to quarters. The cache is reached through free functions and its count carries over from
 * test to test. The tests therefore compare counts with an earlier reading and draw under tags of
 * their own.
 */
#include <gtest/gtest.h>

#include "support/gui/GuiTestSupport.h"
#include "velko_gui/onyx/DropShadows.h"
#include "velko_gui/onyx/PlateRenderer.h"

using namespace velko::onyx;

namespace
{
// The size is fixed, so two boxes can differ in their key only by the fraction of their position.
juce::Path boxAt (float x, float y)
{
    juce::Path p;
    p.addRectangle (x, y, 20.0f, 12.0f);
    return p;
}
}

// The fast blur must give JUCE's pixels exactly: same mask, same rounding, same placement.
TEST (DropShadows, MatchJuceDropShadowPixelForPixel)
{
    struct Case
    {
        float scale;
        int radius;
        juce::Point<int> offset;
        juce::Path path;
    };
    juce::Path knob;
    knob.addEllipse (30.3f, 12.7f, 41.0f, 37.0f);
    juce::Path thin;
    // At scale 2 this is just 2 by 1 pixels, far smaller than the blur around it.
    thin.addRectangle (50.0f, 40.0f, 1.0f, 0.5f);

    const Case cases[] = {
        { 1.0f, 1, { 0, 0 }, chamfered (3.3f, 5.1f, 120.0f, 40.0f, 12.0f) },
        { 1.6f, 30, { 0, 0 }, chamfered (0.0f, 0.0f, 90.0f, 50.0f, 18.0f) },
        { 3.2f, 22, { 0, 14 }, chamfered (4.0f, 8.0f, 40.0f, 30.0f, 12.0f) },
        { 1.25f, 6, { -3, 2 }, knob },
        { 2.0f, 3, { 5, -4 }, thin },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + juce::String (c.scale) + ", radius " + juce::String (c.radius));
        const juce::DropShadow shadow (juce::Colours::black.withAlpha (0.7f), c.radius, c.offset);
        juce::Image expected (juce::Image::ARGB, 420, 260, true), actual (juce::Image::ARGB, 420, 260, true);
        // The shift is applied first and then scaled: at 1.6 it becomes 11.2 and 14.4 pixels, so
        // shapes also land between whole pixels.
        const auto transform = juce::AffineTransform::translation (7.0f, 9.0f).scaled (c.scale);
        {
            // Each Graphics ends with its block, so both drawings are finished before the images
            // are compared.
            juce::Graphics g (expected);
            g.addTransform (transform);
            shadow.drawForPath (g, c.path);
        }
        {
            juce::Graphics g (actual);
            g.addTransform (transform);
            drawDropShadow (g, c.path, shadow);
        }
        EXPECT_TRUE (testsupport::identical (expected, actual));
    }
}

TEST (ShadowCache, KeyQuantisesPositionToQuarters)
{
    const auto colour = juce::Colours::black.withAlpha (0.9f);
    const auto key = [&] (float x) { return shadowKey ("glass", { x, 3.0f, 20.0f, 12.5f }, colour, 6, { 0, 2 }); };

    EXPECT_EQ (key (10.05f), key (10.1f)); // both fractions quantise to 0
    EXPECT_NE (key (10.1f), key (10.4f));  // 0.4 quantises to 0.5
    // Only the fraction counts: 0.4 rounds to two quarters and 0.5 is two quarters, while the
    // whole pixels, 10 and 11, are left out of the key.
    EXPECT_EQ (key (10.4f), key (11.5f));
    const auto whole = key (10.0f);
    // Sizes are counted in quarters as well: 20 * 4 = 80 and 12.5 * 4 = 50.
    EXPECT_EQ (std::tuple (whole.widthQuarters, whole.heightQuarters, whole.argb, whole.radius, whole.offset),
               std::tuple (80L, 50L, colour.getARGB(), 6, juce::Point<int> (0, 2)));
    // Tags are compared by their characters, not by where the literal lies.
    const std::string glass = "glass";
    EXPECT_EQ (shadowKey (glass.c_str(), { 10.0f, 3.0f, 20.0f, 12.5f }, colour, 6, { 0, 2 }), whole);
    EXPECT_NE (shadowKey ("knob", { 10.0f, 3.0f, 20.0f, 12.5f }, colour, 6, { 0, 2 }), key (10.0f));
}

TEST (ShadowCache, ReusesImagesOfTheSameKeyAndDrawsThemWhereThePathIs)
{
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    const auto colour = juce::Colours::black.withAlpha (0.8f);

    drawShadow (g, boxAt (100.05f, 40.0f), colour, 3, { 0, 0 }, "test-reuse");
    const int afterFirst = cachedShadowCount();
    drawShadow (g, boxAt (100.1f, 40.0f), colour, 3, { 0, 0 }, "test-reuse");
    EXPECT_EQ (cachedShadowCount(), afterFirst);
    // The fraction 0.4 rounds to another quarter than 0.05 and 0.1 did, so this draw adds one
    // image.
    drawShadow (g, boxAt (100.4f, 40.0f), colour, 3, { 0, 0 }, "test-reuse");
    EXPECT_EQ (cachedShadowCount(), afterFirst + 1);

    // Dark under the box, nothing far from it.
    EXPECT_GT (image.getPixelAt (110, 46).getAlpha(), 100);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
}

TEST (ShadowCache, EmptiesItselfWhenItGrowsPast256Images)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    int largest = 0, emptied = 0, previous = cachedShadowCount();

    for (int i = 0; i < 600; ++i)
    {
        juce::Path p;
        p.addRectangle (5.0f, 5.0f, 4.0f + (float) i * 0.25f, 4.0f); // a new width, a new key
        drawShadow (g, p, juce::Colours::black, 2, { 0, 1 }, "test-bound");
        const int now = cachedShadowCount();
        largest = std::max (largest, now);

        if (now < previous)
        {
            // The cache may hold 257 images; the next new key empties it first, so only that key's
            // image is left.
            EXPECT_EQ (previous, 257);
            EXPECT_EQ (now, 1);
            ++emptied;
        }

        previous = now;
    }

    EXPECT_EQ (largest, 257);
    // Even from an empty cache, draw 258 empties it once and draw 515 again, so 600 draws are
    // enough for two.
    EXPECT_GE (emptied, 2);
}
