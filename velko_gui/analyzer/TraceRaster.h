#pragma once

#include "velko_gui/analyzer/TraceLayer.h"

#include <juce_graphics/juce_graphics.h>
#include <array>
#include <span>
#include <vector>

namespace velko
{

/** Draws a spectrum analyzer's layers (see TraceLayer) into an image at the window's
    physical pixel scale, looking as JUCE's renderer draws the same fills and strokes
    as paths, within a level or two, at a small part of the cost.

    Every layer is a function of x, so the image is drawn a pixel column at a time:
    where a curve or an edge of a line crosses a column, each pixel's covered area is
    integrated exactly from the straight pieces of the curve within it; above and below
    that the pixels are empty or covered whole. Colours come from a table per row
    (along y) or per column (along x), and under a shade from a table of the colours
    as seen under it. Between updates only the columns near points that moved are
    drawn again, and in them only the rows between where the curves were and where
    they are.

    The image holds either the layers alone, premultiplied ARGB to be drawn over what
    lies beneath, or the layers over an opaque RGB backdrop of the same scale, which is
    then drawn as a plain copy. Message thread only. */
class TraceRaster
{
public:
    static constexpr int maxLayers = 5;

    /** What to draw, in the analyzer's coordinates. */
    struct Scene
    {
        std::span<const TraceLayer> layers; // bottom first, at most maxLayers
        std::span<const TraceShade> shades;
        float width = 0.0f, height = 0.0f; // the analyzer's size
        float spacing = 2.0f;              // between display points
        float below = 0.0f;                // where the fills end, below the bottom
    };

    /** Brings the image up to date with `scene` at `scale` pixels per unit, its top-left
        pixel at `origin` (the analyzer's coordinates of the pixel corner nearest its own
        origin), over `backdrop` when that is a valid RGB image (rendered at the same
        scale, its top-left pixel at the same place), else over nothing. Returns the
        image. Allocates only when the size, the scale, the number of layers or shades,
        or the kind of image changes. */
    const juce::Image& update (const Scene& scene, juce::Point<float> origin, float scale, const juce::Image& backdrop);

    /** Draws everything again at the next update. */
    void invalidate() noexcept { valid = false; }

    /** The backdrop's pixels changed in place in columns `firstColumn` .. `endColumn` (of
        the image, half open): the next update draws those columns again whole. */
    void backdropChanged (int firstColumn, int endColumn) noexcept;

    /** How many pixels the last update drew. */
    int lastDrawnPixels() const noexcept { return drawnPixels; }

    /** A point of a curve or of a line's edge, in the image's pixels, with the slope of
        the edge from it to the next point. */
    struct Vertex
    {
        float x = 0.0f, y = 0.0f, slope = 0.0f;
    };

    /** The rows of a column in which a curve or a line's edges cross it; a fill covers
        the rows below them too. */
    struct Extent
    {
        int top = 0, bottom = 0;
    };

private:
    struct Layer
    {
        TraceLayer look;
        std::vector<float> shownYs;          // the curve the image holds
        std::vector<Extent> shown;           // per column, what the image holds
        std::vector<Vertex> edge, lowerEdge; // the curve, or a line's upper and lower edges
        std::vector<juce::uint8> cover;      // per row of a column: coverage, from the extent's top
        std::vector<juce::PixelARGB> inks;   // per shade colour (0: none), per row or column
        int inkLength = 1;                   // inks per shade colour: 1 for a plain colour
        Extent next;                         // this column's extent
        int solid = 0;                       // coverage below a fill's extent in this column
        int cursor = 0, lowerCursor = 0;
    };

    struct ShadeRect
    {
        int left, top, right, bottom, colour;
    };

    bool needsWholeImage (const Scene& scene, juce::Point<float> origin, float scale, const juce::Image& backdrop) const;
    bool shadeColoursMatch (std::span<const TraceShade> shades) const noexcept;
    void prepare (const Scene& scene, juce::Point<float> origin, float scale, const juce::Image& backdrop);
    void placeShades (std::span<const TraceShade> shades);
    void moveShades (std::span<const TraceShade> shades);
    void buildEdges (Layer& layer, const Scene& scene) const;
    void fillInks (Layer& layer);
    void markMovedColumns (const Scene& scene);
    void measureColumn (Layer& layer, int column);
    void drawColumn (int column, int fromRow, int toRow);
    void drawRows (int column, int fromRow, int toRow, int shade);
    template <typename Pixel>
    void drawSolidRowsOf (int firstColumn, int endColumn);
    template <typename Pixel>
    void drawRowsOf (int column, int fromRow, int toRow, int shade);
    void startFromBackdrop (int firstColumn, int endColumn);

    juce::Image image, backdropShown;
    const juce::Image noBackdrop;
    bool valid = false;
    float sceneWidth = 0.0f, sceneHeight = 0.0f, sceneSpacing = 0.0f, sceneBelow = 0.0f;
    int width = 0, height = 0; // of the image, in pixels
    float scale = 0.0f;
    juce::Point<float> origin;
    std::array<Layer, maxLayers> layers;
    int numLayers = 0;
    std::vector<TraceShade> shadesShown;
    std::vector<juce::Colour> shadeColours;
    std::vector<ShadeRect> shadeRects, shadeRectsBefore;
    std::vector<int> shadeEdges;    // scratch: the rectangles' left and right edges
    std::vector<juce::uint8> moved; // per column: a curve near it moved
    std::vector<juce::uint8> fresh; // per column: its backdrop or shading changed, drawn again whole
    std::vector<int> solidFrom;     // per column: the row from which only fills cover it
    std::vector<int> chunkFrom;     // the same for chunks of columns
    std::vector<float> rowParts;    // a column's coverage as it is summed (see measureColumn)

    int drawnPixels = 0;
    juce::Image::BitmapData* pixels = nullptr; // during an update
    const juce::Image::BitmapData* backdropPixels = nullptr;
};

} // namespace velko
