#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <functional>

#include "velko_gui/onyx/Finish.h"
#include "velko_gui/onyx/OnyxColours.h"

namespace velko::onyx
{

/** The random source of the stone pattern: a 32-bit linear congruential generator.
    The pattern of a plate depends on every value it hands out and on the order in
    which the renderer takes them, so a plate looks the same on every run. */
class PlateRandom
{
public:
    explicit PlateRandom (int variant) noexcept : state (seedFor (variant)) {}

    static constexpr std::uint32_t seedFor (int variant) noexcept
    {
        return 1234567u + (std::uint32_t) variant * 2654435761u;
    }

    /** Advances the generator and returns a value in [0, 1). */
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) * (1.0f / 16777216.0f);
    }

    std::uint32_t current() const noexcept { return state; }

private:
    std::uint32_t state;
};

/** The closed octagon of a rectangle with 45-degree corner cuts of length `c`. */
juce::Path chamfered (float x, float y, float w, float h, float c);

/** Paints one stone plate of `size` logical pixels into a new image at `scale` physical
    pixels per logical pixel. The image has a 32-pixel margin on every side for the
    shadows: draw it 32 logical pixels up and left of the plate's position. `light` is
    the centre of the light spot relative to the plate's top-left corner (logical
    pixels) and `chamfer` the corner cut in design units (0.8 logical pixels).
    A pure function of its arguments; far too slow to call from a paint routine. */
juce::Image renderPlate (juce::Point<int> size, float scale, Finish finish, int variant,
                         juce::Point<float> light, float chamfer);

/** The band screen's darker stone background. */
void paintStone (juce::Graphics& g, juce::Rectangle<float> area);

namespace detail
{
    /** One line of the stone's grain: from `start`, steps of 3 units along `direction`
        until x reaches `endX`, at most 260 steps; it ends early where the direction
        vanishes. */
    juce::Path flowLine (juce::Point<float> start, float endX,
                         const std::function<juce::Point<float> (juce::Point<float>)>& direction);
}

} // namespace velko::onyx
