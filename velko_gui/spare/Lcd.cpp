/*
 * Fits rectangles and LCD segment rows to device pixels. gridFor() gives the scale and offset that
 * turn a component's coordinates into device pixels, as (x + offset) * scale. snap() and
 * paintSegments() do their rounding in that space and convert back by the inverse, so both need
 * the grid of the component being painted.
 */
#include "velko_gui/spare/Lcd.h"

#include "velko_gui/Theme.h"

#include <cmath>

namespace velko::lcd
{

SegmentGrid gridFor (juce::Graphics& g, const juce::Component& c)
{
    SegmentGrid grid;
    grid.scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.5f);

    if (const auto* top = c.getTopLevelComponent(); top != nullptr && top != &c)
    {
        const auto origin = top->getLocalPoint (&c, juce::Point<float>());
        grid.offsetX = origin.x;
        grid.offsetY = origin.y;
    }

    return grid;
}

// At scale 2 without an offset, a left edge at 1.3 becomes 2.6, rounds to 3 and returns as 1.5. If
// the rectangle falls short of the minimum, the right and bottom edges move out while left and top
// stay.
juce::Rectangle<float> snap (const SegmentGrid& grid, juce::Rectangle<float> r, int minDevicePixels)
{
    const auto s = grid.scale;
    const auto left = std::round ((r.getX() + grid.offsetX) * s);
    const auto top = std::round ((r.getY() + grid.offsetY) * s);
    const auto right = juce::jmax (std::round ((r.getRight() + grid.offsetX) * s), left + (float) minDevicePixels);
    const auto bottom = juce::jmax (std::round ((r.getBottom() + grid.offsetY) * s), top + (float) minDevicePixels);

    return juce::Rectangle<float>::leftTopRightBottom (left / s - grid.offsetX, top / s - grid.offsetY,
                                                       right / s - grid.offsetX, bottom / s - grid.offsetY);
}

void paintSegments (juce::Graphics& g, const SegmentGrid& grid, juce::Rectangle<float> area,
                    float lower, float upper, juce::Colour colour)
{
    const auto s = grid.scale;
    const auto ox = grid.offsetX, oy = grid.offsetY;
    // Written as a negation so that a NaN scale returns here too.
    if (! (s > 0.0f) || area.getHeight() <= 0.0f)
        return;

    // Scale 1 gives a pitch of 3 and a thickness of 2. Scale 0.5 gives 2 and 1, the limits that
    // keep a gap of one pixel between rows.
    const int pitch = juce::jmax (2, juce::roundToInt (3.0f * s));
    const int thickness = juce::jlimit (1, pitch - 1, juce::roundToInt (2.0f * s));
    // The 0.01 pixel of slack, here and at the bottom, keeps a float error at an edge from costing
    // a row.
    const int top = (int) std::ceil ((area.getY() + oy) * s - 0.01f);
    const int left = juce::roundToInt ((area.getX() + ox) * s);
    const int right = juce::jmax (juce::roundToInt ((area.getRight() + ox) * s), left + 1);
    const bool unlit = lower > 1.0f;

    juce::RectangleList<float> rows;
    // Starts from the bottom edge; a row that would stick out at the top is left out.
    for (int b = (int) std::floor ((area.getBottom() + oy) * s + 0.01f) - thickness; b >= top; b -= pitch)
    {
        if (! unlit)
        {
            const auto centre = ((float) b + (float) thickness * 0.5f) / s - oy;
            const auto fraction = (area.getBottom() - centre) / area.getHeight();
            if (fraction < lower || fraction > upper)
                continue;
        }

        rows.addWithoutMerging ({ (float) left / s - ox, (float) b / s - oy, (float) (right - left) / s, (float) thickness / s });
    }

    if (rows.isEmpty())
        return;

    g.setColour (unlit ? Theme::screen().text.withAlpha (0.15f) : colour);
    g.fillRectList (rows);
}

} // namespace velko::lcd
