#pragma once

#include <array>

namespace velko
{

/** A four-band Linkwitz-Riley crossover for two channels.

    Each slope is a pair of second-order Butterworth sections (24 dB per octave),
    and the lower bands are passed through the all-passes of the crossovers above
    them, so that the four bands stay in phase and add up to an all-pass version
    of the input.

    Every section is a trapezoidal state-variable filter in topology-preserving
    form. The type is a plain aggregate of its fifteen sections: its default member
    values make every section pass its input through unchanged, so a crossover that
    has never seen setFrequencies() returns the input in band 1 (and in every other
    band, since each section on its own is a pass-through).

    Sections, in order:
      0, 1    low-pass pair at f1        2, 3    high-pass pair at f1
      4, 5    low-pass pair at f2        6, 7    high-pass pair at f2
      8, 9    low-pass pair at f3        10, 11  high-pass pair at f3
      12      all-pass at f2 (band 1)    13      all-pass at f3 (band 1)
      14      all-pass at f3 (band 2)
*/
struct Crossover4
{
    struct Section
    {
        double sampleRate = 44100.0;
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
        float ic1eq[2] {}, ic2eq[2] {};
    };

    Section sections[15];

    /** Recomputes the coefficients of all fifteen sections at each section's own
        sample rate; the states run on, so this may be called while audio runs.
        Expects f1 < f2 < f3.
    */
    void setFrequencies (float f1, float f2, float f3) noexcept;

    /** Advances channel 0 or 1 by one sample and writes the four bands, lowest first. */
    void process (int channel, float x, std::array<float, 4>& bands) noexcept;

    /** Sets every section's sample rate and clears the states. Call setFrequencies()
        afterwards: the coefficients are not recomputed here.
    */
    void setSampleRate (double sampleRate) noexcept;

    /** Clears the states of both channels in all sections. */
    void clearState() noexcept;
};

} // namespace velko
