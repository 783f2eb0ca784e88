#include <gtest/gtest.h>
#include "velko_plugin/dsp/LookaheadDelay.h"

#include <cmath>
#include <random>
#include <vector>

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

namespace
{
// The delay as a plain history of every input sample: out(t) = in(t - d), and a fade
// weighs the two read positions as the ring does, sample by sample.
struct HistoryDelay
{
    std::vector<std::vector<float>> history;
    int delay = 0, previousDelay = 0, fadeRemaining = 0, fadeLength = 0, pending = -1;

    float read (int ch, int lag) const
    {
        const auto t = (int) history[(size_t) ch].size() - 1 - lag;
        return t >= 0 ? history[(size_t) ch][(size_t) t] : 0.0f;
    }

    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int channels, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
                history[(size_t) ch].push_back (in.getSample (ch, i));

            if (fadeRemaining == 0)
            {
                for (int ch = 0; ch < channels; ++ch)
                    out.setSample (ch, i, read (ch, delay));
                continue;
            }

            const auto progress = 1.0f - (float) fadeRemaining / (float) fadeLength;
            const auto weight = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * progress);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto oldSample = read (ch, previousDelay);
                out.setSample (ch, i, oldSample + (read (ch, delay) - oldSample) * weight);
            }

            if (--fadeRemaining == 0 && pending >= 0)
            {
                previousDelay = delay;
                delay = pending;
                pending = -1;
                fadeRemaining = fadeLength;
            }
        }
    }
};
} // namespace

// Blocks of any length, delays up to the ring's largest and crossfades between them: the
// ring puts out exactly what a plain history of the input gives, also where a block wraps
// around the ring or reads what it has just written.
TEST (LookaheadDelay, EqualsAPlainHistoryOfTheInput)
{
    for (const auto maxDelay : { 0, 1, 5, 100, 300 })
    {
        const auto seed = (unsigned) (7 + maxDelay);
        SCOPED_TRACE (testing::Message() << "maxDelay " << maxDelay << ", seed " << seed);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        constexpr int channels = 2, largestBlock = 700;
        velko::LookaheadDelay ring;
        ring.prepare (channels, maxDelay);
        const auto ringMax = ring.getSize() - 1;
        HistoryDelay history;
        history.history.resize (channels);

        juce::AudioBuffer<float> in (channels, largestBlock), out (channels, largestBlock), expected (channels, largestBlock);

        for (int block = 0; block < 300; ++block)
        {
            const auto change = std::uniform_int_distribution<int> (0, 5) (rng);
            const auto target = std::uniform_int_distribution<int> (0, ringMax) (rng);

            if (change == 0)
            {
                ring.jumpTo (target);
                history.delay = target;
                history.fadeRemaining = history.fadeLength = 0;
                history.pending = -1;
            }
            else if (change == 1)
            {
                const auto fade = std::uniform_int_distribution<int> (1, 200) (rng);
                const auto before = ring.getPosition();
                ring.moveTo (target, fade);
                const auto after = ring.getPosition();
                history.delay = after.delay;
                history.previousDelay = after.previousDelay;
                history.pending = after.pending;
                if (after.fadeRemaining != before.fadeRemaining)
                    history.fadeRemaining = history.fadeLength = after.fadeRemaining;
            }

            const auto numSamples = std::uniform_int_distribution<int> (0, largestBlock) (rng);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    in.setSample (ch, i, sample (rng));

            ring.process (in, out, channels, numSamples);
            history.process (in, expected, channels, numSamples);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "block " << block << ", channel " << ch << ", sample " << i;
        }
    }
}

// Prepared again with a smaller ring (mid-crossfade, from a delay far beyond it), the
// delay comes within the ring: the largest it holds. A delay past the ring would leave
// process() with nothing to copy, for ever.
TEST (LookaheadDelay, APreparationWithASmallerRingBringsTheDelayWithinIt)
{
    velko::LookaheadDelay ring;
    ring.prepare (1, velko::LookaheadDelay::maximumDelay);
    ring.jumpTo (40000);
    ring.moveTo (60000, 4800);

    juce::AudioBuffer<float> in (1, 1000), out (1, 1000);
    in.clear();
    ring.process (in, out, 1, 1000);
    ASSERT_TRUE (ring.isCrossfading());

    ring.prepare (1, 300);
    const auto size = ring.getSize();
    const auto position = ring.getPosition();
    ASSERT_EQ (position.delay, size - 1);
    ASSERT_TRUE (position.previousDelay >= 0 && position.previousDelay < size);
    EXPECT_EQ (position.fadeRemaining, 0);
    EXPECT_EQ (position.pending, -1);

    for (int i = 0; i < 1000; ++i)
        in.setSample (0, i, (float) (i + 1));
    ring.process (in, out, 1, 1000);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (out.getSample (0, i), i < size - 1 ? 0.0f : (float) (i + 2 - size)) << "sample " << i;
}
