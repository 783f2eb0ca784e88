#include <gtest/gtest.h>
#include "velko_plugin/dsp/LookaheadDelay.h"

// A change of delay fades from the old read position to the new one along a raised
// cosine over the crossfade's length.
TEST (LookaheadDelay, CrossfadeIsARaisedCosineBetweenTheTwoReadPositions)
{
    velko::LookaheadDelay delay;
    delay.prepare (1, velko::LookaheadDelay::maximumDelay);
    delay.jumpTo (0);

    // Two blocks of a ramp (sample t holds t) at delay 0.
    juce::AudioBuffer<float> in (1, 480), out (1, 480);

    for (int block = 0; block < 2; ++block)
    {
        for (int i = 0; i < 480; ++i)
            in.setSample (0, i, (float) (480 * block + i));
        delay.process (in, out, 1, 480);
    }

    delay.moveTo (300, 480);
    for (int i = 0; i < 480; ++i)
        in.setSample (0, i, (float) (2000 + i));
    delay.process (in, out, 1, 480);

    for (int i = 0; i < 480; ++i)
    {
        const float oldValue = (float) (2000 + i); // delay 0: the current sample
        // 300 samples earlier: from the previous blocks (sample index t) or this one.
        const float newValue = (float) (i < 300 ? 660 + i : 2000 + i - 300);
        const float progress = 1.0f - (float) (480 - i) / 480.0f;
        const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * progress);
        ASSERT_NEAR (out.getSample (0, i), oldValue + (newValue - oldValue) * w, 1e-2f) << "sample " << i;
    }

    EXPECT_FALSE (delay.isCrossfading());
    EXPECT_EQ (delay.getPosition().delay, 300);
}
