#include "kavri/dsp/DynamicShelves.h"
#include "kavri/dsp/EngineMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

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

    parts = {};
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

    std::array<float, 4> flooredGains;
    store (flooredGains, floored);

    // The three shelves side by side (a fourth lane rides along at ratio 1): each
    // section's coefficients exactly as ShelfSection::setGain() computes them.
    const auto ratio = Float4 { floored[1], floored[2], floored[3], 1.0f } / Float4 { floored[0], floored[1], floored[2], 1.0f };

    // Coefficients of the three sections from `first` on, as ShelfSection::setGain()
    // computes them, for the gains (floored) and the corners' g = tangent * gain^(1/4).
    auto store3 = [this] (size_t first, Float4 gain, Float4 rootGain, Float4 g) noexcept {
        Float4 k;
        for (size_t j = 0; j < 3; ++j)
            k[j] = sections[first + j].k;
        k[3] = k[0];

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

    // The corners' tangents: a crossover's three sections share theirs (setFrequencies()).
    const Float4 tangent { sections[0].tangent, sections[1].tangent, sections[2].tangent, sections[0].tangent };

    auto update = [&] (Float4 gain, std::initializer_list<size_t> firsts) noexcept {
        gain = max (gain, splat (1.0e-6f));
        const auto rootGain = sqrt (gain);
        const auto g = sqrt (rootGain) * tangent;

        for (const auto first : firsts)
            store3 (first, gain, rootGain, g);
    };

    if (slopeBlend < 1.0f)
    {
        rescale12 (flooredGains);
        update (max (ratio, splat (1.0e-6f)), { 0 });
    }

    if (need24)
    {
        rescale24 (flooredGains);

        // Each section of the pair takes half the step in dB.
        update (sqrt (ratio), { 3, 6 });
    }
}

//==============================================================================
namespace
{
    using enginemath::Float4;
    using Sections = std::array<ShelfSection, 9>;
    using Parts = std::array<DynamicShelves::StateParts, 9>;

    // A state as one vector, in the order a section holds it: ic1eq of channels 0 and 1,
    // then ic2eq of channels 0 and 1; a part's state is held in the same order.
    static_assert (offsetof (ShelfSection, ic2eq) == offsetof (ShelfSection, ic1eq) + 2 * sizeof (float));

    inline Float4 stateOf (const ShelfSection& s) noexcept
    {
        Float4 v;
        std::memcpy (&v, reinterpret_cast<const char*> (&s) + offsetof (ShelfSection, ic1eq), sizeof (v));
        return v;
    }

    inline void setState (ShelfSection& s, Float4 v) noexcept
    {
        std::memcpy (reinterpret_cast<char*> (&s) + offsetof (ShelfSection, ic1eq), &v, sizeof (v));
    }

    inline Float4 stateOf (const DynamicShelves::StateParts& p, int part) noexcept
    {
        Float4 v;
        std::memcpy (&v, p.state[part], sizeof (v));
        return v;
    }

    inline void setState (DynamicShelves::StateParts& p, int part, Float4 v) noexcept { std::memcpy (p.state[part], &v, sizeof (v)); }

    //==============================================================================
    // Rescaling: the whole's share that is not kept apart by `rest`, each kept part by its
    // own factor. With every factor 1 the whole comes out exactly as it was (its parts
    // are added times 0).

    void rescaleWhole (ShelfSection& s, float factor) noexcept { setState (s, stateOf (s) * factor); }

    void rescaleWithPart (ShelfSection& s, DynamicShelves::StateParts& p, float rest, float part0) noexcept
    {
        const auto whole = stateOf (s), first = stateOf (p, 0);
        setState (s, whole * rest + first * (part0 - rest));
        setState (p, 0, first * part0);
    }

    void rescaleWithTwoParts (ShelfSection& s, DynamicShelves::StateParts& p, float rest, float part0, float part1) noexcept
    {
        const auto whole = stateOf (s), first = stateOf (p, 0), second = stateOf (p, 1);
        setState (s, whole * rest + first * (part0 - rest) + second * (part1 - rest));
        setState (p, 0, first * part0);
        setState (p, 1, second * part1);
    }

    /** new / old band gains as factors, and the old ones replaced; false when none moved. */
    bool gainFactors (std::array<float, 4>& old, const std::array<float, 4>& now, Float4& factors) noexcept
    {
        if (old == now)
            return false;

        factors = enginemath::load (now) / enginemath::load (old);
        old = now;
        return true;
    }
} // namespace

// The 12 dB chain. Crossover 1's section sees the input scaled by band 1's gain and
// nothing else. The section at crossover j = 2, 3 sees what came from below crossover
// j - 1 (its predecessor's low-pass path, at band j - 1's gain) and what came from
// above it (at band j's gain); the second is kept as part 0.
void DynamicShelves::rescale12 (const std::array<float, 4>& flooredGains) noexcept
{
    enginemath::Float4 f;

    if (! gainFactors (gainsOf12, flooredGains, f))
        return;

    rescaleWhole (sections[0], f[0]);
    rescaleWithPart (sections[1], parts[1], f[0], f[1]);
    rescaleWithPart (sections[2], parts[2], f[1], f[2]);
}

// The 24 dB chain. The first section of the pair at crossover j is split like the 12 dB
// section there. The second sees three parts: what came from below crossover j - 1
// (band j - 1's gain), the first section's low-pass output of what came from above it
// (band j's gain, part 0), and that part's band-pass and high-pass outputs, which carry
// half of the pair's step (the geometric mean of bands j and j + 1, part 1). At
// crossover 1 nothing comes from below, and the first section's low-pass output is the
// rest of the second's state.
void DynamicShelves::rescale24 (const std::array<float, 4>& flooredGains) noexcept
{
    enginemath::Float4 f;

    if (! gainFactors (gainsOf24, flooredGains, f))
        return;

    const auto half = enginemath::sqrt (f * enginemath::Float4 { f[1], f[2], f[3], f[3] }); // bands 1-2, 2-3, 3-4

    rescaleWhole (sections[3], f[0]);
    rescaleWithPart (sections[6], parts[6], f[0], half[0]);
    rescaleWithPart (sections[4], parts[4], f[0], f[1]);
    rescaleWithTwoParts (sections[7], parts[7], f[0], f[1], half[1]);
    rescaleWithPart (sections[5], parts[5], f[1], f[2]);
    rescaleWithTwoParts (sections[8], parts[8], f[1], f[2], half[2]);
}

//==============================================================================
namespace
{
    // Both channels side by side: a section's whole state in lanes 0 and 1 of the two
    // integrator vectors, one of its parts in lanes 2 and 3, so that a section with one
    // part costs what one without costs. A second part has vectors of its own.
    struct Lanes
    {
        Float4 ic1, ic2;
    };

    /** Lanes 0 and 1 of a, then lanes 0 and 1 of b. */
    inline Float4 lowsOf (Float4 a, Float4 b) noexcept { return Float4 { a[0], a[1], b[0], b[1] }; }

    /** Lanes 2 and 3 of a, then lanes 2 and 3 of b. */
    inline Float4 highsOf (Float4 a, Float4 b) noexcept { return Float4 { a[2], a[3], b[2], b[3] }; }

    /** Lanes 0 and 1 of a, then lanes 2 and 3 of b. */
    inline Float4 lowOfHighOf (Float4 a, Float4 b) noexcept { return Float4 { a[0], a[1], b[2], b[3] }; }

    /** Two states (ic1eq of both channels, ic2eq of both channels) as lanes. */
    inline Lanes lanesOf (Float4 whole, Float4 part) noexcept { return { lowsOf (whole, part), highsOf (whole, part) }; }

    /** And back: the first and the second state. */
    inline Float4 firstOf (const Lanes& l) noexcept { return lowsOf (l.ic1, l.ic2); }
    inline Float4 secondOf (const Lanes& l) noexcept { return highsOf (l.ic1, l.ic2); }

    /** One section's step on every lane: its output, and its low-pass output. */
    struct Step
    {
        Float4 out, lowPass;
    };

    inline Step step (const ShelfSection& s, Lanes& l, Float4 v) noexcept
    {
        const auto e = v - l.ic2;
        const auto bp = s.a1 * l.ic1 + s.a2 * e;
        const auto lp = l.ic2 + s.a2 * l.ic1 + s.a3 * e;
        l.ic1 = 2.0f * bp - l.ic1;
        l.ic2 = 2.0f * lp - l.ic2;

        const auto hp = v - s.k * bp - lp;
        return { s.hpGain * hp + s.bpGain * bp + lp, lp };
    }

    inline Step stepWhole (ShelfSection& s, Float4 v) noexcept
    {
        auto l = lanesOf (stateOf (s), Float4 {});
        const auto result = step (s, l, v);
        setState (s, firstOf (l));
        return result;
    }

    /** v: the whole's input in lanes 0 and 1, part 0's in lanes 2 and 3. */
    inline Step stepWithPart (ShelfSection& s, DynamicShelves::StateParts& p, Float4 v) noexcept
    {
        auto l = lanesOf (stateOf (s), stateOf (p, 0));
        const auto result = step (s, l, v);
        setState (s, firstOf (l));
        setState (p, 0, secondOf (l));
        return result;
    }

    /** As stepWithPart, and part 1 with its input in lanes 2 and 3 of second. */
    inline Step stepWithTwoParts (ShelfSection& s, DynamicShelves::StateParts& p, Float4 v, Float4 second) noexcept
    {
        auto l = lanesOf (stateOf (s), stateOf (p, 0));
        auto l2 = lanesOf (Float4 {}, stateOf (p, 1));
        const auto result = step (s, l, v);
        step (s, l2, second);
        setState (s, firstOf (l));
        setState (p, 0, secondOf (l));
        setState (p, 1, secondOf (l2));
        return result;
    }

    /** A section's input: the previous output in lanes 0 and 1, and what of it did not
        come through the previous section's low-pass path in lanes 2 and 3. */
    inline Float4 wholeAndAbove (const Step& previous) noexcept { return lowsOf (previous.out, previous.out - previous.lowPass); }

    Float4 twelveDb (Sections& s, Parts& p, Float4 v) noexcept
    {
        const auto a = stepWhole (s[0], v);
        const auto b = stepWithPart (s[1], p[1], wholeAndAbove (a));
        return stepWithPart (s[2], p[2], wholeAndAbove (b)).out;
    }

    Float4 twentyFourDb (Sections& s, Parts& p, Float4 v) noexcept
    {
        // Crossover 1: everything is band 1's; the second section keeps apart the first's
        // band-pass and high-pass outputs.
        const auto a = stepWhole (s[3], v);
        auto b = stepWithPart (s[6], p[6], wholeAndAbove (a));

        // Crossovers 2 and 3: the first section keeps apart what came from above the
        // crossover below; the second, that part's low-pass output (part 0) and the rest
        // of its output (part 1).
        for (const auto& [first, second] : { std::pair<size_t, size_t> { 4, 7 }, std::pair<size_t, size_t> { 5, 8 } })
        {
            const auto d = stepWithPart (s[first], p[first], wholeAndAbove (b));
            b = stepWithTwoParts (s[second], p[second], lowOfHighOf (d.out, d.lowPass), d.out - d.lowPass);
        }

        return b.out;
    }

    //==============================================================================
    // One channel, the same chains on scalars.
    struct ScalarStep
    {
        float out, lowPass;
    };

    inline ScalarStep step (const ShelfSection& s, float& ic1, float& ic2, float v) noexcept
    {
        const auto e = v - ic2;
        const auto bp = s.a1 * ic1 + s.a2 * e;
        const auto lp = ic2 + s.a2 * ic1 + s.a3 * e;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;

        const auto hp = v - s.k * bp - lp;
        return { s.hpGain * hp + s.bpGain * bp + lp, lp };
    }

    ScalarStep stepWhole (ShelfSection& s, int ch, float v) noexcept { return step (s, s.ic1eq[ch], s.ic2eq[ch], v); }

    ScalarStep stepPart (const ShelfSection& s, DynamicShelves::StateParts& p, int part, int ch, float v) noexcept
    {
        return step (s, p.state[part][ch], p.state[part][2 + ch], v);
    }

    float twelveDb (Sections& s, Parts& p, int ch, float v) noexcept
    {
        const auto a = stepWhole (s[0], ch, v);
        const auto b = stepWhole (s[1], ch, a.out);
        stepPart (s[1], p[1], 0, ch, a.out - a.lowPass);
        const auto c = stepWhole (s[2], ch, b.out);
        stepPart (s[2], p[2], 0, ch, b.out - b.lowPass);
        return c.out;
    }

    float twentyFourDb (Sections& s, Parts& p, int ch, float v) noexcept
    {
        const auto a = stepWhole (s[3], ch, v);
        auto b = stepWhole (s[6], ch, a.out);
        stepPart (s[6], p[6], 0, ch, a.out - a.lowPass);

        for (const auto& [first, second] : { std::pair<size_t, size_t> { 4, 7 }, std::pair<size_t, size_t> { 5, 8 } })
        {
            const auto d = stepWhole (s[first], ch, b.out);
            const auto fromAbove = stepPart (s[first], p[first], 0, ch, b.out - b.lowPass);
            b = stepWhole (s[second], ch, d.out);
            stepPart (s[second], p[second], 0, ch, fromAbove.lowPass);
            stepPart (s[second], p[second], 1, ch, fromAbove.out - fromAbove.lowPass);
        }

        return b.out;
    }
} // namespace

float DynamicShelves::process (int channel, float x, float slopeBlend, bool need24) noexcept
{
    const auto v = x * inputGain;
    float y24 = 0.0f;

    if (need24)
    {
        y24 = twentyFourDb (sections, parts, channel, v);

        if (slopeBlend >= 1.0f)
            return y24;
    }

    const auto y12 = twelveDb (sections, parts, channel, v);

    if (need24)
        return y12 + (y24 - y12) * slopeBlend;

    return y12;
}

void DynamicShelves::process (float x0, float x1, float& y0, float& y1, float slopeBlend, bool need24) noexcept
{
    const auto v = Float4 { x0, x1, 0.0f, 0.0f } * inputGain;
    Float4 y24 {}, y;

    if (need24)
        y24 = twentyFourDb (sections, parts, v);

    if (need24 && slopeBlend >= 1.0f)
    {
        y = y24;
    }
    else
    {
        const auto y12 = twelveDb (sections, parts, v);
        y = need24 ? y12 + (y24 - y12) * slopeBlend : y12;
    }

    y0 = y[0];
    y1 = y[1];
}

void DynamicShelves::clear24() noexcept
{
    for (size_t i = 3; i < sections.size(); ++i)
    {
        sections[i].clearState();
        parts[i] = {};
    }
}

void DynamicShelves::clear() noexcept
{
    for (auto& s : sections)
        s.clearState();

    parts = {};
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
