/*
 * Checks renderPlate's images for exact size, repeatability and where the variant and the finish
 * show, then its random generator, its flow lines and the stone background. The plate tests build
 * their images through one helper that derives the remaining renderPlate arguments from the size,
 * so size, scale, finish and variant are what a test varies. The checks read pixels directly,
 * either comparing two renders or averaging brightness over regions worked out from the plate's
 * geometry. Two hashes pin complete images, so they also depend on the helper's derived arguments.
 */
#include <gtest/gtest.h>

#include "support/gui/GuiTestSupport.h"
#include "velko_gui/onyx/PlateRenderer.h"

#include <cmath>

using namespace velko::onyx;

namespace
{
juce::Image plate (juce::Point<int> size, float scale, Finish finish, int variant)
{
    // A 562-wide plate passes (168.6, 6.4) and 18; a 76-wide one passes (22.8, 6.4) and 12.
    // Changing either rule alters the images behind the golden hashes.
    return renderPlate (size, scale, finish, variant, { 0.3f * (float) size.x, 6.4f }, size.x < 120 ? 12.0f : 18.0f);
}

juce::Image controlPlate (Finish finish, int variant = 11) { return plate ({ 562, 133 }, 2.0f, finish, variant); }

// Weights the stored 0 to 255 channels directly, so results and the thresholds below are in 8-bit
// levels.
float luminance (juce::Colour c) { return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue(); }
}

TEST (PlateRandom, StartsFromTheVariantSeedAndStepsTheCongruentialGenerator)
{
    EXPECT_EQ (PlateRandom::seedFor (0), 1234567u);
    EXPECT_EQ (PlateRandom::seedFor (11), 3430224162u); // 1234567 + 11 * 2654435761, modulo 2^32

    PlateRandom random (0);
    EXPECT_EQ (random.current(), 1234567u);
    // The value returned is the top 24 bits of the state after the step: 2987172410 / 256, rounded
    // down, is 11668642. A 24-bit integer over 2^24 fits a float exactly, so plain equality holds.
    EXPECT_EQ (random.next(), 11668642.0f / 16777216.0f);
    EXPECT_EQ (random.current(), 2987172410u);
    EXPECT_EQ (random.next(), 2580556.0f / 16777216.0f);
    EXPECT_EQ (random.next(), 959513.0f / 16777216.0f);
}

TEST (PlateRenderer, ImageSizeFollowsPlateSizeAndScaleWithTheShadowMargin)
{
    struct Case
    {
        juce::Point<int> size;
        float scale;
        int width, height;
    };
    // Each side is (size + 64) * scale, the 64 being a margin of 32 on both sides: (562 + 64) * 2
    // = 1252 and (133 + 64) * 2 = 394. The margin scales too, so an empty plate at scale 2 still
    // gives 128 pixels.
    const Case cases[] = {
        { { 562, 133 }, 2.0f, 1252, 394 },
        { { 76, 536 }, 4.0f, 560, 2400 },
        { { 76, 536 }, 2.5f, 350, 1500 },
        { { 10, 10 }, 2.25f, 167, 167 }, // 166.5 rounds up
        { { 0, 0 }, 2.0f, 128, 128 },
        { { 1, 1 }, 2.0f, 130, 130 },
        { { 0, 0 }, 0.0f, 1, 1 }, // never smaller than one pixel
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size.x) + "x" + juce::String (c.size.y) + " at " + juce::String (c.scale));
        const auto image = plate (c.size, c.scale, Finish::purple, 3);
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (PlateRenderer, SameArgumentsGiveTheSameBytes)
{
    EXPECT_TRUE (testsupport::identical (controlPlate (Finish::purple), controlPlate (Finish::purple)));
    EXPECT_TRUE (testsupport::identical (plate ({ 1, 1 }, 3.0f, Finish::black, -5), plate ({ 1, 1 }, 3.0f, Finish::black, -5)));
}

TEST (PlateRenderer, VariantChangesOnlyTheStoneField)
{
    const auto a = controlPlate (Finish::purple, 11);
    const auto b = controlPlate (Finish::purple, 12);
    // The loops take their range from one image and read both at the same coordinates, so a size
    // mismatch must stop the test here.
    ASSERT_EQ (a.getBounds(), b.getBounds());

    // The stone field in image pixels at scale 2 (1.6 pixels per design unit): from
    // 43 units to 43 + Wi, with W = 562 / 0.8 = 702.5 and H = 133 / 0.8 = 166.25.
    const float k = 1.6f;
    // The 43 units are the 32-pixel margin, 32 / 0.8 = 40, plus a 3-unit border; the 6 taken from
    // each dimension is that border on both sides.
    const auto field = juce::Rectangle<float> (43.0f * k, 43.0f * k, (702.5f - 6.0f) * k, (166.25f - 6.0f) * k);
    const auto outside = field.expanded (2.0f);
    const auto inside = field.reduced (20.0f * k); // clear of the edge, the screws and the bevels

    int outsideDiffering = 0, insideDiffering = 0, insideCount = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
            const bool differs = a.getPixelAt (x, y) != b.getPixelAt (x, y);

            // Pixels between the two rectangles count for neither total, because the field's
            // antialiased edge and the details near it may or may not differ.
            if (! outside.contains (p))
                outsideDiffering += differs ? 1 : 0;
            else if (inside.contains (p))
            {
                ++insideCount;
                insideDiffering += differs ? 1 : 0;
            }
        }
    }

    EXPECT_EQ (outsideDiffering, 0);
    // Not every pixel has to change: two different stones can round to the same 8-bit colour in
    // places.
    EXPECT_GT (insideDiffering, insideCount * 9 / 10);
}

TEST (PlateRenderer, FinishChangesTheColoursAndOnlyBlackHasTheDiagonalStreak)
{
    const auto purple = controlPlate (Finish::purple);
    const auto black = controlPlate (Finish::black);
    EXPECT_FALSE (testsupport::identical (purple, black));

    // The streak is a faint white band across the field at 26 % of its diagonal. Average
    // the brightness on that band and on bands either side: only black rises there.
    const float k = 1.6f, wi = 696.5f * k, hi = 160.25f * k, origin = 43.0f * k;
    const auto bump = [&] (const juce::Image& image) {
        double sum[3] = {}, count[3] = {};
        const float bands[3] = { 0.2f, 0.26f, 0.32f };

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const float fx = ((float) x + 0.5f - origin) / wi, fy = ((float) y + 0.5f - origin) / hi;

                // Keeps the bevels and the field's edges out of the averages.
                if (fx < 0.05f || fx > 0.95f || fy < 0.1f || fy > 0.9f)
                    continue;

                // position along the gradient from (0, 0) to (wi, hi)
                const float t = (fx * wi * wi + fy * hi * hi) / (wi * wi + hi * hi);

                for (int b = 0; b < 3; ++b)
                {
                    // The bands are 0.012 wide with centres 0.06 apart, so no pixel falls into two
                    // of them.
                    if (std::abs (t - bands[b]) < 0.006f)
                    {
                        sum[b] += luminance (image.getPixelAt (x, y));
                        count[b] += 1;
                    }
                }
            }
        }

        // The outer bands lie equally far from the middle one, so an even brightness slope
        // cancels: 10, 12 and 14 give 12 - 0.5 * (10 + 14) = 0. Only a local rise remains.
        return sum[1] / count[1] - 0.5 * (sum[0] / count[0] + sum[2] / count[2]);
    };

    const double blackBump = bump (black), purpleBump = bump (purple);
    // Subtracting purple's result removes unevenness that both finishes share.
    EXPECT_GT (blackBump - purpleBump, 4.0) << "black " << blackBump << ", purple " << purpleBump;
}

TEST (PlateRenderer, TinyAndEmptyPlatesRender)
{
    // With a 3-unit border on both sides, a plate 4 pixels high has 4 / 0.8 - 6 = -1 units left
    // for its field, so these sizes cover fields with no area. The 300 by 2 plate does so in one
    // direction only.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (4, 4), juce::Point<int> (300, 2) })
    {
        SCOPED_TRACE (juce::String (size.x) + "x" + juce::String (size.y));

        for (auto finish : { Finish::black, Finish::purple })
        {
            const auto image = plate (size, 4.0f, finish, 0);
            EXPECT_TRUE (image.isValid());
        }
    }
}

// Golden hashes of our own reviewed output: a change to the renderer, its random draws
// or their order shows up here and must be looked at again before the hash is renewed.
TEST (PlateRenderer, ReviewedPlatesKeepTheirPixels)
{
    EXPECT_EQ (testsupport::imageHash (controlPlate (Finish::purple, 11)), 16075660815565029731ull);
    EXPECT_EQ (testsupport::imageHash (plate ({ 76, 536 }, 2.0f, Finish::black, 37)), 17736973661290177160ull);
}

TEST (PlateRenderer, FlowLineEndsWhereItsDirectionVanishes)
{
    // A zero direction has no length to divide by; the line must stay at its starting point rather
    // than pick up NaN.
    const auto still = detail::flowLine ({ 5.0f, 7.0f }, 100.0f, [] (juce::Point<float>) { return juce::Point<float>(); });
    EXPECT_EQ (still.getBounds(), juce::Rectangle<float> (5.0f, 7.0f, 0.0f, 0.0f));

    // A field that dies out at x >= 11 stops the line after its third step.
    const auto dying = detail::flowLine ({ 2.0f, 0.0f }, 100.0f, [] (juce::Point<float> p) {
        return p.x < 11.0f ? juce::Point<float> (2.0f, 0.0f) : juce::Point<float>();
    });
    // Steps are 3 units long whatever the direction's length: from 2 the line reaches 5, 8 and 11,
    // where the field is zero, well short of the 100 allowed.
    EXPECT_FLOAT_EQ (dying.getBounds().getRight(), 11.0f);

    const auto full = detail::flowLine ({ 0.0f, 0.0f }, 1.0e6f, [] (juce::Point<float>) { return juce::Point<float> (3.0f, 4.0f); });
    // Direction (3, 4) has length 5, so each step moves 3 * 0.6 = 1.8 in x and 260 steps reach
    // 468. The huge length limit leaves the step count as the one that ends the line.
    EXPECT_NEAR (full.getBounds().getRight(), 260.0f * 3.0f * 0.6f, 1.0e-2f); // at most 260 steps of 3 units
    EXPECT_FALSE (std::isnan (full.getBounds().getWidth()));
}

TEST (StoneBackground, FillsItsAreaWithDarkStoneAndLeavesTheRestAlone)
{
    // Starts fully transparent, so an alpha of 0 outside the area proves nothing was painted
    // there.
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        // The inner scope ends the graphics context, and with it any pending drawing, before
        // pixels are read.
        juce::Graphics g (image);
        paintStone (g, { 20.0f, 10.0f, 250.0f, 180.0f });
    }

    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (290, 195).getAlpha(), 0);

    const auto centre = image.getPixelAt (145, 100);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_LT (luminance (centre), 20.0f);

    // The vignette darkens the corner nearest its outer point more than the middle.
    EXPECT_LE (luminance (image.getPixelAt (21, 11)), luminance (centre) + 1.0f);
}
