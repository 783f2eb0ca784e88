#pragma once

// Signals and a frame driver for the analyzer tests.

#include "velko_gui/analyzer/SpectrumEngine.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace analyzertest
{

/** A sample source that keeps its phase across frames. */
using Source = std::function<float()>;

inline Source sine (double hz, double sampleRate, float amplitude = 1.0f)
{
    return [phase = 0.0, step = juce::MathConstants<double>::twoPi * hz / sampleRate, amplitude]() mutable {
        const auto s = amplitude * (float) std::sin (phase);
        phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
        return s;
    };
}

inline Source silence()
{
    return [] { return 0.0f; };
}

/** Uniform white noise in ±1 (variance 1/3) from a fixed seed. */
inline Source whiteNoise (unsigned seed)
{
    return [rng = std::mt19937 (seed), dist = std::uniform_real_distribution<float> (-1.0f, 1.0f)]() mutable {
        return dist (rng);
    };
}

/** Pink noise (-3 dB per octave) from white noise through Paul Kellet's refined
    filter, accurate to about 0.05 dB over the audio band. */
inline Source pinkNoise (unsigned seed, float level = 0.1f)
{
    return [white = whiteNoise (seed), b = std::vector<float> (7, 0.0f), level]() mutable {
        const auto w = white();
        b[0] = 0.99886f * b[0] + w * 0.0555179f;
        b[1] = 0.99332f * b[1] + w * 0.0750759f;
        b[2] = 0.96900f * b[2] + w * 0.1538520f;
        b[3] = 0.86650f * b[3] + w * 0.3104856f;
        b[4] = 0.55000f * b[4] + w * 0.5329522f;
        b[5] = -0.7616f * b[5] - w * 0.0168980f;
        const auto pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f;
        b[6] = w * 0.115926f;
        return pink * level;
    };
}

/** Feeds `samplesPerFrame` samples of `source` and advances once, `frames` times.
    Returns what the last advance returned. */
inline bool runFrames (velko::SpectrumEngine& engine, Source& source, int frames, int samplesPerFrame,
                       float sampleRate, const velko::SpectrumEngine::Feel& feel, float dt = 1.0f / 60)
{
    std::vector<float> block ((size_t) samplesPerFrame);
    bool changed = false;

    for (int f = 0; f < frames; ++f)
    {
        for (auto& s : block)
            s = source();
        engine.write (block.data(), samplesPerFrame);
        changed = engine.advance (dt, sampleRate, feel);
    }

    return changed;
}

/** A frame without samples. */
inline bool silentFrame (velko::SpectrumEngine& engine, float sampleRate, const velko::SpectrumEngine::Feel& feel,
                         float dt = 1.0f / 60)
{
    return engine.advance (dt, sampleRate, feel);
}

inline float powerDb (float power) { return 10.0f * std::log10 (std::max (power, 1.0e-14f)); }

/** Centre frequency of display point i of n over [fMin, fMax]. */
inline double pointCentreHz (int i, int n, double fMin, double fMax)
{
    return fMin * std::pow (fMax / fMin, (i + 0.5) / n);
}

} // namespace analyzertest
