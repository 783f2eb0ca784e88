#pragma once

#include "velko_gui/analyzer/FrequencyAxis.h"
#include "velko_gui/analyzer/SpectrumEngine.h"

#include <juce_graphics/juce_graphics.h>
#include <optional>
#include <span>

namespace velko
{

/** A spectral peak as a display shows it: refined frequency and level, and its
    place in the display (x at the refined frequency, y at the display point). */
struct SpectrumPeak
{
    float hz = 0.0f, db = 0.0f, x = 0.0f, y = 0.0f;
};

/** Chooses the display point that is the peak near a cursor, or -1.

    `levels` are display points 2 pixels apart, the first centred 1 pixel from the
    left edge of `area`, which is also the area that `axis` maps onto. A point qualifies when it is a local
    maximum over two neighbours on each side, stands at least 3 dB above the
    lowest level within half an octave, and shows at least 4 pixels above the
    bottom. Among qualifying points within `searchOctaves` of the cursor the
    loudest wins, less 6 dB at the edge of the window; a peak picked before
    (`previousIndex`, or -1) keeps its place within two points unless a fresh one
    scores 3 dB better, so the choice does not flicker between close peaks. */
int pickPeakPoint (std::span<const float> levels, const FrequencyAxis& axis, juce::Rectangle<float> area,
                   float cursorX, float searchOctaves, int previousIndex) noexcept;

/** pickPeakPoint() refined on `engine`'s spectrum (its live or its hold
    spectrum) within 5/48 octave of the chosen point. Nothing when no point
    qualifies or the engine has no spectrum yet. */
std::optional<SpectrumPeak> pickPeak (std::span<const float> levels, bool fromHold, float cursorX, float searchOctaves,
                                      int previousIndex, const FrequencyAxis& axis, juce::Rectangle<float> area,
                                      const SpectrumEngine& engine, float sampleRate) noexcept;

} // namespace velko
