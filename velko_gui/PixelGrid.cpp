#include "velko_gui/PixelGrid.h"

#include "velko_gui/Scratch.h"
#include "velko_gui/Text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velko
{

namespace
{
    /** Physical pixels per unit of c's top-level component, or 0 where that cannot be
        told. The editor scales its content as a whole, so c's own units are not the
        window's; in the top-level component one unit is the display's scale. */
    float physicalPerTopUnit (juce::Graphics& g, const juce::Component& c)
    {
        const auto* top = c.getTopLevelComponent();

        // Measured between whole-unit points: at a point far from the origin the
        // difference of two large floats is a hair off 1 for an unscaled component, and
        // so is every point snapped with it.
        const float topUnitsPerUnit = top->getLocalPoint (&c, juce::Point<float> (1.0f, 0.0f))
                                          .getDistanceFrom (top->getLocalPoint (&c, juce::Point<float>()));
        const float perUnit = g.getInternalContext().getPhysicalPixelScaleFactor() / topUnitsPerUnit;
        return perUnit > 0.0f && std::isfinite (perUnit) ? perUnit : 0.0f;
    }
} // namespace

//==============================================================================
juce::Point<float> snapToPhysicalPixel (juce::Graphics& g, const juce::Component& c, juce::Point<float> p)
{
    const auto physicalPerTopUnit = velko::physicalPerTopUnit (g, c);
    if (physicalPerTopUnit == 0.0f)
        return p;

    const auto* top = c.getTopLevelComponent();
    const auto onTop = top->getLocalPoint (&c, p);

    // JUCE's renderer blits an image without resampling only when its position lies
    // on a whole pixel or up to 1/8 pixel past it; a position a rounding error short
    // of the pixel goes through its resampling path, which costs about twice the
    // blit. A 1/256 pixel nudge past the pixel keeps snapped positions on the blit.
    const auto snap = [physicalPerTopUnit] (float v) {
        return ((float) std::round (v * physicalPerTopUnit) + 1.0f / 256.0f) / physicalPerTopUnit;
    };

    return c.getLocalPoint (top, juce::Point<float> (snap (onTop.x), snap (onTop.y)));
}

void drawScaledAt (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float scale)
{
    const juce::Graphics::ScopedSaveState keep (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (position));
}

float cacheScale (juce::Graphics& g, const juce::Component& c, float lowest, float highest)
{
    float s = juce::jlimit (lowest, highest, g.getInternalContext().getPhysicalPixelScaleFactor());

    for (auto* parent = c.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* host = dynamic_cast<CacheScaleHost*> (parent))
        {
            s = host->scaleForCaches (s);
            break;
        }
    }

    return juce::jlimit (lowest, highest, s);
}

namespace
{
    // Edges a rounding error off a pixel edge count as on it: the renderer places
    // edges to 1/256 of a pixel.
    constexpr float onPixelEdge = 1.0f / 512.0f;
}

juce::Rectangle<float> PixelGrid::wholePixelsIn (juce::Rectangle<float> area) const noexcept
{
    const auto inward = [this] (float from, float low, float high) {
        const auto first = std::ceil ((low - from) * pixelsPerUnit - onPixelEdge);
        const auto last = std::max (first, std::floor ((high - from) * pixelsPerUnit + onPixelEdge));
        return std::pair { from + first / pixelsPerUnit, from + last / pixelsPerUnit };
    };

    const auto [left, right] = inward (origin.x, area.getX(), area.getRight());
    const auto [top, bottom] = inward (origin.y, area.getY(), area.getBottom());
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
}

juce::Rectangle<float> PixelGrid::wholePixelsAround (juce::Rectangle<float> area) const noexcept
{
    const auto outward = [this] (float from, float low, float high) {
        const auto first = std::floor ((low - from) * pixelsPerUnit + onPixelEdge);
        const auto last = std::max (first, std::ceil ((high - from) * pixelsPerUnit - onPixelEdge));
        return std::pair { from + first / pixelsPerUnit, from + last / pixelsPerUnit };
    };

    const auto [left, right] = outward (origin.x, area.getX(), area.getRight());
    const auto [top, bottom] = outward (origin.y, area.getY(), area.getBottom());
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
}

PixelGrid pixelGridOf (juce::Graphics& g, const juce::Component& c)
{
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto physicalPerTopUnit = velko::physicalPerTopUnit (g, c);
    if (physicalPerTopUnit == 0.0f)
        return { {}, physical };

    // As snapToPhysicalPixel: rounded in the top-level component's coordinates.
    const auto* top = c.getTopLevelComponent();
    const auto onTop = top->getLocalPoint (&c, juce::Point<float>());
    const auto round = [physicalPerTopUnit] (float v) { return (float) std::round (v * physicalPerTopUnit) / physicalPerTopUnit; };
    return { c.getLocalPoint (top, juce::Point<float> (round (onTop.x), round (onTop.y))), physical };
}

namespace detail
{
    namespace
    {
        bool isWhole (float v) noexcept
        {
            return std::abs (v - std::round (v)) < onPixelEdge;
        }
    } // namespace

    bool liesOnWholePixels (juce::Graphics& g, const juce::RectangleList<float>& area)
    {
        // Scaling by the inverse and back must be exact: 3 x (1 / 3) rounds to exactly 1
        // in single precision, 1.37 x (1 / 1.37) does not.
        const auto toPhysical = text::physicalTransform (g);
        if (! toPhysical.has_value())
            return false;

        const auto& t = *toPhysical;
        const auto scale = t.mat00;
        if (! (scale > 0.0f) || t.mat11 != scale || t.mat01 != 0.0f || t.mat10 != 0.0f
            || scale * (1.0f / scale) != 1.0f || ! isWhole (t.mat02) || ! isWhole (t.mat12))
            return false;

        for (const auto& r : area)
        {
            const auto scaled = r * scale;
            if (! (isWhole (scaled.getX()) && isWhole (scaled.getY()) && isWhole (scaled.getRight())
                   && isWhole (scaled.getBottom())))
                return false;
        }

        return true;
    }

    void reduceClipToWholePixels (juce::Graphics& g, const juce::RectangleList<float>& area)
    {
        const auto scale = text::physicalTransform (g)->mat00;
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));

        if (area.getNumRectangles() == 1)
        {
            g.reduceClipRegion ((area.getRectangle (0) * scale).toNearestInt());
        }
        else
        {
            // Reused: a frame clips to these lists again and again.
            static ScratchPool<juce::RectangleList<int>> lists;
            const auto pixels = lists.lend();
            pixels->clear();
            for (const auto& r : area)
                pixels->addWithoutMerging ((r * scale).toNearestInt());
            g.reduceClipRegion (*pixels);
        }

        g.addTransform (juce::AffineTransform::scale (scale));
    }

    void reduceClipToRectangle (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // Through a path. JUCE 7's renderer cuts the clip's lines at a rectangle's right
        // edge; where that edge falls exactly on the start of one of the clip's spans it
        // leaves a zero-wide span that a later intersection reads as open to the right,
        // and fills run on past the rectangle. Repaint regions start their spans on whole
        // pixels, so the rectangle ends 1/256 of a pixel short of its edge: never on one,
        // at the cost of 1/256 of the coverage of its last column.
        const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
        static ScratchPool<juce::Path> paths;
        const auto path = paths.lend();
        path->clear();
        path->addRectangle (area.withRight (std::max (area.getX(), area.getRight() - 1.0f / (256.0f * physical))));
        g.reduceClipRegion (*path);
    }
} // namespace detail

void drawPixelExact (juce::Graphics& g, const juce::Component& c, const juce::Image& image,
                     juce::Point<float> position, float scale)
{
    drawScaledAt (g, image, snapToPhysicalPixel (g, c, position), scale);
}

} // namespace velko
