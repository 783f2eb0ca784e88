#pragma once

// How far above its input the processor's output may go: the worst-case gain of what each
// phase mode does, relative to the largest gain it applies. WorstCaseGainTest measures each
// figure (the sum of an impulse response's magnitudes) over rates and crossover settings
// and fails when one no longer covers the filters; each is the measured figure rounded up.

namespace stress
{
/** Crossover mode, and Dynamic mode while a band is soloed: the sum over the bands of
    each Linkwitz-Riley band's worst-case gain (measured 8.18, at 192 kHz with the
    crossovers at 30, 200 and 6000 Hz; the lowest corners ring longest). */
constexpr double bandSumWorstCase = 8.5;

/** Linear mode: the same for its linear-phase bands (measured 7.06, at 192 kHz with the crossovers at 30, 1000 and 16000 Hz). */
constexpr double linearBandSumWorstCase = 7.5;

/** Dynamic mode's shelves: the worst-case gain of their response relative to the largest
    band gain, with the band gains held (measured 4.45, at 192 kHz, 24 dB per octave,
    bands 2 and 4 40 dB above bands 1 and 3), times what moving gains may add on top. */
constexpr double movingShelvesMargin = 1.25;
constexpr double shelvesWorstCase = 5.6;

/** The worst-case gain of a phase mode ("phaseMode" index), with or without a soloed band. */
constexpr double worstCaseGain (int mode, bool anySolo)
{
    switch (mode)
    {
        case 0: return anySolo ? bandSumWorstCase : shelvesWorstCase;
        case 1: return bandSumWorstCase;
        default: return linearBandSumWorstCase;
    }
}
} // namespace stress
