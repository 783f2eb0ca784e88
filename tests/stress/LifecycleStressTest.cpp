// Hosts activate, deactivate, reset and process in any order, change the sample
// rate between activations, and some call processBlock after releaseResources.
// None of it may crash or allocate on the audio thread, and afterwards the
// reported latency must be right and must be the delay the audio really has.

#include "StressSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <iostream>
#include <random>
#include <sstream>

namespace
{
constexpr double rates[] { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

enum class Op
{
    prepareA,
    prepareB,
    release,
    reset,
    process,
    switchMode
};

constexpr Op allOps[] { Op::prepareA, Op::prepareB, Op::release, Op::reset, Op::process, Op::switchMode };

const char* opName (Op op)
{
    switch (op)
    {
        case Op::prepareA: return "prepare(A)";
        case Op::prepareB: return "prepare(B)";
        case Op::release: return "release";
        case Op::reset: return "reset";
        case Op::process: return "process";
        case Op::switchMode: return "switchMode";
    }
    return "?";
}

void PrintTo (Op op, std::ostream* os)
{
    *os << opName (op);
}

int expectedLatency (int mode, double sampleRate)
{
    return mode == 2 ? stress::expectedLinearLatency (sampleRate) : 0;
}

/** A processor with no compression, no gain and full mix: its output is its input,
    delayed by the latency in "Linear" mode and unchanged in "Dynamic" mode. */
std::unique_ptr<kavri::KavriProcessor> neutralProcessor (int mode)
{
    auto processor = testsupport::makeTestProcessor<kavri::KavriProcessor>();
    for (int b = 0; b < 4; ++b)
        testsupport::setPlain (*processor, kavri::ids::band (b, "ratio"), 1.0f);
    testsupport::setPlain (*processor, kavri::ids::phaseMode, (float) mode);
    return processor;
}

/** Processes a few random blocks (some above the announced maximum) of noise;
    returns a description of anything wrong, empty when all is well. */
std::string processSomeBlocks (kavri::KavriProcessor& processor, std::mt19937& rng, int& largestBlock)
{
    std::string problems;
    juce::AudioBuffer<float> buffer (stress::bufferChannels (processor), 8192);
    juce::MidiBuffer midi;
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int k = 0; k < 3; ++k)
    {
        const int n = (int) (rng() % 3000u);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, noise (rng));

        testsupport::RealtimeCounts counts;
        {
            testsupport::ScopedRealtimeProbe probe;
            processor.processBlock (buffer, midi);
            counts = probe.counts();
        }

        if (counts.allocated() || counts.locks > 0)
            problems += "block of " + std::to_string (n) + " (largest before " + std::to_string (largestBlock)
                        + "): " + counts.describe() + "; ";
        largestBlock = std::max (largestBlock, n);

        for (int c = 0; c < processor.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 1.0e3f)
                {
                    problems += "output " + std::to_string (buffer.getSample (c, i)) + " at sample "
                                + std::to_string (i) + "; ";
                    return problems;
                }
    }

    return problems;
}

/** Index of the largest output magnitude after an impulse at the first sample. */
int impulsePeakPosition (kavri::KavriProcessor& processor, double sampleRate)
{
    const int length = stress::expectedLinearLatency (sampleRate) + 2048;
    const int blockSize = 512;
    juce::AudioBuffer<float> buffer (stress::bufferChannels (processor), blockSize);
    juce::MidiBuffer midi;

    int peakIndex = -1;
    float peak = 0.0f;
    for (int start = 0; start < length; start += blockSize)
    {
        buffer.clear();
        if (start == 0)
            for (int c = 0; c < processor.getMainBusNumInputChannels(); ++c)
                buffer.setSample (c, 0, 0.5f);

        processor.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
            if (std::abs (buffer.getSample (0, i)) > peak)
            {
                peak = std::abs (buffer.getSample (0, i));
                peakIndex = start + i;
            }
    }

    return peak > 0.25f ? peakIndex : -1;
}

//==============================================================================
class LifecycleStress : public ::testing::TestWithParam<Op>
{
};

// Every sequence of three operations, grouped by the first one.
TEST_P (LifecycleStress, EveryOrderOfPrepareReleaseResetAndProcess)
{
    const auto first = GetParam();
    int sequenceIndex = 36 * (int) first;

    for (auto second : allOps)
        for (auto third : allOps)
        {
            const Op ops[] { first, second, third };
            const int index = sequenceIndex++;
            const double rateA = rates[index % 9];
            const double rateB = rates[(index * 4 + 3) % 9];
            const auto layout = (stress::Layout) (index % 3);
            int mode = (index / 3) % 3;

            std::ostringstream context;
            context << "sequence " << index << ":";
            for (auto op : ops)
                context << " " << opName (op);
            context << "; A = " << rateA << " Hz, B = " << rateB << " Hz, layout "
                    << stress::layoutName (layout) << ", starting phase mode " << mode << ", seed " << index;
            SCOPED_TRACE (context.str());

            std::mt19937 rng ((std::uint32_t) index);
            auto processor = neutralProcessor (mode);
            ASSERT_TRUE (stress::setLayout (*processor, layout));

            bool everPrepared = false, prepared = false;
            double preparedRate = 0.0;
            int largestBlock = 0;

            for (auto op : ops)
            {
                SCOPED_TRACE (std::string ("at ") + opName (op));

                switch (op)
                {
                    case Op::prepareA:
                    case Op::prepareB:
                    {
                        preparedRate = op == Op::prepareA ? rateA : rateB;
                        largestBlock = 256 << (index % 4);
                        processor->prepareToPlay (preparedRate, largestBlock);
                        everPrepared = prepared = true;
                        EXPECT_EQ (processor->getLatencySamples(), expectedLatency (mode, preparedRate));
                        EXPECT_NEAR (processor->getTailLengthSeconds(),
                                     expectedLatency (mode, preparedRate) / preparedRate, 1.0e-9);
                        break;
                    }
                    case Op::release:
                        processor->releaseResources();
                        prepared = false;
                        break;
                    case Op::reset:
                        processor->reset();
                        break;
                    case Op::process:
                        // A host never processes before its first activation; after a
                        // release some do, and that must not crash.
                        if (everPrepared)
                        {
                            EXPECT_EQ (processSomeBlocks (*processor, rng, largestBlock), "");
                        }
                        break;
                    case Op::switchMode:
                    {
                        const int latencyBefore = processor->getLatencySamples();
                        mode = (mode + 1) % 3;
                        testsupport::setPlain (*processor, kavri::ids::phaseMode, (float) mode);

                        // Prepared, the new mode's latency is reported at once; released
                        // (or never prepared), the report waits for the next prepare.
                        if (prepared)
                        {
                            EXPECT_EQ (processor->getLatencySamples(), expectedLatency (mode, preparedRate));
                        }
                        else
                        {
                            EXPECT_EQ (processor->getLatencySamples(), latencyBefore);
                        }
                        break;
                    }
                }
            }

            // Whatever came before, a new activation gives the right latency, and it
            // is the delay the audio really has.
            const double finalRate = rates[(index * 7 + 5) % 9];
            processor->prepareToPlay (finalRate, 512);
            const int expected = expectedLatency (mode, finalRate);
            EXPECT_EQ (processor->getLatencySamples(), expected) << "final prepare at " << finalRate << " Hz";

            if (mode != 1) // the Linkwitz-Riley sum of "Crossover" is an all-pass: no single peak
            {
                EXPECT_EQ (impulsePeakPosition (*processor, finalRate), expected)
                    << "final prepare at " << finalRate << " Hz";
            }

            EXPECT_EQ (processor->getLatencySamples(), expected) << "after processing";
        }
}

INSTANTIATE_TEST_SUITE_P (FirstOperation, LifecycleStress, ::testing::ValuesIn (allOps),
                          [] (const auto& testInfo) {
                              std::string name = opName (testInfo.param);
                              name.erase (std::remove_if (name.begin(), name.end(),
                                                          [] (char ch) { return ! std::isalnum ((unsigned char) ch); }),
                                          name.end());
                              return name;
                          });

/** Before the first prepare, processBlock must not crash either (a host bug, but
    cheap to survive): it may output anything finite. Run in a child process, so
    that a crash fails this test alone. */
void processBeforeAnyPrepare()
{
    for (int mode = 0; mode < 3; ++mode)
        for (auto layout : { stress::Layout::mono, stress::Layout::stereo, stress::Layout::stereoSidechain })
        {
            std::cerr << "phase mode " << mode << ", layout " << stress::layoutName (layout) << "\n";
            auto processor = neutralProcessor (mode);
            if (! stress::setLayout (*processor, layout))
                std::_Exit (3);

            juce::AudioBuffer<float> buffer (stress::bufferChannels (*processor), 700);
            juce::MidiBuffer midi;
            for (int k = 0; k < 4; ++k)
            {
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, std::sin (0.01f * (float) (i + 700 * k)));
                processor->processBlock (buffer, midi);
                for (int c = 0; c < processor->getTotalNumOutputChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            std::_Exit (4);
            }

            processor->prepareToPlay (48000.0, 512);
            if (processor->getLatencySamples() != expectedLatency (mode, 48000.0))
                std::_Exit (2);
        }
}

TEST (LifecycleStressDeathTest, ProcessBeforeAnyPrepareDoesNotCrash)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({ processBeforeAnyPrepare(); std::_Exit (0); }, ::testing::ExitedWithCode (0), "");
}

} // namespace
