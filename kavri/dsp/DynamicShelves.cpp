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
    writeSections (sections); // the present gains, for the coefficients below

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
    readTriples();
}

void DynamicShelves::setFrequencies (const std::array<float, 3>& crossoverHz) noexcept
{
    writeSections (sections);

    for (size_t j = 0; j < 3; ++j)
    {
        sections[j].setFrequency (crossoverHz[j]);
        sections[j + 3].setFrequency (crossoverHz[j]);
        sections[j + 6].setFrequency (crossoverHz[j]);
    }

    readTriples();
}

//==============================================================================
namespace
{
    using enginemath::Float4;
    using enginemath::Int4;

    inline Float4 loadLanes (const float (&lanes)[4]) noexcept
    {
        Float4 v;
        std::memcpy (&v, lanes, sizeof (v));
        return v;
    }

    inline void storeLanes (float (&lanes)[4], Float4 v) noexcept { std::memcpy (lanes, &v, sizeof (v)); }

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
        and 1. The arithmetic per lane is ShelfSection::process()'s. */
    template <typename Chain, size_t index, bool oneChannel, typename Triples>
    inline Float4 runStage (const Triples& triples, float (*ic1)[4], float (*ic2)[4], const Float4* in, Float4* next, Int4 keep) noexcept
    {
        constexpr auto stage = Chain::stages[index];
        constexpr size_t vectors = stage.vectors, lane = stage.section % 3;
        const auto& t = triples[stage.section / 3];
        const auto a1 = enginemath::splat (t.now.a1[lane]), a2 = enginemath::splat (t.now.a2[lane]), a3 = enginemath::splat (t.now.a3[lane]);
        const auto k = enginemath::splat (t.k[lane]), hpGain = enginemath::splat (t.now.gain[lane]), bpGain = enginemath::splat (t.now.bpGain[lane]);
        ic1 += stage.offset;
        ic2 += stage.offset;

        Outputs<vectors> o;

        for (size_t v = 0; v < vectors; ++v)
        {
            const auto c1 = loadLanes (ic1[v]), c2 = loadLanes (ic2[v]);
            const auto x = in[v];
            const auto e = x - c2;
            const auto bp = a1 * c1 + a2 * e;
            const auto lp = c2 + a2 * c1 + a3 * e;
            auto n1 = 2.0f * bp - c1;
            auto n2 = 2.0f * lp - c2;

            if constexpr (oneChannel)
            {
                n1 = enginemath::select (keep, n1, c1);
                n2 = enginemath::select (keep, n2, c2);
            }

            storeLanes (ic1[v], n1);
            storeLanes (ic2[v], n2);

            const auto dampedBp = k * bp;
            const auto hp = x - dampedBp - lp;
            o.shelf[v] = hpGain * hp + bpGain * bp + lp;
            o.lowPass[v] = lp;
            o.bandPass[v] = dampedBp;
            o.highPass[v] = hp;
        }

        if constexpr (index + 1 < std::size (Chain::stages))
            nextInputs<vectors, stage.firstRouting> (o, next, std::make_index_sequence<vectors + 1> {});

        return o.shelf[0];
    }

    /** The input through every section of a chain: the whole, scaled by band 1's gain, in
        lanes 0 and 1 of v, and the unscaled input, which the band 1 part holds per unit
        of that gain, in lanes 2 and 3. Returns the whole's output in lanes 0 and 1. */
    template <typename Chain, bool oneChannel, typename Triples, size_t... i>
    inline Float4 runChain (const Triples& triples, float (*ic1)[4], float (*ic2)[4], Float4 v, Int4 keep, std::index_sequence<i...>) noexcept
    {
        Float4 a[mostVectors + 1], b[mostVectors + 1];
        Float4* in = a;
        Float4* next = b;
        in[0] = v;
        Float4 out {};

        ((out = runStage<Chain, i, oneChannel> (triples, ic1, ic2, in, next, keep), std::swap (in, next)), ...);
        return out;
    }

    template <typename Chain, bool oneChannel, typename Triples>
    inline Float4 runChain (const Triples& triples, float (*ic1)[4], float (*ic2)[4], Float4 v, Int4 keep = Int4 {}) noexcept
    {
        return runChain<Chain, oneChannel> (triples, ic1, ic2, v, keep, std::make_index_sequence<std::size (Chain::stages)> {});
    }

    //==============================================================================
    /** Each section's own state moved by as much as its parts' scale moved: a part holds
        its content per unit of its position's gain, so it stands for that gain times what
        it holds. gainSteps: each slot's gain, new minus old; slot 0 (the whole) has none,
        so the whole adds nothing to its own move. */
    template <typename Chain, size_t... i>
    inline void moveWholes (float (*ic1)[4], float (*ic2)[4], const Float4* gainSteps, std::index_sequence<i...>) noexcept
    {
        const auto moveWhole = [&] (const Stage& stage) {
            Float4 moved1 {}, moved2 {};

            for (size_t k = 0; k < stage.vectors; ++k)
            {
                moved1 += gainSteps[k] * loadLanes (ic1[stage.offset + k]);
                moved2 += gainSteps[k] * loadLanes (ic2[stage.offset + k]);
            }

            // Both slots of a vector hold channels 0 and 1: the moves per channel, of
            // both states at once, added to the whole's lanes (0 and 1) of each.
            const auto moved = __builtin_shufflevector (moved1, moved2, 0, 1, 4, 5) + __builtin_shufflevector (moved1, moved2, 2, 3, 6, 7);
            auto& whole1 = ic1[stage.offset];
            auto& whole2 = ic2[stage.offset];
            const auto c1 = loadLanes (whole1), c2 = loadLanes (whole2);
            storeLanes (whole1, halves (c1 + moved, c1));
            storeLanes (whole2, halves (c2 + __builtin_shufflevector (moved, moved, 2, 3, 2, 3), c2));
        };

        (moveWhole (Chain::stages[i]), ...);
    }

    template <typename Chain, size_t numVectors>
    inline void followGains (float (*ic1)[4], float (*ic2)[4], float (&slotGains)[numVectors][4], const Float4 (&now)[numVectors]) noexcept
    {
        Float4 steps[numVectors];

        for (size_t k = 0; k < numVectors; ++k)
        {
            steps[k] = now[k] - loadLanes (slotGains[k]);
            storeLanes (slotGains[k], now[k]);
        }

        moveWholes<Chain> (ic1, ic2, steps, std::make_index_sequence<std::size (Chain::stages)> {});
    }

    /** Where a chain keeps a section's own state: the lanes 0 and 1 of its stage's
        first vector. */
    template <typename Chain>
    constexpr size_t wholeVector (size_t section) noexcept
    {
        for (const auto& stage : Chain::stages)
            if (stage.section == section)
                return stage.offset;

        return 0;
    }

    inline bool anyDifferent (Float4 a, Float4 b) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps (_mm_cmpneq_ps ((__m128) a, (__m128) b)) != 0;
#else
        const auto different = a != b;
        return (different[0] | different[1] | different[2] | different[3]) != 0;
#endif
    }
} // namespace

//==============================================================================
void DynamicShelves::computeGains (const std::array<float, 4>& bandGains, float slopeBlend, bool need24, GainUpdate& update) const noexcept
{
    using namespace enginemath;

    // -80 dB floor: deeper reductions would make the ratios between neighbours
    // extreme without being audible.
    const auto floored = max (loadVector (bandGains), splat (1.0e-4f));
    update.floored = floored;

    // The three shelves side by side (a fourth lane rides along at ratio 1): each
    // section's coefficients exactly as ShelfSection::setGain() computes them, with the
    // corners' g = tangent * gain^(1/4).
    const auto one = splat (1.0f);
    const auto ratio = __builtin_shufflevector (floored, one, 1, 2, 3, 4) / __builtin_shufflevector (floored, one, 0, 1, 2, 4);

    // The coefficients of the sections of the given dampings for these gains; the
    // sections of a crossover share its tangent. Returns the square roots of the gains.
    const auto coefficients = [this, &update] (Float4 gain, std::initializer_list<size_t> dampings) noexcept {
        gain = max (gain, splat (1.0e-6f));
        const auto rootGain = sqrt (gain);
        const auto g = sqrt (rootGain) * triples[*dampings.begin()].tangent;

        for (const auto d : dampings)
        {
            const auto k = triples[d].k;
            auto& c = update.coefficients[d];
            c.gain = gain;
            c.a1 = 1.0f / ((k + g) * g + 1.0f);
            c.a2 = c.a1 * g;
            c.a3 = c.a2 * g;
            c.bpGain = k * rootGain;
        }

        return rootGain;
    };

    if (slopeBlend < 1.0f)
        update.rootRatio = coefficients (ratio, { 0 });

    if (need24)
    {
        // Each section of the pair takes half the step in dB.
        update.halfRatio = sqrt (ratio);
        update.quarterRatio = coefficients (update.halfRatio, { 1, 2 });
    }
}

void DynamicShelves::applyGains (const GainUpdate& update, float slopeBlend, bool need24) noexcept
{
    static_assert (std::extent_v<decltype (parts12.ic1)> == partVectors<Chain12>() && std::extent_v<decltype (slotGains12)> == Chain12::stages[2].vectors);
    static_assert (std::extent_v<decltype (parts24.ic1)> == partVectors<Chain24>() && std::extent_v<decltype (slotGains24)> == Chain24::stages[5].vectors);

    const auto floored = update.floored;
    inputGain = floored[0];

    if (slopeBlend < 1.0f)
    {
        triples[0].now = update.coefficients[0];

        // Band b at position 2b; the middle of the step above it, at 2b + 1, is scaled by
        // the geometric mean of the two gains, which is band b's gain times the square
        // root of the ratio.
        if (anyDifferent (floored, gainsOf12))
        {
            gainsOf12 = floored;
            const auto middle = floored * update.rootRatio;
            const Float4 now[3] { slots (0.0f, floored[0]), slots (middle[0], floored[1]), slots (middle[1], floored[2]) };
            followGains<Chain12> (parts12.ic1, parts12.ic2, slotGains12, now);
        }
    }

    if (need24)
    {
        triples[1].now = update.coefficients[1];
        triples[2].now = update.coefficients[2];

        // Band b at position 4b; the quarters of the step above it, at 4b + 1 .. 4b + 3,
        // are scaled by band b's gain times the ratio to the power of 1/4, 1/2 and 3/4.
        if (anyDifferent (floored, gainsOf24))
        {
            gainsOf24 = floored;
            const auto quarter = floored * update.quarterRatio, middle = floored * update.halfRatio, threeQuarters = middle * update.quarterRatio;
            const Float4 now[6] { slots (0.0f, floored[0]), slots (quarter[0], middle[0]), slots (threeQuarters[0], floored[1]),
                                  slots (quarter[1], middle[1]), slots (threeQuarters[1], floored[2]), slots (quarter[2], middle[2]) };
            followGains<Chain24> (parts24.ic1, parts24.ic2, slotGains24, now);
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
        y24 = runChain<Chain24, true> (triples, parts24.ic1, parts24.ic2, v, keep)[lane];

        if (slopeBlend >= 1.0f)
            return y24;
    }

    const auto y12 = runChain<Chain12, true> (triples, parts12.ic1, parts12.ic2, v, keep)[lane];

    if (need24)
        return y12 + (y24 - y12) * slopeBlend;

    return y12;
}

void DynamicShelves::process (float x0, float x1, float& y0, float& y1, float slopeBlend, bool need24) noexcept
{
    const auto v = Float4 { x0 * inputGain, x1 * inputGain, x0, x1 };
    Float4 y24 {}, y;

    if (need24)
        y24 = runChain<Chain24, false> (triples, parts24.ic1, parts24.ic2, v);

    if (need24 && slopeBlend >= 1.0f)
    {
        y = y24;
    }
    else
    {
        const auto y12 = runChain<Chain12, false> (triples, parts12.ic1, parts12.ic2, v);
        y = need24 ? y12 + (y24 - y12) * slopeBlend : y12;
    }

    y0 = y[0];
    y1 = y[1];
}

// The sections' own states are the wholes in the parts.
void DynamicShelves::clear12() noexcept { parts12 = {}; }
void DynamicShelves::clear24() noexcept { parts24 = {}; }

void DynamicShelves::clear() noexcept
{
    parts12 = {};
    parts24 = {};
}

void DynamicShelves::writeSections (std::array<ShelfSection, 9>& into) const noexcept
{
    for (size_t i = 0; i < into.size(); ++i)
    {
        auto& s = into[i];
        const auto& t = triples[i / 3];
        const auto lane = i % 3;
        s.gain = t.now.gain[lane];
        s.a1 = t.now.a1[lane];
        s.a2 = t.now.a2[lane];
        s.a3 = t.now.a3[lane];
        s.hpGain = t.now.gain[lane];
        s.bpGain = t.now.bpGain[lane];

        const float (*ic1)[4] = i < 3 ? parts12.ic1 : parts24.ic1;
        const float (*ic2)[4] = i < 3 ? parts12.ic2 : parts24.ic2;
        const auto whole = i < 3 ? wholeVector<Chain12> (i) : wholeVector<Chain24> (i);

        for (size_t channel = 0; channel < 2; ++channel)
        {
            s.ic1eq[channel] = ic1[whole][channel];
            s.ic2eq[channel] = ic2[whole][channel];
        }
    }
}

void DynamicShelves::readTriples() noexcept
{
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& s = sections[i];
        auto& t = triples[i / 3];

        // The fourth lane repeats the first, so that it stays finite.
        for (auto lane : { i % 3, i % 3 == 0 ? size_t { 3 } : i % 3 })
        {
            t.now.gain[lane] = s.gain; // a section's high-pass gain is its gain
            t.now.a1[lane] = s.a1;
            t.now.a2[lane] = s.a2;
            t.now.a3[lane] = s.a3;
            t.now.bpGain[lane] = s.bpGain;
            t.k[lane] = s.k;
            t.tangent[lane] = s.tangent;
        }
    }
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
