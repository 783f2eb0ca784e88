#pragma once

#include <juce_graphics/juce_graphics.h>
#include <span>

namespace velko
{

/** One layer of a spectrum analyzer's picture, drawn over the layers before it: the area
    below a curve filled, or the curve drawn as a line with mitred corners and cut ends,
    the way JUCE strokes a path by default.

    The curve is a y position per display point in the analyzer's coordinates: point i
    lies at x = (i + 0.5) · spacing, and the curve starts at the left edge level with its
    first point. A fill reaches from the curve down to `below` and ends at the analyzer's
    right edge, its last stretch running from the last point down to that corner.

    The colour blends from `from` at `start` to `to` at `end`, along y or along x, the
    way a JUCE linear gradient does (between the premultiplied colours, clamped beyond
    the ends); a plain colour has the same colour at both ends. */
struct TraceLayer
{
    std::span<const float> ys;
    float lineWidth = 0.0f; // 0 for the fill below the curve
    juce::Colour from, to;
    float start = 0.0f, end = 1.0f;
    bool alongY = true;

    bool isFill() const noexcept { return lineWidth <= 0.0f; }

    /** Everything but the curve. */
    bool looksLike (const TraceLayer& other) const noexcept
    {
        return lineWidth == other.lineWidth && from == other.from && to == other.to && start == other.start
               && end == other.end && alongY == other.alongY;
    }
};

/** A translucent colour that an analyzer's owner lays over part of it; the colour's alpha
    is the overlay's opacity. There the analyzer draws its traces as they look under the
    overlay, so that the owner can paint the overlay once into what lies beneath the
    analyzer instead of blending it over the whole area in every frame. The area is in
    the analyzer's coordinates and should lie on whole physical pixels: a pixel it covers
    in part is drawn as if covered whole. */
struct TraceShade
{
    juce::Rectangle<float> area;
    juce::Colour colour;

    /** A colour drawn under the shade, keeping its own alpha: drawn over what the shade
        covers it gives what the shade over the colour gives, (1 − a) c + a s. */
    juce::Colour seenUnder (juce::Colour c) const noexcept;

    /** The one shade that `over` laid on top of `under` amounts to. */
    static juce::Colour stacked (juce::Colour under, juce::Colour over) noexcept;

    bool operator== (const TraceShade& other) const noexcept { return area == other.area && colour == other.colour; }
};

} // namespace velko
