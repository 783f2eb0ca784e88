#pragma once

#include <juce_graphics/juce_graphics.h>
#include <cmath>

namespace velko
{

/** The frequency and level span of a spectrum display, with the mappings from
    frequency and level to pixels: frequency is logarithmic, level linear. */
struct FrequencyAxis
{
    float fMin = 20.0f, fMax = 20000.0f; // Hz
    float dbMin = -84.0f, dbMax = 6.0f;  // dB

    /** x of a frequency in an area starting at x0 and w wide. */
    float xOf (float hz, float x0, float w) const noexcept
    {
        return x0 + w * std::log (hz / fMin) / std::log (fMax / fMin);
    }

    /** y of a level in an area starting at y0 and h high. */
    float yOf (float db, float y0, float h) const noexcept
    {
        return y0 + (dbMax - db) * h / (dbMax - dbMin);
    }

    /** The frequency at x in an area starting at x0 and w wide. */
    float frequencyAt (float x, float x0, float w) const noexcept
    {
        return fMin * std::pow (fMax / fMin, (x - x0) / w);
    }

    /** The frequency and level grid in the screen theme's colours: lines at 20 Hz to
        20 kHz (brighter at the decades) and every `stepDb` (brighter at 0 dB), with
        frequency and level labels when asked for. */
    void paintGrid (juce::Graphics& g, juce::Rectangle<float> area, bool labels, float stepDb) const;
};

} // namespace velko
