#include <gtest/gtest.h>
#include "support/RealtimeProbe.h"
#include "velko_plugin/Meters.h"
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using velko::AnalyzerFifo;
using velko::LevelMeterSource;

juce::AudioBuffer<float> ramp (int channels, int samples, float scale, float channelOffset)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, scale * (float) std::sin (0.01 * i) + channelOffset * (float) c);
    return buffer;
}

double sumOfSquares (const juce::AudioBuffer<float>& b, int channel)
{
    double s = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        s += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return s;
}

float peakOf (const juce::AudioBuffer<float>& b, int channel)
{
    return b.getMagnitude (channel, 0, b.getNumSamples());
}

//==============================================================================
// A meter that nobody reads (the input meter of a product that shows none, the
// output meter while the editor is closed) keeps being fed for hours; a reading
// taken at last must still be the level of the signal.
TEST (LevelMeterSource, AMeterLeftUnreadForHoursStillReadsTheLevel)
{
    juce::AudioBuffer<float> block (1, 16);
    for (int i = 0; i < 16; ++i)
        block.setSample (0, i, i % 2 == 0 ? 0.3f : -0.3f);

    {
        SCOPED_TRACE ("the sample count near its limit (about 12 hours at 48 kHz)");
        LevelMeterSource meter;
        meter.count[0] = std::numeric_limits<int>::max() - 8;
        meter.sumSquares[0] = 1.0e7f;
        meter.peak[0] = 0.3f;
        meter.feed (block, 1, 16);

        const auto reading = meter.take (0);
        EXPECT_TRUE (reading.hasSamples);
        EXPECT_NEAR (reading.rms, 0.3f, 0.3f * 2.0e-3f);
    }
    {
        SCOPED_TRACE ("six minutes of small blocks at 48 kHz summed in single precision");
        LevelMeterSource meter;
        for (int fed = 0; fed < (1 << 24); fed += 16)
            meter.feed (block, 1, 16);

        const auto reading = meter.take (0);
        EXPECT_TRUE (reading.hasSamples);
        EXPECT_NEAR (reading.rms, 0.3f, 0.3f * 2.0e-3f);
        EXPECT_FLOAT_EQ (reading.peak, 0.3f);
    }
}

//==============================================================================
TEST (LevelMeterSource, TwoBlocksBetweenReadsAccumulate)
{
    LevelMeterSource meter;
    const auto quiet = ramp (2, 300, 0.25f, 0.1f);
    const auto loud = ramp (2, 100, -0.8f, 0.05f);

    // The louder block first: the quieter one must not lower the peak.
    meter.feed (loud, 2, loud.getNumSamples());
    meter.feed (quiet, 2, quiet.getNumSamples());
    EXPECT_EQ (meter.channels, 2);

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const auto reading = meter.take (c);
        ASSERT_TRUE (reading.hasSamples);
        EXPECT_FLOAT_EQ (reading.peak, std::max (peakOf (quiet, c), peakOf (loud, c)));
        const double expectedRms = std::sqrt ((sumOfSquares (quiet, c) + sumOfSquares (loud, c)) / 400.0);
        EXPECT_NEAR (reading.rms, expectedRms, expectedRms * 1.0e-5);

        // A second read finds nothing new.
        const auto again = meter.take (c);
        EXPECT_FALSE (again.hasSamples);
        EXPECT_EQ (again.peak, 0.0f);
    }

    // An empty block, or one without channels, leaves everything as it was.
    meter.feed (juce::AudioBuffer<float> (1, 0), 1, 0);
    meter.feed (juce::AudioBuffer<float> (0, 64), 0, 64);
    EXPECT_EQ (meter.channels, 2);
    EXPECT_FALSE (meter.take (0).hasSamples);
    EXPECT_FALSE (meter.take (1).hasSamples);
}

TEST (LevelMeterSource, MonoFeedsChannelZeroOnly)
{
    LevelMeterSource meter;
    const auto stereo = ramp (2, 64, 0.5f, 0.0f);
    const auto mono = ramp (1, 128, 0.3f, 0.0f);

    meter.feed (stereo, 2, 64);
    meter.take (0);
    meter.take (1);

    meter.feed (mono, 1, 128);
    EXPECT_EQ (meter.channels, 1);
    EXPECT_EQ (meter.count[0].load(), 128);
    EXPECT_EQ (meter.count[1].load(), 0);
    EXPECT_EQ (meter.peak[1].load(), 0.0f);
    EXPECT_EQ (meter.sumSquares[1].load(), 0.0f);
    EXPECT_FLOAT_EQ (meter.take (0).peak, peakOf (mono, 0));

    // Channels past the second are never fed.
    const auto surround = ramp (6, 32, 0.5f, 0.1f);
    meter.feed (surround, 6, 32);
    EXPECT_EQ (meter.channels, 2);
    EXPECT_FLOAT_EQ (meter.take (1).peak, peakOf (surround, 1));
}

//==============================================================================
class AnalyzerFifoTest : public ::testing::Test
{
protected:
    std::unique_ptr<AnalyzerFifo> fifo = std::make_unique<AnalyzerFifo>(); // 128 kB: not on the stack

    std::vector<float> pullAll()
    {
        std::vector<float> out ((size_t) AnalyzerFifo::capacity);
        out.resize ((size_t) fifo->pull (out.data(), (int) out.size()));
        return out;
    }
};

TEST_F (AnalyzerFifoTest, WritesOnlyWhileActive)
{
    const auto stereo = ramp (2, 512, 0.5f, 0.25f);

    fifo->push (stereo);
    EXPECT_EQ (fifo->fifo.getNumReady(), 0);

    fifo->active = true;
    fifo->push (juce::AudioBuffer<float> (0, 512)); // no channels: nothing to mix
    EXPECT_EQ (fifo->fifo.getNumReady(), 0);

    fifo->push (stereo);
    EXPECT_EQ (fifo->fifo.getNumReady(), 512);
}

// The mono mix: the mean of the first two channels, or channel 0 of a mono
// buffer; more channels are ignored.
TEST_F (AnalyzerFifoTest, QueuesTheMonoMix)
{
    fifo->active = true;
    const auto mono = ramp (1, 100, 0.5f, 0.0f);
    const auto quad = ramp (4, 100, 0.5f, 0.25f);

    fifo->push (mono);
    fifo->push (quad);
    const auto out = pullAll();
    ASSERT_EQ (out.size(), 200u);

    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (out[(size_t) i], mono.getSample (0, i));
        EXPECT_EQ (out[(size_t) (100 + i)], (quad.getSample (0, i) + quad.getSample (1, i)) * 0.5f);
    }
}

TEST_F (AnalyzerFifoTest, FullQueueDropsTheNewestSamples)
{
    fifo->active = true;
    juce::AudioBuffer<float> big (1, 40000);
    for (int i = 0; i < big.getNumSamples(); ++i)
        big.setSample (0, i, (float) i);

    const auto counts = testsupport::realtimeCountsOf ([&] { fifo->push (big); });
    EXPECT_TRUE (counts.clean()) << counts.describe();

    EXPECT_EQ (fifo->fifo.getNumReady(), 32767);
    const auto out = pullAll();
    ASSERT_EQ (out.size(), 32767u);
    EXPECT_EQ (out.front(), 0.0f);
    EXPECT_EQ (out.back(), 32766.0f);
}

// Writes that straddle the end of the ring land in two regions, in order.
TEST_F (AnalyzerFifoTest, WrapsAroundTheRing)
{
    fifo->active = true;
    juce::AudioBuffer<float> block (2, 30000);
    std::vector<float> scratch (30000);
    float next = 0.0f;

    auto fill = [&] {
        for (int i = 0; i < block.getNumSamples(); ++i, next += 1.0f)
        {
            block.setSample (0, i, next + 0.25f);
            block.setSample (1, i, next - 0.25f);
        }
    };

    fill();
    fifo->push (block);
    ASSERT_EQ (fifo->pull (scratch.data(), 25000), 25000);

    block.setSize (2, 10000, false, false, true);
    fill();
    fifo->push (block);

    const auto out = pullAll();
    ASSERT_EQ (out.size(), 15000u);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], 25000.0f + (float) i) << i;
}

// One reader at a time: a second reader's claim fails until the first releases.
TEST_F (AnalyzerFifoTest, HasOneReaderAtATime)
{
    int first = 0, second = 0;

    EXPECT_TRUE (fifo->claim (&first));
    EXPECT_TRUE (fifo->claim (&first));
    EXPECT_FALSE (fifo->claim (&second));

    fifo->release (&second); // not the owner: changes nothing
    EXPECT_FALSE (fifo->claim (&second));

    fifo->release (&first);
    EXPECT_TRUE (fifo->claim (&second));
    EXPECT_FALSE (fifo->claim (&first));
}

} // namespace
