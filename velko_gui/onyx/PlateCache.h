#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "velko_gui/onyx/Finish.h"
#include "velko_gui/onyx/OnyxColours.h"

namespace velko::onyx
{

/** What the onyx caches ask of the editor they are painted in. While the window is
    being resized live the editor keeps answering with the scale it recorded before
    the resize began, so that cached pictures are drawn scaled instead of rendered
    again at every step of the drag; otherwise it records the scale it is given. */
class CacheScaleHost
{
public:
    virtual ~CacheScaleHost() = default;
    virtual float scaleForCaches (float scale) = 0;
};

/** The scale at which component `c` should render its own cached pictures: the
    physical pixel scale of `g`, clamped to [lowest, highest], passed through the
    nearest CacheScaleHost among c's parents, and clamped again. */
float cacheScale (juce::Graphics& g, const juce::Component& c, float lowest, float highest);

/** The window's physical pixels as they lie under component `c`: their edges are at
    origin + k / pixelsPerUnit in c's coordinates, with `origin` the pixel corner
    nearest c's own origin (where drawPixelExact puts an image drawn at c's origin). */
struct PixelGrid
{
    juce::Point<float> origin;
    float pixelsPerUnit = 1.0f;

    /** The largest rectangle of whole pixels inside `area` (empty when there is none). */
    juce::Rectangle<float> wholePixelsIn (juce::Rectangle<float> area) const noexcept;

    /** The smallest rectangle of whole pixels holding `area`. */
    juce::Rectangle<float> wholePixelsAround (juce::Rectangle<float> area) const noexcept;
};

PixelGrid pixelGridOf (juce::Graphics& g, const juce::Component& c);

namespace detail
{
    /** True when g maps its user space onto the physical pixels by a scale whose inverse
        undoes it exactly in floating point, with a whole-pixel offset, and every
        rectangle of `area` lies on whole pixels: the clip can then be reduced to them as
        whole pixels, which the renderer intersects exactly and without rasterising. */
    bool liesOnWholePixels (juce::Graphics& g, const juce::RectangleList<float>& area);
    void reduceClipToWholePixels (juce::Graphics& g, const juce::RectangleList<float>& area);
    void reduceClipToRectangle (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace detail

/** Runs `paint` with g's clip reduced to `area`, rectangles of whole physical pixels
    (see PixelGrid): in one pass where they lie on whole pixels the renderer can take as
    such (1, 2, 3 and 4 pixels per unit among them), else in one pass per rectangle.
    Nothing runs when the area lies outside the clip. */
template <typename Paint>
void paintWithinWholePixels (juce::Graphics& g, const juce::RectangleList<float>& area, Paint&& paint)
{
    if (area.isEmpty() || ! g.clipRegionIntersects (area.getBounds().getSmallestIntegerContainer()))
        return;

    if (detail::liesOnWholePixels (g, area))
    {
        const juce::Graphics::ScopedSaveState keep (g);
        detail::reduceClipToWholePixels (g, area);
        paint();
        return;
    }

    for (const auto& r : area)
    {
        if (! g.clipRegionIntersects (r.getSmallestIntegerContainer()))
            continue;

        const juce::Graphics::ScopedSaveState keep (g);
        detail::reduceClipToRectangle (g, r);
        paint();
    }
}

/** Draws `image`, rendered at `scale` pixels per logical pixel, with its top-left
    corner at `position` of `c`, moved to the nearest whole physical pixel of the
    window (found through c's top-level component, so that it holds under the
    editor's scaled content too). */
void drawPixelExact (juce::Graphics& g, const juce::Component& c, const juce::Image& image,
                     juce::Point<float> position, float scale);

/** One component's stone plate, rendered once and drawn again from the image until
    its size, scale, finish or variant changes. A plate takes tens of milliseconds to
    render, so it is rendered on a background thread: until the image is ready the
    cache draws the previous one (or nothing the first time) and repaints its owner
    when the new one arrives. The image is exactly renderPlate's. */
class PlateCache
{
public:
    PlateCache();
    ~PlateCache();

    /** Draws the plate whose top-left corner is at (bounds.x, bounds.y) of `owner`. */
    void paint (juce::Graphics& g, const juce::Component& owner, juce::Rectangle<int> bounds,
                Finish finish, int variant);

    /** True when a render has finished that the next paint will draw: a picture that
        holds this plate should be painted again. */
    bool hasNewImage() const noexcept;

    /** How many renders this cache has asked for. */
    int renderCount() const noexcept { return renders; }

    /** Blocks until every plate render in flight has finished or `timeoutMs` has
        passed; true when none is left. For tests and snapshot writers only: the next
        paint then draws the new images. Never call it from a paint routine. */
    static bool waitForRenders (int timeoutMs);

private:
    struct Key
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        Finish finish = Finish::purple;
        int variant = 0;

        bool sameAs (const Key& other) const noexcept;
    };

    struct Render;
    class Threads;

    Key drawn; // what `image` was rendered for
    juce::Image image;

    // The image as a window at another physical scale shows it, resampled once instead
    // of at every paint, and the scale and image it was made for.
    juce::Image shown;
    float shownScale = 0.0f;
    const juce::ImagePixelData* shownFrom = nullptr;
    std::shared_ptr<Render> pending; // a render in flight
    int renders = 0;
    juce::SharedResourcePointer<Threads> threads;

    JUCE_DECLARE_NON_COPYABLE (PlateCache)
};

/** Layout of plates along the bottom of an area, in design units of 0.8 logical
    pixels (the 24-pixel bottom margin excepted). */
namespace plates
{
    /** A row of plates of the given widths, centred, their bottoms 24 pixels above the
        area's bottom. */
    std::vector<juce::Rectangle<int>> row (juce::Rectangle<int> area, std::initializer_list<float> widths,
                                           float height, float gap);

    /** `count` plates stacked upwards from 24 pixels above the area's bottom, bottom first. */
    std::vector<juce::Rectangle<int>> stack (juce::Rectangle<int> area, float width, int count,
                                             float height, float gap);

    /** Adds the opaque part of a plate (a cross that leaves out the chamfered corners). */
    void addOpaque (juce::RectangleList<int>& list, juce::Rectangle<int> plate);
}

} // namespace velko::onyx
