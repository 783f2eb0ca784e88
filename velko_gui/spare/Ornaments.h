#pragma once

#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <vector>

/** The onyx skin's decorative vector ornaments: hand-drawn-looking strokes built as
    filled ribbons around a centre line, a scale pattern and two stroke icons. Plain
    functions without state, except the cloud, which is built once and shared. */
namespace velko::onyx
{

/** The points a ribbon follows, first to last. */
using CentreLine = std::vector<juce::Point<float>>;

/** The ribbon's full width at position t along its centre line (0 first point, 1 last). */
using WidthProfile = std::function<float (float t)>;

/** A spiral of count + 1 points that shrinks to 18 % of `radius` at its end, turning
    `turns` times from `startAngle` (radians) in `direction` (+1 or -1). Empty when
    count is below 1. */
CentreLine spiral (juce::Point<float> centre, float radius, float startAngle, float turns, float direction, int count);

/** The closed outline of a stroke along `line` whose width follows `width`. Empty for
    fewer than two points or without a width profile. */
juce::Path ribbon (const CentreLine& line, const WidthProfile& width);

/** A small cloud of two curling strokes, around (0, 0) in units of about 80 wide;
    built on first use and shared for the process. */
const juce::Path& cloud();

/** A claw of 19 points that tapers to its end; `horizontal` -1 mirrors it. */
juce::Path claw (juce::Point<float> origin, float horizontal, float size);

/** A curl: two thirds of a spiral turn, thick in its middle. */
juce::Path curl (juce::Point<float> centre, float radius);

/** An open zig-zag from `a` to `b` swinging `amplitude` to either side of the line. */
juce::Path lightning (juce::Point<float> a, juce::Point<float> b, float amplitude);

/** Rows of overlapping arches of `scaleSize` across `area`, stroked 1 unit wide in
    `colour`. Nothing for a size that is not positive. */
void paintScales (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scaleSize);

/** Stroke icons in a 24-unit box. */
juce::Path plusIcon();
juce::Path minusIcon();

} // namespace velko::onyx
