#pragma once

#include "kavri/dsp/EngineMath.h"
#include "kavri/dsp/ShelfSection.h"
#include <array>
#include <cstddef>

namespace kavri
{

/** The nine shelf sections of the Dynamic mode, 12 dB shelves first, then the
    two sections of each 24 dB shelf (see `sections`), with their two chains.

    The chain's input is scaled by band 1's gain and every shelf carries the ratio of
    the band gains on either side of its corner, so a section's state holds signal at
    the scale of the gains in force when that signal went through. Left alone, a gain
    that moves within a few samples leaves the old scale in the states, and the ratio
    of the next shelf up (large where a band is held deep) multiplies the difference:
    a fast band would turn transients into peaks far above the input.

    So each state is also kept in parts, one per band position of the content it
    holds. A position is a band (content that went through the low-pass path of every
    shelf above its band and the high-pass path of every shelf below it: band b's gain)
    or a step of a shelf's transition: the band-pass path of a section carries the
    square root of its gain step, so between bands b and b + 1 a 12 dB shelf has a
    position at half the step (the geometric mean of the two gains) and a 24 dB shelf,
    whose two sections take half the step each, positions at each quarter. Content of
    a band that leaks into the transition of a shelf above its own keeps its band's
    position. A part holds its content per unit of its position's gain, so it follows
    the gains by itself; when they move, the section's own state is moved by as much
    as the parts it is made of, and then holds what the present gains would have put
    there. With gains that do not move nothing is moved and the chains are exactly the
    plain cascade.
*/
class DynamicShelves
{
public:
    /** Pass-through sections until prepared. */
    DynamicShelves() noexcept { readTriples(); }

    /** Sample rate, zero states, damping k1/k2 of sections 3..8, coefficients for present frequency and gain. */
    void prepare (double sampleRate);

    /** Moves the three shelves (all their sections) to the given crossover frequencies. */
    void setFrequencies (const std::array<float, 3>& crossoverHz) noexcept;

    /** The gains and coefficients of the three sections of one damping (one per
        crossover, crossover j in lane j; the fourth lane rides along). The high-pass
        gain of a section is its gain. */
    struct Coefficients
    {
        enginemath::Float4 gain, a1, a2, a3, bpGain;
    };

    /** What the per-sample gain update computes from one sample's band gains before it
        moves any state: the floored gains, the ratios the positions of the parts are
        scaled by, and the coefficients of the chains it was computed for. */
    struct GainUpdate
    {
        enginemath::Float4 floored, rootRatio, halfRatio, quarterRatio;
        std::array<Coefficients, 3> coefficients; // the 12 dB sections, then each half of the 24 dB pairs
    };

    /** The first half of updateGains(): depends only on the band gains, the corners and
        the dampings, so a caller may compute a chunk of samples' updates at once, ahead
        of the chains (their divisions and square roots then overlap instead of holding
        up every sample's shelves). An update stays valid until setFrequencies() or
        prepare(). */
    void computeGains (const std::array<float, 4>& bandGains, float slopeBlend, bool need24, GainUpdate& update) const noexcept;

    /** The second half of updateGains(): takes the update's coefficients for the chains
        that are needed (12 dB below a blend of 1, 24 dB with need24; the others are
        left alone) and moves their states to the new gains. Pass the flags the update
        was computed with. Remembers the floored band-1 gain for process().
    */
    void applyGains (const GainUpdate& update, float slopeBlend, bool need24) noexcept;

    /** Per-sample gain update from the four band gains: computeGains(), then applyGains(). */
    void updateGains (const std::array<float, 4>& bandGains, float slopeBlend, bool need24) noexcept
    {
        GainUpdate update;
        computeGains (bandGains, slopeBlend, need24, update);
        applyGains (update, slopeBlend, need24);
    }

    /** The dynamic-shelf output for x: the input scaled by band 1's gain through the
        12 dB chain, the 24 dB chain or a blend of both. A chain that is not run keeps
        its states.
    */
    float process (int channel, float x, float slopeBlend, bool need24) noexcept;

    /** process() for both channels of one sample at once: each section runs the two
        channels side by side in one vector, with the same arithmetic per channel. */
    void process (float x0, float x1, float& y0, float& y1, float slopeBlend, bool need24) noexcept;

    /** Clears the states of the three 12 dB sections. */
    void clear12() noexcept;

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

    /** What tests measure of the inside: a copy of the nine sections with the gains,
        coefficients and states the chains run on at the moment of the call. */
    struct Inspection
    {
        std::array<ShelfSection, 9> sections;
    };

    Inspection inspect() const noexcept
    {
        Inspection inspection { sections };
        writeSections (inspection.sections);
        return inspection;
    }

private:
    using Float4 = enginemath::Float4;

    /** 0..2: the 12 dB shelves at crossovers 1..3 (damping sqrt 2);
        3..5: first sections of the 24 dB shelves at crossovers 1..3 (damping k1);
        6..8: second sections of the 24 dB shelves at crossovers 1..3 (damping k2).
        Their corners and dampings are set here; their gains, coefficients and states
        are those of `triples` and the parts' wholes, written into them by
        writeSections() where the sections are needed whole. */
    std::array<ShelfSection, 9> sections;

    /** The three sections of one damping (sections 3t .. 3t + 2, one per crossover)
        side by side: the gains and coefficients the chains run on, with their dampings
        and corners. The per-sample update writes vectors here instead of eighteen
        scalars into the sections, and the chains read a coefficient without gathering it. */
    struct Triple
    {
        Coefficients now;
        Float4 k, tangent;
    };

    std::array<Triple, 3> triples {};

    /** Into these sections: the gains, coefficients and states as the chains have them. */
    void writeSections (std::array<ShelfSection, 9>& into) const noexcept;

    /** The triples' corners, dampings, gains and coefficients from the sections. */
    void readTriples() noexcept;

    /** The parts of the sections' states of one chain, section after section in chain
        order, each per unit of its position's gain. A section's parts are held as
        vectors of two slots, each slot both channels' states: slot 0 is the section's
        own (whole) state, slot p + 1 the part at position p. */
    template <size_t numVectors>
    struct Parts
    {
        float ic1[numVectors][4] {}, ic2[numVectors][4] {};
    };

    Parts<6> parts12;  // sections 0, 1, 2: 1, 2 and 3 vectors
    Parts<21> parts24; // sections 3, 6, 4, 7, 5, 8: 1 to 6 vectors

    float inputGain = 1.0f; // band 1's floored gain from the last updateGains()

    // The floored band gains each chain's wholes were last moved to, and the gains of its
    // positions by slot then (slot 0, the whole, 0).
    Float4 gainsOf12 { 1.0f, 1.0f, 1.0f, 1.0f }, gainsOf24 { 1.0f, 1.0f, 1.0f, 1.0f };
    float slotGains12[3][4] { { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f } };
    float slotGains24[6][4] { { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f } };
};

} // namespace kavri
