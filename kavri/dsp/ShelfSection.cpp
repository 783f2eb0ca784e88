#include "kavri/dsp/ShelfSection.h"

#include <algorithm>
#include <cmath>

namespace kavri
{

void ShelfSection::setFrequency (float frequencyHz) noexcept
{
    frequency = frequencyHz;

    const auto fs = (float) sampleRate;
    tangent = std::tan (3.14159265f * std::min (frequencyHz, 0.49f * fs) / fs);
    updateCoefficients();
}

void ShelfSection::setGain (float linearGain) noexcept
{
    gain = linearGain;
    updateCoefficients();
}

void ShelfSection::updateCoefficients() noexcept
{
    // A floor keeps the fourth root and the band-pass weight away from zero.
    gain = std::max (gain, 1.0e-6f);

    // The corner moves with the fourth root of the gain, which keeps the shelf
    // symmetric about its centre in dB.
    const auto rootGain = std::sqrt (gain);
    const auto g = std::sqrt (rootGain) * tangent;

    a1 = 1.0f / ((k + g) * g + 1.0f);
    a2 = a1 * g;
    a3 = a2 * g;
    hpGain = gain;
    bpGain = k * rootGain;
}

void ShelfSection::clearState() noexcept
{
    ic1eq[0] = ic1eq[1] = 0.0f;
    ic2eq[0] = ic2eq[1] = 0.0f;
}

} // namespace kavri
