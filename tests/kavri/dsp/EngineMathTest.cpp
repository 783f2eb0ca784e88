#include <gtest/gtest.h>
#include "kavri/dsp/EngineMath.h"
#include <bit>
#include <cmath>
#include <random>

using namespace kavri::enginemath;

namespace
{
/** Distance in units in the last place between two positive floats. */
long ulps (float a, float b)
{
    return std::abs ((long) std::bit_cast<std::int32_t> (a) - (long) std::bit_cast<std::int32_t> (b));
}

template <typename Function>
Float4 lanes (Function&& f, float a, float b, float c, float d)
{
    return f (Float4 { a, b, c, d });
}
} // namespace

// The engine's vectorised logarithm against std::log over the whole range the
// detectors use (1e-13 .. 2e12) and a dense sweep of mantissas.
TEST (EngineMath, LogMatchesStdLogWithinFloatRounding)
{
    const unsigned seed = 1234;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> exponent (-30.0f, 28.5f);
    double worstAbsolute = 0.0;
    long worstUlps = 0;

    for (int n = 0; n < 200000; n += 4)
    {
        Float4 x;
        for (int k = 0; k < 4; ++k)
            x[k] = std::pow (10.0f, exponent (rng) * 0.5f) * (n < 4000 ? 1.0f + (float) (n + k) / 4000.0f : 1.0f);

        const auto y = logPositive (x);

        for (int k = 0; k < 4; ++k)
        {
            const auto expected = std::log ((double) x[k]);
            worstAbsolute = std::max (worstAbsolute, std::abs (y[k] - expected));
            if (std::abs (expected) > 0.5)
                worstUlps = std::max (worstUlps, ulps (std::abs (y[k]), std::abs (std::log (x[k]))));
        }
    }

    SCOPED_TRACE ("seed " + std::to_string (seed));
    EXPECT_LT (worstAbsolute, 2.0e-6); // in dB (x 8.69): below 2e-5 dB
    EXPECT_LE (worstUlps, 1);

    // Exact points.
    const auto exact = lanes (logPositive, 1.0f, 2.0f, 0.5f, 1.0e-13f);
    EXPECT_EQ (exact[0], 0.0f);
    EXPECT_NEAR (exact[1], std::log (2.0f), 1.0e-7f);
    EXPECT_NEAR (exact[2], std::log (0.5f), 1.0e-7f);
    EXPECT_NEAR (exact[3], std::log (1.0e-13f), 4.0e-6f);
}

// The power of ten of the gain computer is e^(-dB ln10 / 20): against std::exp over
// reductions from 0 to the deepest the engine can reach, and at the ends of the range.
TEST (EngineMath, ExpMatchesStdExpWithinFloatRounding)
{
    long worstUlps = 0;

    for (int n = 0; n < 100000; n += 4)
    {
        Float4 x;
        for (int k = 0; k < 4; ++k)
            x[k] = -87.0f * (float) (n + k) / 100000.0f + 1.0f;

        const auto y = expNormal (x);

        for (int k = 0; k < 4; ++k)
            worstUlps = std::max (worstUlps, ulps (y[k], std::exp (x[k])));
    }

    EXPECT_LE (worstUlps, 1);

    const auto ends = lanes (expNormal, 0.0f, -87.0f, -200.0f, -1.0e30f);
    EXPECT_EQ (ends[0], 1.0f);
    EXPECT_LE (ulps (ends[1], std::exp (-87.0f)), 2);
    EXPECT_EQ (ends[2], 0.0f); // below the smallest normal float: flushed, as on the audio thread
    EXPECT_EQ (ends[3], 0.0f);
}
