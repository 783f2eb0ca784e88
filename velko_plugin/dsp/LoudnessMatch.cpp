#include "velko_plugin/dsp/LoudnessMatch.h"

namespace velko
{

namespace
{
    constexpr int ringSize = 30;
    constexpr int blocksBeforeTarget = 5; // 0.5 s of both signals before a first target
    constexpr double windowSeconds = 0.1; // one measurement block
    constexpr double glideSeconds = 1.5;  // time constant of the applied gain
    constexpr float maxMatchDb = 24.0f;

    // The absolute gate of BS.1770 (-70 LUFS) as a mean square: below it a
    // signal counts as silence and tells us nothing about its loudness.
    constexpr double gateMeanSquare = 1.1724653045822981e-7;

    // Off: once the gain is this close to unity it is snapped there, so that
    // the readout shows exactly 0 dB and the wet signal is left untouched.
    constexpr double unityTolerance = 1.0e-5;

    // K-weighting, stage 1: the head's high-frequency shelf (+4 dB).
    LoudnessMatch::Biquad makeShelf (double sampleRate) noexcept
    {
        const double K = std::tan (juce::MathConstants<double>::pi * 1681.974450955533 / sampleRate);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;

        LoudnessMatch::Biquad f;
        f.b0 = (Vh + Vb * K / Q + K * K) / a0;
        f.b1 = 2.0 * (K * K - Vh) / a0;
        f.b2 = (Vh - Vb * K / Q + K * K) / a0;
        f.a1 = 2.0 * (K * K - 1.0) / a0;
        f.a2 = (1.0 - K / Q + K * K) / a0;
        return f;
    }

    // K-weighting, stage 2: the RLB high-pass. Its numerator stays 1, -2, 1
    // (the gain normalisation is part of the published filter).
    LoudnessMatch::Biquad makeHighPass (double sampleRate) noexcept
    {
        const double K = std::tan (juce::MathConstants<double>::pi * 38.13547087602444 / sampleRate);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;

        LoudnessMatch::Biquad f;
        f.b0 = 1.0;
        f.b1 = -2.0;
        f.b2 = 1.0;
        f.a1 = 2.0 * (K * K - 1.0) / a0;
        f.a2 = (1.0 - K / Q + K * K) / a0;
        return f;
    }

    // Transposed direct form II; z points at the stage's z1, z2.
    inline double runBiquad (const LoudnessMatch::Biquad& f, double* z, double x) noexcept
    {
        const double y = f.b0 * x + z[0];
        z[0] = f.b1 * x - f.a1 * y + z[1];
        z[1] = f.b2 * x - f.a2 * y;
        return y;
    }

    // State layout: shelf ch0, shelf ch1, high-pass ch0, high-pass ch1.
    inline double kWeight (const LoudnessMatch::Biquad& shelf, const LoudnessMatch::Biquad& highPass,
                           double* state, int channel, double x) noexcept
    {
        const double shelved = runBiquad (shelf, state + 2 * channel, x);
        return runBiquad (highPass, state + 4 + 2 * channel, shelved);
    }

    int usedChannels (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, int channels) noexcept
    {
        return juce::jmax (0, juce::jmin (channels, 2, dry.getNumChannels(), wet.getNumChannels()));
    }
} // namespace

void LoudnessMatch::prepare (double sampleRate)
{
    dryShelf = wetShelf = makeShelf (sampleRate);
    dryHighPass = wetHighPass = makeHighPass (sampleRate);

    blockLength = juce::jmax (1, (int) std::lround (windowSeconds * sampleRate));
    coefficient = 1.0 - std::exp (-1.0 / (glideSeconds * sampleRate));
    reset();
}

void LoudnessMatch::reset() noexcept
{
    gain = target = 1.0;
    measuring = false;
    clearMeasurement();
    gainDb.exchange (0.0f);
}

void LoudnessMatch::clearMeasurement() noexcept
{
    std::fill (std::begin (dryState), std::end (dryState), 0.0);
    std::fill (std::begin (wetState), std::end (wetState), 0.0);
    blockCount = 0;
    blockSum[0] = blockSum[1] = 0.0;
    std::fill (std::begin (dryBlocks), std::end (dryBlocks), 0.0);
    std::fill (std::begin (wetBlocks), std::end (wetBlocks), 0.0);
    ringIndex = 0;
    filled = 0;
}

void LoudnessMatch::finishBlock() noexcept
{
    dryBlocks[ringIndex] = blockSum[0];
    wetBlocks[ringIndex] = blockSum[1];
    blockSum[0] = blockSum[1] = 0.0;
    blockCount = 0;
    ringIndex = (ringIndex + 1) % ringSize;
    filled = juce::jmin (filled + 1, ringSize);

    if (filled < blocksBeforeTarget)
        return;

    double dryEnergy = 0.0, wetEnergy = 0.0;
    for (int b = 0; b < filled; ++b)
    {
        dryEnergy += dryBlocks[b];
        wetEnergy += wetBlocks[b];
    }

    // Both signals must be above the gate: with either one silent the ratio
    // is meaningless, and the last good target is the best guess.
    const double samples = (double) filled * (double) blockLength;
    if (dryEnergy / samples < gateMeanSquare || wetEnergy / samples < gateMeanSquare)
        return;

    const float differenceDb = juce::jlimit (-maxMatchDb, maxMatchDb, 10.0f * std::log10 ((float) (dryEnergy / wetEnergy)));
    target = (double) std::pow (10.0f, differenceDb / 20.0f);
}

void LoudnessMatch::process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& wet,
                             int channels, int numSamples, bool enabled) noexcept
{
    const int c = usedChannels (dry, wet, channels);

    // The wrapper's buffers always hold the block; never read past them.
    jassert (c == 0 || (numSamples <= dry.getNumSamples() && numSamples <= wet.getNumSamples()));
    const int n = c == 0 ? juce::jmax (0, numSamples)
                         : juce::jlimit (0, juce::jmin (dry.getNumSamples(), wet.getNumSamples()), numSamples);

    float* wet0 = c >= 1 ? wet.getWritePointer (0) : nullptr;
    float* wet1 = c >= 2 ? wet.getWritePointer (1) : nullptr;

    if (! enabled)
    {
        measuring = false;
        target = 1.0;

        if (std::abs (gain - 1.0) < unityTolerance)
        {
            gain = 1.0;
            gainDb.exchange (0.0f);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            gain += (1.0 - gain) * coefficient;
            if (wet0 != nullptr)
                wet0[i] *= (float) gain;
            if (wet1 != nullptr)
                wet1[i] *= (float) gain;
        }

        gainDb.exchange ((float) (20.0 * std::log10 (gain)));
        return;
    }

    if (! measuring)
    {
        // A fresh measurement each time Match is switched on; the gain itself
        // carries on from where it is, so switching causes no jump.
        clearMeasurement();
        measuring = true;
    }

    const float* dry0 = c >= 1 ? dry.getReadPointer (0) : nullptr;
    const float* dry1 = c >= 2 ? dry.getReadPointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        // The processed signal is measured before the match gain touches it.
        if (c >= 1)
        {
            const double d0 = kWeight (dryShelf, dryHighPass, dryState, 0, (double) dry0[i]);
            const double w0 = kWeight (wetShelf, wetHighPass, wetState, 0, (double) wet0[i]);
            blockSum[0] += d0 * d0;
            blockSum[1] += w0 * w0;

            if (c >= 2)
            {
                const double d1 = kWeight (dryShelf, dryHighPass, dryState, 1, (double) dry1[i]);
                const double w1 = kWeight (wetShelf, wetHighPass, wetState, 1, (double) wet1[i]);
                blockSum[0] += d1 * d1;
                blockSum[1] += w1 * w1;
            }
        }

        if (++blockCount >= blockLength)
            finishBlock();

        gain += (target - gain) * coefficient;

        if (wet0 != nullptr)
            wet0[i] *= (float) gain;
        if (wet1 != nullptr)
            wet1[i] *= (float) gain;
    }

    gainDb.exchange ((float) (20.0 * std::log10 (gain)));
}

} // namespace velko
