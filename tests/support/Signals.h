#pragma once

// Test signals shared by the DSP tests, and simple measures of them.

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testsupport
{

using Signal = std::vector<float>;

inline Signal impulse (int length, int at = 0)
{
    Signal v ((size_t) length, 0.0f);
    v[(size_t) at] = 1.0f;
    return v;
}

/** Uniform white noise in ±level from a fixed seed, so that a failure reproduces. */
inline Signal noise (int length, unsigned seed, float level = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    Signal v ((size_t) length);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

inline Signal sine (double frequency, float amplitude, int length, double sampleRate = 48000.0)
{
    Signal s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return s;
}

inline Signal constant (float value, int length) { return Signal ((size_t) length, value); }

/** White noise whose level is modulated slowly (3 Hz), so that a compressor keeps
    attacking and releasing. */
inline Signal modulatedNoise (int length, unsigned seed, double sampleRate = 48000.0)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    Signal s ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto envelope = 0.55 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * i / sampleRate);
        s[(size_t) i] = (float) envelope * uniform (rng);
    }
    return s;
}

inline Signal scaled (Signal s, float gain)
{
    for (auto& x : s)
        x *= gain;
    return s;
}

inline float maxAbsDifference (const Signal& a, const Signal& b, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

inline float peak (const Signal& a, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, a.size()); ++i)
        p = std::max (p, std::abs (a[i]));
    return p;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

} // namespace testsupport
