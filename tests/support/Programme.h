#pragma once

// A stand-in for music, for displays that should be seen with something like a mix
// running through them: kick, snare and hats at 120 bpm, a bass line and a wide pad.

#include "support/Signals.h"

namespace testsupport
{

struct StereoSignal
{
    Signal left, right;
};

/** `length` samples of a loop at 120 bpm, peaking at about -1 dBFS: a centred kick,
    snare and bass, hats a little to the right and a pad whose voices are detuned
    between the channels, so the stereo image is wide but mostly in phase. Fixed seed. */
inline StereoSignal programme (int length, double sampleRate = 48000.0, unsigned seed = 7)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double beat = 0.5 * sampleRate;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    StereoSignal out { Signal ((size_t) length), Signal ((size_t) length) };
    double kickPhase = 0.0;
    const double padHz[] = { 220.0, 277.2, 329.6 };

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double inBeat = std::fmod ((double) i, beat) / sampleRate;
        const double inSixteenth = std::fmod ((double) i, beat / 4.0) / sampleRate;
        const int beatIndex = (int) (i / beat);
        const float noise = uniform (rng);

        // Kick: a falling sine on every beat.
        kickPhase += twoPi * (50.0 + 90.0 * std::exp (-inBeat / 0.03)) / sampleRate;
        const auto kick = 0.75 * std::exp (-inBeat / 0.14) * std::sin (kickPhase);

        // Snare on beats 2 and 4: noise over a 190 Hz body.
        const auto snare = (beatIndex % 2 == 1) ? std::exp (-inBeat / 0.09) * (0.3 * noise + 0.2 * std::sin (twoPi * 190.0 * inBeat)) : 0.0;

        // Hats on every sixteenth, accented on the off-beats.
        const auto hat = ((int) (i / (beat / 4.0)) % 2 == 1 ? 0.12 : 0.06) * std::exp (-inSixteenth / 0.015) * noise;

        // Bass: two harmonics, a new note every two beats.
        const double bassHz = (beatIndex / 2) % 2 == 0 ? 55.0 : 41.2;
        const auto bass = 0.22 * (1.0 - std::exp (-inBeat / 0.01)) * (std::sin (twoPi * bassHz * t) + 0.3 * std::sin (twoPi * 2.0 * bassHz * t));

        // Pad: each voice detuned by a few cents between the channels.
        double padLeft = 0.0, padRight = 0.0;
        for (auto hz : padHz)
        {
            padLeft += std::sin (twoPi * hz * 0.998 * t) + 0.4 * std::sin (twoPi * 2.0 * hz * 0.998 * t);
            padRight += std::sin (twoPi * hz * 1.002 * t) + 0.4 * std::sin (twoPi * 2.0 * hz * 1.002 * t);
        }
        const double swell = 0.035 * (1.0 + 0.5 * std::sin (twoPi * 0.25 * t));

        const auto centre = kick + snare + bass;
        out.left[(size_t) i] = (float) (centre + 0.7 * hat + swell * padLeft);
        out.right[(size_t) i] = (float) (centre + 1.0 * hat + swell * padRight);
    }

    const auto loudest = std::max (peak (out.left), peak (out.right));
    const auto gain = loudest > 0.0f ? 0.89f / loudest : 1.0f;
    out.left = scaled (std::move (out.left), gain);
    out.right = scaled (std::move (out.right), gain);
    return out;
}

} // namespace testsupport
