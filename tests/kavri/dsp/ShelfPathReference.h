#pragma once

// A naive reference for the dynamic shelves' chains: every section runs once per part
// of its state, each part kept at its actual scale and rescaled, whenever the band gains
// move, by the change of the gains that scaled it. Which parts exist is the
// bookkeeping under test:
//
// - EveryPath: a part for every gain a path through the sections can carry. A section's
//   low-pass path passes its part on unchanged, its band-pass path multiplies it by the
//   square root of the section's gain and its high-pass path by the gain, so a part's
//   gain is band 1's times a product of powers of the shelves' ratios. This is exact
//   bookkeeping of scales: what no rescaling can do better (the corners move with the
//   gains, which no rescaling follows).
// - BandPositions: the bookkeeping the shelves keep. A path keeps EveryPath's gain while
//   that is a band's gain or lies on the step between two neighbouring bands (a band
//   position); a path that would leave them (a band's content in the transition of a
//   shelf above its own) keeps the position it had.
//
// Slow and plain on purpose: one channel, one part at a time.

#include "kavri/dsp/DynamicShelves.h"
#include "kavri/dsp/ShelfSection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace shelfpaths
{

enum class Bookkeeping
{
    everyPath,
    bandPositions
};

/** Powers of the four band gains, in quarters. */
using Powers = std::array<int, 4>;

class PathChain
{
public:
    PathChain (bool slope24, Bookkeeping bookkeeping, double sampleRate, const std::array<float, 3>& crossoverHz)
    {
        for (int j = 0; j < 3; ++j)
        {
            if (slope24)
            {
                addSection (j, 2, (float) kavri::DynamicShelves::k1, sampleRate, crossoverHz);
                addSection (j, 2, (float) kavri::DynamicShelves::k2, sampleRate, crossoverHz);
            }
            else
            {
                addSection (j, 4, 1.41421356f, sampleRate, crossoverHz);
            }
        }

        // The parts each section holds, section after section from band 1's, which
        // holds the whole input.
        parts.resize (sections.size());
        parts[0].push_back ({ { 4, 0, 0, 0 } });

        for (size_t s = 0; s + 1 < sections.size(); ++s)
            for (auto& part : parts[s])
                for (int path = 0; path < 3; ++path)
                    part.next[(size_t) path] = partIndex (s + 1, nextPowers (sections[s], part.powers, path, bookkeeping));
    }

    size_t partCount() const
    {
        size_t n = 0;
        for (const auto& section : parts)
            n += section.size();
        return n;
    }

    /** Gains (floored as the shelves floor them) for the next sample. */
    void updateGains (const std::array<float, 4>& bandGains)
    {
        std::array<float, 4> floored;
        for (size_t b = 0; b < 4; ++b)
            floored[b] = std::max (bandGains[b], 1.0e-4f);

        if (floored != gains)
        {
            for (auto& section : parts)
                for (auto& part : section)
                {
                    double logFactor = 0.0;
                    for (size_t b = 0; b < 4; ++b)
                        logFactor += 0.25 * part.powers[b] * std::log ((double) floored[b] / (double) gains[b]);

                    const auto factor = (float) std::exp (logFactor);
                    part.ic1 *= factor;
                    part.ic2 *= factor;
                }

            gains = floored;
        }

        for (auto& s : sections)
        {
            const auto ratio = floored[(size_t) s.crossover + 1] / floored[(size_t) s.crossover];
            s.shelf.setGain (std::max (s.quarters == 4 ? ratio : std::sqrt (ratio), 1.0e-6f));
        }
    }

    float process (float x)
    {
        std::vector<float> in { x * gains[0] }, out;
        float y = 0.0f;

        for (size_t s = 0; s < sections.size(); ++s)
        {
            const auto& shelf = sections[s].shelf;
            const bool last = s + 1 == sections.size();
            out.assign (last ? 0 : parts[s + 1].size(), 0.0f);

            for (size_t p = 0; p < parts[s].size(); ++p)
            {
                auto& part = parts[s][p];
                const auto v = in[p];
                const auto e = v - part.ic2;
                const auto bp = shelf.a1 * part.ic1 + shelf.a2 * e;
                const auto lp = part.ic2 + shelf.a2 * part.ic1 + shelf.a3 * e;
                part.ic1 = 2.0f * bp - part.ic1;
                part.ic2 = 2.0f * lp - part.ic2;
                const auto hp = v - shelf.k * bp - lp;

                if (last)
                {
                    y += shelf.hpGain * hp + shelf.bpGain * bp + lp;
                    continue;
                }

                out[part.next[0]] += lp;
                out[part.next[1]] += shelf.bpGain * bp;
                out[part.next[2]] += shelf.hpGain * hp;
            }

            in.swap (out);
        }

        return y;
    }

private:
    struct Section
    {
        int crossover, quarters; // quarters of the crossover's step this section takes
        kavri::ShelfSection shelf;
    };

    struct Part
    {
        Powers powers;
        std::array<size_t, 3> next {}; // low-pass, band-pass, high-pass: the next section's parts
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    void addSection (int crossover, int quarters, float k, double sampleRate, const std::array<float, 3>& crossoverHz)
    {
        Section s { crossover, quarters, {} };
        s.shelf.sampleRate = sampleRate;
        s.shelf.k = k;
        s.shelf.setFrequency (crossoverHz[(size_t) crossover]);
        sections.push_back (s);
    }

    /** Gain powers of a part at this section's output through one of its paths (0
        low-pass, 1 band-pass, 2 high-pass). */
    static Powers nextPowers (const Section& s, Powers p, int path, Bookkeeping bookkeeping)
    {
        const auto step = path == 0 ? 0 : (path == 1 ? s.quarters / 2 : s.quarters);
        auto moved = p;
        moved[(size_t) s.crossover] -= step;
        moved[(size_t) s.crossover + 1] += step;

        if (bookkeeping == Bookkeeping::everyPath || isBandPosition (moved))
            return moved;

        return p;
    }

    /** A band's gain, or a point on the step between two neighbouring bands. */
    static bool isBandPosition (const Powers& p)
    {
        int first = -1, count = 0, sum = 0;

        for (int b = 0; b < 4; ++b)
        {
            if (p[(size_t) b] < 0)
                return false;

            if (p[(size_t) b] > 0)
            {
                first = first < 0 ? b : first;
                ++count;
                sum += p[(size_t) b];
            }
        }

        return sum == 4 && (count == 1 || (count == 2 && p[(size_t) first + 1] > 0));
    }

    size_t partIndex (size_t section, const Powers& powers)
    {
        auto& list = parts[section];

        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].powers == powers)
                return i;

        list.push_back ({ powers });
        return list.size() - 1;
    }

    std::vector<Section> sections;
    std::vector<std::vector<Part>> parts;
    std::array<float, 4> gains { 1.0f, 1.0f, 1.0f, 1.0f };
};

} // namespace shelfpaths
