#include "Crossover4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velko
{

namespace
{
    // Butterworth damping of every section.
    constexpr float butterworthK = 1.4142135f;

    // Output mixes (m0, m1, m2) of the three roles a section plays.
    struct Mix { float m0, m1, m2; };
    constexpr Mix lowPassMix  { 0.0f, 0.0f, 1.0f };
    constexpr Mix highPassMix { 1.0f, -butterworthK, -1.0f };
    constexpr Mix allPassMix  { 1.0f, -2.0f * butterworthK, 0.0f };

    // The role of each section, in declaration order.
    constexpr Mix roleOf[15] = { lowPassMix, lowPassMix, highPassMix, highPassMix,
                                 lowPassMix, lowPassMix, highPassMix, highPassMix,
                                 lowPassMix, lowPassMix, highPassMix, highPassMix,
                                 allPassMix, allPassMix, allPassMix };

    void setSection (Crossover4::Section& s, const Mix& mix, float frequencyHz) noexcept
    {
        // Single precision throughout, the rate included: the filters run in float, and
        // the coefficients must come out the same bit for bit wherever they are computed.
        const auto fs = (float) s.sampleRate;
        const auto limited = std::min (frequencyHz, 0.49f * fs);  // keeps the tangent finite near Nyquist
        const auto g = std::tan (3.14159265f * limited / fs);

        s.a1 = 1.0f / (1.0f + g * (g + butterworthK));
        s.a2 = g * s.a1;
        s.a3 = g * s.a2;
        s.m0 = mix.m0;
        s.m1 = mix.m1;
        s.m2 = mix.m2;
    }

    /** One sample through one section: the integrators, their state update, and the
        band-pass and low-pass outputs from which every role's output is mixed.
    */
    struct Tick
    {
        float bp, lp;
    };

    inline Tick integrate (Crossover4::Section& s, int channel, float x) noexcept
    {
        auto& ic1 = s.ic1eq[channel];
        auto& ic2 = s.ic2eq[channel];

        const auto e = x - ic2;
        const auto bp = s.a1 * ic1 + s.a2 * e;
        const auto lp = ic2 + s.a2 * ic1 + s.a3 * e;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;

        return { bp, lp };
    }

    // Any mix: also the pass-through of a section that has not been given coefficients.
    inline float anyMix (Crossover4::Section& s, int channel, float x) noexcept
    {
        const auto t = integrate (s, channel, x);
        return s.m0 * x + s.m1 * t.bp + s.m2 * t.lp;
    }

    // The same sums as anyMix with the role's constant mix, less the products with 0
    // and 1 (the result differs at most in the sign of a zero). These sections are
    // most of the crossover's cost, so the products saved are worth the second path.
    inline float lowPass (Crossover4::Section& s, int channel, float x) noexcept
    {
        return integrate (s, channel, x).lp;
    }

    inline float highPass (Crossover4::Section& s, int channel, float x) noexcept
    {
        const auto t = integrate (s, channel, x);
        return (x + s.m1 * t.bp) - t.lp;
    }

    inline float allPass (Crossover4::Section& s, int channel, float x) noexcept
    {
        const auto t = integrate (s, channel, x);
        return x + s.m1 * t.bp;
    }

    inline std::uint32_t bitsOf (float f) noexcept
    {
        std::uint32_t b;
        std::memcpy (&b, &f, sizeof (b));
        return b;
    }

    /** True when every section carries the mix of its role, as setFrequencies() leaves
        them; not so for a crossover fresh from its initialisation (all pass-through).
        Compared bit for bit in integer registers, which keeps the check off the
        floating-point units that the filters keep busy.
    */
    bool hasRoleMixes (const Crossover4::Section* sections) noexcept
    {
        std::uint32_t difference = 0;

        for (int i = 0; i < 15; ++i)
        {
            const auto& s = sections[i];
            const auto& mix = roleOf[i];
            difference |= (bitsOf (s.m0) ^ bitsOf (mix.m0))
                        | (bitsOf (s.m1) ^ bitsOf (mix.m1))
                        | (bitsOf (s.m2) ^ bitsOf (mix.m2));
        }

        return difference == 0;
    }
}

void Crossover4::setFrequencies (float f1, float f2, float f3) noexcept
{
    const float frequencyOf[15] = { f1, f1, f1, f1, f2, f2, f2, f2, f3, f3, f3, f3, f2, f3, f3 };

    for (int i = 0; i < 15; ++i)
        setSection (sections[i], roleOf[i], frequencyOf[i]);
}

void Crossover4::process (int channel, float x, std::array<float, 4>& bands) noexcept
{
    auto* s = sections;
    float band1, band2, band3, band4;

    if (hasRoleMixes (s))
    {
        band1 = allPass (s[13], channel, allPass (s[12], channel, lowPass (s[1], channel, lowPass (s[0], channel, x))));

        const auto h1 = highPass (s[3], channel, highPass (s[2], channel, x));
        band2 = allPass (s[14], channel, lowPass (s[5], channel, lowPass (s[4], channel, h1)));

        const auto h2 = highPass (s[7], channel, highPass (s[6], channel, h1));
        band3 = lowPass (s[9], channel, lowPass (s[8], channel, h2));
        band4 = highPass (s[11], channel, highPass (s[10], channel, h2));
    }
    else
    {
        band1 = anyMix (s[13], channel, anyMix (s[12], channel, anyMix (s[1], channel, anyMix (s[0], channel, x))));

        const auto h1 = anyMix (s[3], channel, anyMix (s[2], channel, x));
        band2 = anyMix (s[14], channel, anyMix (s[5], channel, anyMix (s[4], channel, h1)));

        const auto h2 = anyMix (s[7], channel, anyMix (s[6], channel, h1));
        band3 = anyMix (s[9], channel, anyMix (s[8], channel, h2));
        band4 = anyMix (s[11], channel, anyMix (s[10], channel, h2));
    }

    // Written last: a store through `bands` could alias the sections and would force
    // the coefficients to be reloaded.
    bands = { band1, band2, band3, band4 };
}

void Crossover4::setSampleRate (double sampleRate) noexcept
{
    for (auto& s : sections)
        s.sampleRate = sampleRate;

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
