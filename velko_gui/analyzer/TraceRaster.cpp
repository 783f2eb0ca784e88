#include "velko_gui/analyzer/TraceRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velko
{

namespace
{
    using Vertex = TraceRaster::Vertex;
    using Extent = TraceRaster::Extent;

    // How far a mitred corner may reach beyond the end of a line's edge, in line widths,
    // before it is cut off square: JUCE's rule for strokes.
    constexpr float mitreLimit = 3.0f;

    /** A pixel's covered part as the coverage level JUCE's edge tables give it: 256ths,
        255 and above counting as covered whole. */
    inline int toLevel (float part) noexcept
    {
        return std::min (255, (int) (juce::jlimit (0.0f, 1.0f, part) * 256.0f));
    }

    // std::floor and std::ceil are library calls without SSE4.1; these are not, for the
    // few thousand pixels of an image's height.
    inline int floorToInt (float v) noexcept
    {
        const auto i = (int) v;
        return v < (float) i ? i - 1 : i;
    }

    inline int ceilToInt (float v) noexcept
    {
        const auto i = (int) v;
        return v > (float) i ? i + 1 : i;
    }

    /** A straight piece of an edge within one pixel column. */
    struct Piece
    {
        float xa, ya, xb, yb;
    };

    // A column holds a few pieces of an edge: the curve's points lie at least half a
    // pixel apart at the smallest scale, and a corner adds at most two.
    constexpr int maxPieces = 32;

    /** The straight pieces of an edge (its vertices in increasing x) within the pixel
        column [x, x + 1), clipped to it, left to right; returns how many, and widens
        low .. high to their y and adds their width to `width`. `cursor` keeps the place
        between calls for columns in increasing x. */
    forcedinline int piecesIn (const std::vector<Vertex>& edge, int& cursor, float x, Piece* pieces, float& low,
                               float& high, float& width) noexcept
    {
        const auto count = (int) edge.size();
        if (count < 2)
            return 0;

        const auto* v = edge.data();
        auto i = std::min (cursor, count - 2);
        while (i < count - 2 && v[i + 1].x <= x)
            ++i;
        cursor = i;

        const auto right = x + 1.0f;
        int found = 0;
        for (; i < count - 1 && v[i].x < right && found < maxPieces; ++i)
        {
            const auto xa = std::max (v[i].x, x), xb = std::min (v[i + 1].x, right);
            if (xb <= xa)
                continue;

            const auto ya = v[i].y + (xa - v[i].x) * v[i].slope, yb = v[i].y + (xb - v[i].x) * v[i].slope;
            pieces[found++] = { xa, ya, xb, yb };
            low = std::min (low, std::min (ya, yb));
            high = std::max (high, std::max (ya, yb));
            width += xb - xa;
        }
        jassert (found < maxPieces);
        return found;
    }

    /** The part of each pixel row that lies below a piece, times the piece's width.
        At each x the part of the row below is clamp (1 − u, 0, 1), u the piece's y from
        the row's top; averaged along the piece it is the difference of that integral's
        closed form at the piece's ends over their distance in u, the same for every
        row: it is divided once per piece, and steep pieces cost no more than flat ones. */
    struct PieceRows
    {
        explicit PieceRows (const Piece& p) noexcept
            : ya (p.ya), yb (p.yb), width (p.xb - p.xa), level (std::abs (p.yb - p.ya) < 1.0e-3f),
              widthPerRise (level ? 0.0f : width / (p.yb - p.ya))
        {
        }

        forcedinline float at (int row) const noexcept
        {
            const auto ua = ya - (float) row, ub = yb - (float) row;
            if (ua >= 1.0f && ub >= 1.0f)
                return 0.0f;
            if (ua <= 0.0f && ub <= 0.0f)
                return width;
            // Nearly level: the integrand is straight over so short a span.
            if (level)
                return width * juce::jlimit (0.0f, 1.0f, 1.0f - 0.5f * (ua + ub));
            return (integral (ub) - integral (ua)) * widthPerRise;
        }

        static forcedinline float integral (float u) noexcept
        {
            if (u <= 0.0f)
                return u;
            if (u >= 1.0f)
                return 0.5f;
            return u - 0.5f * u * u;
        }

        float ya, yb, width;
        bool level;
        float widthPerRise;
    };

    /** Where the outline along one side of a stroke turns from one segment's edge
        (a1 to a2) to the next one's (b1 to b2), as JUCE's stroker turns it: at their
        crossing when the two edges cross; else at the crossing of their lines when that
        lies beyond a2 by less than the mitre limit (a mitred corner); else along a
        straight cut from a2 to b1 (a bevel). Returns the number of points. */
    int cornerPoints (Vertex a1, Vertex a2, Vertex b1, Vertex b2, float maxMitreSquared, Vertex* out) noexcept
    {
        if (a2.x == b1.x && a2.y == b1.y)
        {
            out[0] = a2;
            return 1;
        }

        const auto d1x = a2.x - a1.x, d1y = a2.y - a1.y;
        const auto d2x = b2.x - b1.x, d2y = b2.y - b1.y;
        const auto divisor = d1x * d2y - d2x * d1y;
        if (divisor != 0.0f)
        {
            const auto along1 = ((a1.y - b1.y) * d2x - (a1.x - b1.x) * d2y) / divisor;
            const Vertex crossing { a1.x + along1 * d1x, a1.y + along1 * d1y };

            if (along1 >= 0.0f && along1 <= 1.0f)
            {
                const auto along2 = ((a1.y - b1.y) * d1x - (a1.x - b1.x) * d1y) / divisor;
                if (along2 >= 0.0f && along2 <= 1.0f)
                {
                    out[0] = crossing;
                    return 1;
                }
            }

            const auto beyond = along1 - 1.0f;
            if (beyond > 0.0f && beyond * beyond * (d1x * d1x + d1y * d1y) < maxMitreSquared)
            {
                out[0] = crossing;
                return 1;
            }
        }

        out[0] = a2;
        out[1] = b1;
        return 2;
    }

    /** Adds a vertex to an edge that runs in increasing x. Where a sharp inner corner
        makes the outline turn back on itself, the turn is kept as a step straight down
        or up instead: the loop it would make lies within the line. */
    void extendEdge (std::vector<Vertex>& edge, Vertex v)
    {
        if (! edge.empty())
            v.x = std::max (v.x, edge.back().x);
        edge.push_back (v);
    }

    /** Each vertex's slope towards the next one (none for a step straight up or down). */
    void measureSlopes (std::vector<Vertex>& edge) noexcept
    {
        for (size_t i = 0; i + 1 < edge.size(); ++i)
        {
            const auto dx = edge[i + 1].x - edge[i].x;
            edge[i].slope = dx > 0.0f ? (edge[i + 1].y - edge[i].y) / dx : 0.0f;
        }
    }
} // namespace

//==============================================================================
bool TraceRaster::needsWholeImage (const Scene& scene, juce::Point<float> newOrigin, float newScale,
                                   const juce::Image& backdrop) const
{
    // Shades that only moved (the same colours, first met in the same order) keep their
    // inks: the columns they left or reached are drawn again, not the whole image.
    if (! valid || newScale != scale || newOrigin != origin || (int) scene.layers.size() != numLayers
        || backdrop.getPixelData() != backdropShown.getPixelData() || ! shadeColoursMatch (scene.shades))
        return true;

    if (scene.width != sceneWidth || scene.height != sceneHeight || scene.spacing != sceneSpacing || scene.below != sceneBelow)
        return true;

    for (size_t i = 0; i < scene.layers.size(); ++i)
    {
        const auto& layer = layers[i];
        if (! scene.layers[i].looksLike (layer.look) || scene.layers[i].ys.size() != layer.shownYs.size())
            return true;
    }
    return false;
}

bool TraceRaster::shadeColoursMatch (std::span<const TraceShade> shades) const noexcept
{
    // placeShades numbers the distinct colours in the order they are first met.
    size_t met = 0;
    for (const auto& shade : shades)
    {
        const auto found = (size_t) (std::find (shadeColours.begin(), shadeColours.end(), shade.colour) - shadeColours.begin());
        if (found > met)
            return false;
        if (found == met)
            ++met;
    }
    return met == shadeColours.size();
}

void TraceRaster::backdropChanged (int firstColumn, int endColumn) noexcept
{
    if (! valid)
        return;

    const auto first = juce::jlimit (0, (int) fresh.size(), firstColumn);
    const auto end = juce::jlimit (first, (int) fresh.size(), endColumn);
    std::fill (fresh.begin() + first, fresh.begin() + end, (juce::uint8) 1);
}

void TraceRaster::placeShades (std::span<const TraceShade> shades)
{
    // The shades' distinct colours, and the pixels each shade covers.
    shadesShown.assign (shades.begin(), shades.end());
    shadeColours.clear();
    shadeRects.clear();
    for (const auto& shade : shades)
    {
        auto found = std::find (shadeColours.begin(), shadeColours.end(), shade.colour);
        if (found == shadeColours.end())
            found = shadeColours.insert (shadeColours.end(), shade.colour);

        const auto pixelsOf = [this] (float v, float from) { return juce::roundToInt ((v - from) * scale); };
        const ShadeRect rect { juce::jlimit (0, width, pixelsOf (shade.area.getX(), origin.x)),
                               juce::jlimit (0, height, pixelsOf (shade.area.getY(), origin.y)),
                               juce::jlimit (0, width, pixelsOf (shade.area.getRight(), origin.x)),
                               juce::jlimit (0, height, pixelsOf (shade.area.getBottom(), origin.y)),
                               (int) (found - shadeColours.begin()) + 1 };
        if (rect.left < rect.right && rect.top < rect.bottom)
            shadeRects.push_back (rect);
    }
}

void TraceRaster::moveShades (std::span<const TraceShade> shades)
{
    shadeRectsBefore = shadeRects;
    placeShades (shades);

    // Between two neighbouring edges of any rectangle, before or after, every column
    // lies under the same rectangles; it changes when those differ (in order: a column
    // takes the first that covers a row). A band edge that moves changes the columns it
    // swept, not the whole band.
    shadeEdges.clear();
    for (const auto* rects : { &shadeRectsBefore, &shadeRects })
        for (const auto& r : *rects)
        {
            shadeEdges.push_back (r.left);
            shadeEdges.push_back (r.right);
        }
    std::sort (shadeEdges.begin(), shadeEdges.end());

    const auto covering = [] (const std::vector<ShadeRect>& rects, size_t& i, int column) -> const ShadeRect* {
        for (; i < rects.size(); ++i)
            if (rects[i].left <= column && column < rects[i].right)
                return &rects[i++];
        return nullptr;
    };

    for (size_t e = 0; e + 1 < shadeEdges.size(); ++e)
    {
        const auto left = shadeEdges[e], right = shadeEdges[e + 1];
        if (left == right)
            continue;

        bool differs = false;
        for (size_t i = 0, j = 0; ! differs;)
        {
            const auto* was = covering (shadeRectsBefore, i, left);
            const auto* is = covering (shadeRects, j, left);
            if (was == nullptr || is == nullptr)
            {
                differs = was != is;
                break;
            }
            differs = was->top != is->top || was->bottom != is->bottom || was->colour != is->colour;
        }

        if (differs)
            std::fill (fresh.begin() + left, fresh.begin() + right, (juce::uint8) 1);
    }
}

void TraceRaster::prepare (const Scene& scene, juce::Point<float> newOrigin, float newScale, const juce::Image& backdrop)
{
    scale = newScale;
    origin = newOrigin;
    sceneWidth = scene.width;
    sceneHeight = scene.height;
    sceneSpacing = scene.spacing;
    sceneBelow = scene.below;
    backdropShown = backdrop;

    const bool overBackdrop = backdrop.isValid();
    width = overBackdrop ? backdrop.getWidth() : std::max (0, juce::roundToInt (scene.width * scale));
    height = overBackdrop ? backdrop.getHeight() : std::max (0, juce::roundToInt (scene.height * scale));

    const auto format = overBackdrop ? juce::Image::RGB : juce::Image::ARGB;
    if (width > 0 && height > 0
        && (! image.isValid() || image.getFormat() != format || image.getWidth() != width || image.getHeight() != height))
        image = juce::Image (format, width, height, false, juce::SoftwareImageType());
    else if (width <= 0 || height <= 0)
        image = {};

    moved.resize ((size_t) std::max (0, width));
    fresh.assign ((size_t) std::max (0, width), 0);
    solidFrom.resize ((size_t) std::max (0, width));
    placeShades (scene.shades);

    numLayers = (int) scene.layers.size();
    for (size_t i = 0; i < (size_t) numLayers; ++i)
    {
        auto& layer = layers[i];
        layer.look = scene.layers[i];
        const auto points = layer.look.ys.size();
        layer.shownYs.assign (points, 0.0f);
        layer.shown.assign ((size_t) std::max (0, width), Extent { height, height });
        layer.edge.reserve (2 * points + 8);
        layer.lowerEdge.reserve (2 * points + 8);
        layer.cover.resize ((size_t) height + 1);
        fillInks (layer);
    }
    rowParts.resize (2 * (size_t) height + 2);
}

void TraceRaster::fillInks (Layer& layer)
{
    const auto& look = layer.look;
    const auto solid = look.from == look.to;
    const auto length = solid ? 1 : std::max (1, look.alongY ? height : width);
    layer.inkLength = length;
    layer.inks.resize ((size_t) length * (shadeColours.size() + 1));

    // As JUCE draws a linear gradient: from a table of up to 256 colours, three per pixel
    // of its length, looked up at the pixels' centres in steps of 1/4096 of the table.
    const auto first = (look.alongY ? look.start - origin.y : look.start - origin.x) * scale - 0.5f;
    const auto last = (look.alongY ? look.end - origin.y : look.end - origin.x) * scale - 0.5f;
    const auto entries = juce::jlimit (1, 256, 3 * (int) std::abs (last - first));
    const auto lastEntry = entries - 1;
    constexpr int stepBits = 12;
    const auto step = last != first ? juce::roundToInt ((double) ((juce::int64) lastEntry << stepBits) / (double) (last - first)) : 0;
    const auto offset = juce::roundToInt (first * (float) step);

    for (size_t shade = 0; shade <= shadeColours.size(); ++shade)
    {
        const TraceShade under { {}, shade == 0 ? juce::Colours::transparentBlack : shadeColours[shade - 1] };
        const auto from = under.seenUnder (look.from).getPixelARGB(), to = under.seenUnder (look.to).getPixelARGB();
        auto* inks = layer.inks.data() + shade * (size_t) length;

        for (int i = 0; i < length; ++i)
        {
            const auto entry = solid || lastEntry == 0 ? 0 : juce::jlimit (0, lastEntry, (i * step - offset) >> stepBits);
            inks[i] = from;
            if (entry >= lastEntry && ! solid)
                inks[i] = to;
            else if (entry > 0)
                inks[i].tween (to, (juce::uint32) ((entry << 8) / lastEntry));
        }
    }
}

void TraceRaster::buildEdges (Layer& layer, const Scene& scene) const
{
    const auto& ys = layer.look.ys;
    auto& upper = layer.edge;
    auto& lower = layer.lowerEdge;
    upper.clear();
    lower.clear();
    if (ys.empty())
        return;

    const auto vertex = [this] (float x, float y) { return Vertex { (x - origin.x) * scale, (y - origin.y) * scale }; };
    // The curve: from the left edge level with the first point, then through the points.
    const auto point = [&] (size_t i) {
        return i == 0 ? vertex (0.0f, ys[0]) : vertex (((float) i - 0.5f) * scene.spacing, ys[i - 1]);
    };
    const auto numVertices = ys.size() + 1;

    if (layer.look.isFill())
    {
        for (size_t i = 0; i < numVertices; ++i)
            upper.push_back (point (i));
        upper.push_back (vertex (std::max (scene.width, ((float) ys.size() - 0.5f) * scene.spacing), scene.below));
        measureSlopes (upper);
        return;
    }

    // A line: its upper and lower edges, each segment's outline offset by half the width
    // and joined as JUCE's stroker joins them; its cut ends square to the segments.
    const auto halfWidth = 0.5f * layer.look.lineWidth * scale;
    const auto maxMitre = mitreLimit * layer.look.lineWidth * scale;
    struct Sides
    {
        Vertex upperStart, upperEnd, lowerStart, lowerEnd;
    };
    const auto sidesOf = [halfWidth] (Vertex p, Vertex q) {
        const auto dx = q.x - p.x, dy = q.y - p.y;
        const auto length = std::sqrt (dx * dx + dy * dy);
        const auto ox = length > 0.0f ? dy * halfWidth / length : 0.0f;
        const auto oy = length > 0.0f ? -dx * halfWidth / length : 0.0f;
        return Sides { { p.x + ox, p.y + oy }, { q.x + ox, q.y + oy }, { p.x - ox, p.y - oy }, { q.x - ox, q.y - oy } };
    };

    auto current = sidesOf (point (0), point (1));
    extendEdge (upper, current.upperStart);
    extendEdge (lower, current.lowerStart);

    for (size_t i = 2; i < numVertices; ++i)
    {
        const auto next = sidesOf (point (i - 1), point (i));
        Vertex corner[2];
        const auto upperPoints = cornerPoints (current.upperStart, current.upperEnd, next.upperStart, next.upperEnd,
                                               maxMitre * maxMitre, corner);
        for (int k = 0; k < upperPoints; ++k)
            extendEdge (upper, corner[k]);

        // JUCE strokes the lower side backwards, from the line's end: its corners are
        // found from the later segment's side.
        const auto lowerPoints = cornerPoints (next.lowerEnd, next.lowerStart, current.lowerEnd, current.lowerStart,
                                               maxMitre * maxMitre, corner);
        for (int k = lowerPoints; --k >= 0;)
            extendEdge (lower, corner[k]);

        current = next;
    }

    extendEdge (upper, current.upperEnd);
    extendEdge (lower, current.lowerEnd);

    // The cut end runs from one edge's end to the other's: the edge that ends first
    // follows it, so that both end at the same point.
    if (upper.back().x < lower.back().x)
        upper.push_back (lower.back());
    else if (lower.back().x < upper.back().x)
        lower.push_back (upper.back());

    measureSlopes (upper);
    measureSlopes (lower);
}

void TraceRaster::markMovedColumns (const Scene& scene)
{
    for (size_t l = 0; l < (size_t) numLayers; ++l)
    {
        const auto& layer = layers[l];
        const auto ys = scene.layers[l].ys;
        const auto count = ys.size();

        // A point that moves changes the curve between its neighbours, and a line's
        // corners there, which reach a few line widths further.
        const auto reach = scene.spacing + (layer.look.isFill() ? 0.0f : (mitreLimit + 1.0f) * layer.look.lineWidth)
                           + 1.0f / scale;

        for (size_t i = 0; i < count;)
        {
            if (ys[i] == layer.shownYs[i])
            {
                ++i;
                continue;
            }

            auto last = i;
            while (last + 1 < count && ys[last + 1] != layer.shownYs[last + 1])
                ++last;

            auto left = ((float) i + 0.5f) * scene.spacing - reach;
            auto right = ((float) last + 0.5f) * scene.spacing + reach;
            if (i == 0)
                left = std::min (left, -reach);
            if (last + 1 == count)
                right = std::max (right, scene.width + reach);

            const auto first = juce::jlimit (0, width, (int) std::floor ((left - origin.x) * scale) - 1);
            const auto end = juce::jlimit (0, width, (int) std::ceil ((right - origin.x) * scale) + 1);
            std::fill (moved.begin() + first, moved.begin() + end, (juce::uint8) 1);
            i = last + 1;
        }
    }
}

void TraceRaster::measureColumn (Layer& layer, int column)
{
    const auto x = (float) column;
    const auto fill = layer.look.isFill();
    Piece upper[maxPieces], lower[maxPieces];
    auto low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    auto covered = 0.0f, lowerCovered = 0.0f;
    const auto numUpper = piecesIn (layer.edge, layer.cursor, x, upper, low, high, covered);
    const auto numLower = fill ? 0 : piecesIn (layer.lowerEdge, layer.lowerCursor, x, lower, low, high, lowerCovered);

    if (covered <= 0.0f)
    {
        layer.next = { height, height };
        layer.solid = 0;
        return;
    }

    const auto top = juce::jlimit (0, height, floorToInt (low));
    const auto bottom = juce::jlimit (top, height, ceilToInt (high));
    layer.next = { top, bottom };
    layer.solid = fill ? toLevel (covered) : 0;
    const auto rows = bottom - top;
    if (rows == 0)
        return;

    // Each row's part below the upper edge (a fill's curve) less its part below the
    // lower edge (a line's). A piece adds its share to the rows it crosses alone, and its
    // whole width to the rows below it through a running sum, so that a steep piece costs
    // its own rows and not the column's.
    auto* crossing = rowParts.data();
    auto* wholeFrom = crossing + rows;
    std::fill (crossing, wholeFrom + rows + 1, 0.0f);
    const auto addPiece = [&] (const Piece& p, float sign) {
        const auto first = juce::jlimit (top, bottom, floorToInt (std::min (p.ya, p.yb)));
        const auto end = juce::jlimit (first, bottom, ceilToInt (std::max (p.ya, p.yb)));
        const PieceRows part (p);
        for (auto row = first; row < end; ++row)
            crossing[row - top] += sign * part.at (row);
        wholeFrom[end - top] += sign * (p.xb - p.xa);
    };
    for (int i = 0; i < numUpper; ++i)
        addPiece (upper[i], 1.0f);
    for (int i = 0; i < numLower; ++i)
        addPiece (lower[i], -1.0f);

    auto whole = 0.0f;
    for (int r = 0; r < rows; ++r)
    {
        whole += wholeFrom[r];
        layer.cover[(size_t) r] = (juce::uint8) toLevel (crossing[r] + whole);
    }
}

void TraceRaster::startFromBackdrop (int firstColumn, int endColumn)
{
    const auto rowBytes = (size_t) ((endColumn - firstColumn) * pixels->pixelStride);
    for (int row = 0; row < height; ++row)
    {
        auto* dest = pixels->getPixelPointer (firstColumn, row);
        if (backdropPixels != nullptr)
            std::memcpy (dest, backdropPixels->getPixelPointer (firstColumn, row), rowBytes);
        else
            std::memset (dest, 0, rowBytes);
    }
}

void TraceRaster::drawColumn (int column, int fromRow, int toRow)
{
    // Split where a shade starts or ends.
    for (auto row = fromRow; row < toRow;)
    {
        auto shade = 0;
        auto until = toRow;
        for (const auto& r : shadeRects)
        {
            if (column < r.left || column >= r.right)
                continue;
            if (row >= r.top && row < r.bottom && shade == 0)
            {
                shade = r.colour;
                until = std::min (until, r.bottom);
            }
            else if (r.top > row)
            {
                until = std::min (until, r.top);
            }
        }

        drawRows (column, row, until, shade);
        row = until;
    }
}

void TraceRaster::drawRows (int column, int fromRow, int toRow, int shade)
{
    drawnPixels += toRow - fromRow;
    if (backdropPixels != nullptr)
        drawRowsOf<juce::PixelRGB> (column, fromRow, toRow, shade);
    else
        drawRowsOf<juce::PixelARGB> (column, fromRow, toRow, shade);
}

template <typename Pixel>
void TraceRaster::drawRowsOf (int column, int fromRow, int toRow, int shade)
{
    const auto stride = pixels->lineStride;
    auto* top = pixels->getPixelPointer (column, 0);
    const auto pixelAt = [top, stride] (int row) { return reinterpret_cast<Pixel*> (top + row * stride); };

    // Start from what lies beneath: the backdrop, or nothing.
    if constexpr (std::is_same_v<Pixel, juce::PixelRGB>)
    {
        const auto* back = backdropPixels->getPixelPointer (column, 0);
        for (auto row = fromRow; row < toRow; ++row)
            *pixelAt (row) = *reinterpret_cast<const juce::PixelRGB*> (back + row * backdropPixels->lineStride);
    }
    else
    {
        for (auto row = fromRow; row < toRow; ++row)
            pixelAt (row)->setARGB (0, 0, 0, 0);
    }

    // Blended as JUCE's renderer blends a fill's edges and its inside.
    for (size_t l = 0; l < (size_t) numLayers; ++l)
    {
        const auto& layer = layers[l];
        const auto* inks = layer.inks.data() + shade * layer.inkLength;
        const auto rowStep = layer.inkLength > 1 && layer.look.alongY ? 1 : 0;
        if (layer.inkLength > 1 && ! layer.look.alongY)
            inks += column;

        const auto* cover = layer.cover.data() - layer.next.top;
        for (auto row = std::max (fromRow, layer.next.top), end = std::min (toRow, layer.next.bottom); row < end; ++row)
        {
            if (cover[row] == 255)
                pixelAt (row)->blend (inks[row * rowStep]);
            else if (cover[row] != 0)
                pixelAt (row)->blend (inks[row * rowStep], (juce::uint32) cover[row]);
        }

        // Below its curve a fill covers the column's pixels whole (in part at the edges).
        if (layer.solid == 255)
            for (auto row = std::max (fromRow, layer.next.bottom); row < toRow; ++row)
                pixelAt (row)->blend (inks[row * rowStep]);
        else if (layer.solid != 0)
            for (auto row = std::max (fromRow, layer.next.bottom); row < toRow; ++row)
                pixelAt (row)->blend (inks[row * rowStep], (juce::uint32) layer.solid);
    }
}

namespace
{
    /** Plain colours blended whole over runs of pixels, one after the other, to JUCE's
        rounding: per channel v = min (255, ink + v · (256 − alpha) / 256), rounded down.
        Every channel of a pixel, alpha too, is scaled by the same 256 − alpha. */
    template <typename Pixel>
    struct SolidBlender
    {
        static constexpr int stride = (int) sizeof (Pixel); // 3 for RGB, 4 for ARGB
        static constexpr auto bytes = sizeof (Pixel);

        struct Fill
        {
            int keep = 256;                        // 256 − alpha
            std::array<juce::uint8, bytes> ink {}; // in the pixel's byte order
#if defined(__SSE2__)
            // The inks of 16 bytes in two halves of 8 lanes, at each phase of the pixels'
            // byte pattern against 16-byte blocks (3 phases for 3-byte pixels).
            __m128i pattern[bytes][2];
#endif
        };

        std::array<Fill, TraceRaster::maxLayers> fills;
        int numFills = 0;

        void set (int index, const juce::PixelARGB& ink)
        {
            auto& f = fills[(size_t) index];
            f.keep = 256 - ink.getAlpha();
            Pixel p;
            p.set (ink);
            std::memcpy (f.ink.data(), &p, (size_t) stride);
#if defined(__SSE2__)
            for (int phase = 0; phase < stride; ++phase)
            {
                alignas (16) std::array<juce::int16, 16> lanes;
                for (int i = 0; i < 16; ++i)
                    lanes[(size_t) i] = f.ink[(size_t) ((phase * 16 + i) % stride)];
                f.pattern[phase][0] = _mm_load_si128 (reinterpret_cast<const __m128i*> (lanes.data()));
                f.pattern[phase][1] = _mm_load_si128 (reinterpret_cast<const __m128i*> (lanes.data() + 8));
            }
#endif
        }

        void blendPixel (juce::uint8* pixel) const noexcept
        {
            for (int f = 0; f < numFills; ++f)
                for (int c = 0; c < stride; ++c)
                    pixel[c] = (juce::uint8) std::min (255, fills[(size_t) f].ink[(size_t) c] + ((pixel[c] * fills[(size_t) f].keep) >> 8));
        }

        /** Blends over `count` whole pixels from `data`. */
        void blendRun (juce::uint8* data, int count) const noexcept
        {
            auto left = count * stride;
#if defined(__SSE2__)
            const auto zero = _mm_setzero_si128();
            const auto top = _mm_set1_epi16 (255);
            int phase = 0;
            for (; left >= 16; left -= 16, data += 16)
            {
                const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data));
                auto lo = _mm_unpacklo_epi8 (v, zero), hi = _mm_unpackhi_epi8 (v, zero);
                for (int f = 0; f < numFills; ++f)
                {
                    const auto& fill = fills[(size_t) f];
                    const auto keep = _mm_set1_epi16 ((short) fill.keep);
                    const auto* ink = fill.pattern[phase];
                    lo = _mm_min_epi16 (_mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (lo, keep), 8), ink[0]), top);
                    hi = _mm_min_epi16 (_mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (hi, keep), 8), ink[1]), top);
                }
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (data), _mm_packus_epi16 (lo, hi));
                phase = (phase + 16) % stride;
            }
#endif
            for (; left > 0; left -= stride, data += stride)
                blendPixel (data);
        }
    };
} // namespace

template <typename Pixel>
void TraceRaster::drawSolidRowsOf (int firstColumn, int endColumn)
{
    // Below every curve the fills cover a pixel whole, in order, in colours that change
    // only from row to row (and under each shade): drawn a row at a time, where the
    // pixels of a row lie side by side, many at once. Only chunks wholly inside the
    // columns drawn take the quick way, so columns outside them are never looked at.
    constexpr int chunk = 16; // columns whose pixels are drawn together
    const auto numChunks = (width + chunk - 1) / chunk;
    chunkFrom.resize ((size_t) numChunks);
    for (int c = firstColumn / chunk; c * chunk < endColumn; ++c)
        chunkFrom[(size_t) c] = *std::max_element (solidFrom.begin() + c * chunk, solidFrom.begin() + std::min (width, (c + 1) * chunk));

    SolidBlender<Pixel> blender;
    const auto stride = pixels->pixelStride;
    const auto first = *std::min_element (solidFrom.begin() + firstColumn, solidFrom.begin() + endColumn);
    for (auto row = first; row < height; ++row)
    {
        auto* line = pixels->getLinePointer (row);
        for (int x = firstColumn; x < endColumn;)
        {
            // The run of columns under one shade (or none).
            auto shade = 0, until = endColumn;
            for (const auto& r : shadeRects)
            {
                if (row < r.top || row >= r.bottom || r.right <= x)
                    continue;
                if (r.left <= x && shade == 0)
                {
                    shade = r.colour;
                    until = std::min (until, r.right);
                }
                else if (r.left > x)
                {
                    until = std::min (until, r.left);
                }
            }

            blender.numFills = 0;
            for (size_t l = 0; l < (size_t) numLayers; ++l)
                if (const auto& layer = layers[l]; layer.look.isFill())
                    blender.set (blender.numFills++, layer.inks[(size_t) (shade * layer.inkLength + (layer.inkLength > 1 ? row : 0))]);

            // Whole chunks below their columns' curves at once, the rest pixel by pixel.
            while (x < until)
            {
                const auto c = x / chunk;
                const auto chunkEnd = std::min ((c + 1) * chunk, until);
                if (x == c * chunk && chunkEnd == (c + 1) * chunk && chunkFrom[(size_t) c] <= row)
                {
                    auto end = chunkEnd;
                    while (end + chunk <= until && chunkFrom[(size_t) (end / chunk)] <= row)
                        end += chunk;
                    blender.blendRun (line + x * stride, end - x);
                    x = end;
                    continue;
                }

                for (; x < chunkEnd; ++x)
                    if (solidFrom[(size_t) x] <= row)
                        blender.blendPixel (line + x * stride);
            }
        }
    }
}

const juce::Image& TraceRaster::update (const Scene& scene, juce::Point<float> newOrigin, float newScale,
                                        const juce::Image& backdrop)
{
    drawnPixels = 0;
    const auto& useBackdrop = backdrop.isValid() && backdrop.getFormat() == juce::Image::RGB ? backdrop : noBackdrop;
    auto whole = needsWholeImage (scene, newOrigin, newScale, useBackdrop);
    if (! whole)
    {
        if (! std::equal (scene.shades.begin(), scene.shades.end(), shadesShown.begin(), shadesShown.end()))
            moveShades (scene.shades);

        // Every column anew: the whole image's way is the quicker.
        whole = std::find (fresh.begin(), fresh.end(), (juce::uint8) 0) == fresh.end();
    }

    if (whole)
    {
        prepare (scene, newOrigin, newScale, useBackdrop);
        std::fill (moved.begin(), moved.end(), (juce::uint8) 1);
    }
    else
    {
        markMovedColumns (scene);
        for (size_t column = 0; column < fresh.size(); ++column)
            moved[column] |= fresh[column];
    }

    valid = true;
    if (! image.isValid() || std::find (moved.begin(), moved.end(), (juce::uint8) 1) == moved.end())
        return image;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::optional<juce::Image::BitmapData> backdropData;
    if (useBackdrop.isValid())
        backdropData.emplace (useBackdrop, juce::Image::BitmapData::readOnly);
    pixels = &data;
    backdropPixels = backdropData.has_value() ? &*backdropData : nullptr;

    // The columns drawn anew, whole: those of the whole image, or the fresh ones, which
    // start from the backdrop run by run and take the solid rows of their own only.
    auto anewFirst = whole ? 0 : width, anewEnd = whole ? width : 0;
    if (whole)
    {
        startFromBackdrop (0, width);
    }
    else
    {
        for (int column = 0; column < width;)
        {
            if (fresh[(size_t) column] == 0)
            {
                ++column;
                continue;
            }
            auto end = column;
            while (end < width && fresh[(size_t) end] != 0)
                ++end;
            startFromBackdrop (column, end);
            anewFirst = std::min (anewFirst, column);
            anewEnd = end;
            column = end;
        }
        std::fill (solidFrom.begin() + anewFirst, solidFrom.begin() + std::max (anewFirst, anewEnd), height);
    }

    for (size_t l = 0; l < (size_t) numLayers; ++l)
    {
        auto& layer = layers[l];
        layer.look.ys = scene.layers[l].ys;
        buildEdges (layer, scene);
        layer.cursor = layer.lowerCursor = 0;
    }

    for (int column = 0; column < width; ++column)
    {
        if (moved[(size_t) column] == 0)
            continue;
        moved[(size_t) column] = 0;

        // What the column needs drawn: everything below the first edge when drawing the
        // whole image, else the rows between each layer's edges before and now.
        std::array<Extent, maxLayers> spans;
        size_t numSpans = 0;
        auto firstRow = height;
        for (size_t l = 0; l < (size_t) numLayers; ++l)
        {
            auto& layer = layers[l];
            measureColumn (layer, column);
            auto& shown = layer.shown[(size_t) column];
            const auto fill = layer.look.isFill();
            firstRow = std::min (firstRow, layer.next.top);

            if (fill || (shown.top < shown.bottom && layer.next.top < layer.next.bottom))
                spans[numSpans++] = { std::min (shown.top, layer.next.top), std::max (shown.bottom, layer.next.bottom) };
            else if (shown.top < shown.bottom)
                spans[numSpans++] = shown;
            else if (layer.next.top < layer.next.bottom)
                spans[numSpans++] = layer.next;
            shown = layer.next;
        }

        if (whole || fresh[(size_t) column] != 0)
        {
            fresh[(size_t) column] = 0;
            // Where every layer has ended, the fills cover the rest of the column whole:
            // that part is drawn a row at a time afterwards, for all these columns at once.
            auto solid = firstRow;
            for (size_t l = 0; l < (size_t) numLayers; ++l)
            {
                const auto& layer = layers[l];
                const auto plain = ! layer.look.isFill() || (layer.solid == 255 && (layer.look.alongY || layer.inkLength == 1));
                solid = plain ? std::max (solid, layer.next.bottom) : height;
            }
            solidFrom[(size_t) column] = solid;
            const auto counted = drawnPixels;
            drawColumn (column, firstRow, solid);
            drawnPixels = counted + height;
            continue;
        }

        // At most a span per layer: in order of their tops, then joined where they meet.
        for (size_t i = 1; i < numSpans; ++i)
            for (auto j = i; j > 0 && spans[j].top < spans[j - 1].top; --j)
                std::swap (spans[j], spans[j - 1]);
        for (size_t i = 0; i < numSpans;)
        {
            auto span = spans[i++];
            // Spans a few rows apart are drawn as one: the rows between cost less than
            // starting again.
            while (i < numSpans && spans[i].top <= span.bottom + 4)
                span.bottom = std::max (span.bottom, spans[i++].bottom);
            if (span.top < span.bottom)
                drawColumn (column, span.top, span.bottom);
        }
    }

    if (anewFirst < anewEnd)
    {
        if (backdropPixels != nullptr)
            drawSolidRowsOf<juce::PixelRGB> (anewFirst, anewEnd);
        else
            drawSolidRowsOf<juce::PixelARGB> (anewFirst, anewEnd);
    }

    for (size_t l = 0; l < (size_t) numLayers; ++l)
        std::copy (scene.layers[l].ys.begin(), scene.layers[l].ys.end(), layers[l].shownYs.begin());

    pixels = nullptr;
    backdropPixels = nullptr;
    return image;
}

} // namespace velko
