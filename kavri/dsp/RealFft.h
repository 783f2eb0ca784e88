#pragma once

#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

namespace kavri
{

/** Forward and inverse transforms of real signals of n points, computed with a complex
    juce::dsp::FFT of n/2 points.

    A real signal's spectrum is conjugate-symmetric, so half of a complex transform of
    its full length is wasted work; packing the even samples into the real parts and the
    odd ones into the imaginary parts gives a transform of half the size, from which
    the n/2 + 1 bins follow with one twiddle per bin. Spectra are kept split: the real
    parts of bins 0..n/2 in one array and the imaginary parts in another.

    Everything is allocated in prepare(); forward() and inverse() are real-time safe.
*/
class RealFft
{
public:
    /** Sizes the transform for n = 2^order real points (order 2 or more). Allocates. */
    void prepare (int order);

    int getSize() const noexcept { return size; }

    /** n real samples in; the n/2 + 1 bins out. */
    void forward (const float* input, float* re, float* im) noexcept;

    /** The n/2 + 1 bins of a real signal's spectrum in; the signal out, scaled so that
        inverse (forward (x)) is x. */
    void inverse (const float* re, const float* im, float* output) noexcept;

private:
    using Complex = juce::dsp::Complex<float>;

    int size = 0, half = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<Complex> twiddles; // e^(-2 pi i k / n), k = 0..n/2
    std::vector<Complex> packed, transformed;
};

} // namespace kavri
