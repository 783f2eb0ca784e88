#include "kavri/dsp/DynamicShelves.h"
#include "kavri/dsp/EngineMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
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

    parts12 = {};
    parts24 = {};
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

//==============================================================================
namespace
{
    using enginemath::Float4;
    using enginemath::Int4;
    using Sections = std::array<ShelfSection, 9>;

    inline Float4 loadLanes (const float (&lanes)[4]) noexcept
    {
        Float4 v;
        std::memcpy (&v, lanes, sizeof (v));
        return v;
    }

    inline void storeLanes (float (&lanes)[4], Float4 v) noexcept { std::memcpy (lanes, &v, sizeof (v)); }

    // A section's own state as one vector: ic1eq of channels 0 and 1, then ic2eq of both.
    static_assert (offsetof (ShelfSection, ic2eq) == offsetof (ShelfSection, ic1eq) + 2 * sizeof (float));

    inline Float4 wholeState (const ShelfSection& s) noexcept
    {
        Float4 v;
        std::memcpy (&v, reinterpret_cast<const char*> (&s) + offsetof (ShelfSection, ic1eq), sizeof (v));
        return v;
    }

    inline void setWholeState (ShelfSection& s, Float4 v) noexcept
    {
        std::memcpy (reinterpret_cast<char*> (&s) + offsetof (ShelfSection, ic1eq), &v, sizeof (v));
    }

    /** Lanes 0 and 1 of a, lanes 2 and 3 of b. */
    inline Float4 halves (Float4 a, Float4 b) noexcept { return Float4 { a[0], a[1], b[2], b[3] }; }

    /** One slot up: lanes 2 and 3 of a into lanes 0 and 1, lanes 0 and 1 of b into lanes 2 and 3. */
    inline Float4 slotUp (Float4 a, Float4 b) noexcept { return Float4 { a[2], a[3], b[0], b[1] }; }

    /** Two slots side by side, each both channels. */
    inline Float4 slots (float low, float high) noexcept { return Float4 { low, low, high, high }; }

    //==============================================================================
    /** One section of a chain: which of the nine, how many vectors of two slots its state
        parts take (and where they start in the chain's storage), and its first routing
        slot.

        A section's part at position p sits in slot p + 1; slot 0 is the whole. The
        routing parts are the top ones, from the first routing slot on: the part of the
        band right below the section's corner and, in the second section of a 24 dB
        shelf, the parts the first section already moved into the transition. Their
        low-pass output stays at their position, their band-pass output moves one
        position up and their high-pass output two. Every other part's output stays where
        it is: content below the band of this corner keeps the position it had when it
        passed its own band's corner. */
    struct Stage
    {
        size_t section, vectors;
        int firstRouting;
        size_t offset;
    };

    // 12 dB: positions in half bands (band 1, the middle of crossover 1's step, band 2, ...).
    struct Chain12
    {
        static constexpr Stage stages[] { { 0, 1, 1, 0 }, { 1, 2, 3, 1 }, { 2, 3, 5, 3 } };
    };

    // 24 dB: positions in quarter bands; each section takes half of its crossover's step.
    struct Chain24
    {
        static constexpr Stage stages[] { { 3, 1, 1, 0 }, { 6, 2, 1, 1 }, { 4, 3, 5, 3 }, { 7, 4, 5, 6 }, { 5, 5, 9, 10 }, { 8, 6, 9, 15 } };
    };

    constexpr size_t mostVectors = 6; // the last 24 dB section's

    /** The vectors a chain's parts take in all. */
    template <typename Chain>
    constexpr size_t partVectors() noexcept
    {
        constexpr auto last = Chain::stages[std::size (Chain::stages) - 1];
        return last.offset + last.vectors;
    }

    constexpr Int4 slotMask (bool lowSlot, bool highSlot) noexcept
    {
        return Int4 { lowSlot ? -1 : 0, lowSlot ? -1 : 0, highSlot ? -1 : 0, highSlot ? -1 : 0 };
    }

    inline Float4 masked (Float4 v, Int4 mask) noexcept { return enginemath::asFloat (enginemath::asInt (v) & mask); }

    /** A section's outputs on all its slots: the shelf's output, and its low-pass, damped
        band-pass and high-pass outputs without the section's gains. */
    template <size_t vectors>
    struct Outputs
    {
        Float4 shelf[vectors], lowPass[vectors], bandPass[vectors], highPass[vectors];
    };

    /** Input of the next section's vector k (slots 2k and 2k + 1). A part holds its
        content per unit of its position's gain, so what moves up from a routing part
        carries none of the section's gains: its band-pass output moves one position up
        (the square root of the section's gain more) and its high-pass output two (the
        whole gain more). A staying part passes its shelf's output on. */
    template <size_t vectors, int firstRouting, size_t k>
    inline Float4 nextInput (const Outputs<vectors>& o) noexcept
    {
        constexpr int slotCount = 2 * (int) vectors, low = 2 * (int) k, high = low + 1;
        constexpr auto routes = [] (int slot) { return slot >= firstRouting && slot < slotCount; };
        constexpr auto stays = [] (int slot) { return slot >= 0 && slot < firstRouting; };

        Float4 sum {};

        if constexpr (k < vectors)
            sum = masked (o.shelf[k], slotMask (stays (low), stays (high))) + masked (o.lowPass[k], slotMask (routes (low), routes (high)));

        if constexpr (routes (low - 1) || routes (high - 1))
        {
            Float4 below {}, here {};

            if constexpr (k > 0)
                below = o.bandPass[k - 1];

            if constexpr (k < vectors)
                here = o.bandPass[k];

            sum += masked (slotUp (below, here), slotMask (routes (low - 1), routes (high - 1)));
        }

        if constexpr (k > 0 && (routes (low - 2) || routes (high - 2)))
            sum += masked (o.highPass[k - 1], slotMask (routes (low - 2), routes (high - 2)));

        if constexpr (k == 0)
            return halves (o.shelf[0], sum); // the whole's own output, exactly
        else
            return sum;
    }

    template <size_t vectors, int firstRouting, size_t... k>
    inline void nextInputs (const Outputs<vectors>& o, Float4* next, std::index_sequence<k...>) noexcept
    {
        ((next[k] = nextInput<vectors, firstRouting, k> (o)), ...);
    }

    /** One section's step on all its slots. The whole (slot 0) runs the section's own
        arithmetic on its own state, the parts the same on theirs. With oneChannel, only
        the lanes keep selects take their new states. Writes the next section's inputs
        unless this is the chain's last section; returns the whole's output in lanes 0
        and 1. */
    template <typename Chain, size_t index, bool oneChannel>
    inline Float4 runStage (Sections& sections, float (*ic1)[4], float (*ic2)[4], const Float4* in, Float4* next, Int4 keep) noexcept
    {
        constexpr auto stage = Chain::stages[index];
        constexpr size_t vectors = stage.vectors;
        auto& s = sections[stage.section];
        ic1 += stage.offset;
        ic2 += stage.offset;

        Outputs<vectors> o;

        for (size_t k = 0; k < vectors; ++k)
        {
            auto c1 = loadLanes (ic1[k]), c2 = loadLanes (ic2[k]);

            if (k == 0)
            {
                const auto whole = wholeState (s);
                c1 = halves (whole, c1);
                c2 = Float4 { whole[2], whole[3], c2[2], c2[3] };
            }

            const auto v = in[k];
            const auto e = v - c2;
            const auto bp = s.a1 * c1 + s.a2 * e;
            const auto lp = c2 + s.a2 * c1 + s.a3 * e;
            auto n1 = 2.0f * bp - c1;
            auto n2 = 2.0f * lp - c2;

            if constexpr (oneChannel)
            {
                n1 = enginemath::select (keep, n1, c1);
                n2 = enginemath::select (keep, n2, c2);
            }

            storeLanes (ic1[k], n1);
            storeLanes (ic2[k], n2);

            if (k == 0)
                setWholeState (s, Float4 { n1[0], n1[1], n2[0], n2[1] });

            const auto dampedBp = s.k * bp;
            const auto hp = v - dampedBp - lp;
            o.shelf[k] = s.hpGain * hp + s.bpGain * bp + lp;
            o.lowPass[k] = lp;
            o.bandPass[k] = dampedBp;
            o.highPass[k] = hp;
        }

        if constexpr (index + 1 < std::size (Chain::stages))
            nextInputs<vectors, stage.firstRouting> (o, next, std::make_index_sequence<vectors + 1> {});

        return o.shelf[0];
    }

    /** The input through every section of a chain: the whole, scaled by band 1's gain, in
        lanes 0 and 1 of v, and the unscaled input, which the band 1 part holds per unit
        of that gain, in lanes 2 and 3. Returns the whole's output in lanes 0 and 1. */
    template <typename Chain, bool oneChannel, size_t... i>
    inline Float4 runChain (Sections& sections, float (*ic1)[4], float (*ic2)[4], Float4 v, Int4 keep, std::index_sequence<i...>) noexcept
    {
        Float4 a[mostVectors + 1], b[mostVectors + 1];
        Float4* in = a;
        Float4* next = b;
        in[0] = v;
        Float4 out {};

        ((out = runStage<Chain, i, oneChannel> (sections, ic1, ic2, in, next, keep), std::swap (in, next)), ...);
        return out;
    }

    template <typename Chain, bool oneChannel>
    inline Float4 runChain (Sections& sections, float (*ic1)[4], float (*ic2)[4], Float4 v, Int4 keep = Int4 {}) noexcept
    {
        return runChain<Chain, oneChannel> (sections, ic1, ic2, v, keep, std::make_index_sequence<std::size (Chain::stages)> {});
    }

    //==============================================================================
    /** Each section's own state moved by as much as its parts' scale moved: a part holds
        its content per unit of its position's gain, so it stands for that gain times what
        it holds. gainSteps: each slot's gain, new minus old; slot 0 (the whole) has none,
        so the whole's lanes kept with the parts add nothing. */
    template <typename Chain, size_t... i>
    inline void moveWholes (Sections& sections, const float (*ic1)[4], const float (*ic2)[4], const Float4* gainSteps,
                            std::index_sequence<i...>) noexcept
    {
        const auto moveWhole = [&] (const Stage& stage) {
            Float4 moved1 {}, moved2 {};

            for (size_t k = 0; k < stage.vectors; ++k)
            {
                moved1 += gainSteps[k] * loadLanes (ic1[stage.offset + k]);
                moved2 += gainSteps[k] * loadLanes (ic2[stage.offset + k]);
            }

            // Both slots of a vector hold channels 0 and 1: add them up per channel.
            auto& s = sections[stage.section];
            setWholeState (s, wholeState (s) + (Float4 { moved1[0], moved1[1], moved2[0], moved2[1] } + Float4 { moved1[2], moved1[3], moved2[2], moved2[3] }));
        };

        (moveWhole (Chain::stages[i]), ...);
    }

    template <typename Chain, size_t numVectors>
    inline void followGains (Sections& sections, const float (*ic1)[4], const float (*ic2)[4], float (&slotGains)[numVectors][4],
                             const Float4 (&now)[numVectors]) noexcept
    {
        Float4 steps[numVectors];

        for (size_t k = 0; k < numVectors; ++k)
        {
            steps[k] = now[k] - loadLanes (slotGains[k]);
            storeLanes (slotGains[k], now[k]);
        }

        moveWholes<Chain> (sections, ic1, ic2, steps, std::make_index_sequence<std::size (Chain::stages)> {});
    }
} // namespace

//==============================================================================
void DynamicShelves::updateGains (const std::array<float, 4>& bandGains, float slopeBlend, bool need24) noexcept
{
    using namespace enginemath;
    static_assert (std::extent_v<decltype (parts12.ic1)> == partVectors<Chain12>() && std::extent_v<decltype (slotGains12)> == Chain12::stages[2].vectors);
    static_assert (std::extent_v<decltype (parts24.ic1)> == partVectors<Chain24>() && std::extent_v<decltype (slotGains24)> == Chain24::stages[5].vectors);

    // -80 dB floor: deeper reductions would make the ratios between neighbours
    // extreme without being audible.
    const auto floored = max (load (bandGains), splat (1.0e-4f));
    inputGain = floored[0];

    std::array<float, 4> flooredGains;
    store (flooredGains, floored);

    // The three shelves side by side (a fourth lane rides along at ratio 1): each
    // section's coefficients exactly as ShelfSection::setGain() computes them.
    const auto ratio = Float4 { floored[1], floored[2], floored[3], 1.0f } / Float4 { floored[0], floored[1], floored[2], 1.0f };

    // The corners' tangents: a crossover's three sections share theirs (setFrequencies()).
    const Float4 tangent { sections[0].tangent, sections[1].tangent, sections[2].tangent, sections[0].tangent };

    // Coefficients of the three sections from `first` on for their gains (floored), with
    // the corners' g = tangent * gain^(1/4). Returns the square roots of the gains.
    auto update = [this, &tangent] (Float4 gain, std::initializer_list<size_t> firsts) noexcept {
        gain = max (gain, splat (1.0e-6f));
        const auto rootGain = sqrt (gain);
        const auto g = sqrt (rootGain) * tangent;

        for (const auto first : firsts)
        {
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
        }

        return rootGain;
    };

    if (slopeBlend < 1.0f)
    {
        const auto rootRatio = update (ratio, { 0 });

        // Band b at position 2b; the middle of the step above it, at 2b + 1, is scaled by
        // the geometric mean of the two gains, which is band b's gain times the square
        // root of the ratio.
        if (flooredGains != gainsOf12)
        {
            gainsOf12 = flooredGains;
            const auto middle = floored * rootRatio;
            const Float4 now[3] { slots (0.0f, floored[0]), slots (middle[0], floored[1]), slots (middle[1], floored[2]) };
            followGains<Chain12> (sections, parts12.ic1, parts12.ic2, slotGains12, now);
        }
    }

    if (need24)
    {
        // Each section of the pair takes half the step in dB.
        const auto halfRatio = sqrt (ratio);
        const auto quarterRatio = update (halfRatio, { 3, 6 });

        // Band b at position 4b; the quarters of the step above it, at 4b + 1 .. 4b + 3,
        // are scaled by band b's gain times the ratio to the power of 1/4, 1/2 and 3/4.
        if (flooredGains != gainsOf24)
        {
            gainsOf24 = flooredGains;
            const auto quarter = floored * quarterRatio, middle = floored * halfRatio, threeQuarters = middle * quarterRatio;
            const Float4 now[6] { slots (0.0f, floored[0]), slots (quarter[0], middle[0]), slots (threeQuarters[0], floored[1]),
                                  slots (quarter[1], middle[1]), slots (threeQuarters[1], floored[2]), slots (quarter[2], middle[2]) };
            followGains<Chain24> (sections, parts24.ic1, parts24.ic2, slotGains24, now);
        }
    }
}

//==============================================================================
float DynamicShelves::process (int channel, float x, float slopeBlend, bool need24) noexcept
{
    // Both channels' lanes carry x; only this channel's lanes take their new states.
    const auto scaled = x * inputGain;
    const auto v = Float4 { scaled, scaled, x, x };
    const auto keep = channel == 0 ? Int4 { -1, 0, -1, 0 } : Int4 { 0, -1, 0, -1 };
    const auto lane = (size_t) (channel == 0 ? 0 : 1);
    float y24 = 0.0f;

    if (need24)
    {
        y24 = runChain<Chain24, true> (sections, parts24.ic1, parts24.ic2, v, keep)[lane];

        if (slopeBlend >= 1.0f)
            return y24;
    }

    const auto y12 = runChain<Chain12, true> (sections, parts12.ic1, parts12.ic2, v, keep)[lane];

    if (need24)
        return y12 + (y24 - y12) * slopeBlend;

    return y12;
}

void DynamicShelves::process (float x0, float x1, float& y0, float& y1, float slopeBlend, bool need24) noexcept
{
    const auto v = Float4 { x0 * inputGain, x1 * inputGain, x0, x1 };
    Float4 y24 {}, y;

    if (need24)
        y24 = runChain<Chain24, false> (sections, parts24.ic1, parts24.ic2, v);

    if (need24 && slopeBlend >= 1.0f)
    {
        y = y24;
    }
    else
    {
        const auto y12 = runChain<Chain12, false> (sections, parts12.ic1, parts12.ic2, v);
        y = need24 ? y12 + (y24 - y12) * slopeBlend : y12;
    }

    y0 = y[0];
    y1 = y[1];
}

void DynamicShelves::clear24() noexcept
{
    for (size_t i = 3; i < sections.size(); ++i)
        sections[i].clearState();

    parts24 = {};
}

void DynamicShelves::clear() noexcept
{
    for (auto& s : sections)
        s.clearState();

    parts12 = {};
    parts24 = {};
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
