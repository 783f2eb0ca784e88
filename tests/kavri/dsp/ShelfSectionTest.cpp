/*
 * Checks that a new shelf section is transparent and that its setters bound the corner and gain,
 * by reading the coefficients they derive.
 */
#include <gtest/gtest.h>
#include "support/Signals.h"
#include "kavri/dsp/ShelfSection.h"

#include <cmath>

using testsupport::noise;

TEST (ShelfSection, AFreshSectionPassesItsInputThrough)
{
    kavri::ShelfSection section;

    for (auto x : noise (500, 1))
        ASSERT_EQ (section.process (1, x), x);
}

TEST (ShelfSection, CornerIsLimitedAndGainFloored)
{
    kavri::ShelfSection atLimit, beyond;
    atLimit.sampleRate = beyond.sampleRate = 48000.0;
    atLimit.setFrequency (0.49f * 48000.0f);
    beyond.setFrequency (40000.0f);

    // The requested frequency is kept as given; only the tangent is limited, to that of 0.49 times
    // the sample rate, here 23520 Hz.
    EXPECT_EQ (beyond.frequency, 40000.0f);
    EXPECT_EQ (beyond.tangent, atLimit.tangent);
    EXPECT_TRUE (std::isfinite (beyond.tangent));

    beyond.setGain (0.0f);
    EXPECT_EQ (beyond.gain, 1.0e-6f);
    EXPECT_EQ (beyond.hpGain, 1.0e-6f);
    EXPECT_TRUE (std::isfinite (beyond.a1) && std::isfinite (beyond.bpGain));
}
