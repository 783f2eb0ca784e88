/*
 * Turns queued stereo samples into a fading dot image and a correlation reading. resized places
 * the parts and makes the image; until then onFrame only empties the queue. Each later frame fades
 * the old trail, adjusts the zoom, blends in new dots and updates the correlation, in that order.
 * The ink rectangle ties the steps together: it bounds the non-zero pixels, so it limits both the
 * next fade and the repaint. paint puts the image between the cached axes and the correlation bar.
 */
#include "velko_gui/spare/Goniometer.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"

#include <cmath>

namespace velko
{

namespace
{
    constexpr double fadeSeconds = 0.11;
    constexpr double zoomOutSeconds = 0.25, zoomInSeconds = 2.0;
    constexpr double correlationMs = 150.0;
    constexpr float dotAlpha = 0.32f;
    constexpr float halfSqrt2 = 0.70710677f;
    constexpr float correlationHeight = 26.0f;
} // namespace

Goniometer::Goniometer (StereoScopeFifo& scopeFifo) : fifo (scopeFifo)
{
    // Room for the largest read, so the inserts in onFrame never reallocate.
    pairs.reserve ((size_t) maxPairsPerFrame);
    setHelp (*this, "Vectorscope: vertical = mono, horizontal = wide. Correlation below 0 = mono phase problems");
}

void Goniometer::resized()
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto c = juce::jmin (h, correlationHeight);

    // In 200 x 226 the lower 26 go to the correlation strip: the bar is 144 x 14 at (28, 206) and
    // the scope the 200 x 200 square above. The 28 at each side leaves room for the -1 and +1
    // labels.
    correlationBar = { x + 28.0f, y + h - c + 6.0f, juce::jmax (w - 56.0f, 0.0f), juce::jmax (c - 12.0f, 0.0f) };
    const auto side = juce::jmin (h - c, w);
    scope = { x + (w - side) / 2.0f, y + (h - c - side) / 2.0f, side, side };

    // An image of zero size would be invalid, so a vanished scope still gets one pixel. The
    // software type keeps the pixels in ordinary memory that fade and plotDot can write to
    // directly.
    const auto n = (int) side < 2 ? 1 : (int) side;
    image = juce::Image (juce::Image::ARGB, n, n, true, juce::SoftwareImageType());
    // The new image is clear, and the old bounds could lie outside it.
    ink = {};
}

juce::Rectangle<int> Goniometer::fade (juce::Image::BitmapData& pixels, int k, juce::Rectangle<int> area) noexcept
{
    // Rows are reached through raw pointers, so the area must be inside the image.
    area = area.getIntersection ({ pixels.width, pixels.height });
    const auto factor = (juce::uint32) juce::jlimit (0, 256, k);
    int left = pixels.width, right = 0, top = -1, bottom = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Two bytes of the pixel at a time, each in 16 bits of its own.
        auto* row = reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (area.getX(), y));
        juce::uint32 anyLeft = 0;
        for (int i = 0; i < area.getWidth(); ++i)
        {
            const auto p = row[i];
            // With factor 128, 0x80402010 splits into 0x00400010 and 0x00800020, and the halves
            // join again as 0x40201008. A byte times 256 still fits in 16 bits, so neighbours
            // never mix. Truncation makes each non-zero byte shrink by at least 1 when the factor
            // is below 256, so the trail does reach 0 and the ink can shrink.
            const auto faded = ((((p & 0x00ff00ffu) * factor) >> 8) & 0x00ff00ffu)
                               | ((((p >> 8) & 0x00ff00ffu) * factor) & 0xff00ff00u);
            row[i] = faded;
            anyLeft |= faded;
        }

        if (anyLeft == 0)
            continue;

        int first = 0, last = area.getWidth() - 1;
        // Neither scan checks the row's ends: anyLeft has shown that at least one pixel is not 0,
        // and that pixel stops both.
        while (row[first] == 0)
            ++first;
        while (row[last] == 0)
            --last;

        left = juce::jmin (left, area.getX() + first);
        right = juce::jmax (right, area.getX() + last + 1);
        if (top < 0)
            top = y;
        bottom = y + 1;
    }

    return top < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

juce::Rectangle<int> Goniometer::plotDot (juce::Image::BitmapData& pixels, float x, float y, juce::PixelARGB colour) noexcept
{
    // Clipping comes before the conversion to int, so left and top are never negative and index
    // the image directly.
    const auto x0 = juce::jmax (x, 0.0f), x1 = juce::jmin (x + dotSize, (float) pixels.width);
    const auto y0 = juce::jmax (y, 0.0f), y1 = juce::jmin (y + dotSize, (float) pixels.height);
    if (x1 <= x0 || y1 <= y0)
        return {};

    const auto left = (int) x0, right = (int) std::ceil (x1);
    const auto top = (int) y0, bottom = (int) std::ceil (y1);

    // Each pixel takes the share of it the square covers, in 1/256 steps as the
    // renderer's edge tables count it. The dot spans at most 3 columns and rows;
    // shares outside it are 0, which leaves a pixel as it is, so the loops run a
    // fixed length inside the image and the branches stay predictable.
    const auto share = [] (int from, int to, int pixel) {
        return juce::jmax (0, juce::jmin (to, (pixel + 1) * 256) - juce::jmax (from, pixel * 256));
    };

    const int fx0 = juce::roundToInt (x0 * 256.0f), fx1 = juce::roundToInt (x1 * 256.0f);
    const int fy0 = juce::roundToInt (y0 * 256.0f), fy1 = juce::roundToInt (y1 * 256.0f);
    int columns[3], rows[3];
    for (int i = 0; i < 3; ++i)
    {
        // For x = 10.25 the square covers 10.25 to 11.75, or 2624 to 3008 in 1/256 steps. Columns
        // 10, 11 and 12 get 192, 192 and 0, which add up to 384, the dot's width of 1.5.
        columns[i] = share (fx0, fx1, left + i);
        rows[i] = share (fy0, fy1, top + i);
    }

    const auto lastRow = juce::jmin (top + 3, pixels.height), lastColumn = juce::jmin (left + 3, pixels.width);
    for (int py = top; py < lastRow; ++py)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (py));
        const auto rowShare = rows[py - top];
        for (int px = left; px < lastColumn; ++px)
            row[px].blend (colour, (juce::uint32) ((columns[px - left] * rowShare + 128) >> 8));
    }

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

juce::Rectangle<int> Goniometer::toComponent (juce::Rectangle<int> imageArea) const
{
    if (imageArea.isEmpty() || scope.isEmpty())
        return {};

    const auto perPixel = scope.getWidth() / (float) image.getWidth();
    // When the space left beside the scope is odd, it starts on a half pixel: width 201 with side
    // 200 gives x = 0.5. The enclosing integers and the extra pixel cover the edges this smears.
    return (imageArea.toFloat() * perPixel + scope.getPosition()).getSmallestIntegerContainer().expanded (1);
}

void Goniometer::onFrame (double seconds)
{
    const auto dt = frameClock.tick (seconds);

    pairs.clear();
    int start1, size1, start2, size2;
    // The queue is a ring, so the pairs may come in two blocks, the second starting again at the
    // front. finishedRead hands the slots back to the writer and so must follow both copies.
    fifo.fifo.prepareToRead (maxPairsPerFrame, start1, size1, start2, size2);
    pairs.insert (pairs.end(), fifo.pairs.begin() + start1, fifo.pairs.begin() + start1 + size1);
    pairs.insert (pairs.end(), fifo.pairs.begin() + start2, fifo.pairs.begin() + start2 + size2);
    fifo.fifo.finishedRead (size1 + size2);

    if (! image.isValid())
        return;

    // Pixels outside the ink are all 0 and stay 0 when faded: only the ink is touched.
    const auto inkBefore = ink;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    // At 60 frames a second exp (-0.0167 / 0.11) is about 0.859, which gives k = 220. Taking the
    // factor from dt keeps the fade equally long at other frame rates.
    const auto k = juce::jlimit (0, 256, juce::roundToInt (256.0 * std::exp (-dt / fadeSeconds)));
    ink = fade (pixels, k, ink);

    float peak = 0.0f;
    for (const auto& pair : pairs)
        peak = juce::jmax (peak, std::abs (pair.left), std::abs (pair.right));

    // Near silence keeps the zoom and avoids a division by 0. A peak of 0.1 aims at 8; a louder
    // signal zooms out with 0.25 s, a quieter one zooms in with 2 s, so short gaps hardly change
    // the scale.
    if (peak > 1.0e-5f)
    {
        const auto target = juce::jlimit (1.0f, maxZoom, 0.8f / peak);
        const auto tau = zoom > target ? zoomOutSeconds : zoomInSeconds;
        zoom += (target - zoom) * (float) (1.0 - std::exp (-dt / tau));
    }

    const auto colour = Theme::screen().accent.main.withAlpha (dotAlpha).getPixelARGB();
    const auto half = (float) image.getWidth() / 2.0f;
    // A full read of 16384 pairs gives a step of 5 and 3277 dots. The correlation sums use the
    // same subset.
    const auto step = juce::jmax ((size_t) 1, pairs.size() / (size_t) maxDotsPerFrame);
    double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0;

    for (size_t i = 0; i < pairs.size(); i += step)
    {
        const auto l = pairs[i].left, r = pairs[i].right;
        // A turn by 45 degrees: equal channels give side 0 and plot straight up, while left alone
        // gives a negative side and a positive mid, up towards the L label. The clamp and the
        // factor 0.95 keep the dots' centres inside the image.
        const auto side = juce::jlimit (-1.0f, 1.0f, (r - l) * halfSqrt2 * zoom);
        const auto mid = juce::jlimit (-1.0f, 1.0f, (l + r) * halfSqrt2 * zoom);
        ink = ink.getUnion (plotDot (pixels, side * half * 0.95f + half - dotSize / 2.0f,
                                     half - mid * half * 0.95f - dotSize / 2.0f, colour));

        sumLR += (double) l * r;
        sumLL += (double) l * l;
        sumRR += (double) r * r;
    }

    // The quotient is +1 for equal channels and -1 for opposite ones. If either channel is almost
    // silent it has no meaning, so the last target stays.
    if (sumLL > 1.0e-9 && sumRR > 1.0e-9)
        correlation.target = (float) (sumLR / std::sqrt (sumLL * sumRR));

    const auto correlationMoved = correlation.advance (dt, correlationMs / 1000.0);

    // inkBefore is included so that places where the trail has just died out are redrawn too.
    if (! inkBefore.isEmpty() || ! ink.isEmpty())
        repaint (toComponent (inkBefore.getUnion (ink)));
    if (correlationMoved)
        repaint (correlationBar.expanded (0.0f, 2.0f).getSmallestIntegerContainer());
}

//==============================================================================
void Goniometer::paint (juce::Graphics& g)
{
    const auto& screen = Theme::screen();
    staticLayer.draw (g, *this, getLocalBounds(), 0, [this] (juce::Graphics& layer) { paintStatic (layer); });

    if (image.isValid() && ! scope.isEmpty())
        g.drawImage (image, scope);

    if (correlationBar.isEmpty())
        return;

    const auto bx = correlationBar.getX(), bw = correlationBar.getWidth();
    const auto shown = juce::jlimit (-1.0f, 1.0f, correlation.value);
    // The fill starts at the centre, correlation 0. For a bar from 28 to 172, 0.5 fills 100 to 136
    // and -0.5 fills 64 to 100; the jmin and jmax below put the ends in order.
    const auto x0 = bx + bw / 2.0f, x1 = bx + (shown + 1.0f) * bw / 2.0f;
    g.setColour (shown < 0.0f ? screen.danger : screen.good.interpolatedWith (screen.accent.main, 0.3f));
    g.fillRoundedRectangle (correlationBar.withLeft (juce::jmin (x0, x1)).withRight (juce::jmax (x0, x1)), 2.0f);

    g.setColour (screen.text.withAlpha (0.6f));
    g.fillRect (juce::Rectangle<float> (x0, correlationBar.getY() - 2.0f, 1.0f, correlationBar.getHeight() + 4.0f));
}

void Goniometer::paintStatic (juce::Graphics& g) const
{
    const auto& screen = Theme::screen();
    const auto sx = scope.getX(), sy = scope.getY(), side = scope.getWidth();
    const auto cx = scope.getCentreX(), cy = scope.getCentreY(), hx = side / 2.0f, hy = side / 2.0f;

    if (side > 0.0f)
    {
        juce::Path frame;
        // Two triangles back to back on the vertical axis form the diamond.
        frame.addTriangle (cx, sy, cx - hx, cy, cx, sy + side);
        frame.addTriangle (cx, sy, cx + hx, cy, cx, sy + side);
        g.setColour (screen.overlayFaint);
        g.strokePath (frame, juce::PathStrokeType (1.0f));
        g.drawLine (cx, sy, cx, sy + side, 1.0f);
        g.drawLine (sx, cy, sx + side, cy, 1.0f);
        const auto d = 0.707f * hx;
        g.drawLine (cx - d, cy - d, cx + d, cy + d, 1.0f);
        g.drawLine (cx - d, cy + d, cx + d, cy - d, 1.0f);

        g.setFont (Theme::screenLabel (11.0f));
        g.setColour (screen.textFaint);
        const auto letter = [&g] (const char* name, float x, float y) {
            text::drawText (g, name, juce::Rectangle<float> (20.0f, 12.0f).withCentre ({ x, y }), juce::Justification::centred, false);
        };
        letter ("M", cx, sy + 8.0f);
        letter ("L", cx - 0.62f * hx, cy - 0.62f * hy);
        letter ("R", cx + 0.62f * hx, cy - 0.62f * hy);
        letter ("S", sx + side - 8.0f, cy);
    }

    if (correlationBar.isEmpty())
        return;

    const auto bx = correlationBar.getX(), by = correlationBar.getY();
    const auto bw = correlationBar.getWidth(), bh = correlationBar.getHeight();
    g.setColour (screen.base.withAlpha (0.8f));
    g.fillRoundedRectangle (correlationBar, 3.0f);

    g.setFont (Theme::numeric (11.0f, Weight::medium));
    g.setColour (screen.textDim);
    text::drawText (g, "-1", juce::Rectangle<float> (bx - 22.0f, by, 20.0f, bh), juce::Justification::centredRight, false);
    text::drawText (g, "+1", juce::Rectangle<float> (bx + bw + 2.0f, by, 20.0f, bh), juce::Justification::centredLeft, false);
}

} // namespace velko
