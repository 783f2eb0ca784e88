#pragma once

// Test signals shared by the DSP tests.

#include <random>
#include <vector>

namespace testsupport
{

inline std::vector<float> impulse (int length)
{
    std::vector<float> v ((size_t) length, 0.0f);
    v[0] = 1.0f;
    return v;
}

/** Uniform white noise in ±level from a fixed seed, so that a failure reproduces. */
inline std::vector<float> noise (int length, unsigned seed, float level = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> v ((size_t) length);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

} // namespace testsupport
