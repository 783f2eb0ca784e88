#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velko::lcd
{

/** The device pixels a component draws on: the graphics context's physical pixel
    scale and the component's origin in its top-level component, so that segment rows
    line up with device pixels across the window. */
struct SegmentGrid
{
    float scale = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
};

/** The grid `c` paints on through `g`: scale = max(physical scale, 0.5); offset =
    c's origin in its top-level component (0, 0 when c is its own top level). */
SegmentGrid gridFor (juce::Graphics& g, const juce::Component& c);

/** `r` (in the component's coordinates) with each edge moved to the nearest device
    pixel, at least `minDevicePixels` device pixels wide and high. */
juce::Rectangle<float> snap (const SegmentGrid& grid, juce::Rectangle<float> r, int minDevicePixels = 0);

/** The rows of LCD segments of a vertical bar in `area`, one device-pixel grid from
    the bottom up: pitch max(2, round(3 s)) device pixels, segments clamp(round(2 s), 1,
    pitch - 1) thick. With `lower` above 1 every row is drawn unlit (the screen theme's
    text at alpha 0.15, `colour` unused); otherwise the rows whose centre, as a
    fraction of the area's height from its bottom, lies within [lower, upper] are
    filled with `colour`. */
void paintSegments (juce::Graphics& g, const SegmentGrid& grid, juce::Rectangle<float> area,
                    float lower, float upper, juce::Colour colour);

} // namespace velko::lcd
