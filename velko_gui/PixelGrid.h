#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/* Where a component's pixels fall on the window's physical pixels, and drawing that
   keeps to them: cached pictures drawn without resampling, clips reduced to whole
   pixels. Shared by every component that caches what it paints. */

namespace velko
{

/** What a component's cached pictures ask of the editor they are painted in. While
    the window is being resized live the editor keeps answering with the scale it
    recorded before the resize began, so that cached pictures are drawn scaled instead
    of rendered again at every step of the drag; otherwise it records the scale it is
    given. */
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

/** Moves `p` (in c's coordinates) to the nearest whole physical pixel of the window:
    rounded in the coordinates of c's top-level component and mapped back, then nudged
    1/256 of a pixel past it, where the renderer still blits without resampling. */
juce::Point<float> snapToPhysicalPixel (juce::Graphics& g, const juce::Component& c, juce::Point<float> p);

/** Draws `image`, rendered at `scale` pixels per logical pixel, with its top-left
    corner at `position`, as it is (no snapping). */
void drawScaledAt (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float scale);

/** Draws `image`, rendered at `scale` pixels per logical pixel, with its top-left
    corner at `position` of `c`, moved to the nearest whole physical pixel of the
    window (found through c's top-level component, so that it holds under the
    editor's scaled content too). */
void drawPixelExact (juce::Graphics& g, const juce::Component& c, const juce::Image& image,
                     juce::Point<float> position, float scale);

} // namespace velko
