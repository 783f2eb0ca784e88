#include "support/AllocationCounter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ReferenceTraces.h"
#include "velko_gui/analyzer/TraceRaster.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using velko::TraceLayer;
using velko::TraceRaster;
using velko::TraceShade;

namespace
{
constexpr float sceneHeight = 120.0f, spacing = 2.0f;

/** The y of a point, from its index, the height, a random source and the previous y. */
using CurveMaker = std::function<float (int point, float height, std::mt19937& random, float previous)>;

std::vector<float> makeCurve (int points, float height, const CurveMaker& make, unsigned seed, float offset = 0.0f)
{
    std::mt19937 random (seed);
    std::vector<float> ys;
    auto y = 0.5f * height;
    for (int i = 0; i < points; ++i)
    {
        y = make (i, height, random, y);
        ys.push_back (std::clamp (y + offset, 0.0f, height + 2.0f));
    }
    return ys;
}

int pointsFor (float width) { return std::max (1, (int) std::ceil (width / spacing)); }

/** The curves of a picture: an input, an output and a peak-hold line. */
struct Curves
{
    std::vector<float> pre, post, hold;

    Curves (int points, float height, const CurveMaker& make, unsigned seed)
        : pre (makeCurve (points, height, make, seed, -9.0f)),
          post (makeCurve (points, height, make, seed)),
          hold (makeCurve (points, height, make, seed, -14.0f))
    {
    }
};

/** The layers as the analyzer draws a faint input under an output and a peak-hold
    line, in bright colours at full opacity so that a fault shows. */
std::vector<TraceLayer> layersOf (const Curves& c, float width, float height)
{
    const juce::Colour main (170, 120, 255), second (80, 210, 255), faint (230, 236, 255), text (240, 240, 244);
    return {
        { c.pre, 0.0f, faint.withAlpha (0.1f), faint.withAlpha (0.1f), 0.0f, height, true },
        { c.pre, 1.0f, faint.withAlpha (0.35f), faint.withAlpha (0.35f), 0.0f, width, false },
        { c.post, 0.0f, main.withAlpha (0.5f), second.withAlpha (0.05f), 0.25f * height, height, true },
        { c.post, 1.4f, main.withAlpha (0.9f), second.withAlpha (0.9f), 0.0f, width, false },
        { c.hold, 1.0f, text.withAlpha (0.55f), text.withAlpha (0.55f), 0.0f, width, false },
    };
}

TraceRaster::Scene sceneOf (std::span<const TraceLayer> layers, std::span<const TraceShade> shades, float width)
{
    return { layers, shades, width, sceneHeight, spacing, sceneHeight + 2.0f };
}

/** Two shades on whole pixels: one over the left part, one over a band in the middle. */
std::vector<TraceShade> shadesFor (float width, float scale)
{
    const auto w = (float) juce::roundToInt (width * scale), h = (float) juce::roundToInt (sceneHeight * scale);
    return { { juce::Rectangle<float> (0.0f, 0.0f, std::round (0.3f * w), h) / scale, juce::Colours::black.withAlpha (0.36f) },
             { juce::Rectangle<float> (std::round (0.5f * w), 0.0f, std::round (0.2f * w), h) / scale,
               juce::Colour (20, 40, 90).withAlpha (0.5f) } };
}

/** An opaque backdrop with something in every pixel: a vertical gradient and noise. */
juce::Image makeBackdrop (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    std::mt19937 random (7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto level = 20 + 60 * y / std::max (1, height) + (int) (random() % 12);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) level, (juce::uint8) (level / 2 + 10), (juce::uint8) (level + 15)));
        }
    return image;
}

/** The scene drawn by JUCE's path renderer over the backdrop (or nothing), in pixels. */
juce::Image referenceImage (const TraceRaster::Scene& scene, float scale, const juce::Image& backdrop)
{
    juce::Image image (backdrop.isValid() ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt (scene.width * scale),
                       juce::roundToInt (scene.height * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    if (backdrop.isValid())
        g.drawImageAt (backdrop, 0, 0);
    g.addTransform (juce::AffineTransform::scale (scale));
    testsupport::paintReferenceTraces (g, scene);
    return image;
}

juce::Image rasterImage (const TraceRaster::Scene& scene, float scale, const juce::Image& backdrop)
{
    TraceRaster raster;
    return raster.update (scene, {}, scale, backdrop).createCopy();
}

struct CurveCase
{
    const char* name;
    float width;
    CurveMaker make;
};

const CurveCase curveCases[] {
    { "programme", 300.0f, [] (int, float h, std::mt19937& random, float previous) {
         // A random walk: what noise and music look like.
         return std::clamp (previous + std::normal_distribution<float> (0.0f, 3.0f) (random), 0.0f, h + 2.0f);
     } },
    { "steep zigzag", 300.0f, [] (int i, float h, std::mt19937&, float) { return i % 2 == 0 ? 0.1f * h : 0.9f * h; } },
    { "narrow peaks and dips", 300.0f, [] (int i, float h, std::mt19937&, float) {
         if (i % 15 == 7)
             return 0.08f * h;
         if (i % 23 == 11)
             return h + 2.0f;
         return 0.7f * h + (float) (i % 3);
     } },
    { "clipped at the top and below the floor", 300.0f, [] (int i, float h, std::mt19937&, float) { return h * (0.5f + 0.9f * std::sin (0.07f * (float) i)); } },
    { "flat runs on and between pixel edges", 301.0f, [] (int i, float h, std::mt19937&, float) { return (i / 20) % 2 == 0 ? std::round (0.4f * h) : std::round (0.6f * h) + 0.5f; } },
    { "gentle slopes", 300.0f, [] (int i, float h, std::mt19937&, float) { return 0.3f * h + 0.2f * (float) i; } },
    { "three pixels wide", 3.0f, [] (int i, float h, std::mt19937&, float) { return i == 0 ? 0.3f * h : 0.6f * h; } },
};

struct RasterCase
{
    int curve;
    float scale;
    bool overBackdrop;
    bool shaded;
};

juce::String describe (const RasterCase& c)
{
    return juce::String (curveCases[c.curve].name) + " at " + juce::String (c.scale) + (c.overBackdrop ? ", over a backdrop" : "")
           + (c.shaded ? ", shaded" : "");
}

void PrintTo (const RasterCase& c, std::ostream* os) { *os << describe (c); }

class TraceRasterOracleTest : public ::testing::TestWithParam<RasterCase>
{
};

// The rasteriser against JUCE's path renderer drawing the same layers. JUCE's edge
// tables take a steep edge as upright within each pixel row (at the row's middle), the
// rasteriser integrates each pixel's covered area: the two part by up to about 30
// levels at single pixels of bright, steep line edges, while 99 % of the pixels stay
// within a few levels and the ink in all within a fraction of a percent. A line half a
// pixel off, a missing layer or a wrong colour table fails all three.
TEST_P (TraceRasterOracleTest, DrawsTheLayersAsJucesPathRendererDoes)
{
    const auto c = GetParam();
    SCOPED_TRACE (describe (c));
    const auto& curve = curveCases[c.curve];

    const Curves curves (pointsFor (curve.width), sceneHeight, curve.make, 5);
    const auto layers = layersOf (curves, curve.width, sceneHeight);
    const auto shades = c.shaded ? shadesFor (curve.width, c.scale) : std::vector<TraceShade>();
    const auto scene = sceneOf (layers, shades, curve.width);
    const auto backdrop = c.overBackdrop ? makeBackdrop (juce::roundToInt (curve.width * c.scale), juce::roundToInt (sceneHeight * c.scale))
                                         : juce::Image();

    const auto ours = rasterImage (scene, c.scale, backdrop);
    const auto theirs = referenceImage (scene, c.scale, backdrop);
    testsupport::writeSideBySide (ours, theirs, "trace_raster_" + juce::String (curve.name).replaceCharacter (' ', '_') + "_" + juce::String (c.scale).replaceCharacter ('.', '_') + (c.overBackdrop ? "_backdrop" : ""));

    // In a picture three pixels wide JUCE's edge tables leave a 256th of the rightmost
    // column uncovered (they keep edges inside the clip), a third of all pixels there.
    const auto inkTolerance = curve.width < 10.0f ? 0.04 : 0.005;
    EXPECT_TRUE (testsupport::looksAlike (testsupport::compareImages (ours, theirs, backdrop), { 32, 6, 14, inkTolerance }));
}

std::vector<RasterCase> rasterCases()
{
    std::vector<RasterCase> cases;
    for (int curve = 0; curve < (int) std::size (curveCases); ++curve)
        for (const auto scale : { 1.0f, 2.0f, 1.37f })
            for (const auto overBackdrop : { false, true })
                cases.push_back ({ curve, scale, overBackdrop, curve % 2 == 0 });
    return cases;
}

/** A test name of letters, digits and underscores, the same in every build. */
std::string nameOf (const juce::String& description)
{
    return description.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .")
        .replaceCharacter ('.', 'p')
        .replaceCharacter (' ', '_')
        .toStdString();
}

INSTANTIATE_TEST_SUITE_P (Curves, TraceRasterOracleTest, ::testing::ValuesIn (rasterCases()),
                          [] (const ::testing::TestParamInfo<RasterCase>& param) { return nameOf (describe (param.param)); });

//==============================================================================
// A naive reference for the coverage: each pixel sampled 64 x 64 times, a sample inside
// when it lies below the curve (a fill), or within half the width of a segment, or in a
// corner's mitre (its bevel where the mitre would reach beyond three widths), the way
// JUCE strokes (a line).
struct NaiveCoverage
{
    std::vector<juce::Point<float>> points; // the curve, in pixels
    float halfWidth = 0.0f;                 // 0 for a fill

    bool insideFill (juce::Point<float> p) const
    {
        const auto next = std::upper_bound (points.begin(), points.end(), p.x, [] (float x, juce::Point<float> q) { return x < q.x; });
        if (next == points.begin() || next == points.end())
            return false;
        const auto a = *(next - 1), b = *next;
        return p.y >= a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
    }

    bool insideLine (juce::Point<float> p) const
    {
        // A mitred corner reaches up to three widths beyond a segment's end.
        const auto reach = 8.0f * halfWidth;
        const auto near = std::upper_bound (points.begin(), points.end(), p.x - reach,
                                            [] (float x, juce::Point<float> q) { return x < q.x; });
        const auto first = (size_t) std::max<std::ptrdiff_t> (2, near - points.begin()) - 2;
        for (auto k = first; k + 1 < points.size() && points[k].x < p.x + reach; ++k)
        {
            const auto a = points[k], b = points[k + 1];
            const auto length = a.getDistanceFrom (b);
            const auto along = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / length;
            const auto across = ((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x)) / length;
            if (along >= 0.0f && along <= length && std::abs (across) <= halfWidth)
                return true;

            if (k > 0 && insideCorner (points[k - 1], a, b, p))
                return true;
        }
        return false;
    }

    bool insideCorner (juce::Point<float> a, juce::Point<float> v, juce::Point<float> b, juce::Point<float> p) const
    {
        const auto normal = [this] (juce::Point<float> from, juce::Point<float> to) {
            const auto d = to - from;
            return juce::Point<float> (d.y, -d.x) * (halfWidth / d.getDistanceFromOrigin());
        };
        for (const auto side : { 1.0f, -1.0f })
        {
            const auto end = v + normal (a, v) * side, start = v + normal (v, b) * side;
            const auto d1 = v - a, d2 = b - v;
            std::array<juce::Point<float>, 4> corner { v, end, start, start };
            auto count = 3;
            if (const auto divisor = d1.x * d2.y - d1.y * d2.x; divisor != 0.0f)
            {
                const auto t = ((start.x - end.x) * d2.y - (start.y - end.y) * d2.x) / divisor;
                const auto mitre = end + d1 * t;
                if (t > 0.0f && mitre.getDistanceFrom (end) < 6.0f * halfWidth)
                {
                    corner = { v, end, mitre, start };
                    count = 4;
                }
            }

            int positive = 0, negative = 0;
            for (int i = 0; i < count; ++i)
            {
                const auto c0 = corner[(size_t) i], c1 = corner[(size_t) ((i + 1) % count)];
                const auto cross = (c1.x - c0.x) * (p.y - c0.y) - (c1.y - c0.y) * (p.x - c0.x);
                positive += cross > 0.0f ? 1 : 0;
                negative += cross < 0.0f ? 1 : 0;
            }
            if (positive == 0 || negative == 0)
                return true;
        }
        return false;
    }

    /** The coverage level of a pixel, in 256ths as JUCE counts it. */
    int levelAt (int x, int y) const
    {
        constexpr int n = 64;
        int inside = 0;
        for (int sy = 0; sy < n; ++sy)
            for (int sx = 0; sx < n; ++sx)
            {
                const juce::Point<float> p ((float) x + ((float) sx + 0.5f) / n, (float) y + ((float) sy + 0.5f) / n);
                inside += (halfWidth > 0.0f ? insideLine (p) : insideFill (p)) ? 1 : 0;
            }
        return std::min (255, inside * 256 / (n * n));
    }
};

// Each pixel's coverage, against the naive count of samples inside: within a few
// levels of the 256, for fills and both line widths, at 1x, 2x and 1.37x, over curves
// with steep slopes and sharp corners. Counting samples is slow: it is done in a part of
// each picture, for the pixels at or next to an edge (elsewhere the coverage is whole or
// nothing, which the oracle test sees).
TEST (TraceRasterCoverage, IsTheAreaOfEachPixelThatTheShapeCovers)
{
    for (const auto& curve : { curveCases[0], curveCases[2] })
        for (const auto lineWidth : { 0.0f, 1.0f, 1.4f })
            for (const auto scale : { 1.0f, 2.0f, 1.37f })
            {
                SCOPED_TRACE (juce::String (curve.name) + ", line width " + juce::String (lineWidth) + " at " + juce::String (scale));
                const auto ys = makeCurve (pointsFor (curve.width), sceneHeight, curve.make, 9);
                const auto white = juce::Colours::white;
                const std::vector<TraceLayer> layers { { ys, lineWidth, white, white, 0.0f, curve.width, false } };
                const auto ours = rasterImage (sceneOf (layers, {}, curve.width), scale, {});

                NaiveCoverage naive;
                naive.halfWidth = 0.5f * lineWidth * scale;
                naive.points.push_back ({ 0.0f, ys[0] * scale });
                for (size_t i = 0; i < ys.size(); ++i)
                    naive.points.push_back ({ ((float) i + 0.5f) * spacing * scale, ys[i] * scale });
                if (lineWidth <= 0.0f)
                    naive.points.push_back ({ curve.width * scale, (sceneHeight + 2.0f) * scale });

                const auto partial = [&ours] (int x, int y) {
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (const auto a = ours.getPixelAt (x + dx, y + dy).getAlpha(); a != 0 && a != 255)
                                return true;
                    return false;
                };

                // Around the 53rd point: a narrow peak of the second curve.
                int largest = 0, compared = 0;
                const auto left = juce::roundToInt (99.0f * scale);
                for (int x = left; x < left + juce::roundToInt (12.0f * scale); ++x)
                    for (int y = 1; y < ours.getHeight() - 1; ++y)
                        if (partial (x, y))
                        {
                            largest = std::max (largest, std::abs (ours.getPixelAt (x, y).getAlpha() - naive.levelAt (x, y)));
                            ++compared;
                        }
                EXPECT_GT (compared, 20);
                EXPECT_LE (largest, 6);
            }
}

//==============================================================================
struct FrameCase
{
    float scale;
    bool overBackdrop;
};

void PrintTo (const FrameCase& c, std::ostream* os) { *os << c.scale << (c.overBackdrop ? "x over a backdrop" : "x"); }

class TraceRasterFramesTest : public ::testing::TestWithParam<FrameCase>
{
};

// Frame after frame the curves move (a little, and now and then by half the height),
// the hold line comes and goes and the shades change: the picture drawn again only where
// something moved is, byte for byte, the picture drawn whole from the start.
TEST_P (TraceRasterFramesTest, DrawingWhatMovedGivesThePictureDrawnWhole)
{
    const auto c = GetParam();
    SCOPED_TRACE (juce::String (c.scale) + (c.overBackdrop ? ", over a backdrop" : ""));
    constexpr float width = 200.0f;
    const auto backdrop = c.overBackdrop ? makeBackdrop (juce::roundToInt (width * c.scale), juce::roundToInt (sceneHeight * c.scale))
                                         : juce::Image();

    std::mt19937 random (3);
    Curves curves (pointsFor (width), sceneHeight, curveCases[0].make, 11);
    TraceRaster raster;
    for (int frame = 0; frame < 40; ++frame)
    {
        SCOPED_TRACE ("frame " + juce::String (frame));
        for (auto* ys : { &curves.pre, &curves.post, &curves.hold })
            for (auto& y : *ys)
                y = std::clamp (y + std::normal_distribution<float> (0.0f, frame % 13 == 12 ? 40.0f : 0.7f) (random), 0.0f,
                                sceneHeight + 2.0f);

        auto layers = layersOf (curves, width, sceneHeight);
        if (frame % 20 >= 10)
            layers.pop_back(); // the hold line fades out
        const auto shades = frame < 30 ? shadesFor (width, c.scale) : std::vector<TraceShade>();
        const auto scene = sceneOf (layers, shades, width);

        const auto& drawn = raster.update (scene, {}, c.scale, backdrop);
        ASSERT_TRUE (testsupport::identical (drawn, rasterImage (scene, c.scale, backdrop)));
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, TraceRasterFramesTest,
                          ::testing::Values (FrameCase { 1.0f, false }, FrameCase { 1.0f, true }, FrameCase { 2.0f, true },
                                             FrameCase { 1.37f, false }, FrameCase { 1.37f, true }),
                          [] (const ::testing::TestParamInfo<FrameCase>& param) { return nameOf ("at " + juce::String (param.param.scale) + (param.param.overBackdrop ? " over a backdrop" : "")); });

// A frame draws the columns near the points that moved and, in them, the rows between
// where the curves were and where they are; nothing when nothing moved.
TEST (TraceRasterFrames, DrawOnlyWhereACurveMoved)
{
    constexpr float width = 300.0f;
    Curves curves (pointsFor (width), sceneHeight, curveCases[5].make, 1);
    const auto backdrop = makeBackdrop ((int) width, (int) sceneHeight);
    TraceRaster raster;

    auto layers = layersOf (curves, width, sceneHeight);
    raster.update (sceneOf (layers, {}, width), {}, 1.0f, backdrop);
    EXPECT_EQ (raster.lastDrawnPixels(), (int) (width * sceneHeight));

    raster.update (sceneOf (layers, {}, width), {}, 1.0f, backdrop);
    EXPECT_EQ (raster.lastDrawnPixels(), 0);

    // One point of the output rises by 3 pixels: its neighbourhood, a few rows high.
    curves.post[70] -= 3.0f;
    layers = layersOf (curves, width, sceneHeight);
    raster.update (sceneOf (layers, {}, width), {}, 1.0f, backdrop);
    EXPECT_GT (raster.lastDrawnPixels(), 0);
    EXPECT_LT (raster.lastDrawnPixels(), 20 * 20);
}

// A band edge moving under the traces (a host automating a crossover): the shades slide
// and the backdrop is repainted in place in the columns the edge swept. Drawing those
// columns again whole gives the picture drawn whole, without drawing the rest, and
// without allocating once the first move has sized the scratch space.
TEST (TraceRasterFrames, MovedShadesAndBackdropColumnsRedrawOnlyThoseColumns)
{
    constexpr float width = 300.0f;
    Curves curves (pointsFor (width), sceneHeight, curveCases[0].make, 5);
    const auto layers = layersOf (curves, width, sceneHeight);
    auto backdrop = makeBackdrop ((int) width, (int) sceneHeight);
    auto shades = shadesFor (width, 1.0f);
    TraceRaster raster;
    raster.update (sceneOf (layers, shades, width), {}, 1.0f, backdrop);

    std::size_t allocations = 0;
    for (int step = 1; step <= 12; ++step)
    {
        SCOPED_TRACE ("step " + juce::String (step));
        // The first shade's right edge moves by a pixel or two, and the backdrop changes
        // over the shade's whole width, as a band's light spans the band.
        const auto before = shades[0].area;
        shades[0].area.setRight (before.getRight() + (float) (step % 3 == 0 ? -1 : 2));
        const auto columns = juce::Range<int> (0, (int) std::max (before.getRight(), shades[0].area.getRight()) + 1);
        for (int x = columns.getStart(); x < columns.getEnd(); ++x)
            for (int y = 0; y < backdrop.getHeight(); y += 7)
                backdrop.setPixelAt (x, y, juce::Colour ((juce::uint8) (step * 9), 40, 60));

        const testsupport::ScopedAllocationCounter counter;
        raster.backdropChanged (columns.getStart(), columns.getEnd());
        const auto& drawn = raster.update (sceneOf (layers, shades, width), {}, 1.0f, backdrop);
        if (step > 1)
            allocations += counter.getCount();

        EXPECT_EQ (raster.lastDrawnPixels(), columns.getLength() * (int) sceneHeight);
        ASSERT_TRUE (testsupport::identical (drawn, rasterImage (sceneOf (layers, shades, width), 1.0f, backdrop)));
    }
    EXPECT_EQ (allocations, 0u);
}

// After the first picture, frames with moving curves allocate nothing.
TEST (TraceRasterFrames, AllocateNothingAfterTheFirst)
{
    constexpr float width = 300.0f;
    Curves curves (pointsFor (width), sceneHeight, curveCases[0].make, 2);
    const auto backdrop = makeBackdrop ((int) (width * 2.0f), (int) (sceneHeight * 2.0f));
    const auto shades = shadesFor (width, 2.0f);
    TraceRaster raster;
    raster.update (sceneOf (layersOf (curves, width, sceneHeight), shades, width), {}, 2.0f, backdrop);

    // The layers look at the curves, which move in place.
    const auto layers = layersOf (curves, width, sceneHeight);
    std::mt19937 random (4);
    testsupport::ScopedAllocationCounter counter;
    for (int frame = 0; frame < 30; ++frame)
    {
        for (auto& y : curves.post)
            y = std::clamp (y + std::normal_distribution<float> (0.0f, 1.0f) (random), 0.0f, sceneHeight + 2.0f);
        raster.update (sceneOf (layers, shades, width), {}, 2.0f, backdrop);
    }
    EXPECT_EQ (counter.getCount(), 0u);
}

} // namespace
