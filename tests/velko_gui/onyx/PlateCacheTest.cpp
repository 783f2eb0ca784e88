#include <gtest/gtest.h>

#include "support/gui/GuiTestSupport.h"
#include "velko_gui/PixelGrid.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/PlateRenderer.h"

using namespace velko;
using namespace velko::onyx;

namespace
{
/** Stands in for the editor: records the scale it is asked for and keeps the
        recorded one while a live resize is on. */
struct StubEditor : juce::Component, CacheScaleHost
{
    float scaleForCaches (float scale) override
    {
        ++asked;

        if (liveResize && recorded > 0.0f)
            return recorded;

        recorded = scale;
        return scale;
    }

    bool liveResize = false;
    float recorded = 0.0f;
    int asked = 0;
};

/** A component that owns a plate over its whole bounds. */
struct PlateOwner : juce::Component
{
    void paint (juce::Graphics& g) override { cache.paint (g, *this, plateBounds, finish, variant); }

    PlateCache cache;
    juce::Rectangle<int> plateBounds { 0, 0, 140, 60 };
    Finish finish = Finish::purple;
    int variant = 11;
};

/** Paints `c` at `physicalScale` into an image the size of its top-level component. */
juce::Image paintAt (juce::Component& c, float physicalScale)
{
    auto& top = *c.getTopLevelComponent();
    return top.createComponentSnapshot (top.getLocalBounds(), true, physicalScale);
}

/** Paints, lets the render in flight finish, and paints again. */
juce::Image paintSettled (juce::Component& c, float physicalScale)
{
    paintAt (c, physicalScale);
    EXPECT_TRUE (testsupport::waitForPlates());
    return paintAt (c, physicalScale);
}

float scaleIn (float physical, float lowest, float highest, const juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (physical));
    return cacheScale (g, c, lowest, highest);
}
}

TEST (CacheScale, ClampsThePhysicalScaleTo2Through4)
{
    juce::Component alone;

    EXPECT_FLOAT_EQ (scaleIn (1.0f, 2.0f, 4.0f, alone), 2.0f);
    EXPECT_FLOAT_EQ (scaleIn (2.5f, 2.0f, 4.0f, alone), 2.5f);
    EXPECT_FLOAT_EQ (scaleIn (6.0f, 2.0f, 4.0f, alone), 4.0f);
}

TEST (CacheScale, AsksOnlyTheNearestEditorAndKeepsItsScaleDuringALiveResize)
{
    StubEditor outer, inner;
    juce::Component content, owner;
    outer.addAndMakeVisible (inner);
    inner.addAndMakeVisible (content);
    content.addAndMakeVisible (owner);

    EXPECT_FLOAT_EQ (scaleIn (2.5f, 2.0f, 4.0f, owner), 2.5f);
    EXPECT_FLOAT_EQ (inner.recorded, 2.5f);
    EXPECT_EQ (outer.asked, 0);

    inner.liveResize = true;
    EXPECT_FLOAT_EQ (scaleIn (3.0f, 2.0f, 4.0f, owner), 2.5f);
    EXPECT_FLOAT_EQ (scaleIn (1.0f, 2.0f, 4.0f, owner), 2.5f);

    // The answer is clamped again to the caller's range.
    EXPECT_FLOAT_EQ (scaleIn (3.0f, 3.0f, 4.0f, owner), 3.0f);

    inner.liveResize = false;
    EXPECT_FLOAT_EQ (scaleIn (3.0f, 2.0f, 4.0f, owner), 3.0f);
    EXPECT_FLOAT_EQ (inner.recorded, 3.0f);
}

TEST (PlateCache, RendersAgainOnlyWhenSizeScaleFinishOrVariantChange)
{
    PlateOwner owner;
    owner.setBounds (0, 0, 220, 140);
    auto& cache = owner.cache;

    struct Step
    {
        const char* what;
        std::function<void()> change;
        float scale;
        int renders;
    };
    const Step steps[] = {
        { "first paint", [] {}, 2.5f, 1 },
        { "repeated paint", [] {}, 2.5f, 1 },
        { "scale +0.005", [] {}, 2.505f, 1 },
        { "scale -0.005", [] {}, 2.495f, 1 },
        { "scale +0.02", [] {}, 2.52f, 2 },
        { "scale -0.02 from there", [] {}, 2.5f, 3 },
        { "display at 1x renders at 2", [] {}, 1.0f, 4 },
        { "and 2 is the same", [] {}, 2.0f, 4 },
        { "display at 6x renders at 4", [] {}, 6.0f, 5 },
        { "and 5 is the same", [] {}, 5.0f, 5 },
        { "width", [&] { owner.plateBounds.setWidth (141); }, 2.0f, 6 },
        { "height", [&] { owner.plateBounds.setHeight (61); }, 2.0f, 7 },
        { "position only", [&] { owner.plateBounds.setPosition (4, 5); }, 2.0f, 7 },
        { "finish", [&] { owner.finish = Finish::black; }, 2.0f, 8 },
        { "variant", [&] { owner.variant = 37; }, 2.0f, 9 },
        { "nothing", [] {}, 2.0f, 9 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        paintSettled (owner, step.scale);
        EXPECT_EQ (cache.renderCount(), step.renders);
    }
}

TEST (PlateCache, ALiveResizeKeepsThePlateUntilItEnds)
{
    StubEditor editor;
    PlateOwner owner;
    editor.setBounds (0, 0, 220, 140);
    editor.addAndMakeVisible (owner);
    owner.setBounds (10, 10, 200, 120);

    paintSettled (owner, 2.5f);
    EXPECT_EQ (owner.cache.renderCount(), 1);

    editor.liveResize = true;
    paintSettled (owner, 3.0f);
    paintSettled (owner, 1.0f);
    EXPECT_EQ (owner.cache.renderCount(), 1);

    editor.liveResize = false;
    paintSettled (owner, 3.0f);
    EXPECT_EQ (owner.cache.renderCount(), 2);
}

TEST (PlateCacheThreaded, DrawsNothingUntilTheFirstImageArrivesThenKeepsTheOldOneWhileRendering)
{
    PlateOwner owner;
    owner.setBounds (0, 0, 220, 140);
    owner.plateBounds = { 40, 40, 140, 60 };
    const auto middle = [] (const juce::Image& shown) { return shown.getPixelAt (220, 140); }; // (110, 70) at scale 2

    // The render runs on another thread: the first paint only starts it.
    EXPECT_TRUE (middle (paintAt (owner, 2.0f)).isTransparent());
    EXPECT_EQ (owner.cache.renderCount(), 1);

    const auto purple = middle (paintSettled (owner, 2.0f));
    EXPECT_EQ (purple.getAlpha(), 255);

    owner.finish = Finish::black;
    const auto meanwhile = middle (paintAt (owner, 2.0f));

    if (! PlateCache::waitForRenders (0)) // still rendering after that paint, so it drew the old plate
    {
        EXPECT_EQ (meanwhile, purple);
    }

    EXPECT_TRUE (testsupport::waitForPlates());
    EXPECT_NE (middle (paintAt (owner, 2.0f)), purple);
    EXPECT_EQ (owner.cache.renderCount(), 2);
}

TEST (PlateCacheThreaded, TheLastCacheGoingWaitsForTheRenderInHandAndEndsItsThreads)
{
    const auto threadsBecome = [] (int expected) {
        for (int waited = 0; waited < 5000; waited += 5)
        {
            int count = 0;
            for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
                count += task.getChildFile ("comm").loadFileAsString().trim() == "Plate render" ? 1 : 0;

            if (count == expected)
                return true;

            juce::Thread::sleep (5);
        }
        return false;
    };

    {
        PlateOwner owner;
        owner.setBounds (0, 0, 700, 460);
        owner.plateBounds = { 40, 40, 620, 380 };
        paintAt (owner, 2.0f); // a large render, likely still running when the cache goes
        EXPECT_TRUE (threadsBecome (2)) << "a thread takes its name once it runs";
    }

    // Joined, never killed (a killed thread would have aborted the process); a joined
    // thread leaves the system's list a moment after it has returned.
    EXPECT_TRUE (threadsBecome (0));
}

// Under the editor's content scale the image must land on whole physical pixels; with
// the cache scale equal to the physical scale it is then copied pixel for pixel, so the
// plate on screen is exactly renderPlate's image.
TEST (PlateCache, ImageLandsOnWholePhysicalPixelsUnderTheEditorScale)
{
    struct Case
    {
        float editorScale, displayScale;
    };
    const Case cases[] = { { 0.6f, 4.0f }, { 1.25f, 2.0f }, { 2.0f, 1.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("editor scale " + juce::String (c.editorScale));
        StubEditor editor;
        juce::Component content;
        PlateOwner owner;
        editor.setBounds (0, 0, 300, 202); // whole pixels at every display scale below
        editor.addAndMakeVisible (content);
        content.setBounds (0, 0, 400, 300);
        content.setTransform (juce::AffineTransform::scale (c.editorScale).translated (3.3f, 1.1f));
        content.addAndMakeVisible (owner);
        owner.setBounds (37, 23, 200, 120);
        owner.plateBounds = { 35, 33, 130, 50 };

        const float physical = c.editorScale * c.displayScale;
        const auto shown = paintSettled (owner, c.displayScale);
        const auto expected = renderPlate ({ 130, 50 }, physical, Finish::purple, 11, { 0.3f * 130.0f, 6.4f }, 18.0f);

        // Where the image's corner is on the display, before snapping.
        const auto corner = editor.getLocalPoint (&owner, juce::Point<float> (35.0f - 32.0f, 33.0f - 32.0f)) * c.displayScale;
        const int x0 = (int) std::lround (corner.x), y0 = (int) std::lround (corner.y);

        // A level of rounding apart is allowed (the scale the cache reads back from the
        // context may differ from ours in its last bit); a placement off the pixel grid
        // smears the fine stone grain and fails by far.
        int differing = 0;

        for (int y = 0; y < expected.getHeight(); y += 3)
        {
            for (int x = 0; x < expected.getWidth(); x += 3)
            {
                if (shown.getBounds().contains (x0 + x, y0 + y))
                    differing += testsupport::coloursNear (shown.getPixelAt (x0 + x, y0 + y), expected.getPixelAt (x, y)) ? 0 : 1;
            }
        }

        EXPECT_EQ (differing, 0) << "corner at " << corner.x << ", " << corner.y;
    }
}

TEST (DrawPixelExact, SnapsThePositionToWholePhysicalPixels)
{
    // A one-pixel checkerboard shows any fractional placement as blended greys.
    juce::Image checker (juce::Image::ARGB, 16, 16, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            checker.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::white : juce::Colours::black);

    struct Drawer : juce::Component
    {
        void paint (juce::Graphics& g) override { drawPixelExact (g, *this, image, { 10.3f, 7.6f }, scale); }
        juce::Image image;
        float scale = 1.0f;
    };

    for (float editorScale : { 0.6f, 1.25f, 2.0f })
    {
        SCOPED_TRACE (editorScale);
        StubEditor editor;
        juce::Component content;
        Drawer drawer;
        drawer.image = checker;
        drawer.scale = editorScale; // rendered at the physical scale of a 1x display
        editor.setBounds (0, 0, 80, 80);
        editor.addAndMakeVisible (content);
        content.setBounds (0, 0, 120, 120);
        content.setTransform (juce::AffineTransform::scale (editorScale));
        content.addAndMakeVisible (drawer);
        drawer.setBounds (3, 5, 60, 60);

        const auto shown = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        int grey = 0, drawn = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
        {
            for (int x = 0; x < shown.getWidth(); ++x)
            {
                const auto p = shown.getPixelAt (x, y);

                if (p.getAlpha() == 0)
                    continue;

                ++drawn;
                grey += (p.getAlpha() != 255 || (p.getRed() != 0 && p.getRed() != 255)) ? 1 : 0;
            }
        }

        EXPECT_EQ (drawn, 256);
        EXPECT_EQ (grey, 0);
    }
}

TEST (PixelGrid, FindsWholePixelsInsideAndAroundAnArea)
{
    struct Case
    {
        juce::Point<float> origin;
        float scale;
        juce::Rectangle<float> area, inside, around;
    };
    const Case cases[] {
        { {}, 1.0f, { 10.3f, 7.6f, 20.2f, 13.1f }, { 11.0f, 8.0f, 19.0f, 12.0f }, { 10.0f, 7.0f, 21.0f, 14.0f } },
        { {}, 2.0f, { 10.3f, 7.6f, 20.2f, 13.1f }, { 10.5f, 8.0f, 20.0f, 12.5f }, { 10.0f, 7.5f, 20.5f, 13.5f } },
        { { 0.4f, 0.0f }, 1.25f, { 10.0f, 0.0f, 10.0f, 4.0f }, { 10.0f, 0.0f, 9.6f, 4.0f }, { 10.0f, 0.0f, 10.4f, 4.0f } },
        { {}, 2.0f, { 3.2f, 3.2f, 0.2f, 0.2f }, {}, { 3.0f, 3.0f, 0.5f, 0.5f } }, // no whole pixel inside
    };

    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
        return (a.isEmpty() && b.isEmpty())
               || (std::abs (a.getX() - b.getX()) < 1.0e-4f && std::abs (a.getY() - b.getY()) < 1.0e-4f
                   && std::abs (a.getWidth() - b.getWidth()) < 1.0e-4f && std::abs (a.getHeight() - b.getHeight()) < 1.0e-4f);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " at " + juce::String (c.scale));
        const PixelGrid grid { c.origin, c.scale };
        EXPECT_TRUE (near (grid.wholePixelsIn (c.area), c.inside)) << grid.wholePixelsIn (c.area).toString();
        EXPECT_TRUE (near (grid.wholePixelsAround (c.area), c.around)) << grid.wholePixelsAround (c.area).toString();
    }
}

// Painting within whole pixels under a region of several rectangles: at a scale
// where the clip goes through a path, JUCE 7 would run the fill on past an area whose
// right edge meets the start of a repainted rectangle.
TEST (PixelGrid, PaintsWithinWholePixelsAndNoFurther)
{
    for (const auto scale : { 1.0f, 2.0f, 1.25f })
    {
        SCOPED_TRACE (scale);
        juce::Image image (juce::Image::ARGB, juce::roundToInt (40 * scale), juce::roundToInt (10 * scale), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            juce::RectangleList<int> repainted;
            repainted.add ({ 0, 0, 8, 10 });
            repainted.add ({ 16, 0, 8, 10 });
            g.reduceClipRegion (repainted);
            paintWithinWholePixels (g, juce::RectangleList<float> ({ 4.0f, 0.0f, 12.0f, 10.0f }),
                                    [&] { g.fillAll (juce::Colours::white); });
        }

        // Painted: 4..8 (the first rectangle's part of the area); 16.. stays empty.
        const auto row = juce::roundToInt (5 * scale);
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto inArea = x >= juce::roundToInt (4 * scale) && x < juce::roundToInt (8 * scale);
            EXPECT_EQ (inArea ? 255 : 0, image.getPixelAt (x, row).getAlpha()) << "x " << x;
        }
    }
}

TEST (Plates, RowCentresPlatesAboveTheBottomMargin)
{
    const auto two = plates::row ({ 0, 0, 400, 300 }, { 100.0f, 100.0f }, 50.0f, 10.0f);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_EQ (two[0], juce::Rectangle<int> (116, 236, 80, 40));
    EXPECT_EQ (two[1], juce::Rectangle<int> (204, 236, 80, 40));

    // The product's control plate in its screen.
    const auto control = plates::row ({ 0, 52, 872, 556 }, { 702.0f }, 166.0f, 18.0f);
    ASSERT_EQ (control.size(), 1u);
    EXPECT_EQ (control[0], juce::Rectangle<int> (155, 451, 562, 133));

    EXPECT_TRUE (plates::row ({ 0, 0, 400, 300 }, {}, 50.0f, 10.0f).empty());
}

TEST (Plates, StackGrowsUpwardsFromTheBottom)
{
    const auto three = plates::stack ({ 10, 0, 200, 400 }, 100.0f, 3, 50.0f, 10.0f);
    ASSERT_EQ (three.size(), 3u);
    EXPECT_EQ (three[0], juce::Rectangle<int> (70, 336, 80, 40));
    EXPECT_EQ (three[1], juce::Rectangle<int> (70, 288, 80, 40));
    EXPECT_EQ (three[2], juce::Rectangle<int> (70, 240, 80, 40));
    EXPECT_TRUE (plates::stack ({ 0, 0, 100, 100 }, 50.0f, 0, 10.0f, 1.0f).empty());
}

TEST (Plates, OpaqueAreaLeavesOutTheChamferedCorners)
{
    struct Case
    {
        juce::Rectangle<int> plate;
        int inset;
    };
    const Case cases[] = { { { 5, 7, 120, 60 }, 15 }, { { 5, 7, 119, 60 }, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plate.getWidth());
        juce::RectangleList<int> list;
        plates::addOpaque (list, c.plate);
        EXPECT_TRUE (list.containsPoint (c.plate.getCentre()));
        EXPECT_TRUE (list.containsPoint ({ c.plate.getX() + c.inset, c.plate.getY() }));
        EXPECT_TRUE (list.containsPoint ({ c.plate.getX(), c.plate.getY() + c.inset }));
        EXPECT_FALSE (list.containsPoint ({ c.plate.getX() + c.inset - 1, c.plate.getY() + c.inset - 1 }));
        EXPECT_FALSE (list.containsPoint ({ c.plate.getRight() - c.inset, c.plate.getBottom() - c.inset }));
        EXPECT_EQ (list.getBounds(), c.plate);
    }

    juce::RectangleList<int> tiny;
    plates::addOpaque (tiny, { 0, 0, 12, 12 });
    EXPECT_TRUE (tiny.isEmpty());
}
