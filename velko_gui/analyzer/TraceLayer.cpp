/*
 * Works translucent shades into colours ahead of drawing: a colour seen under a stacked shade
 * matches one seen under the lower shade, then the upper, up to rounding.
 */
#include "velko_gui/analyzer/TraceLayer.h"

namespace velko
{

juce::Colour TraceShade::seenUnder (juce::Colour c) const noexcept
{
    const auto a = colour.getFloatAlpha();
    const auto mix = [a] (juce::uint8 own, juce::uint8 shade) {
        // The weights add up to 1, so the result stays within 0 to 255.
        return (juce::uint8) juce::roundToInt ((1.0f - a) * (float) own + a * (float) shade);
    };
    return juce::Colour (mix (c.getRed(), colour.getRed()), mix (c.getGreen(), colour.getGreen()),
                         mix (c.getBlue(), colour.getBlue()), c.getAlpha());
}

juce::Colour TraceShade::stacked (juce::Colour under, juce::Colour over) noexcept
{
    // c -> (1 - b) ((1 - a) c + a s) + b t, which is one shade of alpha 1 - (1 - a)(1 - b).
    const auto a = under.getFloatAlpha(), b = over.getFloatAlpha();
    const auto alpha = 1.0f - (1.0f - a) * (1.0f - b);
    // Two fully transparent shades would make mix divide by zero.
    if (alpha <= 0.0f)
        return juce::Colours::transparentBlack;

    const auto mix = [a, b, alpha] (juce::uint8 s, juce::uint8 t) {
        // Dividing by alpha undoes the weighting: 100 under 200, both at alpha 0.5, gives 125 /
        // 0.75, about 167.
        return (juce::uint8) juce::roundToInt (((1.0f - b) * a * (float) s + b * (float) t) / alpha);
    };
    return juce::Colour (mix (under.getRed(), over.getRed()), mix (under.getGreen(), over.getGreen()),
                         mix (under.getBlue(), over.getBlue()), alpha);
}

} // namespace velko
