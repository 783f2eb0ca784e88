#pragma once

#include <array>

namespace kavri
{

/** A second-order high shelf in trapezoidal state-variable form, two channels.

    Gain 1 below the corner and `gain` above it, with the response
    (G s^2 + k sqrt(G) s + 1) / (s^2 + k s + 1). The corner is pre-warped once per
    frequency change (`tangent`), so that the per-sample gain updates of the dynamic
    shelves need square roots and a division only, no tangent.

    The default values are a pass-through until coefficients are computed.
*/
struct ShelfSection
{
    double sampleRate = 44100.0;
    float k = 1.41421356f, frequency = 1000.0f, gain = 1.0f, tangent = 0.07f;
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, hpGain = 1.0f, bpGain = 1.41421356f;
    float ic1eq[2] {}, ic2eq[2] {};

    /** Sets the corner, pre-warped at this section's rate (limited to 0.49 fs), and
        recomputes the coefficients for the present gain.
    */
    void setFrequency (float frequencyHz) noexcept;

    /** Sets the linear gain above the corner (floored at 1e-6) and recomputes the coefficients. */
    void setGain (float linearGain) noexcept;

    /** Coefficients from the present tangent, gain and damping. */
    void updateCoefficients() noexcept;

    float process (int channel, float v) noexcept
    {
        auto& ic1 = ic1eq[channel];
        auto& ic2 = ic2eq[channel];

        const auto e = v - ic2;
        const auto bp = a1 * ic1 + a2 * e;
        const auto lp = ic2 + a2 * ic1 + a3 * e;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;

        const auto hp = v - k * bp - lp;
        return hpGain * hp + bpGain * bp + lp;
    }

    void clearState() noexcept;
};

} // namespace kavri
