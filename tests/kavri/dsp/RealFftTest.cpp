/*
 * Checks a real FFT object against directly summed Fourier series, using seeded noise so that a
 * failing size can be repeated. Each pass prepares one transform, then compares its forward bins,
 * inverts those same bins to recover the input, and finally inverts an independently made
 * spectrum. The last step catches errors that would cancel between the two directions.
 */
#include <gtest/gtest.h>
#include "kavri/dsp/RealFft.h"
#include "support/Signals.h"

#include <cmath>
#include <complex>
#include <vector>

// The half-size real transform against a plain double-precision Fourier sum, at every
// size the split uses and the smallest allowed, forwards and backwards.
TEST (RealFft, MatchesTheDirectTransformBothWays)
{
    for (int order = 2; order <= 11; ++order)
    {
        const int n = 1 << order;
        const unsigned seed = 40u + (unsigned) order;
        SCOPED_TRACE (testing::Message() << n << " points, seed " << seed);

        kavri::RealFft fft;
        fft.prepare (order);
        ASSERT_EQ (fft.getSize(), n);

        const auto x = testsupport::noise (n, seed);
        // Real input makes the upper bins conjugates of the lower ones, so n / 2 + 1 suffice: bins
        // 0, 1 and 2 for n = 4.
        std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1), back ((size_t) n);
        fft.forward (x.data(), re.data(), im.data());

        double worst = 0.0;

        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> expected;

            for (int m = 0; m < n; ++m)
                expected += (double) x[(size_t) m] * std::polar (1.0, -2.0 * M_PI * k * m / n);

            worst = std::max (worst, std::abs (expected - std::complex<double> (re[(size_t) k], im[(size_t) k])));
        }

        // Each bin sums n samples, so the tolerance grows with n: 4e-5 at 4 points, about 0.02 at
        // 2048.
        EXPECT_LT (worst, 1e-5 * n);

        // Back again, and the inverse of a spectrum that did not come from forward().
        fft.inverse (re.data(), im.data(), back.data());

        // No rescaling here: inverse() must itself apply the 1 / n.
        for (int m = 0; m < n; ++m)
            ASSERT_NEAR (back[(size_t) m], x[(size_t) m], 1e-5f) << "sample " << m;

        const auto spectrum = testsupport::noise (n + 2, seed + 100);
        std::vector<float> specRe ((size_t) n / 2 + 1), specIm ((size_t) n / 2 + 1);

        for (int k = 0; k <= n / 2; ++k)
        {
            specRe[(size_t) k] = spectrum[(size_t) (2 * k)];
            // Bins 0 and n / 2 of a real signal have no imaginary part.
            specIm[(size_t) k] = k == 0 || k == n / 2 ? 0.0f : spectrum[(size_t) (2 * k + 1)];
        }

        fft.inverse (specRe.data(), specIm.data(), back.data());

        for (int m = 0; m < n; ++m)
        {
            double expected = specRe[0] + specRe[(size_t) n / 2] * (m % 2 == 0 ? 1.0 : -1.0);

            // Inner bins count twice, for themselves and their conjugate mirrors; the two end bins
            // above have no mirror.
            for (int k = 1; k < n / 2; ++k)
                expected += 2.0 * std::real (std::complex<double> (specRe[(size_t) k], specIm[(size_t) k]) * std::polar (1.0, 2.0 * M_PI * k * m / n));

            ASSERT_NEAR (back[(size_t) m], expected / n, 1e-6) << "sample " << m;
        }
    }
}
