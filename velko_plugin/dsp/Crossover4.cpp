#include "velko_plugin/dsp/Crossover4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velko
{

namespace
{
    // Butterworth damping of every section.
    constexpr float butterworthK = 1.4142135f;

    // An all-pass section's output is x + allPassMix * bp.
    constexpr float allPassMix = -2.0f * butterworthK;

    struct Coefficients
    {
        float a1, a2, a3;
    };

    Coefficients coefficientsFor (float frequencyHz, float fs) noexcept
    {
        // Single precision throughout, the rate included: the filters run in float, and
        // the coefficients must come out the same bit for bit wherever they are computed.
        const auto limited = std::min (frequencyHz, 0.49f * fs); // keeps the tangent finite near Nyquist
        const auto g = std::tan (3.14159265f * limited / fs);
        const auto a1 = 1.0f / (1.0f + g * (g + butterworthK));
        const auto a2 = g * a1;
        return { a1, a2, g * a2 };
    }

    /** One sample through one section: the state update and the band-pass and low-pass
        outputs. Written once for single floats and for vectors of them, so that the
        per-channel and the two-channel paths do the same arithmetic in every lane.
    */
    template <typename T>
    inline T integrate (T a1, T a2, T a3, T& ic1, T& ic2, T x, T& bp) noexcept
    {
        const T e = x - ic2;
        bp = a1 * ic1 + a2 * e;
        const T lp = ic2 + a2 * ic1 + a3 * e;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
        return lp;
    }

    inline float tick (Crossover4::Section& s, int c, float x, float& bp) noexcept
    {
        return integrate (s.a1, s.a2, s.a3, s.ic1eq[c], s.ic2eq[c], x, bp);
    }

    //==============================================================================
    // Four floats in one vector register (SSE on x86, NEON on ARM).
    using Float4 = float __attribute__ ((vector_size (16)));

    /** One vector of the two-channel path: a section pair (A, B) for both channels,
        lanes A0, A1, B0, B1. Where a signal path has only one section at that depth,
        A stands in for B and lanes 2 and 3 are never stored.
    */
    struct Lanes
    {
        Float4 a1, a2, a3, ic1, ic2;

        Lanes (const Crossover4::Section& a, const Crossover4::Section& b) noexcept
            : a1 { a.a1, a.a1, b.a1, b.a1 },
              a2 { a.a2, a.a2, b.a2, b.a2 },
              a3 { a.a3, a.a3, b.a3, b.a3 },
              ic1 { a.ic1eq[0], a.ic1eq[1], b.ic1eq[0], b.ic1eq[1] },
              ic2 { a.ic2eq[0], a.ic2eq[1], b.ic2eq[0], b.ic2eq[1] }
        {}

        Float4 run (Float4 x, Float4& bp) noexcept { return integrate (a1, a2, a3, ic1, ic2, x, bp); }

        void storeTo (Crossover4::Section& s, int firstLane, int channels) const noexcept
        {
            for (int c = 0; c < channels; ++c)
            {
                s.ic1eq[c] = ic1[firstLane + c];
                s.ic2eq[c] = ic2[firstLane + c];
            }
        }
    };
}

//==============================================================================
void Crossover4::setFrequencies (float f1, float f2, float f3) noexcept
{
    const auto fs = (float) sampleRate;
    const auto c1 = coefficientsFor (f1, fs);
    const auto c2 = coefficientsFor (f2, fs);
    const auto c3 = coefficientsFor (f3, fs);

    const Coefficients* of[sectionCount] {};
    of[lowPass1a] = of[lowPass1b] = &c1;
    of[lowPass2a] = of[lowPass2b] = of[band1AllPass2] = &c2;
    of[lowPass3a] = of[lowPass3b] = of[band1AllPass3] = of[band2AllPass3] = &c3;

    for (int i = 0; i < sectionCount; ++i)
    {
        sections[i].a1 = of[i]->a1;
        sections[i].a2 = of[i]->a2;
        sections[i].a3 = of[i]->a3;
    }

    tuned = true;
}

void Crossover4::process (int c, float x, Bands& bands) noexcept
{
    if (! tuned)
    {
        bands = { x, x, x, x };
        return;
    }

    auto* s = sections;
    float bp;

    // Split at f1: the low-pass pair, and the all-pass minus it for the high half.
    const auto lp1 = tick (s[lowPass1a], c, x, bp);
    const auto ap1 = x + allPassMix * bp;
    const auto low1 = tick (s[lowPass1b], c, lp1, bp);
    const auto high1 = ap1 - low1;

    // Split at f2 of the high half.
    const auto lp2 = tick (s[lowPass2a], c, high1, bp);
    const auto ap2 = high1 + allPassMix * bp;
    const auto low2 = tick (s[lowPass2b], c, lp2, bp);
    const auto high2 = ap2 - low2;

    // Split at f3 of what is above f2.
    const auto lp3 = tick (s[lowPass3a], c, high2, bp);
    const auto ap3 = high2 + allPassMix * bp;
    const auto band3 = tick (s[lowPass3b], c, lp3, bp);
    const auto band4 = ap3 - band3;

    // The lower bands through the all-passes of the splits above them.
    tick (s[band1AllPass2], c, low1, bp);
    const auto band1AtF2 = low1 + allPassMix * bp;
    tick (s[band1AllPass3], c, band1AtF2, bp);
    const auto band1 = band1AtF2 + allPassMix * bp;
    tick (s[band2AllPass3], c, low2, bp);
    const auto band2 = low2 + allPassMix * bp;

    bands = { band1, band2, band3, band4 };
}

void Crossover4::process (const float* left, const float* right, int numSamples, std::array<Bands, 2>* bands) noexcept
{
    const int channels = right != nullptr ? 2 : 1;

    if (! tuned)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            bands[n][0] = { left[n], left[n], left[n], left[n] };

            if (right != nullptr)
                bands[n][1] = { right[n], right[n], right[n], right[n] };
        }

        return;
    }

    // The signal graph six sections deep, each depth one vector: the f1 split's two
    // sections alone; then side by side the f2 split's sections and band 1's all-passes;
    // then the f3 split's first section with band 2's all-pass; then its second section.
    // Everything stays in registers for the whole call.
    auto* s = sections;
    Lanes v1 (s[lowPass1a], s[lowPass1a]);
    Lanes v2 (s[lowPass1b], s[lowPass1b]);
    Lanes v3 (s[lowPass2a], s[band1AllPass2]);
    Lanes v4 (s[lowPass2b], s[band1AllPass3]);
    Lanes v5 (s[lowPass3a], s[band2AllPass3]);
    Lanes v6 (s[lowPass3b], s[lowPass3b]);

    // The lanes that stand in for a missing second section start from rest, so that
    // they only ever carry bounded signals.
    for (auto* v : { &v1, &v2, &v6 })
    {
        v->ic1 = Float4 { v->ic1[0], v->ic1[1], 0.0f, 0.0f };
        v->ic2 = Float4 { v->ic2[0], v->ic2[1], 0.0f, 0.0f };
    }

    for (int n = 0; n < numSamples; ++n)
    {
        const Float4 x { left[n], right != nullptr ? right[n] : 0.0f, 0.0f, 0.0f };
        Float4 bp;

        // Lanes 0, 1: the f1 split.
        const auto lp1 = v1.run (x, bp);
        const auto ap1 = x + allPassMix * bp;
        const auto low1 = v2.run (lp1, bp);
        const auto high1 = ap1 - low1;

        // Lanes 0, 1: the f2 split's first section on the high half; 2, 3: band 1's all-pass at f2.
        const auto in3 = __builtin_shufflevector (high1, low1, 0, 1, 4, 5);
        const auto lp3 = v3.run (in3, bp);
        const auto ap3 = in3 + allPassMix * bp; // lanes 0, 1: all-pass at f2; 2, 3: band 1 at f2

        // Lanes 0, 1: the f2 split's second section; 2, 3: band 1's all-pass at f3.
        const auto in4 = __builtin_shufflevector (lp3, ap3, 0, 1, 6, 7);
        const auto lp4 = v4.run (in4, bp);
        const auto ap4 = in4 + allPassMix * bp; // lanes 2, 3: band 1
        const auto high2 = ap3 - lp4;           // lanes 0, 1

        // Lanes 0, 1: the f3 split's first section; 2, 3: band 2's all-pass at f3.
        const auto in5 = __builtin_shufflevector (high2, lp4, 0, 1, 4, 5);
        const auto lp5 = v5.run (in5, bp);
        const auto ap5 = in5 + allPassMix * bp; // lanes 0, 1: all-pass at f3; 2, 3: band 2

        // Lanes 0, 1: the f3 split's second section.
        const auto band3 = v6.run (lp5, bp);
        const auto band4 = ap5 - band3;

        // Bands 1..4 of channel 0, then of channel 1.
        const auto bands12 = __builtin_shufflevector (ap4, ap5, 2, 6, 3, 7);
        const auto bands34 = __builtin_shufflevector (band3, band4, 0, 4, 1, 5);
        const auto out0 = __builtin_shufflevector (bands12, bands34, 0, 1, 4, 5);
        std::memcpy (bands[n][0].data(), &out0, sizeof (out0));

        if (right != nullptr)
        {
            const auto out1 = __builtin_shufflevector (bands12, bands34, 2, 3, 6, 7);
            std::memcpy (bands[n][1].data(), &out1, sizeof (out1));
        }
    }

    v1.storeTo (s[lowPass1a], 0, channels);
    v2.storeTo (s[lowPass1b], 0, channels);
    v3.storeTo (s[lowPass2a], 0, channels);
    v3.storeTo (s[band1AllPass2], 2, channels);
    v4.storeTo (s[lowPass2b], 0, channels);
    v4.storeTo (s[band1AllPass3], 2, channels);
    v5.storeTo (s[lowPass3a], 0, channels);
    v5.storeTo (s[band2AllPass3], 2, channels);
    v6.storeTo (s[lowPass3b], 0, channels);
}

void Crossover4::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    clearState();
}

void Crossover4::clearState() noexcept
{
    for (auto& s : sections)
    {
        s.ic1eq[0] = s.ic1eq[1] = 0.0f;
        s.ic2eq[0] = s.ic2eq[1] = 0.0f;
    }
}

} // namespace velko
