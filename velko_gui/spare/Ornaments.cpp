/*
 * Builds ornament shapes from sampled centre lines. bezier and spiral produce points, ribbon
 * offsets those points to both sides by half a width function and returns one closed outline to
 * fill, and cloud, claw and curl are fixed recipes of these. lightning and the two icons return
 * open lines, which show up when stroked rather than filled. paintScales draws straight into a
 * graphics context and builds no shape for the caller.
 */
#include "velko_gui/spare/Ornaments.h"

#include <cmath>

namespace velko::onyx
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // A quadratic Bezier curve sampled at count + 1 evenly spaced parameters.
    CentreLine bezier (juce::Point<float> p0, juce::Point<float> p1, juce::Point<float> p2, int count)
    {
        CentreLine points;
        if (count < 1)
            return points;

        points.reserve ((size_t) count + 1);
        for (int i = 0; i <= count; ++i)
        {
            // t is exactly 0 at the first point and exactly 1 at the last, so the curve starts on
            // p0 and ends on p2 without rounding; the joins in makeCloud rely on that.
            const auto t = (float) i / (float) count;
            const auto u = 1.0f - t;
            points.push_back (p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t));
        }
        return points;
    }

    // The curve followed by the spiral without its first point, which the curve's end
    // already holds.
    CentreLine joined (CentreLine curve, const CentreLine& spiralLine)
    {
        // The check also protects begin() + 1, which is invalid on the empty line that spiral
        // returns for a count below 1.
        if (! spiralLine.empty())
            curve.insert (curve.end(), spiralLine.begin() + 1, spiralLine.end());
        return curve;
    }

    juce::Path makeCloud()
    {
        juce::Path path;

        // The curve ends at (0, 16), where the spiral of radius 16 around (0, 0) starts at angle
        // pi / 2. Moving either one alone opens a kink. 31 curve points and 80 of the 81 spiral
        // points give 111.
        const auto big = joined (bezier ({ -50.0f, 6.0f }, { -24.0f, 24.0f }, { 0.0f, 16.0f }, 30),
                                 spiral ({ 0.0f, 0.0f }, 16.0f, pi / 2.0f, 1.28f, -1.0f, 80));
        // 30 / 111 is about 0.27, close to the joint between curve and spiral. The width climbs
        // from 0.5 to 5.7 up to there, then falls from 5.2 to 0.7 at the tip.
        const auto swell = 30.0f / (float) big.size(); // where the stroke is thickest
        path.addPath (ribbon (big, [swell] (float t) {
            return t < swell ? 5.2f * std::pow (t / swell, 0.8f) + 0.5f
                             : 4.5f * std::pow (1.0f - (t - swell) / (1.0f - swell), 1.15f) + 0.7f;
        }));

        const auto small = joined (bezier ({ 8.0f, -13.0f }, { 14.0f, -24.0f }, { 26.0f, -4.0f }, 14),
                                   spiral ({ 26.0f, -15.0f }, 11.0f, pi / 2.0f, 1.25f, 1.0f, 56));
        // The sine's argument is capped at pi, which it reaches at t = 0.6. From there on the
        // stroke keeps its minimum width of 0.6.
        path.addPath (ribbon (small, [] (float t) {
            return 4.2f * std::sin (juce::jmin (1.5f * t + 0.1f, 1.0f) * pi) * (1.0f - 0.75f * t) + 0.6f;
        }));

        return path;
    }
} // namespace

CentreLine spiral (juce::Point<float> centre, float radius, float startAngle, float turns, float direction, int count)
{
    CentreLine points;
    if (count < 1)
        return points;

    points.reserve ((size_t) count + 1);
    for (int i = 0; i <= count; ++i)
    {
        const auto f = (float) i / (float) count;
        // Since y points down on screen, a direction of +1 turns clockwise as seen.
        const auto angle = startAngle + 2.0f * pi * turns * direction * f;
        const auto rho = radius * (1.0f - 0.82f * f);
        points.push_back (centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * rho);
    }
    return points;
}

juce::Path ribbon (const CentreLine& line, const WidthProfile& width)
{
    juce::Path outline;
    const auto n = line.size();
    // With fewer than two points the n - 1 below would be zero or wrap around, and calling an
    // empty std::function throws.
    if (n < 2 || ! width)
        return outline;

    std::vector<juce::Point<float>> left (n), right (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The direction comes from both neighbours of a point; the first and last points have one
        // neighbour and use themselves as the other end.
        const auto tangent = line[std::min (i + 1, n - 1)] - line[i > 0 ? i - 1 : 0];
        // The lower limit avoids a division by zero where neighbours coincide. The direction is
        // then zero and both sides meet on the centre line.
        const auto length = std::max (tangent.getDistanceFromOrigin(), 1.0e-4f);
        const auto ux = tangent.x / length, uy = tangent.y / length;
        const auto h = 0.5f * width ((float) i / (float) (n - 1));
        left[i] = line[i] + juce::Point<float> (-h * uy, h * ux);
        right[i] = line[i] + juce::Point<float> (h * uy, -h * ux);
    }

    outline.startNewSubPath (left[0]);
    for (size_t i = 1; i < n; ++i)
        outline.lineTo (left[i]);
    // Walking back along the other side makes a single outline with flat ends. The decrement sits
    // in the condition because an unsigned index can't go below zero to end the loop.
    for (size_t i = n; i-- > 0;)
        outline.lineTo (right[i]);
    outline.closeSubPath();
    return outline;
}

const juce::Path& cloud()
{
    static const juce::Path path = makeCloud();
    return path;
}

juce::Path claw (juce::Point<float> origin, float horizontal, float size)
{
    CentreLine line;
    line.reserve (19);
    for (int i = 0; i <= 18; ++i)
    {
        const auto angle = juce::degreesToRadians (-105.0f + 150.0f * (float) i / 18.0f);
        // `horizontal` scales only the x offset from the origin, so -1 mirrors about the vertical
        // line through it. At size 1 the claw runs from about (-5.3, -7.7) to (3.4, 9.1).
        line.push_back (origin + juce::Point<float> ((9.0f * std::cos (angle) - 3.0f) * horizontal, 10.0f * std::sin (angle) + 2.0f) * size);
    }

    return ribbon (line, [size] (float t) { return (4.6f * std::pow (1.0f - t, 1.1f) + 0.15f) * size; });
}

juce::Path curl (juce::Point<float> centre, float radius)
{
    // The widths are absolute and don't grow with the radius. They peak at 3.9 for t = 0.4 and
    // stay at 0.3 from about t = 0.83.
    return ribbon (spiral (centre, radius, 1.9477875f, 0.62f, 1.0f, 40),
                   [] (float t) { return 3.6f * std::sin (juce::jmin (1.15f * t + 0.04f, 1.0f) * pi) + 0.3f; });
}

juce::Path lightning (juce::Point<float> a, juce::Point<float> b, float amplitude)
{
    const auto d = b - a;
    // The limit of 1 keeps the division valid when both ends coincide; for ends closer than 1 the
    // swing shrinks with the distance.
    const auto length = std::max (d.getDistanceFromOrigin(), 1.0f);
    const auto swing = juce::Point<float> (-d.y, d.x) * (amplitude / length);

    juce::Path path;
    path.startNewSubPath (a);
    // Five corners at sixths of the way alternate sides. From (0, 0) to (60, 0) with amplitude 5
    // they are (10, 5), (20, -5) and so on to (50, 5).
    for (int i = 1; i <= 5; ++i)
        path.lineTo (a + d * ((float) i / 6.0f) + (i % 2 == 1 ? swing : -swing));
    path.lineTo (b);
    return path;
}

void paintScales (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scaleSize)
{
    // A size of zero would never advance the rows or arches.
    if (! (scaleSize > 0.0f))
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    // Arches start left of the area and run past its right and bottom edges, so the clip has to
    // trim them.
    g.reduceClipRegion (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                        juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    g.setColour (colour);

    const auto pitch = scaleSize / 3.0f;
    // Arches are half a size tall but rows lie a third apart, so rows with a baseline below the
    // area still reach into it. At size 30 and height 100 the baseline at 110 has its top at 95.
    const auto yEnd = area.getBottom() + 2.0f * scaleSize / 3.0f;
    const auto xEnd = area.getRight() + scaleSize;
    const auto rho = 0.5f * scaleSize;
    const juce::PathStrokeType stroke (1.0f);

    // Positions are counted from the area's corner rather than accumulated, so that
    // rounding never stalls a row. A row starts while the one above lies above yEnd.
    for (int row = 0; area.getY() + (float) row * pitch < yEnd; ++row)
    {
        const auto y = area.getY() + (float) (row + 1) * pitch;
        const auto x0 = area.getX() - (row % 2 == 1 ? rho : 0.0f);

        for (int column = 0; x0 + (float) column * scaleSize < xEnd; ++column)
        {
            juce::Path arch;
            // JUCE measures arc angles clockwise from twelve o'clock, so this is the upper half
            // circle from left to right.
            arch.addCentredArc (x0 + (float) column * scaleSize + rho, y, rho, rho, 0.0f, -0.5f * pi, 0.5f * pi, true);
            g.strokePath (arch, stroke);
        }
    }
}

juce::Path plusIcon()
{
    juce::Path path;
    path.startNewSubPath (12.0f, 5.0f);
    path.lineTo (12.0f, 19.0f);
    path.startNewSubPath (5.0f, 12.0f);
    path.lineTo (19.0f, 12.0f);
    return path;
}

juce::Path minusIcon()
{
    juce::Path path;
    path.startNewSubPath (5.0f, 12.0f);
    path.lineTo (19.0f, 12.0f);
    return path;
}

} // namespace velko::onyx
