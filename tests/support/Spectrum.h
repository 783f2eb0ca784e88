#pragma once

// Frequency responses measured from impulse responses.

#include "support/Signals.h"
#include <juce_dsp/juce_dsp.h>
#include <complex>

namespace testsupport
{

/** The response of an impulse response at one frequency (a single DFT bin, any frequency). */
inline std::complex<double> responseAt (const Signal& h, double frequencyHz, double sampleRate)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
    std::complex<double> sum;

    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);

    return sum;
}

inline double dbAt (const Signal& h, double frequencyHz, double sampleRate)
{
    return 20.0 * std::log10 (std::abs (responseAt (h, frequencyHz, sampleRate)));
}

/** Magnitude response in dB of an impulse response, for the FFT bins 1 .. 2^order / 2 - 1. */
inline std::vector<double> magnitudeDb (const Signal& impulseResponse, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::copy_n (impulseResponse.begin(), std::min ((size_t) size, impulseResponse.size()), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> db;
    for (int k = 1; k < size / 2; ++k)
        db.push_back (toDb (data[(size_t) k]));
    return db;
}

} // namespace testsupport
