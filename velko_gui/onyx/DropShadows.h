#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Soft shadows of the onyx skin: used by the plate renderer and the painters, not
// meant for code outside the skin.

namespace velko::onyx
{

/** Draws the drop shadow of a path with exactly the pixels juce::DropShadow::drawForPath
    gives (the same mask, the same repeated three-pixel blur with its integer rounding,
    the same placement), but blurs whole rows at a time, which the compiler vectorises;
    JUCE's column-by-column loop was most of the time spent on a plate. */
void drawDropShadow (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow);

/** Draws a drop shadow of `path` from the process-wide shadow cache, making the image
    on a miss. Shadows are made at one pixel per logical unit of `g`. `name` tags the
    caller ("glass", "knob", "key"). */
void drawShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                 juce::Point<int> offset, const char* name);

/** The cache key of a shadow: the tag, the size in quarter units, the position's
    fractions rounded to quarters, the colour, the radius and the offset. Plain values,
    so that looking a shadow up (every paint of a widget that casts one) allocates
    nothing. */
struct ShadowKey
{
    const char* name = ""; // the caller's tag, compared by its characters
    long widthQuarters = 0, heightQuarters = 0;
    int xQuarters = 0, yQuarters = 0; // the position's fraction, 0..4 quarters
    juce::uint32 argb = 0;
    int radius = 0;
    juce::Point<int> offset;

    bool operator== (const ShadowKey& other) const noexcept;
    bool operator!= (const ShadowKey& other) const noexcept { return ! operator== (other); }
};

ShadowKey shadowKey (const char* name, juce::Rectangle<float> bounds, juce::Colour colour, int radius,
                     juce::Point<int> offset);

/** The number of shadow images held; the cache empties itself when it grows past 256. */
int cachedShadowCount();

} // namespace velko::onyx
