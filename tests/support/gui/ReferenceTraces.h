#pragma once

// The analyzer's traces drawn as JUCE paths, the way the analyzer drew them before it
// had a rasteriser of its own: each layer's curve built as a path, a line stroked into
// an outline at the physical scale (as Graphics::strokePath does), every outline filled
// with its gradient through JUCE's edge-table renderer, and under each shade the same
// in the colours seen under it, clipped to that shade's whole pixels. It is the
// reference the rasteriser is compared with, in tests and benchmarks. Header only, so
// that the benchmarks can use it too.

#include "velko_gui/analyzer/TraceRaster.h"
#include "velko_gui/onyx/PlateCache.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <limits>

namespace testsupport
{

/** The path of points firstPoint .. lastPoint of a layer's curve: open (a line) or closed
    down to the scene's `below` (a fill). A part that starts further in starts at its
    first point, and one that ends before the last point ends at its last. */
inline juce::Path referenceTracePath (const velko::TraceLayer& layer, const velko::TraceRaster::Scene& scene,
                                      int firstPoint = 0, int lastPoint = std::numeric_limits<int>::max())
{
    juce::Path path;
    const auto& ys = layer.ys;
    const auto count = (int) ys.size();
    firstPoint = std::max (0, firstPoint);
    lastPoint = std::min (count - 1, lastPoint);
    if (firstPoint > lastPoint)
        return path;

    const auto xOf = [&] (int i) { return ((float) i + 0.5f) * scene.spacing; };
    const auto yOf = [&] (int i) { return ys[(size_t) i]; };
    const auto startX = firstPoint == 0 ? 0.0f : xOf (firstPoint);
    path.preallocateSpace ((lastPoint - firstPoint) * 3 + 16);
    if (layer.isFill())
    {
        path.startNewSubPath (startX, scene.below);
        path.lineTo (startX, yOf (firstPoint));
    }
    else
    {
        path.startNewSubPath (startX, yOf (firstPoint));
    }

    if (firstPoint == 0)
        path.lineTo (xOf (0), yOf (0));
    for (int i = firstPoint + 1; i <= lastPoint; ++i)
        path.lineTo (xOf (i), yOf (i));

    if (layer.isFill())
    {
        path.lineTo (lastPoint == count - 1 ? scene.width : xOf (lastPoint), scene.below);
        path.closeSubPath();
    }
    return path;
}

/** A layer's colours as a JUCE fill, as seen under `shade` when there is one. */
inline juce::FillType referenceTraceFill (const velko::TraceLayer& layer, const velko::TraceShade* shade)
{
    const auto seen = [shade] (juce::Colour c) { return shade != nullptr ? shade->seenUnder (c) : c; };
    if (layer.from == layer.to)
        return juce::FillType (seen (layer.from));

    return layer.alongY ? juce::FillType (juce::ColourGradient (seen (layer.from), 0.0f, layer.start, seen (layer.to), 0.0f,
                                                                layer.end, false))
                        : juce::FillType (juce::ColourGradient (seen (layer.from), layer.start, 0.0f, seen (layer.to),
                                                                layer.end, 0.0f, false));
}

/** Paints a scene's layers with JUCE's path renderer, in the analyzer's coordinates. */
inline void paintReferenceTraces (juce::Graphics& g, const velko::TraceRaster::Scene& scene)
{
    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto drawLayers = [&] (int first, int last, const velko::TraceShade* shade) {
        for (const auto& layer : scene.layers)
        {
            auto path = referenceTracePath (layer, scene, first, last);
            if (! layer.isFill())
            {
                juce::Path outline;
                juce::PathStrokeType (layer.lineWidth).createStrokedPath (outline, path, {}, physicalScale);
                path.swapWithPath (outline);
            }

            g.setFillType (referenceTraceFill (layer, shade));
            g.fillPath (path);
        }
    };

    if (scene.layers.empty())
        return;

    if (scene.shades.empty())
    {
        drawLayers (0, std::numeric_limits<int>::max(), nullptr);
        return;
    }

    // Each pixel is drawn once: outside the shades as the layers are, inside them as they
    // look under them, each part from the points around it alone (a line's mitred corner
    // reaches up to three line widths from its point).
    constexpr int partReachPoints = 4;
    const juce::Rectangle<float> area (0.0f, 0.0f, scene.width, scene.height);
    const auto drawPart = [&] (juce::Rectangle<float> part, const velko::TraceShade* shade) {
        const auto first = (int) std::floor (part.getX() / scene.spacing - 0.5f) - partReachPoints;
        const auto last = (int) std::ceil (part.getRight() / scene.spacing - 0.5f) + partReachPoints;
        velko::paintWithinWholePixels (g, juce::RectangleList<float> (part), [&] { drawLayers (first, last, shade); });
    };

    juce::RectangleList<float> plain (area);
    for (const auto& shade : scene.shades)
        plain.subtract (shade.area);
    for (const auto& part : plain)
        drawPart (part, nullptr);
    for (const auto& shade : scene.shades)
        drawPart (shade.area, &shade);
}

} // namespace testsupport
