#include "kavri/dsp/RealFft.h"

#include <algorithm>

namespace kavri
{

void RealFft::prepare (int order)
{
    jassert (order >= 2);
    size = 1 << order;
    half = size / 2;
    fft = std::make_unique<juce::dsp::FFT> (order - 1);

    twiddles.resize ((size_t) half + 1);

    for (int k = 0; k <= half; ++k)
    {
        const auto phase = -juce::MathConstants<double>::twoPi * (double) k / (double) size;
        twiddles[(size_t) k] = { (float) std::cos (phase), (float) std::sin (phase) };
    }

    packed.assign ((size_t) half, {});
    transformed.assign ((size_t) half, {});
}

// With z[m] = x[2m] + i x[2m+1] and Z its transform, the transforms of the even and
// odd samples are E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = (Z[k] - conj Z[M-k]) / 2i
// (M = n/2, indices mod M), and X[k] = E[k] + W^k O[k] with W = e^(-2 pi i / n).
// Bins k and M - k share E and O (conjugated) and W^(M-k) = -conj W^k, so they are
// formed in pairs: X[M-k] = conj (E[k] - W^k O[k]).
void RealFft::forward (const float* input, float* re, float* im) noexcept
{
    // Complex numbers may be read and written as pairs of floats.
    std::copy (input, input + size, reinterpret_cast<float*> (packed.data()));
    fft->perform (packed.data(), transformed.data(), false);

    const auto* __restrict z = reinterpret_cast<const float*> (transformed.data());
    const auto* __restrict w = reinterpret_cast<const float*> (twiddles.data());
    auto* __restrict outRe = re;
    auto* __restrict outIm = im;

    outRe[0] = z[0] + z[1];
    outIm[0] = 0.0f;
    outRe[half] = z[0] - z[1];
    outIm[half] = 0.0f;

    for (int k = 1; k <= half / 2; ++k)
    {
        const auto m = half - k;
        const auto evenRe = 0.5f * (z[2 * k] + z[2 * m]);
        const auto evenIm = 0.5f * (z[2 * k + 1] - z[2 * m + 1]);
        const auto oddRe = 0.5f * (z[2 * k + 1] + z[2 * m + 1]);
        const auto oddIm = 0.5f * (z[2 * m] - z[2 * k]);

        const auto tRe = w[2 * k] * oddRe - w[2 * k + 1] * oddIm;
        const auto tIm = w[2 * k] * oddIm + w[2 * k + 1] * oddRe;

        outRe[k] = evenRe + tRe;
        outIm[k] = evenIm + tIm;
        outRe[m] = evenRe - tRe;
        outIm[m] = tIm - evenIm;
    }
}

// The same relations backwards, in pairs: E[k] = (X[k] + conj X[M-k]) / 2 and
// O[k] = (X[k] - conj X[M-k]) / (2 W^k), Z[k] = E[k] + i O[k] and Z[M-k] =
// conj E[k] + i conj O[k]. The inverse transform of Z (scaled by 1/M) holds the even
// samples in its real parts and the odd ones in its imaginary parts.
void RealFft::inverse (const float* re, const float* im, float* output) noexcept
{
    const auto* __restrict inRe = re;
    const auto* __restrict inIm = im;
    const auto* __restrict w = reinterpret_cast<const float*> (twiddles.data());
    auto* __restrict z = reinterpret_cast<float*> (packed.data());

    z[0] = 0.5f * (inRe[0] + inRe[half]) - 0.5f * (inIm[0] + inIm[half]);
    z[1] = 0.5f * (inIm[0] - inIm[half]) + 0.5f * (inRe[0] - inRe[half]);

    for (int k = 1; k <= half / 2; ++k)
    {
        const auto m = half - k;
        const auto evenRe = 0.5f * (inRe[k] + inRe[m]);
        const auto evenIm = 0.5f * (inIm[k] - inIm[m]);
        const auto diffRe = 0.5f * (inRe[k] - inRe[m]);
        const auto diffIm = 0.5f * (inIm[k] + inIm[m]);

        // Divided by W^k: multiplied by its conjugate.
        const auto oddRe = diffRe * w[2 * k] + diffIm * w[2 * k + 1];
        const auto oddIm = diffIm * w[2 * k] - diffRe * w[2 * k + 1];

        z[2 * k] = evenRe - oddIm;
        z[2 * k + 1] = evenIm + oddRe;
        z[2 * m] = evenRe + oddIm;
        z[2 * m + 1] = oddRe - evenIm;
    }

    fft->perform (packed.data(), transformed.data(), true);

    const auto* transformedFloats = reinterpret_cast<const float*> (transformed.data());
    std::copy (transformedFloats, transformedFloats + size, output);
}

} // namespace kavri
