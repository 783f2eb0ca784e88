#pragma once

#include <algorithm>
#include <array>

namespace kavri
{

/** The smallest ratio between neighbouring crossover frequencies. The crossover
    parameters' ranges overlap and do not keep the frequencies apart; the engine keeps
    its filters this far apart so that neighbouring slopes never cross, and the band
    screen shows and drags the crossovers with the same spacing. */
inline constexpr float crossoverSpacing = 1.26f;

/** The crossover frequencies in use for the parameters' values: the first as it is,
    each other one at least crossoverSpacing times the one below it. */
inline std::array<float, 3> spaceCrossovers (const std::array<float, 3>& rawHz) noexcept
{
    auto spaced = rawHz;
    spaced[1] = std::max (crossoverSpacing * spaced[0], rawHz[1]);
    spaced[2] = std::max (crossoverSpacing * spaced[1], rawHz[2]);
    return spaced;
}

} // namespace kavri
