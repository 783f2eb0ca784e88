#include "Crossover4.h"

#include <algorithm>
#include <cmath>

namespace velko
{

namespace
{
    enum class Role { lowPass, highPass, allPass };

    // Butterworth damping of every section.
    constexpr float butterworthK = 1.4142135f;

    void setSection (Crossover4::Section& s, Role role, float frequencyHz) noexcept
    {
        // Everything in single precision, the rate included, so that the coefficients
        // are the same whichever way the owner's sample rate was derived.
        const auto fs = (float) s.sampleRate;
        const auto limited = std::min (frequencyHz, 0.49f * fs);  // keeps the tangent finite near Nyquist
        const auto g = std::tan (3.14159265f * limited / fs);
        const auto k = butterworthK;

        s.a1 = 1.0f / (1.0f + g * (g + k));
        s.a2 = g * s.a1;
        s.a3 = g * s.a2;

        switch (role)
        {
            case Role::lowPass:  s.m0 = 0.0f; s.m1 = 0.0f;      s.m2 = 1.0f;  break;
            case Role::highPass: s.m0 = 1.0f; s.m1 = -k;        s.m2 = -1.0f; break;
            case Role::allPass:  s.m0 = 1.0f; s.m1 = -2.0f * k; s.m2 = 0.0f;  break;
        }
    }

    inline float tick (Crossover4::Section& s, int channel, float x) noexcept
    {
        auto& ic1 = s.ic1eq[channel];
        auto& ic2 = s.ic2eq[channel];

        const auto e = x - ic2;
        const auto bp = s.a1 * ic1 + s.a2 * e;
        const auto lp = ic2 + s.a2 * ic1 + s.a3 * e;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;

        return s.m0 * x + s.m1 * bp + s.m2 * lp;
    }
}

void Crossover4::setFrequencies (float f1, float f2, float f3) noexcept
{
    setSection (sections[0], Role::lowPass, f1);
    setSection (sections[1], Role::lowPass, f1);
    setSection (sections[2], Role::highPass, f1);
    setSection (sections[3], Role::highPass, f1);
    setSection (sections[4], Role::lowPass, f2);
    setSection (sections[5], Role::lowPass, f2);
    setSection (sections[6], Role::highPass, f2);
    setSection (sections[7], Role::highPass, f2);
    setSection (sections[8], Role::lowPass, f3);
    setSection (sections[9], Role::lowPass, f3);
    setSection (sections[10], Role::highPass, f3);
    setSection (sections[11], Role::highPass, f3);
    setSection (sections[12], Role::allPass, f2);
    setSection (sections[13], Role::allPass, f3);
    setSection (sections[14], Role::allPass, f3);
}

void Crossover4::process (int channel, float x, std::array<float, 4>& bands) noexcept
{
    auto* s = sections;

    bands[0] = tick (s[13], channel, tick (s[12], channel, tick (s[1], channel, tick (s[0], channel, x))));

    const auto h1 = tick (s[3], channel, tick (s[2], channel, x));
    bands[1] = tick (s[14], channel, tick (s[5], channel, tick (s[4], channel, h1)));

    const auto h2 = tick (s[7], channel, tick (s[6], channel, h1));
    bands[2] = tick (s[9], channel, tick (s[8], channel, h2));
    bands[3] = tick (s[11], channel, tick (s[10], channel, h2));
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
