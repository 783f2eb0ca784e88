// A randomised search for settings under which the dynamic shelves put out more than
// their input: crossovers anywhere in their ranges (close ones often), both slopes, the
// rates a host runs, each band either held (a deep or high gain that stays) or moving
// (a compressor catching onsets and letting go), and signals whose components jump up
// or down at crests and zero crossings, besides steps, impulses, single cycles and kicks.
//
// Bound: the output peak stays within 1.25 times the input's amplitude (the sum of the
// sines' amplitudes, or the input peak) times the largest gain of the static response
// over the gains the case passes through. That largest gain is the largest band gain,
// except where close crossovers and very different neighbouring gains make the static
// response bulge above every band's gain; it is measured, so a bulge is allowed for.
// In time the static response can also put out more than its largest gain times the
// amplitude: a step through a shelf that lifts one band high above its neighbours
// rings over its final value. So where the bound is exceeded, the chains must stay
// within 1.25 times what the static response of the gains in force does with the same
// input around that moment (the frozen-gain output): what no realisation of these
// shelves can undercut.
//
// Deterministic: case n is made from seed n alone and printed when it fails.
// KAVRI_SHELF_SEARCH_CASES and KAVRI_SHELF_SEARCH_FIRST_SEED run another range (see
// scripts/shelf-search.sh, which runs a far larger search in parallel).

#include <gtest/gtest.h>

#include "kavri/CrossoverSpacing.h"
#include "kavri/dsp/DynamicShelves.h"
#include "velko_plugin/dsp/Crossover4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double allowedOvershoot = 1.25;

using Gains = std::array<float, 4>;

struct Band
{
    bool held;
    float thresholdDb, ratio, attackMs, releaseMs, makeUpDb;
    float heldReductionDb; // a held band's steady reduction
};

struct Sine
{
    double hz, before, after, phase; // amplitudes before and after the jump
};

enum class Shape
{
    sines,
    step,
    impulse,
    cycle,
    kick,
    bassOnsetAtZero,
    bassOnsetAtCrest
};

struct Case
{
    unsigned seed = 0;
    double sampleRate = 48000.0;
    bool slope24 = false;
    std::array<float, 3> crossovers {};
    std::array<Band, 4> bands {};
    Shape shape = Shape::sines;
    std::vector<Sine> sines;
    double jumpSeconds = 0.0, cycleHz = 0.0;

    std::string describe() const
    {
        std::ostringstream o;
        o << "seed " << seed << ": " << sampleRate << " Hz, " << (slope24 ? "24" : "12") << " dB, crossovers "
          << crossovers[0] << " / " << crossovers[1] << " / " << crossovers[2];

        for (size_t b = 0; b < 4; ++b)
        {
            const auto& s = bands[b];
            o << "; band " << b + 1 << (s.held ? " held, reduced " + std::to_string (s.heldReductionDb) + " dB" : " moving, threshold " + std::to_string (s.thresholdDb) + " dB, ratio " + std::to_string (s.ratio) + ", attack " + std::to_string (s.attackMs) + " ms, release " + std::to_string (s.releaseMs) + " ms")
              << ", make-up " << s.makeUpDb << " dB";
        }

        static const char* const shapes[] { "sines", "step", "impulse", "single cycle", "kick", "55 Hz onset at a zero crossing", "110 Hz onset at its crest" };
        o << "; " << shapes[(int) shape];

        if (shape == Shape::cycle)
            o << " of " << cycleHz << " Hz";

        if (shape == Shape::sines)
        {
            for (const auto& s : sines)
                o << " [" << s.hz << " Hz, " << s.before << " -> " << s.after << "]";
            o << " jumping at " << jumpSeconds << " s";
        }

        return o.str();
    }
};

//==============================================================================
Case makeCase (unsigned seed)
{
    std::mt19937 rng (seed);
    auto uniform = [&] (double a, double b) { return std::uniform_real_distribution<double> (a, b) (rng); };
    auto logUniform = [&] (double a, double b) { return a * std::pow (b / a, uniform (0.0, 1.0)); };
    auto chance = [&] (double p) { return uniform (0.0, 1.0) < p; };

    Case c;
    c.seed = seed;
    c.sampleRate = std::array<double, 4> { 44100.0, 48000.0, 96000.0, 192000.0 }[rng() % 4];
    c.slope24 = rng() % 2 == 1;

    // Crossovers in their parameters' ranges; half the time each is put close to the one
    // below it (the engine keeps them at least a third of an octave apart).
    const bool close = chance (0.5);
    std::array<float, 3> raw { (float) logUniform (30.0, 500.0), (float) logUniform (200.0, 5000.0), (float) logUniform (1500.0, 16000.0) };
    for (size_t j = 1; j < 3; ++j)
        if (close && chance (0.7))
            raw[j] = std::clamp (raw[j - 1] * (float) (chance (0.4) ? 1.0 : uniform (1.0, 1.6)), j == 1 ? 200.0f : 1500.0f, j == 1 ? 5000.0f : 16000.0f);
    c.crossovers = kavri::spaceCrossovers (raw);

    auto heldBand = [&] (float thresholdDb, float ratio, float makeUpDb, float levelDb) {
        const auto over = levelDb - thresholdDb, slope = 1.0f - 1.0f / ratio;
        const auto reduction = over > 3.0f ? slope * over : (over >= -3.0f ? slope * (over + 3.0f) * (over + 3.0f) / 12.0f : 0.0f);
        return Band { true, thresholdDb, ratio, 0.0f, 0.0f, makeUpDb, reduction };
    };

    auto movingBand = [&] (bool fast) {
        return Band { false, (float) (chance (0.6) ? uniform (-60.0, -25.0) : uniform (-60.0, 0.0)),
                      (float) (chance (0.5) ? 20.0 : logUniform (1.0, 20.0)),
                      (float) (fast ? logUniform (0.1, 2.0) : logUniform (0.1, 200.0)),
                      (float) (fast || chance (0.5) ? logUniform (10.0, 200.0) : logUniform (10.0, 2000.0)),
                      (float) (chance (0.6) ? 0.0 : uniform (-24.0, 24.0)), 0.0f };
    };

    // Half the cases hold one band deep beside bands that move fast or stay at 1:1 (a
    // steady sine in the held band, jumping ones elsewhere); the others draw every band
    // at random.
    const bool oneHeldDeep = chance (0.5);
    const auto deepBand = (size_t) (rng() % 4);

    for (size_t b = 0; b < 4; ++b)
    {
        if (oneHeldDeep)
        {
            if (b == deepBand)
                c.bands[b] = heldBand ((float) uniform (-60.0, -40.0), (float) uniform (10.0, 20.0), (float) (chance (0.5) ? -24.0 : uniform (-24.0, 0.0)), (float) uniform (-20.0, -6.0));
            else if (chance (0.6))
                c.bands[b] = movingBand (true);
            else
                c.bands[b] = heldBand (0.0f, 1.0f, 0.0f, 0.0f);
        }
        else if (chance (0.4))
        {
            const auto makeUp = chance (0.3) ? (chance (0.5) ? -24.0f : 24.0f) : (float) uniform (-24.0, 24.0);
            c.bands[b] = chance (0.3) ? heldBand (0.0f, 1.0f, makeUp, 0.0f)
                                      : heldBand ((float) uniform (-60.0, 0.0), (float) logUniform (1.0, 20.0), makeUp, (float) uniform (-30.0, 0.0));
        }
        else
        {
            c.bands[b] = movingBand (false);
            if (chance (0.3))
                c.bands[b].makeUpDb = chance (0.5) ? -24.0f : 24.0f;
        }
    }

    // The signal: mostly sines, some of which jump at a crest or a zero crossing.
    const auto pick = uniform (0.0, 1.0);
    c.shape = pick < 0.6 ? Shape::sines : (Shape) (1 + rng() % 6);
    c.jumpSeconds = uniform (0.12, 0.2);
    c.cycleHz = logUniform (30.0, 2000.0);

    const auto count = 2 + rng() % 3;
    for (size_t i = 0; i < count; ++i)
    {
        Sine s {};

        if (oneHeldDeep) // in the held band first, then in any band
        {
            const auto b = i == 0 ? deepBand : (size_t) (rng() % 4);
            s.hz = logUniform (b == 0 ? 20.0 : c.crossovers[b - 1], b == 3 ? 16000.0 : c.crossovers[b]);
        }
        else
        {
            s.hz = chance (0.5) ? c.crossovers[rng() % 3] * std::pow (2.0, uniform (-1.5, 1.5)) : logUniform (20.0, 16000.0);
        }

        s.hz = std::min (s.hz, 0.45 * c.sampleRate);
        s.before = s.after = uniform (0.05, 0.5);
        s.phase = uniform (0.0, 2.0 * pi);
        c.sines.push_back (s);
    }

    const auto jumps = 1 + rng() % 2;
    for (size_t k = 0; k < jumps; ++k)
    {
        auto& s = c.sines[oneHeldDeep ? 1 + rng() % (count - 1) : rng() % count];
        const auto down = std::pow (10.0, -uniform (20.0, 40.0) / 20.0);

        if (rng() % 2 == 0)
            s.after = s.before * down;
        else
            s.before = s.after * down;

        const auto atCrest = rng() % 2 == 0;
        s.phase = (atCrest ? pi / 2.0 : 0.0) - 2.0 * pi * s.hz * c.jumpSeconds;
    }

    return c;
}

/** The amplitude the bound is taken from: the sum of the sines' amplitudes, before or
    after the jump, or the peak of the other signals. */
double amplitudeOf (const Case& c)
{
    if (c.shape != Shape::sines)
        return 0.5;

    double before = 0.0, after = 0.0;
    for (const auto& s : c.sines)
    {
        before += s.before;
        after += s.after;
    }

    return std::max (before, after);
}

std::vector<float> render (const Case& c)
{
    const auto seconds = c.shape == Shape::sines ? c.jumpSeconds + 0.3 : 0.35;
    std::vector<float> x ((size_t) (seconds * c.sampleRate), 0.0f);
    const auto onset = (size_t) (0.005 * c.sampleRate);

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = (double) i / c.sampleRate;
        const auto u = (double) ((long) i - (long) onset) / c.sampleRate; // from the onset
        double v = 0.0;

        switch (c.shape)
        {
            case Shape::sines:
                for (const auto& s : c.sines)
                    v += (t < c.jumpSeconds ? s.before : s.after) * std::sin (2.0 * pi * s.hz * t + s.phase);
                break;
            case Shape::step: v = u >= 0.0 ? 0.5 : 0.0; break;
            case Shape::impulse: v = i == onset ? 0.5 : 0.0; break;
            case Shape::cycle: v = u >= 0.0 && u < 1.0 / c.cycleHz ? 0.5 * std::sin (2.0 * pi * c.cycleHz * u) : 0.0; break;
            case Shape::kick:
                v = u >= 0.0 ? 0.5 * std::sin (2.0 * pi * (50.0 * u + 100.0 / 30.0 * (1.0 - std::exp (-30.0 * u)))) * std::exp (-u / 0.15) : 0.0;
                break;
            case Shape::bassOnsetAtZero: v = u >= 0.0 ? 0.5 * std::sin (2.0 * pi * 55.0 * u) : 0.0; break;
            case Shape::bassOnsetAtCrest: v = u >= 0.0 ? 0.5 * std::cos (2.0 * pi * 110.0 * u) * std::min (1.0, u / 0.001) : 0.0; break;
        }

        x[i] = (float) v;
    }

    return x;
}

//==============================================================================
/** The band gains sample by sample, as the processor's gain computer forms them: peak
    detection of each band of a Linkwitz-Riley split (held for a period of the band's
    lowest frequency), a 6 dB soft knee, attack and release, make-up. */
std::vector<Gains> bandGains (const Case& c, const std::vector<float>& x)
{
    velko::Crossover4 split;
    split.setSampleRate (c.sampleRate);
    split.setFrequencies (c.crossovers[0], c.crossovers[1], c.crossovers[2]);

    const auto fs = (float) c.sampleRate;
    const auto coefficient = [fs] (float ms) { return std::exp (-1.0f / (ms * 0.001f * fs)); };
    std::array<float, 4> peakDecay {}, attack {}, release {}, makeUp {}, peak {}, envelopeDb {};

    for (size_t b = 0; b < 4; ++b)
    {
        const auto& s = c.bands[b];
        const auto periodMs = std::max (1000.0f / (b == 0 ? 50.0f : c.crossovers[b - 1]), 0.3f);
        const auto holdMs = s.releaseMs / 10.0f < periodMs ? periodMs : std::min (s.releaseMs / 10.0f, 20.0f);
        peakDecay[b] = coefficient (holdMs);
        attack[b] = s.held ? 0.0f : coefficient (s.attackMs);
        release[b] = s.held ? 0.0f : coefficient (s.releaseMs);
        makeUp[b] = std::pow (10.0f, s.makeUpDb / 20.0f);
    }

    std::vector<Gains> gains (x.size());

    for (size_t n = 0; n < x.size(); ++n)
    {
        velko::Crossover4::Bands bands;
        split.process (0, x[n], bands);

        for (size_t b = 0; b < 4; ++b)
        {
            const auto& s = c.bands[b];

            if (s.held)
            {
                gains[n][b] = makeUp[b] * std::pow (10.0f, -s.heldReductionDb / 20.0f);
                continue;
            }

            peak[b] = std::max (peak[b] * peakDecay[b], std::abs (bands[b]));
            const auto over = std::max (20.0f * std::log10 (std::max (peak[b], 1.0e-7f)), -120.0f) - s.thresholdDb;
            const auto slope = 1.0f - 1.0f / s.ratio;
            const auto wanted = over > 3.0f ? slope * over : (over >= -3.0f ? slope * (over + 3.0f) * (over + 3.0f) / 12.0f : 0.0f);
            const auto distance = envelopeDb[b] - wanted;
            envelopeDb[b] = wanted > envelopeDb[b] ? distance * attack[b] + wanted : distance * release[b] + wanted;
            gains[n][b] = makeUp[b] * std::pow (10.0f, -envelopeDb[b] / 20.0f);
        }
    }

    return gains;
}

//==============================================================================
/** The largest magnitude of the shelves' static response for these band gains: the
    response of each section as its coefficients make it (the corner warped and limited
    as the sections limit it), on a logarithmic grid up to just below half the rate,
    refined around the largest point. */
double staticMaximum (const Case& c, const Gains& bandGains)
{
    std::array<double, 4> g {};
    for (size_t b = 0; b < 4; ++b)
        g[b] = std::max ((double) bandGains[b], 1.0e-4);

    std::array<double, 3> corner {};
    for (size_t j = 0; j < 3; ++j)
        corner[j] = std::tan (pi * std::min ((double) c.crossovers[j], 0.49 * c.sampleRate) / c.sampleRate);

    const auto magnitudeAt = [&] (double w) { // w: the warped frequency
        double power = g[0] * g[0];

        for (size_t j = 0; j < 3; ++j)
        {
            const auto section = [&] (double gain, double k) {
                const auto omega = w / (corner[j] * std::sqrt (std::sqrt (gain)));
                const std::complex<double> numerator (1.0 - gain * omega * omega, k * std::sqrt (gain) * omega), denominator (1.0 - omega * omega, k * omega);
                return std::norm (numerator / denominator);
            };

            const auto ratio = g[j + 1] / g[j];
            power *= c.slope24 ? section (std::sqrt (ratio), kavri::DynamicShelves::k1) * section (std::sqrt (ratio), kavri::DynamicShelves::k2)
                               : section (ratio, std::sqrt (2.0));
        }

        return std::sqrt (power);
    };

    const auto lowest = std::log (std::tan (pi * 5.0 / c.sampleRate)), highest = std::log (std::tan (pi * 0.499));
    constexpr int points = 240;
    double best = 0.0, bestAt = lowest;

    for (int i = 0; i <= points; ++i)
    {
        const auto at = lowest + (highest - lowest) * i / points;
        if (const auto m = magnitudeAt (std::exp (at)); m > best)
        {
            best = m;
            bestAt = at;
        }
    }

    const auto step = (highest - lowest) / points;
    for (int i = -20; i <= 20; ++i)
        best = std::max (best, magnitudeAt (std::exp (std::min (bestAt + step * i / 20.0, highest))));

    return best;
}

/** The largest band gain a case passes through. */
double largestBandGain (const std::vector<Gains>& gains)
{
    double largest = 0.0;

    for (const auto& g : gains)
        largest = std::max (largest, (double) *std::max_element (g.begin(), g.end()));

    return largest;
}

/** The largest gain of the static response over the gains a case passes through,
    measured again whenever a band has moved by more than 0.05 dB. */
double largestStaticGain (const Case& c, const std::vector<Gains>& gains)
{
    double largest = 0.0;
    Gains measured { -1.0f, -1.0f, -1.0f, -1.0f };

    for (const auto& g : gains)
    {
        bool moved = false;
        for (size_t b = 0; b < 4; ++b)
            moved = moved || std::abs (std::log10 (std::max (g[b], 1.0e-4f) / std::max (measured[b], 1.0e-4f))) > 0.05 / 20.0;

        if (moved)
        {
            largest = std::max (largest, staticMaximum (c, g));
            measured = g;
        }
    }

    return largest;
}

//==============================================================================
/** The chains' output peak, and where it is. */
std::pair<float, size_t> shelvesPeak (const Case& c, const std::vector<float>& x, const std::vector<Gains>& gains)
{
    kavri::DynamicShelves shelves;
    shelves.prepare (c.sampleRate);
    shelves.setFrequencies (c.crossovers);
    const auto blend = c.slope24 ? 1.0f : 0.0f;
    float peak = 0.0f;
    size_t at = 0;

    for (size_t n = 0; n < x.size(); ++n)
    {
        shelves.updateGains (gains[n], blend, c.slope24);
        float y0, y1;
        shelves.process (x[n], -x[n], y0, y1, blend, c.slope24);

        if (std::max (std::abs (y0), std::abs (y1)) > peak)
        {
            peak = std::max (std::abs (y0), std::abs (y1));
            at = n;
        }
    }

    return { peak, at };
}

/** The largest output, within 5 ms of sample `at`, of the static shelves with the gains in
    force at each sample: the plain cascade with those gains held, run over the input
    since 0.3 s before (long enough for the shelves' memory). */
float frozenGainPeakNear (const Case& c, const std::vector<float>& x, const std::vector<Gains>& gains, size_t at)
{
    const auto window = (size_t) (0.005 * c.sampleRate), memory = (size_t) (0.3 * c.sampleRate);
    float peak = 0.0f;

    for (auto n = at > window ? at - window : 0; n < std::min (x.size(), at + window); ++n)
    {
        kavri::DynamicShelves held;
        held.prepare (c.sampleRate);
        held.setFrequencies (c.crossovers);
        const auto blend = c.slope24 ? 1.0f : 0.0f;
        float y = 0.0f;

        for (auto k = n > memory ? n - memory : 0; k <= n; ++k)
        {
            held.updateGains (gains[n], blend, c.slope24); // the same gains throughout: the plain cascade
            y = held.process (0, x[k], blend, c.slope24);
        }

        peak = std::max (peak, std::abs (y));
    }

    return peak;
}

unsigned fromEnvironment (const char* name, unsigned fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr ? (unsigned) std::strtoul (text, nullptr, 10) : fallback;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned defaultCases = 300; // the sanitizer builds run several times slower
#else
constexpr unsigned defaultCases = 2000;
#endif
} // namespace

TEST (DynamicShelvesSearch, OutputStaysNearTheInputWhateverTheBandsDo)
{
    const auto cases = fromEnvironment ("KAVRI_SHELF_SEARCH_CASES", defaultCases);
    const auto firstSeed = fromEnvironment ("KAVRI_SHELF_SEARCH_FIRST_SEED", 1);

    double worst = 0.0, worstOverFrozen = 0.0, largestBulge = 1.0;
    std::string worstCase, worstOverFrozenCase, largestBulgeCase;
    int beyondBound = 0;

    for (auto seed = firstSeed; seed < firstSeed + cases; ++seed)
    {
        const auto c = makeCase (seed);
        const auto x = render (c);
        const auto gains = bandGains (c, x);
        const auto staticGain = largestStaticGain (c, gains);
        const auto scale = amplitudeOf (c) * staticGain;

        // How far the static response bulges above every band's gain (close crossovers
        // with very different neighbouring gains): what the bound allows beyond the
        // largest make-up.
        if (const auto bulge = staticGain / largestBandGain (gains); bulge > largestBulge)
        {
            largestBulge = bulge;
            largestBulgeCase = c.describe();
        }

        const auto [peak, at] = shelvesPeak (c, x, gains);
        const auto ratio = (double) peak / scale;

        if (ratio > worst)
        {
            worst = ratio;
            worstCase = c.describe();
        }

        if (ratio <= allowedOvershoot)
            continue;

        ++beyondBound;
        const auto frozen = (double) frozenGainPeakNear (c, x, gains, at);
        const auto overFrozen = (double) peak / frozen;
        std::cout << "beyond the bound: " << ratio << " times amplitude and static gain, " << overFrozen
                  << " times the frozen-gain output; " << c.describe() << std::endl;

        if (overFrozen > worstOverFrozen)
        {
            worstOverFrozen = overFrozen;
            worstOverFrozenCase = c.describe();
        }

        EXPECT_LE (peak, allowedOvershoot * frozen) << "output peak " << peak << " at sample " << at << ", amplitude times static gain "
                                                    << scale << ", frozen-gain output " << frozen << "; " << c.describe();
    }

    std::cout << cases << " cases from seed " << firstSeed << ": worst peak " << worst << " times amplitude and static gain (" << worstCase
              << "); beyond " << allowedOvershoot << ": " << beyondBound << " cases, at most " << worstOverFrozen
              << " times the frozen-gain output (" << worstOverFrozenCase << "); the static response at most "
              << 20.0 * std::log10 (largestBulge) << " dB above the largest band gain (" << largestBulgeCase << ")" << std::endl;
    RecordProperty ("worstPeakOverAmplitudeAndStaticGain", std::to_string (worst));
    RecordProperty ("casesBeyondBound", std::to_string (beyondBound));
}
