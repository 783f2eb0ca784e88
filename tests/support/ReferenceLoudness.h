#pragma once

// An independent loudness reference for tests: the K-weighting filters as
// ITU-R BS.1770 publishes them for 48 kHz, and an integrated (ungated)
// K-weighted loudness meter built on them.

#include "velko_plugin/dsp/LoudnessMatch.h"
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace testsupport
{

// The K-weighting filters as BS.1770 publishes them for 48 kHz. They are the
// independent reference: our filters are designed per rate from the analogue
// prototype and must land on these responses.
inline const velko::LoudnessMatch::Biquad publishedShelf48k { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                                              -1.69065929318241, 0.73248077421585 };
inline const velko::LoudnessMatch::Biquad publishedHighPass48k { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

inline double magnitudeDb (const velko::LoudnessMatch::Biquad& f, double frequency, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto h = (f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

inline double publishedKWeightingDb (double frequency)
{
    return magnitudeDb (publishedShelf48k, frequency, 48000.0) + magnitudeDb (publishedHighPass48k, frequency, 48000.0);
}

// A plain transposed-direct-form-II biquad, the way the filters are meant to run.
struct BiquadRunner
{
    velko::LoudnessMatch::Biquad f;
    double z1 = 0.0, z2 = 0.0;

    double operator() (double x)
    {
        const double y = f.b0 * x + z1;
        z1 = f.b1 * x - f.a1 * y + z2;
        z2 = f.b2 * x - f.a2 * y;
        return y;
    }
};

// Integrated K-weighted loudness (no gating) of a multichannel signal, with
// the published 48 kHz filters.
struct ReferenceLoudness
{
    explicit ReferenceLoudness (int channels)
    {
        for (int c = 0; c < channels; ++c)
            filters.push_back ({ { publishedShelf48k }, { publishedHighPass48k } });
    }

    void add (const juce::AudioBuffer<float>& buffer, int numSamples, bool measure)
    {
        for (size_t c = 0; c < filters.size(); ++c)
        {
            const auto* x = buffer.getReadPointer ((int) c);
            for (int i = 0; i < numSamples; ++i)
            {
                const double y = filters[c].second (filters[c].first (x[i]));
                if (measure)
                    energy += y * y;
            }
        }

        if (measure)
            samples += numSamples;
    }

    double lufs() const { return -0.691 + 10.0 * std::log10 (energy / (double) samples); }

    std::vector<std::pair<BiquadRunner, BiquadRunner>> filters;
    double energy = 0.0;
    juce::int64 samples = 0;
};

} // namespace testsupport
