#include "kavri/dsp/DynamicShelves.h"
#include "kavri/dsp/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace kavri
{

void DynamicShelves::prepare (double sampleRate)
{
    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& s = sections[i];
        s.sampleRate = sampleRate;
        s.clearState();

        if (i >= 6)
            s.k = (float) k2;
        else if (i >= 3)
            s.k = (float) k1;

        // Re-warps the present corner for the new rate, then the coefficients for
        // the present gain (and the damping just set).
        s.setFrequency (s.frequency);
    }
}

void DynamicShelves::setFrequencies (const std::array<float, 3>& crossoverHz) noexcept
{
    for (size_t j = 0; j < 3; ++j)
    {
        sections[j].setFrequency (crossoverHz[j]);
        sections[j + 3].setFrequency (crossoverHz[j]);
        sections[j + 6].setFrequency (crossoverHz[j]);
    }
}

void DynamicShelves::updateGains (const std::array<float, 4>& bandGains, float slopeBlend, bool need24) noexcept
{
    using namespace enginemath;

    // -80 dB floor: deeper reductions would make the ratios between neighbours
    // extreme without being audible.
    const auto floored = max (load (bandGains), splat (1.0e-4f));
    inputGain = floored[0];

    // The three shelves side by side (a fourth lane rides along at ratio 1): each
    // section's coefficients exactly as ShelfSection::setGain() computes them.
    const auto ratio = Float4 { floored[1], floored[2], floored[3], 1.0f } / Float4 { floored[0], floored[1], floored[2], 1.0f };

    auto update = [this] (size_t first, Float4 gain) noexcept {
        Float4 tangent, k;

        for (size_t j = 0; j < 3; ++j)
        {
            tangent[j] = sections[first + j].tangent;
            k[j] = sections[first + j].k;
        }

        tangent[3] = tangent[0];
        k[3] = k[0];

        gain = max (gain, splat (1.0e-6f));
        const auto rootGain = sqrt (gain);
        const auto g = sqrt (rootGain) * tangent;
        const auto a1 = 1.0f / ((k + g) * g + 1.0f);
        const auto a2 = a1 * g;
        const auto a3 = a2 * g;
        const auto bpGain = k * rootGain;

        for (size_t j = 0; j < 3; ++j)
        {
            auto& s = sections[first + j];
            s.gain = gain[j];
            s.a1 = a1[j];
            s.a2 = a2[j];
            s.a3 = a3[j];
            s.hpGain = gain[j];
            s.bpGain = bpGain[j];
        }
    };

    if (slopeBlend < 1.0f)
        update (0, max (ratio, splat (1.0e-6f)));

    if (need24)
    {
        // Each section of the pair takes half the step in dB.
        const auto half = max (sqrt (ratio), splat (1.0e-6f));
        update (3, half);
        update (6, half);
    }
}

float DynamicShelves::process (int channel, float x, float slopeBlend, bool need24) noexcept
{
    const auto v = x * inputGain;

    float y24 = 0.0f;

    if (need24)
    {
        y24 = sections[3].process (channel, v);
        y24 = sections[6].process (channel, y24);
        y24 = sections[4].process (channel, y24);
        y24 = sections[7].process (channel, y24);
        y24 = sections[5].process (channel, y24);
        y24 = sections[8].process (channel, y24);

        if (slopeBlend >= 1.0f)
            return y24;
    }

    auto y12 = sections[0].process (channel, v);
    y12 = sections[1].process (channel, y12);
    y12 = sections[2].process (channel, y12);

    if (need24)
        return y12 + (y24 - y12) * slopeBlend;

    return y12;
}

namespace
{
    using enginemath::Float4;

    /** One section on channels 0 and 1 in lanes 0 and 1, as ShelfSection::process(). */
    inline Float4 processPair (ShelfSection& s, Float4 v) noexcept
    {
        Float4 ic1 { s.ic1eq[0], s.ic1eq[1], 0.0f, 0.0f };
        Float4 ic2 { s.ic2eq[0], s.ic2eq[1], 0.0f, 0.0f };

        const auto e = v - ic2;
        const auto bp = s.a1 * ic1 + s.a2 * e;
        const auto lp = ic2 + s.a2 * ic1 + s.a3 * e;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;

        s.ic1eq[0] = ic1[0];
        s.ic1eq[1] = ic1[1];
        s.ic2eq[0] = ic2[0];
        s.ic2eq[1] = ic2[1];

        const auto hp = v - s.k * bp - lp;
        return s.hpGain * hp + s.bpGain * bp + lp;
    }
}

void DynamicShelves::process (float x0, float x1, float& y0, float& y1, float slopeBlend, bool need24) noexcept
{
    const auto v = Float4 { x0, x1, 0.0f, 0.0f } * inputGain;
    Float4 y24 {}, y;

    if (need24)
    {
        y24 = processPair (sections[3], v);
        y24 = processPair (sections[6], y24);
        y24 = processPair (sections[4], y24);
        y24 = processPair (sections[7], y24);
        y24 = processPair (sections[5], y24);
        y24 = processPair (sections[8], y24);
    }

    if (need24 && slopeBlend >= 1.0f)
    {
        y = y24;
    }
    else
    {
        auto y12 = processPair (sections[0], v);
        y12 = processPair (sections[1], y12);
        y12 = processPair (sections[2], y12);
        y = need24 ? y12 + (y24 - y12) * slopeBlend : y12;
    }

    y0 = y[0];
    y1 = y[1];
}

void DynamicShelves::clear24() noexcept
{
    for (size_t i = 3; i < sections.size(); ++i)
        sections[i].clearState();
}

void DynamicShelves::clear() noexcept
{
    for (auto& s : sections)
        s.clearState();
}

//==============================================================================
namespace
{
    /** |(1 - R W^2 + i k sqrt(R) W) / (1 - W^2 + i k W)|^2: one analogue shelf section,
        as a power ratio (the square of the magnitude, so without square roots). */
    double shelfPower (double omega, double ratio, double k)
    {
        const auto numeratorRe = 1.0 - ratio * omega * omega;
        const auto numeratorIm = k * std::sqrt (ratio) * omega;
        const auto denominatorRe = 1.0 - omega * omega;
        const auto denominatorIm = k * omega;
        return (numeratorRe * numeratorRe + numeratorIm * numeratorIm)
               / (denominatorRe * denominatorRe + denominatorIm * denominatorIm);
    }
}

// Runs at every block end in Dynamic mode, so it takes the tangents of the corners once
// and one logarithm per shelf and slope (10 log10 of power ratios); a 24 dB shelf's two
// sections share theirs, and a slope that has no weight in the blend is skipped.
std::array<float, 4> DynamicShelves::heardGainReduction (const std::array<float, 4>& reductionDb,
                                                         const std::array<float, 3>& frequencies,
                                                         float slopeBlend, double sampleRate)
{
    const auto fs = sampleRate;
    const auto pi = 3.141592653589793;
    const auto blend = (double) slopeBlend;

    double gains[4], corners[3];

    for (size_t b = 0; b < 4; ++b)
        gains[b] = std::max ((double) std::pow (10.0f, reductionDb[b] / 20.0f), 1.0e-4);

    for (size_t j = 0; j < 3; ++j)
        corners[j] = std::tan (pi * (double) frequencies[j] / fs);

    std::array<float, 4> heard {};

    for (size_t b = 0; b < 4; ++b)
    {
        const auto lo = b == 0 ? 20.0 : (double) frequencies[b - 1];
        const auto hi = b == 3 ? 20000.0 : (double) frequencies[b];
        const auto centre = std::min (std::sqrt (lo * hi), 0.45 * fs);
        const auto w = std::tan (pi * centre / fs);

        auto m = 20.0 * std::log10 (gains[0]);
        auto previous = gains[0];

        for (size_t j = 0; j < 3; ++j)
        {
            const auto ratio = gains[j + 1] / previous;
            double db12 = 0.0, db24 = 0.0;

            if (blend < 1.0)
            {
                const auto omega = w / (corners[j] * std::sqrt (std::sqrt (ratio)));
                db12 = 10.0 * std::log10 (shelfPower (omega, ratio, 1.41421356));
            }

            if (blend > 0.0)
            {
                const auto ratio24 = std::sqrt (ratio);
                const auto omega = w / (corners[j] * std::sqrt (std::sqrt (ratio24)));
                db24 = 10.0 * std::log10 (shelfPower (omega, ratio24, k1) * shelfPower (omega, ratio24, k2));
            }

            m += db12 + (db24 - db12) * blend;
            previous = gains[j + 1];
        }

        heard[b] = std::min ((float) m, 0.0f);
    }

    return heard;
}

} // namespace kavri
