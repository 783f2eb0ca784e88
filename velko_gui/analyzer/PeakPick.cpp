/*
 * Finds the spectral peak nearest in spirit to a cursor in two stages. The first works purely on
 * display point indices, filtering candidates and scoring them by level and distance. The second
 * turns the chosen index into a narrow frequency band and asks the engine for the exact peak
 * there. No state lives here: the caller passes the earlier index back in to keep the choice
 * steady.
 */
#include "velko_gui/analyzer/PeakPick.h"

#include <algorithm>
#include <cmath>

namespace velko
{

namespace
{
    constexpr int neighbours = 2; // a peak is a maximum over two points on each side
    constexpr float minProminenceDb = 3.0f;
    constexpr float minHeightAboveBottom = 4.0f;
    constexpr float edgePenaltyDb = 6.0f;     // score lost at the edge of the search window
    constexpr float stickinessDb = 3.0f;      // how much better a fresh peak must score
    constexpr float refineRatio = 1.0748733f; // 2^(5/48): the refinement window on each side

    // Borrows the levels and the axis, so it must not outlive the call. The cursor, half width and
    // radius count display points, not pixels.
    struct Search
    {
        std::span<const float> levels;
        const FrequencyAxis& axis;
        juce::Rectangle<float> area;
        int cursor, halfWidth, radius;

        int size() const noexcept { return (int) levels.size(); }
        float level (int k) const noexcept { return levels[(size_t) k]; }

        // Needs k to be at least two points from both ends, because level() checks no bounds.
        // Equal neighbours pass, so every point of a flat top can qualify.
        bool qualifies (int k) const noexcept
        {
            for (int j = k - neighbours; j <= k + neighbours; ++j)
                if (j != k && level (j) > level (k))
                    return false;

            const auto from = std::max (k - radius, 0);
            const auto to = std::min (k + radius, size() - 1);
            const auto lowest = *std::min_element (levels.begin() + from, levels.begin() + to + 1);
            if (level (k) - lowest < minProminenceDb)
                return false;

            // y grows downwards and yOf does not clamp, so a level under dbMin lands below the
            // area and fails.
            return axis.yOf (level (k), area.getY(), area.getHeight()) <= area.getBottom() - minHeightAboveBottom;
        }

        // With a half width of 20, a point 10 away from the cursor loses 3 dB.
        float score (int k) const noexcept
        {
            return level (k) - edgePenaltyDb * (float) std::abs (k - cursor) / (float) halfWidth;
        }
    };
} // namespace

int pickPeakPoint (std::span<const float> levels, const FrequencyAxis& axis, juce::Rectangle<float> area,
                   float cursorX, float searchOctaves, int previousIndex) noexcept
{
    const auto n = (int) levels.size();
    if (n < 8 || area.getWidth() < 1.0f)
        return -1;

    // Display points are 2 pixels apart.
    const auto pxPerOct = area.getWidth() / std::log2 (axis.fMax / axis.fMin);
    // At 1000 pixels for 20 Hz to 20 kHz an octave takes about 100 pixels, so 0.4 octaves become
    // 20 points each way and the radius 25 points. The lower limit of 2 also keeps score() from
    // dividing by zero.
    const Search search { levels, axis, area,
                          (int) (cursorX * 0.5f),
                          std::max ((int) (searchOctaves * pxPerOct * 0.5f), 2),
                          std::max ((int) (pxPerOct / 4.0f), 3) };

    // Cropping by two points meets the precondition of qualifies(). A cursor far outside leaves lo
    // above hi, and the loop finds nothing.
    const auto lo = std::max (search.cursor - search.halfWidth, neighbours);
    const auto hi = std::min (search.cursor + search.halfWidth, n - 1 - neighbours);

    int fresh = -1;
    for (int k = lo; k <= hi; ++k)
        if (search.qualifies (k) && (fresh < 0 || search.score (k) > search.score (fresh)))
            fresh = k;

    int sticky = -1;
    if (previousIndex >= 0)
    {
        for (int k = previousIndex - neighbours; k <= previousIndex + neighbours; ++k)
        {
            // The earlier index may come from a longer curve or another cursor position, so it is
            // checked against both limits again.
            if (k < neighbours || k > n - 1 - neighbours || std::abs (k - search.cursor) > search.halfWidth)
                continue;
            if (search.qualifies (k) && (sticky < 0 || search.level (k) > search.level (sticky)))
                sticky = k;
        }
    }

    // A fresh score of -17 replaces a sticky one of -20, while -17.5 does not.
    if (sticky >= 0 && (fresh < 0 || search.score (sticky) + stickinessDb > search.score (fresh)))
        return sticky;

    return fresh;
}

std::optional<SpectrumPeak> pickPeak (std::span<const float> levels, bool fromHold, float cursorX, float searchOctaves,
                                      int previousIndex, const FrequencyAxis& axis, juce::Rectangle<float> area,
                                      const SpectrumEngine& engine, float sampleRate) noexcept
{
    const auto k = pickPeakPoint (levels, axis, area, cursorX, searchOctaves, previousIndex);
    if (k < 0)
        return std::nullopt;

    const auto centreHz = axis.frequencyAt (((float) k + 0.5f) * 2.0f, area.getX(), area.getWidth());
    // Around 1000 Hz this searches from about 930 to 1075 Hz.
    const auto [hz, db] = engine.refinePeak (centreHz / refineRatio, centreHz * refineRatio, sampleRate, fromHold);
    if (hz <= 0.0f)
        return std::nullopt;

    // y uses the display point's level rather than the refined db, so the marker sits on the drawn
    // curve.
    return SpectrumPeak { hz, db,
                          std::clamp (axis.xOf (hz, area.getX(), area.getWidth()), area.getX(), area.getRight()),
                          std::clamp (axis.yOf (levels[(size_t) k], area.getY(), area.getHeight()), area.getY(), area.getBottom()) };
}

} // namespace velko
