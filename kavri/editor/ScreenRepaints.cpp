/*
 * Works out which areas of the band screen to repaint, for two kinds of change. repaintsForFrame
 * compares new meter readings with those last painted and updates, in the `shown` it returns, just
 * the readings whose change it repaints; the caller has to pass that result back in with the next
 * frame. repaintsForMovedOverlay compares two layouts and marks where each changed part was and
 * is. Neither function paints or keeps state between calls.
 */
#include "kavri/editor/ScreenRepaints.h"

#include <cmath>

namespace kavri
{

namespace
{
    // What one more rectangle in a repaint costs, in pixels painted.
    constexpr int joinPixels = 3000;

    int pixelsIn (juce::Rectangle<int> r) noexcept { return r.getWidth() * r.getHeight(); }

    // Places are kept to where whole pixels can be counted: a screen not laid out yet
    // (no size) places its parts at infinities or nowhere, which repaint nothing.
    constexpr float farthest = 1.0e6f;

    // Infinite or NaN places give an empty rectangle, which RepaintList::add leaves out. Finite
    // ones are cut to a million pixels either way, so that the conversion to int stays in range.
    juce::Rectangle<int> pixelsAround (juce::Rectangle<float> r) noexcept
    {
        if (! (std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight())))
            return {};
        return r.getIntersection ({ -farthest, -farthest, 2.0f * farthest, 2.0f * farthest }).getSmallestIntegerContainer();
    }

    // jlimit lets NaN through, so callers check std::isfinite before using this or pixelAbove.
    int pixelBelow (float x) noexcept { return (int) std::floor (juce::jlimit (-farthest, farthest, x)); }
    int pixelAbove (float x) noexcept { return (int) std::ceil (juce::jlimit (-farthest, farthest, x)); }
} // namespace

FrameRepaint repaintsForFrame (ScreenReadings shown, const ScreenReadings& measured, const ScreenGeometry& geometry)
{
    // Each reading is compared with what is shown before it is replaced.
    FrameRepaint frame { {}, std::move (shown) };
    auto& next = frame.shown;

    for (size_t b = 0; b < 4; ++b)
    {
        const auto band = (int) b;
        const auto left = geometry.bandEdge (band), right = geometry.bandEdge (band + 1);
        juce::Rectangle<int> upper, lower;

        const auto depth = ScreenGeometry::curtainDepth (measured.reductionDb[b]);
        const auto shownDepth = ScreenGeometry::curtainDepth (next.reductionDb[b]);
        // Since the shown depth stays put until this passes, small moves add up: at 0.03 pixels a
        // frame, the first frame repaints nothing and the second, 0.06 away, does.
        if (std::abs (depth - shownDepth) > 0.05f)
        {
            // The deeper of the two depths is covered, so a curtain that draws back is also erased
            // where it was.
            upper = juce::Rectangle<float> (left + 7.0f, ScreenGeometry::curtainTop - 1.0f, right - left - 14.0f,
                                            std::max (depth, shownDepth) + 3.0f)
                        .getSmallestIntegerContainer();
            next.reductionDb[b] = measured.reductionDb[b];
        }

        const auto level = measured.levelDb[b], shownLevel = next.levelDb[b];
        const auto marker = geometry.markerTop (level), shownMarker = geometry.markerTop (shownLevel);
        const auto threshold = geometry.thresholds[b];
        const auto floor = ScreenGeometry::levelShownAboveDb;
        // Crossing the floor or the threshold changes how the marker looks, which has to be
        // repainted even if it moved less than 0.3 pixels.
        const auto markerLookChanged = (level > floor) != (shownLevel > floor) || (level > threshold) != (shownLevel > threshold);
        if (std::abs (marker - shownMarker) > 0.3f || markerLookChanged)
        {
            // Spans the old and the new marker: from 100 to 110 it reaches from 99 to 113.
            lower = juce::Rectangle<float> ((left + right) / 2.0f - 12.0f, std::min (marker, shownMarker) - 1.0f, 24.0f,
                                            std::abs (marker - shownMarker) + 4.0f)
                        .getSmallestIntegerContainer();
            next.levelDb[b] = level;
        }

        if (measured.heldDiffers (next, b))
        {
            const auto caption = next.captions[b].getUnion (measured.captions[b]);
            // Joined to the curtain's area whatever the cost, which keeps a band to two areas and
            // four bands within the eight that FrameRepaint holds.
            upper = upper.isEmpty() ? caption : upper.getUnion (caption);
            next.held[b] = measured.held[b];
            next.captions[b] = measured.captions[b];
        }

        // Areas of 1600 and 336 pixels are joined if the rectangle around both has at most 4936,
        // the sum plus joinPixels. Beyond that, the extra pixels cost more than a second
        // rectangle.
        if (! upper.isEmpty() && ! lower.isEmpty() && pixelsIn (upper.getUnion (lower)) <= pixelsIn (upper) + pixelsIn (lower) + joinPixels)
            upper = upper.getUnion (lower), lower = {};
        frame.repaints.add (upper);
        frame.repaints.add (lower);
    }

    if (measured.keys != next.keys || measured.rangeDb != next.rangeDb || measured.width != next.width
        || measured.height != next.height)
    {
        // Stored so that the whole screen is asked for once, not again on each later frame.
        next.keys = measured.keys;
        next.rangeDb = measured.rangeDb;
        next.width = measured.width;
        next.height = measured.height;
        frame.repaints.addWhole();
    }

    return frame;
}

RepaintList<64> repaintsForMovedOverlay (const ScreenOverlay& was, const ScreenOverlay& now, int selected, int height)
{
    // At most 61 areas are added: 12 for each band, 6 for beads, 2 for the readout, 3 for edges
    // and 2 for the selected band. Another part that follows the thresholds must fit in what is
    // left, or the list asks for the whole screen.
    RepaintList<64> repaints;

    // Anything drawn a fraction of a pixel elsewhere changes the pixels around it.
    const auto both = [&repaints] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
        // A rectangle with NaN in it compares unequal even to itself and gets this far, but
        // pixelsAround then makes it empty.
        if (a != b)
        {
            repaints.add (pixelsAround (a));
            repaints.add (pixelsAround (b));
        }
    };

    for (size_t b = 0; b < 4; ++b)
    {
        both (was.rules[b], now.rules[b]);
        both (was.diamonds[b], now.diamonds[b]);
        both (was.curtains[b], now.curtains[b]);
        both (was.names[b], now.names[b]);
        both (was.captions[b], now.captions[b]);
        // A marker that passes its threshold changes its look without having to move, so its place
        // alone does not decide.
        if (was.markers[b] != now.markers[b] || was.markersOver[b] != now.markersOver[b])
        {
            repaints.add (pixelsAround (was.markers[b]));
            repaints.add (pixelsAround (now.markers[b]));
        }
    }

    for (size_t i = 0; i < 3; ++i)
        both (was.beads[i], now.beads[i]);
    both (was.readout, now.readout);

    // A moved edge: the bands' shading, the crossover's line and a soloed band's outline
    // lie within a few pixels of it. The selected band's light spans it edge to edge.
    for (size_t e = 1; e < 4; ++e)
        if (was.edges[e] != now.edges[e] && std::isfinite (was.edges[e]) && std::isfinite (now.edges[e]))
        {
            // An edge going from 200.4 to 210.2 gives 197 to 214: rounded outwards, then three
            // pixels more on each side.
            const auto from = pixelBelow (std::min (was.edges[e], now.edges[e])) - 3;
            const auto to = pixelAbove (std::max (was.edges[e], now.edges[e])) + 3;
            repaints.add ({ from, 0, to - from, height });
        }

    // `selected` must be 0 to 3, as it and the next index are both read from the five edges. Both
    // the old and the new span are added, because the light changes across the whole band when
    // either edge moves.
    const auto s = (size_t) selected;
    if (was.edges[s] != now.edges[s] || was.edges[s + 1] != now.edges[s + 1])
        for (const auto& edges : { was.edges, now.edges })
            if (std::isfinite (edges[s]) && std::isfinite (edges[s + 1]))
            {
                const auto from = pixelBelow (edges[s]) - 1, to = pixelAbove (edges[s + 1]) + 1;
                repaints.add ({ from, 0, to - from, height });
            }

    return repaints;
}

} // namespace kavri
