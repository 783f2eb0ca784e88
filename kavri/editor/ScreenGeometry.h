#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "kavri/CrossoverSpacing.h"
#include <array>

namespace kavri
{

/** What the pointer is over on the band screen: a crossover (0..2, its line or its
    bead), a band's threshold (0..3, its rule or its diamond), or nothing. */
struct ScreenTarget
{
    enum class Kind : int
    {
        none = 0,
        crossover = 1,
        threshold = 2
    };

    Kind kind = Kind::none;
    int index = -1;

    bool operator== (const ScreenTarget&) const = default;
};

/** The range a crossover may take: its parameter's range, narrowed so that it keeps
    the minimum spacing from its neighbours. */
struct CrossoverLimits
{
    float low = 0.0f, high = 0.0f;

    /** Below `low` gives `low`; anything else is limited to `high`. */
    float clamp (float hz) const noexcept { return hz < low ? low : std::min (hz, high); }
};

/** The band screen's scales and hit targets, in the screen's coordinates.

    Frequency runs logarithmically across the plot. Thresholds have a scale of their
    own, independent of the spectrum's: 0 dB at y = 132 and -60 dB 10 pixels above the
    control plate that covers the lower part of the screen. */
struct ScreenGeometry
{
    juce::Rectangle<float> plot;
    float plateTop = 400.0f; // y of the control plate's top edge
    float minHz = 20.0f, maxHz = 20000.0f;
    std::array<float, 3> crossovers {}; // as drawn (spaced), Hz
    std::array<float, 4> thresholds {}; // dB

    static constexpr float zeroDbY = 132.0f;
    static constexpr float floorDb = -60.0f;
    static constexpr float handleRadius = 11.0f;       // beads and diamonds take the pointer this close
    static constexpr float lineReach = 6.0f;           // lines take it this close
    static constexpr float curtainTop = 12.0f;         // gain-reduction curtains hang from here
    static constexpr float levelShownAboveDb = -60.0f; // level markers show above this

    /** How far a curtain hangs: 7 pixels per dB of gain reduction, down to 10 dB. */
    static float curtainDepth (float reductionDb) noexcept { return 7.0f * juce::jlimit (0.0f, 10.0f, -reductionDb); }

    /** The top of a band's level marker: on the threshold scale, never above 0 dB. */
    float markerTop (float levelDb) const noexcept;

    float crossoverX (int crossover) const noexcept;
    float frequencyAtX (float x) const noexcept;

    /** The left edge of band 0..3 (4 gives the plot's right edge). */
    float bandEdge (int band) const noexcept;
    int bandAtX (float x) const noexcept;

    /** Pixels from 0 dB down to -60 dB; at least one, so that a window too small to
        leave room above the plate still maps every y to a finite threshold. */
    float thresholdSpan() const noexcept;
    float yForThreshold (float db) const noexcept;
    float thresholdForY (float y) const noexcept;

    juce::Point<float> beadCentre (int crossover) const noexcept;

    /** 18 pixels inside the band's right edge, or the band's centre when it is
        narrower than 36 pixels. */
    juce::Point<float> diamondCentre (int band) const noexcept;

    /** Beads first, then diamonds, threshold rules and crossover lines. */
    ScreenTarget targetAt (juce::Point<float> p) const noexcept;
};

/** Where crossover `index` may go, given the spaced crossovers and its parameter's
    range. When its neighbours leave no room the whole parameter range is allowed. */
CrossoverLimits crossoverLimits (int index, const std::array<float, 3>& spacedHz, float rangeStart, float rangeEnd) noexcept;

/** One wheel step of a crossover: a semitone, a fifth of one when fine. */
float stepCrossover (float hz, int direction, bool fine) noexcept;

/** How a band reads under solo and bypass: whether it is shaded as muted (bypassed,
    or not soloed while another band is), the alpha of its name, and the line under
    it ("BYPASS", "SOLO  " and the held reading, or the held reading alone). */
struct BandCaption
{
    bool muted = false;
    float nameAlpha = 1.0f;
    juce::String text;
    float textAlpha = 1.0f;
};

BandCaption bandCaption (bool selected, bool solo, bool bypass, bool anySolo, const juce::String& held);

/** "0.0 dB", "−3.2 dB" (with the minus sign U+2212); readings within 0.05 dB of zero
    read 0.0. */
juce::String decibels (float db);

/** A crossover's readout: "120 Hz" below 1 kHz, "1.00 kHz" below 10 kHz, "12.5 kHz". */
juce::String crossoverText (float hz);

/** The left edge of a text `width` wide placed at `x` (its left edge, centre or right
    edge by the justification), kept within minX .. maxX where it fits, and never left
    of minX. */
float textLeftEdge (float x, float width, juce::Justification justification, float minX, float maxX) noexcept;

} // namespace kavri
