#pragma once

#include "kavri/dsp/ShelfSection.h"
#include <array>

namespace kavri
{

/** The nine shelf sections of the Dynamic phase mode, 12 dB shelves first, then the
    two sections of each 24 dB shelf (see `sections`), with their two chains.

    The chain's input is scaled by band 1's gain and every shelf carries the ratio of
    the band gains on either side of its corner, so a section's state holds signal at
    the scale of the gains in force when that signal went through. Left alone, a gain
    that falls within a few samples leaves the old, larger signal in the states, and
    the new ratio of the next shelf up (large when a band is cut deep) multiplies the
    difference: a fast, deep band would turn transients into peaks far above the input.
    So each state is kept as parts, one per gain that scaled what drove it, and every
    part is rescaled as its gain moves: the state then holds what the present gains
    would have put there. With gains that do not move nothing is rescaled and the
    chains are exactly the plain cascade.
*/
class DynamicShelves
{
public:
    /** Sample rate, zero states, damping k1/k2 of sections 3..8, coefficients for present frequency and gain. */
    void prepare (double sampleRate);

    /** Moves the three shelves (all their sections) to the given crossover frequencies. */
    void setFrequencies (const std::array<float, 3>& crossoverHz) noexcept;

    /** Per-sample gain update from the four band gains. The sections of a chain
        that is not needed (12 dB at a blend of 1, 24 dB without need24) are left alone;
        the states of the others are rescaled to the new gains first.
        Remembers the floored band-1 gain for process().
    */
    void updateGains (const std::array<float, 4>& bandGains, float slopeBlend, bool need24) noexcept;

    /** The dynamic-shelf output for x: the input scaled by band 1's gain through the
        12 dB chain, the 24 dB chain or a blend of both. A chain that is not run keeps
        its states.
    */
    float process (int channel, float x, float slopeBlend, bool need24) noexcept;

    /** process() for both channels of one sample at once: each section runs the two
        channels side by side in one vector, with the same arithmetic per channel. */
    void process (float x0, float x1, float& y0, float& y1, float slopeBlend, bool need24) noexcept;

    /** Clears the states of the six 24 dB sections. */
    void clear24() noexcept;

    /** Clears the states of all nine sections. */
    void clear() noexcept;

    /** The gain reduction a listener hears at each band's centre through the shelves,
        in dB (0 or less), from the per-band reductions in dB.
    */
    static std::array<float, 4> heardGainReduction (const std::array<float, 4>& reductionDb,
                                                    const std::array<float, 3>& frequencies,
                                                    float slopeBlend, double sampleRate);

    /** Damping of the two sections of a 24 dB shelf. */
    static constexpr double k1 = 1.8477457501847745;
    static constexpr double k2 = 0.765345170671973;

    /** The parts of a section's state besides the whole: up to two. Each in the order of
        a section's own state: ic1eq of channels 0 and 1, then ic2eq of channels 0 and 1.
        What each holds is told at rescale12() and rescale24(). */
    struct StateParts
    {
        float state[2][4] {};
    };

    /** What tests measure of the inside: the nine sections, read in place. */
    struct Inspection
    {
        const std::array<ShelfSection, 9>& sections;
    };

    Inspection inspect() const noexcept { return { sections }; }

private:
    void rescale12 (const std::array<float, 4>& flooredGains) noexcept;
    void rescale24 (const std::array<float, 4>& flooredGains) noexcept;

    /** 0..2: the 12 dB shelves at crossovers 1..3 (damping sqrt 2);
        3..5: first sections of the 24 dB shelves at crossovers 1..3 (damping k1);
        6..8: second sections of the 24 dB shelves at crossovers 1..3 (damping k2).
    */
    std::array<ShelfSection, 9> sections;
    std::array<StateParts, 9> parts;
    float inputGain = 1.0f; // band 1's floored gain from the last updateGains()

    // The floored band gains each chain's states were last rescaled to.
    std::array<float, 4> gainsOf12 { 1.0f, 1.0f, 1.0f, 1.0f }, gainsOf24 { 1.0f, 1.0f, 1.0f, 1.0f };
};

} // namespace kavri
