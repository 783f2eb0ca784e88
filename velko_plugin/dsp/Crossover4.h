#pragma once

#include <array>

namespace velko
{

/** A four-band Linkwitz-Riley crossover for two channels.

    Each slope is a pair of second-order Butterworth sections (24 dB per octave),
    and the lower bands are passed through the all-passes of the crossovers above
    them, so that the four bands stay in phase and add up to an all-pass version
    of the input:

      band 1 = low-pass pair at f1, then the all-passes at f2 and f3
      band 2 = high-pass pair at f1, low-pass pair at f2, then the all-pass at f3
      band 3 = high-pass pairs at f1 and f2, low-pass pair at f3
      band 4 = high-pass pairs at f1, f2 and f3

    Every section is a trapezoidal state-variable filter in topology-preserving form.
    A split does not run a high-pass pair of its own: with Butterworth damping the
    low-pass pair and the high-pass pair add up to the second-order all-pass, and the
    first low-pass section yields that all-pass from its own band-pass output. So the
    high-pass pair is the all-pass minus the low-pass pair, and a split costs two
    sections instead of four; the crossover runs nine sections per channel.

    The type is a plain aggregate: its default member values leave it untuned, and an
    untuned crossover passes its input through every band unchanged.
*/
struct Crossover4
{
    using Bands = std::array<float, 4>;

    /** One section: integrator coefficients, and the two integrator states of each channel. */
    struct Section
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1eq[2] {}, ic2eq[2] {};
    };

    // Indices into sections.
    enum : int
    {
        lowPass1a, // f1, on the input; its band-pass also gives the all-pass at f1
        lowPass1b, // f1, band 1 before its all-passes
        lowPass2a, // f2, on the high half of the f1 split
        lowPass2b,
        lowPass3a,     // f3, on the high half of the f2 split
        lowPass3b,     // f3, band 3
        band1AllPass2, // band 1 through the all-pass at f2
        band1AllPass3, // ... and at f3
        band2AllPass3, // band 2 through the all-pass at f3
        sectionCount
    };

    double sampleRate = 44100.0;
    bool tuned = false;
    Section sections[sectionCount];

    /** Recomputes the coefficients for the three frequencies at the crossover's sample
        rate; the states run on, so this may be called while audio runs. Expects
        f1 < f2 < f3.
    */
    void setFrequencies (float f1, float f2, float f3) noexcept;

    /** Advances channel 0 or 1 by one sample and writes the four bands, lowest first. */
    void process (int channel, float x, Bands& bands) noexcept;

    /** Advances numSamples samples of channel 0 and, when right is not null, channel 1,
        both at once: bands[n][c] receives the bands of sample n of channel c (with
        right null, bands[n][1] is left alone). Gives the same bands as process() per
        channel and sample, at a fraction of the cost: both channels and two sections
        at a time run side by side in one vector.
    */
    void process (const float* left, const float* right, int numSamples, std::array<Bands, 2>* bands) noexcept;

    /** Sets the sample rate and clears the states. Call setFrequencies() afterwards: the
        coefficients are not recomputed here.
    */
    void setSampleRate (double newSampleRate) noexcept;

    /** Clears the states of both channels in all sections. */
    void clearState() noexcept;
};

} // namespace velko
