#include <gtest/gtest.h>
#include "support/RealtimeProbe.h"
#include "support/ReferenceLoudness.h"
#include "velko_plugin/dsp/LoudnessMatch.h"
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using velko::LoudnessMatch;

constexpr double pi = juce::MathConstants<double>::pi;

using testsupport::BiquadRunner;
using testsupport::publishedHighPass48k;
using testsupport::publishedShelf48k;
using testsupport::ReferenceLoudness;

double publishedKWeightingDb (double frequency)
{
    return testsupport::publishedKWeightingDb (frequency);
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float v = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, v);
    }
}

float gainToDb (double gain) { return (float) (20.0 * std::log10 (gain)); }

// Amplitude of a 997 Hz sine that reads the given loudness on one channel.
float sineAmplitudeForLufs (double lufs) { return (float) std::pow (10.0, (lufs + 3.0103) / 20.0); }

//==============================================================================
// K-weighting response: sines through both stages, against the published curve.
struct ResponseCase
{
    double sampleRate;
    double frequency;
};

class KWeightingResponse : public ::testing::TestWithParam<ResponseCase>
{};

TEST_P (KWeightingResponse, MatchesPublishedFilters)
{
    const auto [sampleRate, frequency] = GetParam();

    LoudnessMatch match;
    match.prepare (sampleRate);

    // The dry and processed measurements must weight alike.
    const auto inside = match.inspect();
    for (auto [dry, wet] : { std::pair { inside.dryShelf, inside.wetShelf }, std::pair { inside.dryHighPass, inside.wetHighPass } })
    {
        EXPECT_EQ (dry.b0, wet.b0);
        EXPECT_EQ (dry.b1, wet.b1);
        EXPECT_EQ (dry.b2, wet.b2);
        EXPECT_EQ (dry.a1, wet.a1);
        EXPECT_EQ (dry.a2, wet.a2);
    }

    BiquadRunner shelf { inside.dryShelf }, highPass { inside.dryHighPass };
    const int settle = (int) sampleRate;   // the 38 Hz high-pass rings for a while
    const int measured = (int) sampleRate; // one second: whole periods of every integer frequency
    double energy = 0.0;

    for (int i = 0; i < settle + measured; ++i)
    {
        const double x = std::sin (2.0 * pi * frequency * i / sampleRate);
        const double y = highPass (shelf (x));
        if (i >= settle)
            energy += y * y;
    }

    const double measuredDb = 10.0 * std::log10 (energy / measured / 0.5);
    EXPECT_NEAR (measuredDb, publishedKWeightingDb (frequency), 0.02)
        << "sr " << sampleRate << ", " << frequency << " Hz";
}

std::vector<ResponseCase> responseCases()
{
    std::vector<ResponseCase> cases;
    for (double sr : { 44100.0, 48000.0 })
        for (double f : { 20.0, 40.0, 60.0, 100.0, 500.0, 997.0, 2000.0, 5000.0, 10000.0, 15000.0 })
            cases.push_back ({ sr, f });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (LoudnessMatch, KWeightingResponse, ::testing::ValuesIn (responseCases()),
                          [] (const auto& testInfo) {
                              return std::to_string ((int) testInfo.param.sampleRate) + "Hz_"
                                     + std::to_string ((int) testInfo.param.frequency) + "Hz";
                          });

TEST (LoudnessMatch, PublishedReferencePoints)
{
    // Guards the reference itself: a 997 Hz sine reads +0.691 dB (the -0.691
    // of the loudness formula), the shelf adds about 3.3 dB at 10 kHz over
    // 1 kHz, and the high-pass takes 3 dB near 60 Hz and 14 dB at 20 Hz.
    EXPECT_NEAR (publishedKWeightingDb (997.0), 0.691, 0.002);
    EXPECT_NEAR (publishedKWeightingDb (10000.0) - publishedKWeightingDb (1000.0), 3.34, 0.05);
    EXPECT_NEAR (publishedKWeightingDb (60.0) - publishedKWeightingDb (1000.0), -3.6, 0.1);
    EXPECT_NEAR (publishedKWeightingDb (20.0) - publishedKWeightingDb (1000.0), -14.0, 0.1);
}

// The same weighting seen through process(): a 1 kHz dry sine against a
// processed sine of equal amplitude at another frequency yields a target equal
// to the weighting difference.
TEST (LoudnessMatch, ProcessWeightsBothSignals)
{
    constexpr double sr = 48000.0;

    for (double frequency : { 40.0, 1000.0, 10000.0 })
    {
        SCOPED_TRACE (frequency);
        LoudnessMatch match;
        match.prepare (sr);

        juce::AudioBuffer<float> dry (1, 480), wet (1, 480);
        int t = 0;

        // Four seconds: the 3 s window then holds no start-up transient.
        for (int block = 0; block < 400; ++block)
        {
            for (int i = 0; i < 480; ++i, ++t)
            {
                dry.setSample (0, i, 0.25f * (float) std::sin (2.0 * pi * 1000.0 * t / sr));
                wet.setSample (0, i, 0.25f * (float) std::sin (2.0 * pi * frequency * t / sr));
            }
            match.process (dry, wet, 1, 480, true);
        }

        const double expectedDb = publishedKWeightingDb (1000.0) - publishedKWeightingDb (frequency);
        EXPECT_NEAR (gainToDb (match.inspect().target), expectedDb, 0.03);
    }
}

//==============================================================================
class LoudnessMatchAtRate : public ::testing::TestWithParam<double>
{};

// Processed 6 dB louder than dry: nothing for 0.5 s, then a -6 dB target that
// the gain approaches with a 1.5 s time constant.
TEST_P (LoudnessMatchAtRate, SixDbLouderSettlesAtMinusSix)
{
    const double sr = GetParam();
    const int blockLength = (int) std::lround (0.1 * sr);
    const int firstTargetAt = 5 * blockLength; // samples until the first target
    const float louder = juce::Decibels::decibelsToGain (6.0f);

    LoudnessMatch match;
    match.prepare (sr);
    ASSERT_EQ (match.inspect().blockLength, blockLength);

    juce::Random random (1234);
    juce::AudioBuffer<float> dry (2, 512), wet (2, 512), original (2, 512);
    juce::int64 processed = 0;
    double dryEnergy = 0.0, wetEnergy = 0.0;

    auto run = [&] (int numSamples, bool measureOutput) {
        dry.setSize (2, numSamples, false, false, true);
        wet.setSize (2, numSamples, false, false, true);
        fillNoise (dry, random, 0.3f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                wet.setSample (c, i, dry.getSample (c, i) * louder);
        original.makeCopyOf (wet);

        match.process (dry, wet, 2, numSamples, true);
        processed += numSamples;

        if (measureOutput)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                {
                    dryEnergy += (double) dry.getSample (c, i) * dry.getSample (c, i);
                    wetEnergy += (double) wet.getSample (c, i) * wet.getSample (c, i);
                }
    };

    // One sample short of five blocks: no target yet, the signal untouched.
    while (processed + 512 < firstTargetAt)
        run (512, false);
    run ((int) (firstTargetAt - 1 - processed), false);

    EXPECT_EQ (match.inspect().target, 1.0);
    EXPECT_EQ (match.getGainDb(), 0.0f);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (wet.getReadPointer (c), original.getReadPointer (c), sizeof (float) * (size_t) wet.getNumSamples()));

    // The fifth block completes: the target is the level difference.
    run (1, false);
    EXPECT_NEAR (gainToDb (match.inspect().target), -6.0f, 0.01f);
    const double target = match.inspect().target;

    // One time constant later the gain has covered 1 - 1/e of the way.
    while (processed + 512 <= firstTargetAt + (juce::int64) (1.5 * sr))
        run (512, false);
    run ((int) (firstTargetAt + (juce::int64) (1.5 * sr) - processed), false);
    const double expected = target + (1.0 - target) * std::exp (-1.0);
    EXPECT_NEAR (match.getGainDb(), gainToDb (expected), 0.02f);

    // Settled: -6 dB published, and the output as loud as the dry signal.
    while (processed < (juce::int64) (10.0 * sr))
        run (512, false);
    EXPECT_NEAR (match.getGainDb(), -6.0f, 0.1f);

    while (processed < (juce::int64) (11.0 * sr))
        run (512, true);
    EXPECT_NEAR (10.0 * std::log10 (wetEnergy / dryEnergy), 0.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P (LoudnessMatch, LoudnessMatchAtRate, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& testInfo) { return std::to_string ((int) testInfo.param) + "Hz"; });

//==============================================================================
// The gate and the ±24 dB limit, from a fresh start (target 1): a signal below
// -70 LUFS on either side sets no target; above it on both, the difference
// (limited to ±24 dB) becomes the target. Long enough for the gain to arrive.
struct GateCase
{
    double dryLufs, wetLufs; // -1000: digital silence
    bool setsTarget;
    double expectedDb;
};

class LoudnessMatchGate : public ::testing::TestWithParam<GateCase>
{};

TEST_P (LoudnessMatchGate, TargetOnlyAboveTheGateAndWithinLimits)
{
    const auto p = GetParam();
    constexpr double sr = 48000.0;
    constexpr int blockSize = 480;

    LoudnessMatch match;
    match.prepare (sr);

    const float dryAmplitude = p.dryLufs < -500.0 ? 0.0f : sineAmplitudeForLufs (p.dryLufs);
    const float wetAmplitude = p.wetLufs < -500.0 ? 0.0f : sineAmplitudeForLufs (p.wetLufs);
    juce::AudioBuffer<float> dry (1, blockSize), wet (1, blockSize);
    float largestDb = -1000.0f, smallestDb = 1000.0f;
    int t = 0;

    for (int block = 0; block < (int) (16.0 * sr) / blockSize; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++t)
        {
            const auto s = (float) std::sin (2.0 * pi * 997.0 * t / sr);
            dry.setSample (0, i, dryAmplitude * s);
            wet.setSample (0, i, wetAmplitude * s);
        }

        match.process (dry, wet, 1, blockSize, true);
        largestDb = std::max (largestDb, match.getGainDb());
        smallestDb = std::min (smallestDb, match.getGainDb());
    }

    if (! p.setsTarget)
    {
        EXPECT_EQ (match.inspect().target, 1.0);
        EXPECT_EQ (match.getGainDb(), 0.0f);
        return;
    }

    EXPECT_NEAR (gainToDb (match.inspect().target), p.expectedDb, 0.05);
    EXPECT_NEAR (match.getGainDb(), p.expectedDb, 0.1);
    EXPECT_LE (largestDb, 24.0f + 1.0e-4f);
    EXPECT_GE (smallestDb, -24.0f - 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (LoudnessMatch, LoudnessMatchGate,
                          ::testing::Values (GateCase { -68.0, -62.0, true, -6.0 },     // both just above the gate
                                             GateCase { -60.0, -72.0, false, 0.0 },     // processed just below
                                             GateCase { -73.0, -20.0, false, 0.0 },     // dry below
                                             GateCase { -20.0, -1000.0, false, 0.0 },   // processed silent
                                             GateCase { -1000.0, -1000.0, false, 0.0 }, // both silent
                                             GateCase { -30.0, -66.0, true, 24.0 },     // 36 dB apart: limited
                                             GateCase { -66.0, -30.0, true, -24.0 }));

// The transport stops after the gain has settled: both signals fall silent
// together, and the gain stays where it was.
TEST (LoudnessMatch, SilenceOnBothSidesKeepsTheTarget)
{
    constexpr double sr = 48000.0;
    LoudnessMatch match;
    match.prepare (sr);

    juce::Random random (77);
    juce::AudioBuffer<float> dry (2, 512), wet (2, 512);

    for (int block = 0; block < (int) (4.0 * sr) / 512; ++block)
    {
        fillNoise (dry, random, 0.2f);
        wet.makeCopyOf (dry);
        wet.applyGain (0.5f);
        match.process (dry, wet, 2, 512, true);
    }

    const double settledTarget = match.inspect().target;
    ASSERT_NEAR (gainToDb (settledTarget), 6.02f, 0.02f);

    dry.clear();
    wet.clear();
    for (int block = 0; block < (int) (6.0 * sr) / 512; ++block)
        match.process (dry, wet, 2, 512, true);

    EXPECT_NEAR (match.inspect().target, settledTarget, settledTarget * 1.0e-4);
    EXPECT_NEAR (match.getGainDb(), 6.02f, 0.05f);
}

//==============================================================================
// Off glides back to unity and then publishes exactly 0 dB and leaves the
// signal alone; switching on again starts a fresh measurement from unity.
TEST (LoudnessMatch, OffReturnsToExactlyZeroDb)
{
    constexpr double sr = 48000.0;
    LoudnessMatch match;
    match.prepare (sr);

    juce::Random random (5);
    juce::AudioBuffer<float> dry (2, 512), wet (2, 512), original (2, 512);

    auto run = [&] (bool enabled) {
        fillNoise (dry, random, 0.2f);
        wet.makeCopyOf (dry);
        wet.applyGain (2.0f);
        original.makeCopyOf (wet);
        match.process (dry, wet, 2, 512, enabled);
    };

    for (int block = 0; block < (int) (3.0 * sr) / 512; ++block)
        run (true);
    const float matchedDb = match.getGainDb();
    ASSERT_LT (matchedDb, -3.0f);

    // The first block off continues from the matched gain: no jump.
    run (false);
    EXPECT_NEAR (wet.getSample (0, 0) / original.getSample (0, 0), juce::Decibels::decibelsToGain (matchedDb), 1.0e-3f);
    EXPECT_GT (match.getGainDb(), matchedDb);

    // The glide ends where the gain is within 1e-5 of unity.
    const double expectedSeconds = 1.5 * std::log ((1.0 - match.inspect().gain) / 1.0e-5);
    float previousDb = match.getGainDb();
    int blocks = 0;
    for (; blocks < (int) (30.0 * sr) / 512 && match.getGainDb() != 0.0f; ++blocks)
    {
        run (false);
        EXPECT_GE (match.getGainDb(), previousDb);
        previousDb = match.getGainDb();
    }

    EXPECT_EQ (match.getGainDb(), 0.0f);
    EXPECT_EQ (match.inspect().gain, 1.0);
    EXPECT_NEAR (blocks * 512 / sr, expectedSeconds, 0.05);

    run (false);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (wet.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 512));

    // On again: a new measurement, the gain starting from unity.
    run (true);
    EXPECT_EQ (match.inspect().filled, 0);
    EXPECT_EQ (match.inspect().target, 1.0);
    EXPECT_EQ (match.getGainDb(), 0.0f);
}

//==============================================================================
// Which channels are measured and scaled: at most two, and no more than both
// buffers hold. Channel 1 of the processed signal is 6 dB below its dry
// (channel 0 is 6 dB above), channels past the second 20 dB above, so each
// choice of measured channels yields its own target.
struct ChannelCase
{
    int channels, dryChannels, wetChannels, expectedUsed;
};

class LoudnessMatchChannels : public ::testing::TestWithParam<ChannelCase>
{};

TEST_P (LoudnessMatchChannels, MeasuresAndScalesOnlyTheUsedChannels)
{
    const auto p = GetParam();
    constexpr double sr = 48000.0;
    const float wetGains[] = { 2.0f, 0.5f, 10.0f, 10.0f };

    LoudnessMatch match;
    match.prepare (sr);

    juce::Random random (99);
    juce::AudioBuffer<float> dry (p.dryChannels, 512), wet (p.wetChannels, 512), original;
    juce::AudioBuffer<float> mono (1, 512);

    for (int block = 0; block < (int) (1.5 * sr) / 512; ++block)
    {
        fillNoise (mono, random, 0.2f);
        for (int c = 0; c < p.dryChannels; ++c)
            dry.copyFrom (c, 0, mono, 0, 0, 512);
        for (int c = 0; c < p.wetChannels; ++c)
            wet.copyFrom (c, 0, mono.getReadPointer (0), 512, wetGains[c]);
        original.makeCopyOf (wet);

        match.process (dry, wet, p.channels, 512, true);
    }

    const double expectedDb = p.expectedUsed == 1   ? -20.0 * std::log10 (2.0)
                              : p.expectedUsed == 2 ? 10.0 * std::log10 (2.0 / (4.0 + 0.25))
                                                    : 0.0;
    EXPECT_NEAR (gainToDb (match.inspect().target), expectedDb, 0.01);

    for (int c = 0; c < p.wetChannels; ++c)
    {
        SCOPED_TRACE (c);
        const bool untouched = std::memcmp (wet.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 512) == 0;
        EXPECT_EQ (untouched, c >= p.expectedUsed);
    }
}

INSTANTIATE_TEST_SUITE_P (LoudnessMatch, LoudnessMatchChannels,
                          ::testing::Values (ChannelCase { 1, 2, 2, 1 }, // mono bus
                                             ChannelCase { 2, 1, 2, 1 }, // dry has one channel
                                             ChannelCase { 2, 2, 1, 1 }, // processed has one channel
                                             ChannelCase { 2, 2, 2, 2 },
                                             ChannelCase { 4, 4, 4, 2 }, // past the second: neither
                                             ChannelCase { 0, 2, 2, 0 }));

//==============================================================================
TEST (LoudnessMatch, ProcessDoesNotAllocate)
{
    LoudnessMatch match;
    match.prepare (48000.0);

    juce::Random random (3);
    juce::AudioBuffer<float> dry (2, 512), wet (2, 512);
    fillNoise (dry, random, 0.3f);

    const auto counts = testsupport::realtimeCountsOf ([&] {
        for (int block = 0; block < 200; ++block)
        {
            wet.makeCopyOf (dry, true);
            match.process (dry, wet, 2, 512, block < 150);
        }
    });
    EXPECT_TRUE (counts.clean()) << counts.describe();
}

// prepare() is the reset: after huge input it behaves like a fresh instance.
TEST (LoudnessMatch, PrepareRestoresAFreshState)
{
    LoudnessMatch used, fresh;
    juce::AudioBuffer<float> dry (2, 512), wet (2, 512), freshWet (2, 512);

    used.prepare (48000.0);
    for (int block = 0; block < 100; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                dry.setSample (c, i, (i & 1) ? 1.0e10f : -1.0e10f);
                wet.setSample (c, i, 1.0e10f);
            }
        used.process (dry, wet, 2, 512, true);
    }

    used.prepare (44100.0);
    fresh.prepare (44100.0);
    EXPECT_EQ (used.getGainDb(), 0.0f);

    juce::Random random (42);
    for (int block = 0; block < 300; ++block)
    {
        fillNoise (dry, random, 0.3f);
        wet.makeCopyOf (dry);
        wet.applyGain (3.0f);
        freshWet.makeCopyOf (wet);

        used.process (dry, wet, 2, 512, true);
        fresh.process (dry, freshWet, 2, 512, true);

        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (0, std::memcmp (wet.getReadPointer (c), freshWet.getReadPointer (c), sizeof (float) * 512))
                << "block " << block;
    }
    EXPECT_EQ (used.getGainDb(), fresh.getGainDb());
}

} // namespace
