/*
 * Turns frequencies and decibels into pixels and back, finds the handle under a point, and works
 * out a crossover's limits and steps and the wording and placing of texts. Each position is
 * computed on call from the plot, plate top, crossovers and thresholds held in the struct, so a
 * change to those fields takes effect at the next call. Band edges come from the crossover
 * positions, and the diamonds and the hit test build on both. The free functions keep no state.
 */
#include "kavri/editor/ScreenGeometry.h"

#include "velko_gui/onyx/Painters.h"
#include "velko_plugin/Params.h"

#include <cmath>

namespace kavri
{

float ScreenGeometry::crossoverX (int crossover) const noexcept
{
    // Equal frequency ratios take equal widths: with 20 Hz to 20 kHz over 900 pixels, 200 Hz lies
    // a third of the way, 300 pixels in.
    return plot.getX() + plot.getWidth() * std::log (crossovers[(size_t) crossover] / minHz) / std::log (maxHz / minHz);
}

float ScreenGeometry::frequencyAtX (float x) const noexcept
{
    // The inverse of crossoverX. It does not clamp, so an x left of the plot gives less than
    // minHz.
    return minHz * std::pow (maxHz / minHz, (x - plot.getX()) / plot.getWidth());
}

float ScreenGeometry::bandEdge (int band) const noexcept
{
    if (band <= 0)
        return plot.getX();
    if (band >= 4)
        return plot.getRight();
    return crossoverX (band - 1);
}

int ScreenGeometry::bandAtX (float x) const noexcept
{
    // Searched from the right, so an x exactly on a crossover belongs to the band on its right.
    for (int crossover = 2; crossover >= 0; --crossover)
        if (x >= crossoverX (crossover))
            return crossover + 1;
    return 0;
}

float ScreenGeometry::thresholdSpan() const noexcept
{
    return std::max (1.0f, plateTop - 10.0f - zeroDbY);
}

float ScreenGeometry::yForThreshold (float db) const noexcept
{
    // With the plate at 400 the span is 258 pixels, so -30 dB lies at 132 + 129 = 261.
    return zeroDbY + db / floorDb * thresholdSpan();
}

float ScreenGeometry::thresholdForY (float y) const noexcept
{
    // Not limited to the scale: a y above zeroDbY gives a positive threshold.
    return (y - zeroDbY) / thresholdSpan() * floorDb;
}

float ScreenGeometry::markerTop (float levelDb) const noexcept
{
    return std::max (zeroDbY, yForThreshold (levelDb)) - 1.0f;
}

juce::Point<float> ScreenGeometry::beadCentre (int crossover) const noexcept
{
    return { crossoverX (crossover), 0.52f * plot.getHeight() };
}

juce::Point<float> ScreenGeometry::diamondCentre (int band) const noexcept
{
    const auto left = bandEdge (band), right = bandEdge (band + 1);
    // A band from 0 to 100 has its diamond at 82; one from 0 to 20 has it at 10, as 2 would be
    // left of the centre.
    return { std::max (right - 18.0f, (left + right) / 2.0f), yForThreshold (thresholds[(size_t) band]) };
}

ScreenTarget ScreenGeometry::targetAt (juce::Point<float> p) const noexcept
{
    using Kind = ScreenTarget::Kind;

    for (int i = 0; i < 3; ++i)
        if (p.getDistanceFrom (beadCentre (i)) < handleRadius)
            return { Kind::crossover, i };

    for (int b = 0; b < 4; ++b)
        if (p.getDistanceFrom (diamondCentre (b)) < handleRadius)
            return { Kind::threshold, b };

    const auto band = bandAtX (p.x);
    // The rule stops 4 pixels short of the band's edges, which leaves the crossover lines a strip
    // where they can still be grabbed.
    if (p.x >= bandEdge (band) + 4.0f && p.x <= bandEdge (band + 1) - 4.0f
        && std::abs (p.y - yForThreshold (thresholds[(size_t) band])) < lineReach)
        return { Kind::threshold, band };

    // The top strip belongs to no line, so a click there picks a band.
    if (p.y < 8.0f)
        return {};

    for (int i = 0; i < 3; ++i)
        if (std::abs (p.x - crossoverX (i)) < lineReach && p.y <= plot.getBottom() - 26.0f)
            return { Kind::crossover, i };

    return {};
}

//==============================================================================
CrossoverLimits crossoverLimits (int index, const std::array<float, 3>& spacedHz, float rangeStart, float rangeEnd) noexcept
{
    const auto low = index == 0 ? rangeStart : std::max (crossoverSpacing * spacedHz[(size_t) index - 1], rangeStart);
    const auto high = index < 2 ? std::min (spacedHz[(size_t) index + 1] / crossoverSpacing, rangeEnd) : rangeEnd;

    // Neighbours too close together push low above high; the fallback keeps the returned range
    // ordered.
    if (high >= low)
        return { low, high };
    return { rangeStart, std::max (rangeEnd, rangeStart) };
}

float stepCrossover (float hz, int direction, bool fine) noexcept
{
    const auto semitones = fine ? 0.2f : 1.0f;
    // Twelve whole steps double the frequency. The result is not held to any range here.
    return hz * std::exp2 ((direction > 0 ? semitones : -semitones) / 12.0f);
}

BandCaption bandCaption (bool selected, bool solo, bool bypass, bool anySolo, const juce::String& held)
{
    BandCaption caption;
    // Bypass outranks solo: a band with both is muted and reads "BYPASS".
    caption.muted = bypass || (anySolo && ! solo);
    caption.nameAlpha = caption.muted ? 0.3f : (selected || solo ? 1.0f : 0.6f);

    if (bypass)
        caption.text = "BYPASS";
    else if (solo)
        caption.text = "SOLO  " + held;
    else
        caption.text = held;

    caption.textAlpha = bypass || solo ? 1.0f : (anySolo ? 0.3f : 0.55f);
    return caption;
}

juce::String decibels (float db)
{
    // The parameters' decibel text with the true minus; from 100 dB on the screen keeps
    // the decimal that the parameter text drops.
    if (std::abs (db) < 100.0f)
        return velko::onyx::withMinus (velko::format::db (db, false));
    return velko::onyx::withMinus (juce::String (db, 1)) + " dB";
}

juce::String crossoverText (float hz)
{
    // The parameters' frequency text, except below 100 Hz: the screen shows whole hertz
    // there where the parameter text shows decimals.
    if (hz < 100.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    return velko::format::hz (hz);
}

float textLeftEdge (float x, float width, juce::Justification justification, float minX, float maxX) noexcept
{
    auto left = x;
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left = x - width / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        left = x - width;

    if (left < minX)
        return minX;
    // A centred text 40 wide at x = 95 within 0 to 100 moves from 75 to 60. The inner max makes a
    // text wider than the range start at minX and overrun on the right.
    return std::min (left, std::max (maxX - width, minX));
}

} // namespace kavri
