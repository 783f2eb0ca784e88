#pragma once

#include "kavri/editor/ScreenGeometry.h"

#include <array>

namespace kavri
{

/** What a change on the band screen repaints: a few rectangles in the screen's
    coordinates, or the whole screen. Of fixed size, so that making one allocates
    nothing; past its capacity it asks for the whole screen. */
template <size_t maxAreas>
class RepaintList
{
public:
    static constexpr size_t capacity = maxAreas;

    /** Adds an area; empty ones are left out. */
    void add (juce::Rectangle<int> area) noexcept
    {
        if (area.isEmpty())
            return;

        if (count == capacity)
            whole = true;
        else
            areas[count++] = area;
    }

    void addWhole() noexcept { whole = true; }

    bool isWhole() const noexcept { return whole; }
    bool isEmpty() const noexcept { return ! whole && count == 0; }

    /** The areas added, in order (all of them, also when the whole is asked for). */
    const juce::Rectangle<int>* begin() const noexcept { return areas.data(); }
    const juce::Rectangle<int>* end() const noexcept { return areas.data() + count; }
    size_t size() const noexcept { return count; }

private:
    std::array<juce::Rectangle<int>, capacity> areas {};
    size_t count = 0;
    bool whole = false;
};

/** What the band screen shows of the meters and the keys: what a frame reads, and
    what the screen last painted. */
struct ScreenReadings
{
    std::array<float, 4> reductionDb {}; // each band's curtain: its gain reduction
    std::array<float, 4> levelDb {};     // each band's level marker
    std::array<juce::String, 4> held;    // each band's deepest recent reduction, as its caption reads it

    /** Where each band's caption lies, held reading and all. Looked at only where the
        held reading changed, so it needs measuring only there. */
    std::array<juce::Rectangle<int>, 4> captions {};

    int keys = 0;         // solo and bypass of the four bands, two bits each
    float rangeDb = 0.0f; // the analyzer's range, as the background shows it
    int width = 0, height = 0;

    /** Whether a band's held reading reads differently in `other`. Readings copied from
        one another share their texts, which are then equal without comparing them
        character by character: most frames change none. */
    bool heldDiffers (const ScreenReadings& other, size_t band) const noexcept
    {
        const auto& a = held[band];
        const auto& b = other.held[band];
        return a.getCharPointer() != b.getCharPointer() && a != b;
    }
};

/** A frame's repaints (two areas a band at most), and what the screen shows once they
    are painted. */
struct FrameRepaint
{
    RepaintList<8> repaints;
    ScreenReadings shown;
};

/** What a frame repaints, from what the screen shows and what the frame read.

    A curtain or a level marker is painted where it was last shown and moves on only
    when it has moved far enough from there (a twentieth of a pixel, three tenths for a
    marker, or when the marker crosses the threshold or the floor it shows above): a
    frame that repaints a strip across one for something else then draws it where the
    rest of it is, and a slow one still arrives, a step at a time, instead of stopping
    short. A new held reading repaints its caption where it was and is. Within a band
    those are joined into as few rectangles as pays, since every shape painted is
    clipped against each rectangle of the repainted area. New keys (solo and bypass
    shade whole bands), a new analyzer range (it moves the background's level rules)
    or a new size repaint the whole screen.

    `shown` is taken by value: a caller that keeps what is shown moves it in and the
    result's back, so that a frame copies no strings. */
FrameRepaint repaintsForFrame (ScreenReadings shown, const ScreenReadings& measured, const ScreenGeometry& geometry);

/** Where the parts of the screen that follow the thresholds and crossovers lie, as they
    are drawn (to a fraction of a pixel) and with what they may cover. */
struct ScreenOverlay
{
    std::array<float, 5> edges {}; // the bands' edges, the plot's sides included
    std::array<juce::Rectangle<float>, 4> rules, diamonds, markers, curtains, names, captions;
    std::array<bool, 4> markersOver {}; // whether each level marker shows above its threshold
    std::array<juce::Rectangle<float>, 3> beads;
    juce::Rectangle<float> readout;
};

/** What a moved threshold or crossover (a drag, the host's automation) repaints: where
    each part that follows it was and is, for the parts that moved, and around a moved
    edge the full height of the screen (`height` pixels), and the selected band's span
    when one of its edges moved. */
RepaintList<64> repaintsForMovedOverlay (const ScreenOverlay& before, const ScreenOverlay& now, int selected, int height);

} // namespace kavri
