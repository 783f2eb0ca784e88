// Offline renders (a host's export) come out the same however the host paces them and
// whatever the plug-in did before the host prepared or reset it.

#include <gtest/gtest.h>
#include "KavriTestHarness.h"
#include "support/TestPlayHead.h"
#include <cstring>
#include <map>
#include <utility>

using namespace kavritest;

namespace
{
constexpr int phaseDynamic = 0, phaseCrossover = 1, phaseLinear = 2;
constexpr int blockSize = 512;
constexpr int linearLatency = 4608; // at 48 kHz

const char* modeName (int mode) { return mode == 0 ? "Dynamic" : (mode == 1 ? "Crossover" : "Linear"); }

/** Every band compresses the test signal, with make-up, mix and output off their defaults.
    The crossovers are set too, so that a test that moves them gets back exactly the same
    values through the parameters' normalised round trip. */
void compressing (Harness& h, int mode)
{
    h.set (kavri::ids::phaseMode, (float) mode);
    h.set (kavri::ids::xover (1), 150.0f);
    h.set (kavri::ids::xover (2), 1200.0f);
    h.setAllBands ("threshold", -30.0f);
    h.setAllBands ("ratio", 4.0f);
    h.setAllBands ("attack", 5.0f);
    h.setAllBands ("release", 80.0f);
    h.set (kavri::ids::band (2, "gain"), 3.0f);
    h.set (kavri::ids::mix, 80.0f);
    h.set (kavri::ids::output, -2.0f);
}

/** A host's transport and wall clock around a Harness: the position advances with every
    block, the clock by the block's duration plus whatever stall the test asks for before
    a block. */
struct Host
{
    explicit Host (Harness& harness) : h (harness) { h.processor->setPlayHead (&playHead); }
    ~Host() { h.processor->setPlayHead (nullptr); }

    /** Runs a stereo signal from transport position 0; stallsMs maps block indices to a
        wall-clock jump before that block. Returns left then right output. */
    Signal render (const Signal& left, const Signal& right, const std::map<int, juce::uint32>& stallsMs = {})
    {
        Signal out (2 * left.size());
        juce::AudioBuffer<float> buffer (2, blockSize);
        playHead.samplePosition = 0;

        for (size_t start = 0, index = 0; start < left.size(); start += blockSize, ++index)
        {
            if (const auto stall = stallsMs.find ((int) index); stall != stallsMs.end())
                TestClock::nowMs += stall->second;

            const int n = (int) std::min<size_t> (blockSize, left.size() - start);
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, left.data() + start, n);
            buffer.copyFrom (1, 0, right.data() + start, n);
            h.processBlock (buffer);

            std::memcpy (out.data() + start, buffer.getReadPointer (0), sizeof (float) * (size_t) n);
            std::memcpy (out.data() + left.size() + start, buffer.getReadPointer (1), sizeof (float) * (size_t) n);
            playHead.samplePosition += n;
            TestClock::nowMs += (juce::uint32) std::lround (1000.0 * n / h.sampleRate);
        }

        return out;
    }

    Harness& h;
    TestPlayHead playHead;
};

/** The first sample at which two renders differ, or -1 when they are bit for bit the same. */
long firstDifference (const Signal& a, const Signal& b)
{
    if (a.size() != b.size())
        return 0;

    const auto mismatch = std::mismatch (a.begin(), a.end(), b.begin(),
                                         [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; });
    return mismatch.first == a.end() ? -1 : (long) (mismatch.first - a.begin());
}

class OfflineRender : public ::testing::TestWithParam<int>
{};

std::string nameOfMode (const ::testing::TestParamInfo<int>& info) { return modeName (info.param); }
} // namespace

//==============================================================================
// The fault found in a real host: an export the machine paused for 0.4 s restarted the
// effect as after a gap (a hole in Linear mode, envelopes reset in the others).
TEST_P (OfflineRender, StallsOfTheWallClockChangeNothingButStillRestartInRealTime)
{
    const int mode = GetParam();
    const auto left = modulatedNoise (36000, 61), right = modulatedNoise (36000, 62);
    const std::map<int, juce::uint32> stalls { { 20, 400 }, { 45, 2000 } }; // before samples 10240 and 23040

    const auto renderWith = [&] (bool offline, const std::map<int, juce::uint32>& stallsMs) {
        Harness h;
        compressing (h, mode);
        h.processor->setNonRealtime (offline);
        h.prepare (48000.0, blockSize);
        return Host (h).render (left, right, stallsMs);
    };

    const auto reference = renderWith (true, {});
    ASSERT_GT (peak (reference), 0.05f);
    EXPECT_EQ (firstDifference (renderWith (true, stalls), reference), -1) << "an offline render must not hear the stalls";

    // In real time a stall of the host is a gap in the stream: the effect restarts.
    const auto live = renderWith (false, stalls);
    EXPECT_EQ (firstDifference (live, reference), 20 * blockSize);

    if (mode == phaseLinear)
    {
        // The restarted split starts empty, a hole in the programme: in the first half of
        // its latency only the far ends of its kernels pass anything.
        const auto from = (size_t) (20 * blockSize), to = from + linearLatency / 2;
        EXPECT_LT (toDb (peak (live, from, to) / peak (reference, from, to)), -60.0);
    }
}

// After the host prepares or resets the plug-in, an export is the same whatever the
// plug-in went through before: a long stretch of live playing with every kind of change
// (phase modes, crossovers half-way through a kernel design, Match, Delta), a reset right
// after the last live block, and stalls during the export itself.
TEST_P (OfflineRender, AfterAPrepareOrResetEveryExportIsTheSame)
{
    const int mode = GetParam();
    const auto left = modulatedNoise (24000, 71), right = modulatedNoise (24000, 72);
    const auto live = modulatedNoise (blockSize * 8, 73);

    for (const bool prepareAgain : { false, true })
    {
        SCOPED_TRACE (prepareAgain ? "prepared again" : "reset");
        Harness h;
        compressing (h, mode);
        h.prepare (48000.0, blockSize);
        Host host (h);

        const auto exportOnce = [&] (const std::map<int, juce::uint32>& stallsMs) {
            h.processor->setNonRealtime (true);
            if (prepareAgain)
                h.prepare (48000.0, blockSize);
            else
                h.processor->reset();
            return host.render (left, right, stallsMs);
        };

        const auto first = exportOnce ({});
        const auto& split = h.processor->inspectEngine().linearSplit;
        const auto kernelsInUse = [&split] {
            const auto inside = split.inspect();
            return std::make_pair (inside.tailKernelSpectra[(size_t) inside.activeSet], inside.headKernelSpectra[(size_t) inside.activeSet]);
        };
        const auto firstKernels = kernelsInUse();

        // Live playing with changes, about 2 s of it.
        h.processor->setNonRealtime (false);
        const auto playLive = [&] (int times) { for (int t = 0; t < times; ++t) host.render (live, live); };
        for (int other : { phaseDynamic, phaseCrossover, phaseLinear })
        {
            h.set (kavri::ids::phaseMode, (float) other);
            h.set (kavri::ids::xover (1), 250.0f + 50.0f * (float) other);
            h.set (kavri::ids::xover (2), 2000.0f);
            playLive (4);
        }

        h.processor->matchEnabled = true;
        h.processor->deltaEnabled = true;
        h.set (kavri::ids::slope, 1.0f);
        h.set (kavri::ids::band (1, "solo"), 1.0f);
        playLive (12);

        // Back to the export's settings. The host resets while a kernel design for the
        // crossovers is under way (running in Linear mode, idle after a quarter of a second
        // of stillness in the others), Delta's ramp and Match's gain are still moving and
        // the last live block ended just now.
        compressing (h, mode);
        h.set (kavri::ids::slope, 0.0f);
        h.set (kavri::ids::band (1, "solo"), 0.0f);
        const auto designing = (size_t) (mode == phaseLinear ? 2048 : 14336);
        host.render (Signal (designing, 0.1f), Signal (designing, 0.1f));
        ASSERT_TRUE (split.inspect().designBusy);

        h.processor->matchEnabled = false;
        h.processor->deltaEnabled = false;
        host.render (Signal (200, 0.1f), Signal (200, 0.1f));
        ASSERT_TRUE (h.processor->inspect().deltaRamping);
        ASSERT_NE (h.processor->loudnessMatch.getGainDb(), 0.0f);
        TestClock::nowMs += 10; // a live reset this soon after the last block would declick

        const auto second = exportOnce ({ { 5, 400 }, { 11, 2000 }, { 30, 700 } });
        EXPECT_EQ (firstDifference (second, first), -1);
        EXPECT_TRUE (kernelsInUse() == firstKernels) << "the kernels in use differ";
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, OfflineRender, ::testing::Values (phaseDynamic, phaseCrossover, phaseLinear), nameOfMode);
