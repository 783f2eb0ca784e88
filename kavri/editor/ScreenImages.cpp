/*
 * Builds the band screen's pixels in three layers, each made from the one before: background,
 * display background and base. updateBase first calls updateDisplayBackground, which clears
 * composedValid when it makes a new picture, then compares the request with the stored composition
 * and shading to choose the columns to redo. recompose has to store the new state before
 * composeColumns runs, because that draws from the stored state alone. updateBackground must have
 * run before updateBase, since its key supplies the size and the scale that is divided by.
 */
#include "kavri/editor/ScreenImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavri
{

namespace
{
    /** A half-open range of pixel columns. */
    struct Columns
    {
        int first = 0, end = 0;
    };
} // namespace

bool ScreenImages::BandShading::operator== (const BandShading& other) const noexcept
{
    // The sizes are compared first because std::equal reads as many rectangles from the other list
    // as this one holds. Order matters too: the same area cut up differently counts as unequal,
    // and updateBase then finds nothing left over when it subtracts one from the other.
    return under == other.under && muted == other.muted && baked.getNumRectangles() == other.baked.getNumRectangles()
           && std::equal (baked.begin(), baked.end(), other.baked.begin());
}

void ScreenImages::BandShading::copyFrom (const BandShading& other)
{
    // Into the storage this one already has: copying a list outright allocates anew.
    under = other.under;
    muted = other.muted;
    baked.clear();
    // Added unmerged, so the copy has the same rectangles in the same order and operator== finds
    // it equal.
    for (const auto& r : other.baked)
        baked.addWithoutMerging (r);
}

//==============================================================================
juce::Image& ScreenImages::startBackground (const BackgroundKey& key)
{
    ++backgroundRenders;
    backgroundKey = key;
    backgroundValid = true;
    // Cleared: at a scale that does not make the size whole, the last row and column are
    // covered only in part and would blend with whatever the memory held.
    background = juce::Image (juce::Image::RGB, std::max (1, juce::roundToInt (key.scale * (float) key.width)),
                              std::max (1, juce::roundToInt (key.scale * (float) key.height)), true);
    return background;
}

void ScreenImages::updateDisplayBackground (float physicalScale)
{
    if (displayBackgroundKey == backgroundKey && displayScale == physicalScale && displayBackground.isValid())
        return;

    displayBackgroundKey = backgroundKey;
    displayScale = physicalScale;
    // The pixels under every column are being replaced, so updateBase must not keep any column of
    // the old base.
    composedValid = false;

    // At equal scales the two share one set of pixels, as juce::Image is a counted reference. That
    // works because composeColumns only reads displayBackground; drawing into it would change the
    // background as well.
    if (physicalScale == backgroundKey.scale)
    {
        displayBackground = background;
        return;
    }

    // Cleared, as the background is: resampling covers the last column only in part.
    displayBackground = juce::Image (juce::Image::RGB, std::max (1, juce::roundToInt (physicalScale * (float) backgroundKey.width)),
                                     std::max (1, juce::roundToInt (physicalScale * (float) backgroundKey.height)), true);
    juce::Graphics resampled (displayBackground);
    resampled.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The background is already enlarged by its own scale, so only the ratio is applied: from 2.0
    // to 1.5 it is drawn at 0.75.
    resampled.drawImageTransformed (background, juce::AffineTransform::scale (physicalScale / backgroundKey.scale));
}

void ScreenImages::updateBase (const Composition& composition, const Shading& shading)
{
    updateDisplayBackground (composition.scale);

    if (! composedValid || composed.scale != composition.scale || composed.gridOrigin != composition.gridOrigin
        || base.getBounds() != displayBackground.getBounds())
    {
        // A new base need not be cleared, since composing from 0 to its full width overwrites
        // every pixel.
        if (base.getBounds() != displayBackground.getBounds())
            base = juce::Image (juce::Image::RGB, displayBackground.getWidth(), displayBackground.getHeight(), false);

        recompose (composition, shading);
        composeColumns (0, base.getWidth());
        return;
    }

    // Only the columns where the light or a band's shading moved.
    const auto h = (float) backgroundKey.height;
    changedShading.clear();
    // The light is a gradient from edge to edge, so moving one edge changes the shade all the way
    // across. The old span has to lose its light and the new one gain it.
    if (composed.selected != composition.selected || composed.left != composition.left || composed.right != composition.right)
    {
        changedShading.add ({ composed.left, 0.0f, composed.right - composed.left, h });
        changedShading.add ({ composition.left, 0.0f, composition.right - composition.left, h });
    }

    for (size_t b = 0; b < 4; ++b)
    {
        const auto& was = composedShading[b];
        const auto& now = shading[b];
        if (was == now)
            continue;

        // A new shade changes the whole baked area, where it was and where it is. Bounds are
        // enough, as only their left and right are used below.
        if (was.under != now.under || was.muted != now.muted)
        {
            changedShading.add (was.baked.getBounds());
            changedShading.add (now.baked.getBounds());
            continue;
        }

        // The same shades over a different area: what one holds and the other does not.
        for (const auto& [from, without] : { std::pair { &was.baked, &now.baked }, std::pair { &now.baked, &was.baked } })
        {
            // Done once in each direction. A band that grew from 100..200 to 100..203 leaves
            // nothing the first time and 200..203 the second, so three units are redone instead of
            // the whole band.
            scratch.clear();
            for (const auto& r : *from)
                scratch.addWithoutMerging (r);
            scratch.subtract (*without);
            for (const auto& r : scratch)
                changedShading.add (r);
        }
    }

    if (changedShading.isEmpty())
        return;

    recompose (composition, shading);

    // Whole columns, joined where they overlap.
    const auto columnsOf = [this] (float from, float to) {
        // One column more on each side allows for rounding and for edges that cover a pixel in
        // part. With the origin at 0.25 and scale 2, the span 10.25..12 gives 20..23.5, and so
        // columns 19 to 25.
        const auto first = (int) std::floor ((from - composed.gridOrigin.x) * composed.scale) - 1;
        const auto end = (int) std::ceil ((to - composed.gridOrigin.x) * composed.scale) + 1;
        return Columns { juce::jlimit (0, base.getWidth(), first), juce::jlimit (0, base.getWidth(), end) };
    };

    std::array<Columns, 32> ranges;
    size_t count = 0;
    for (const auto& r : changedShading)
        if (count < ranges.size())
            ranges[count++] = columnsOf (r.getX(), r.getRight());
    // A full array may have left rectangles out, so reaching 32 composes the whole width, even if
    // there were exactly 32.
    if (count == ranges.size())
        ranges[0] = { 0, base.getWidth() }, count = 1;

    std::sort (ranges.begin(), ranges.begin() + (long) count, [] (Columns a, Columns b) { return a.first < b.first; });
    auto current = ranges[0];
    // Goes one past the last range so that the final one is composed too: 10..20, 15..30 and
    // 40..45 become 10..30 and 40..45. ranges[0] is filled, because an empty changedShading has
    // returned above.
    for (size_t i = 1; i <= count; ++i)
    {
        if (i < count && ranges[i].first <= current.end)
        {
            current.end = std::max (current.end, ranges[i].end);
            continue;
        }

        composeColumns (current.first, current.end);
        if (i < count)
            current = ranges[i];
    }
}

// Draws nothing: it stores what the base is about to show. It must come after the comparisons in
// updateBase, which need the old state, and before composeColumns.
void ScreenImages::recompose (const Composition& composition, const Shading& shading)
{
    composed = composition;
    composedValid = true;
    for (size_t b = 0; b < 4; ++b)
        composedShading[b].copyFrom (shading[b]);
    baseScale = composition.scale;
}

void ScreenImages::composeColumns (int first, int end)
{
    if (end <= first)
        return;

    composedColumns += end - first;
    const juce::Range<int> columns (first, end);
    // An empty range is replaced, not united: a union with 0..0 would stretch 40..45 to 0..45.
    composedSinceTaken = composedSinceTaken.isEmpty() ? columns : composedSinceTaken.getUnionWith (columns);
    const auto height = base.getHeight();

    {
        // Copying the plain background first removes the old light and shading, which are
        // translucent and would otherwise build up with each pass. The block ends both pixel
        // accesses before a Graphics opens on the base.
        const juce::Image::BitmapData from (displayBackground, first, 0, end - first, height, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (base, first, 0, end - first, height, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) ((end - first) * to.pixelStride));
    }

    juce::Graphics g (base);
    // The shapes below keep their full extent and are cut by this clip, so the gradient in the
    // redone columns meets that of their untouched neighbours.
    g.reduceClipRegion (first, 0, end - first, height);

    const auto scale = composed.scale;
    const auto origin = composed.gridOrigin;
    const auto left = composed.left, right = composed.right;
    if ((int) std::floor ((left - origin.x) * scale) < end && (int) std::ceil ((right - origin.x) * scale) > first)
    {
        const auto h = (float) backgroundKey.height;
        const juce::Graphics::ScopedSaveState keep (g);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setGradientFill (juce::ColourGradient (lightColour.withAlpha (0.3f), left, 0.0f, lightColour.withAlpha (0.14f), right, h, false));
        g.fillRect (juce::Rectangle<float> (left, 0.0f, right - left, h));
    }

    // The bands' shading where it covers whole pixels, in the base's own pixels: its
    // top-left pixel lies at the pixel corner nearest the screen's origin.
    for (const auto& band : composedShading)
        for (const auto& r : band.baked)
        {
            // With the origin at 0.25 and scale 2, a rectangle from x 10.25 to 20.25 fills pixels
            // 20 to 40.
            const auto pixels = ((r - origin) * scale).toNearestInt();
            for (const auto colour : { band.under, band.muted })
            {
                if (colour.isTransparent())
                    continue;
                g.setColour (colour);
                g.fillRect (pixels);
            }
        }
}

} // namespace kavri
