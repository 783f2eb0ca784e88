// The whole processor as hosts drive it: every sample rate and layout, random
// block sizes (also above the announced maximum), random automation of every
// parameter, host resets and gaps, and input that is sometimes silent, loud,
// denormal-small or not a number. The output must stay finite and bounded, and
// the audio thread must neither allocate nor lock.

#include "StressSupport.h"
#include "WorstCaseGain.h"
#include "support/JuceAssertions.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

namespace
{
using stress::Layout;

// Largest gain the plug-in can apply: +24 dB band gain and +24 dB output.
constexpr double maximumGain = 251.18864315095801;

int* volatile allocationSink = nullptr;

TEST (RealtimeProbe, SeesLocksAndAllocations)
{
    juce::CriticalSection section;
    juce::AudioBuffer<float> buffer (2, 16);

    testsupport::RealtimeCounts counts;
    {
        testsupport::ScopedRealtimeProbe probe;
        {
            const juce::ScopedLock sl (section);
        }
        buffer.setSize (2, 1 << 16, false, false, true); // grows with malloc, not operator new
        allocationSink = new int (1);                    // through a volatile pointer, so it is not elided
        delete allocationSink;
        counts = probe.counts();
    }

    EXPECT_TRUE (testsupport::lockProbeActive());
    EXPECT_GE (counts.locks, 1u) << counts.describe();
    EXPECT_GE (counts.allocations, 1u) << counts.describe();
    if (testsupport::mallocProbeActive())
    {
        EXPECT_GE (counts.mallocs, 2u) << counts.describe();
    }

    // Plain arithmetic counts nothing.
    buffer.clear();
    float sum = 0.0f;
    testsupport::RealtimeCounts quietCounts;
    {
        testsupport::ScopedRealtimeProbe quiet;
        for (int i = 0; i < 16; ++i)
            sum += buffer.getSample (0, i);
        quietCounts = quiet.counts();
    }
    EXPECT_EQ (sum, 0.0f);
    EXPECT_EQ (quietCounts.locks, 0u);
    EXPECT_FALSE (quietCounts.allocated());
}

//==============================================================================
/** Test input: segments of silence, noise, sines, impulses, DC steps and bursts
    at levels from denormal-small to far above full scale, with an occasional
    sample that is not a number, infinite or beyond the wrapper's clamp. */
class SignalSource
{
public:
    explicit SignalSource (std::uint32_t seed) : rng (seed) {}

    float next()
    {
        if (remaining <= 0)
            startSegment();
        --remaining;

        float x = 0.0f;
        switch (kind)
        {
            case 0: x = 0.0f; break;
            case 1: x = amplitude * uniform (rng); break;
            case 2:
                x = amplitude * (float) std::sin (phase);
                phase += phaseStep;
                break;
            case 3: x = (counter++ % period == 0) ? amplitude : 0.0f; break;
            case 4: x = amplitude; break;
            case 5: x = amplitude * ((counter++ / period) % 2 == 0 ? 1.0f : -1.0f); break;
            default: break;
        }

        if (phase > 6.283185307179586)
            phase -= 6.283185307179586;

        // Rare invalid samples, which the wrapper must catch before the engine.
        const auto roll = rng() % 20000u;
        if (roll == 0)
            return std::numeric_limits<float>::quiet_NaN();
        if (roll == 1)
            return std::numeric_limits<float>::infinity();
        if (roll == 2)
            return -std::numeric_limits<float>::infinity();
        if (roll == 3)
            return 3.0e30f;

        return x;
    }

private:
    void startSegment()
    {
        remaining = 1 + (int) (rng() % 20000u);
        kind = (int) (rng() % 6u);
        static constexpr float levels[] { 1.0e-30f, 1.0e-6f, 1.0e-3f, 0.05f, 0.3f, 1.0f, 1.0f, 4.0f, 1000.0f };
        amplitude = levels[rng() % std::size (levels)] * (rng() % 2u == 0 ? 1.0f : -1.0f);
        phaseStep = 0.0001 + 3.0 * (double) (rng() % 10000u) / 10000.0;
        period = 1 + (int) (rng() % 4000u);
        counter = 0;
    }

    std::mt19937 rng;
    std::uniform_real_distribution<float> uniform { -1.0f, 1.0f };
    int remaining = 0, kind = 0, period = 1, counter = 0;
    float amplitude = 0.0f;
    double phase = 0.0, phaseStep = 0.1;
};

/** The sample as the wrapper hands it on: invalid values 0, magnitudes at most 1e6. */
double sanitisedMagnitude (float x)
{
    if (! std::isfinite (x))
        return 0.0;
    return std::min (1.0e6, std::abs ((double) x));
}

/** Sets a random normalised value, half the time at or near an end of the range. */
float randomValue (std::mt19937& rng)
{
    switch (rng() % 6u)
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return (float) (rng() % 1000u) * 1.0e-6f;
        default: return (float) (rng() % 1000001u) / 1.0e6f;
    }
}

struct StressCase
{
    double sampleRate;
    Layout layout;
    bool secondThread;
};

std::string caseName (const StressCase& c)
{
    return "Sr" + std::to_string ((int) c.sampleRate) + "_" + stress::layoutName (c.layout)
           + (c.secondThread ? "_Threaded" : "");
}

void PrintTo (const StressCase& c, std::ostream* os)
{
    *os << caseName (c);
}

/** What went wrong in one case; only the first few blocks are reported in full. */
struct Findings
{
    int reported = 0, nonFinite = 0, overBound = 0, realtimeBlocks = 0, meterProblems = 0;
    int largestLatency = 0;
    std::ostringstream text;

    bool report()
    {
        return reported++ < 4;
    }
};

class ProcessorStress : public ::testing::TestWithParam<StressCase>
{
};

TEST_P (ProcessorStress, StaysFiniteBoundedAndRealtimeSafe)
{
    const auto param = GetParam();
    const auto seed = (std::uint32_t) (juce::roundToInt (param.sampleRate) * 7 + (int) param.layout * 131
                                       + (param.secondThread ? 17 : 0));
    std::mt19937 rng (seed);

    const double seconds = stress::stressSeconds (5.0);
    static constexpr int announcedSizes[] { 32, 128, 441, 512, 1024, 2048, 4096 };
    const int announcedMax = announcedSizes[rng() % std::size (announcedSizes)];

    std::ostringstream context;
    context << "seed " << seed << ", " << caseName (param) << ", announced maximum block " << announcedMax
            << ", " << seconds << " s (KAVRI_STRESS_SECONDS)";
    SCOPED_TRACE (context.str());

    auto processor = testsupport::makeTestProcessor<kavri::KavriProcessor>();
    ASSERT_TRUE (stress::setLayout (*processor, param.layout));
    processor->prepareToPlay (param.sampleRate, announcedMax);

    auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 38);
    auto* phaseMode = &testsupport::parameter (*processor, kavri::ids::phaseMode);
    auto* bypass = &testsupport::parameter (*processor, "bypass");
    ASSERT_NE (phaseMode, nullptr);
    ASSERT_NE (bypass, nullptr);

    const int channels = stress::bufferChannels (*processor);
    const int outputChannels = processor->getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, 4096 * 2 + 1);
    juce::MidiBuffer midi;

    std::vector<SignalSource> sources;
    for (int c = 0; c < channels; ++c)
        sources.emplace_back (seed * 31u + (std::uint32_t) c);

    // A second thread automating like a host's automation thread.
    std::atomic<bool> stop { false };
    std::thread automation;
    if (param.secondThread)
        automation = std::thread ([&parameters, &stop, seed] {
            std::mt19937 threadRng (seed ^ 0x5bd1e995u);
            while (! stop.load())
            {
                auto* p = parameters[(int) (threadRng() % (unsigned) parameters.size())];
                p->setValueNotifyingHost (randomValue (threadRng));
                std::this_thread::sleep_for (std::chrono::microseconds (200 + threadRng() % 800u));
            }
        });

    // At least long enough that no block (4096 at most) can skip a third of the run.
    const auto totalSamples = juce::jmax ((juce::int64) (seconds * param.sampleRate), (juce::int64) 6 * 4096);
    const int modeOffset = (int) (rng() % 3u);
    double inputPeak = 0.0;
    double clockRemainderMs = 0.0;
    int largestBlock = announcedMax;
    Findings findings;

    // The output's bound: the input's peak so far times the largest gain times the
    // worst-case gain of the phase mode (WorstCaseGain.h). A mode and a solo fade in and
    // out over at most 20 ms, so the largest figure of the last 100 ms holds. Within 7 ms
    // of a host reset the declick adds the step from the last output before the reset to
    // the first after it, each within the bound: three times the bound then.
    const auto worstHoldSamples = (juce::int64) (0.1 * param.sampleRate);
    const auto declickSamples = (juce::int64) std::ceil (0.007 * param.sampleRate);
    double heldWorst = 0.0;
    juce::int64 heldUntil = 0, declickUntil = -1;
    juce::String changedBeforeBlock;
    int lastSegment = -1;

    juce::int64 done = 0;
    for (int block = 0; done < totalSamples; ++block)
    {
        // Every phase mode in turn, a third of the run each, with random switches between.
        const int segment = (int) juce::jmin ((juce::int64) 2, done * 3 / totalSamples);
        const int baseMode = (segment + modeOffset) % 3;
        changedBeforeBlock.clear();

        auto set = [&] (juce::AudioProcessorParameter* p, float value) {
            p->setValueNotifyingHost (value);
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                changedBeforeBlock << ranged->getParameterID() << "=" << ranged->getCurrentValueAsText() << " ";
        };

        const bool segmentStarts = segment != lastSegment;
        if (segmentStarts)
            set (phaseMode, (float) baseMode / 2.0f);
        lastSegment = segment;

        if (rng() % 100u < 30u)
            for (int k = 1 + (int) (rng() % 3u); --k >= 0;)
                if (auto* p = parameters[(int) (rng() % (unsigned) parameters.size())]; p != bypass && p != phaseMode)
                    set (p, randomValue (rng));

        // Phase-mode switches of their own, so that each third mostly runs in its mode.
        if (rng() % 100u == 0u && ! segmentStarts)
            set (phaseMode, (float) (rng() % 3u) / 2.0f);
        // Bypass on now and then, for a few blocks at a time.
        if (rng() % (bypass->getValue() >= 0.5f ? 8u : 100u) == 0u)
            set (bypass, bypass->getValue() >= 0.5f ? 0.0f : 1.0f);
        if (rng() % 200u == 0u)
        {
            processor->reset(); // the host stopped and restarted processing
            changedBeforeBlock << "[host reset] ";
            declickUntil = done + declickSamples;
        }
        if (rng() % 200u == 0u)
        {
            testsupport::TestClock::nowMs += 300; // the host stopped calling for a while
            changedBeforeBlock << "[300 ms gap] ";
        }

        // Block size: small, typical or large, sometimes above the announced maximum.
        int n;
        switch (rng() % 10u)
        {
            case 0: n = (int) (rng() % 5u); break;
            case 1:
            case 2:
            case 3: n = (int) (rng() % 65u); break;
            case 4:
            case 5:
            case 6:
            case 7: n = 65 + (int) (rng() % 960u); break;
            default: n = 1025 + (int) (rng() % 3072u); break;
        }

        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
            {
                x[i] = sources[(size_t) c].next();
                if (c < processor->getMainBusNumInputChannels())
                    inputPeak = std::max (inputPeak, sanitisedMagnitude (x[i]));
            }
        }

        const int latencyBefore = processor->getLatencySamples();
        testsupport::RealtimeCounts counts;
        std::string lockTrace;
        {
            testsupport::ScopedRealtimeProbe probe;
            processor->processBlock (buffer, midi);
            counts = probe.counts();
            if (counts.locks > 0)
                lockTrace = probe.lockTrace();
        }
        findings.largestLatency = std::max (findings.largestLatency, processor->getLatencySamples());

        auto blockContext = [&] {
            std::ostringstream s;
            s << "block " << block << " at sample " << done << ", size " << n << " (largest so far " << largestBlock
              << "), phase mode " << phaseMode->getCurrentValueAsText() << ", bypass " << bypass->getValue()
              << ", latency " << latencyBefore << " -> " << processor->getLatencySamples()
              << "\n  changed before the block: " << changedBeforeBlock
              << "\n  parameters: " << stress::describeParameters (*processor) << "\n";
            return s.str();
        };

        if (counts.allocated() || counts.locks > 0)
        {
            ++findings.realtimeBlocks;
            if (findings.report())
                findings.text << "not real-time safe (" << counts.describe() << "): " << blockContext()
                              << (lockTrace.empty() ? "" : "  first lock at:\n" + lockTrace);
        }
        largestBlock = std::max (largestBlock, n);

        bool anySolo = false;
        for (int b = 0; b < 4; ++b)
            anySolo = anySolo || testsupport::plainValue (*processor, kavri::ids::band (b, "solo")) >= 0.5f;
        const auto worst = stress::worstCaseGain (juce::roundToInt (phaseMode->getValue() * 2.0f), anySolo);
        if (worst >= heldWorst || done >= heldUntil)
        {
            heldWorst = worst;
            heldUntil = done + n + worstHoldSamples;
        }

        const double bound = inputPeak * maximumGain * heldWorst * (done < declickUntil ? 3.0 : 1.0);
        for (int c = 0; c < outputChannels; ++c)
        {
            const auto* y = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (y[i]))
                {
                    if (findings.nonFinite++ == 0 && findings.report())
                        findings.text << "non-finite output " << y[i] << " at channel " << c << " sample " << i
                                      << ": " << blockContext();
                }
                else if (std::abs ((double) y[i]) > bound)
                {
                    if (findings.overBound++ == 0 && findings.report())
                        findings.text << "output " << y[i] << " above " << bound << " (input peak " << inputPeak
                                      << ") at channel " << c << " sample " << i << ": " << blockContext();
                }
            }
        }

        for (size_t b = 0; b < 4; ++b)
        {
            const float gr = processor->gainReductionDb[b];
            const float level = processor->bandLevelDb[b];
            if (! (std::isfinite (gr) && gr <= 0.0f && std::isfinite (level) && level >= -120.0f))
                if (findings.meterProblems++ == 0 && findings.report())
                    findings.text << "band " << b + 1 << " meters " << gr << " dB reduction, " << level
                                  << " dB level: " << blockContext();
        }

        done += n;
        clockRemainderMs += 1000.0 * n / param.sampleRate;
        const auto wholeMs = (juce::uint32) clockRemainderMs;
        testsupport::TestClock::nowMs += wholeMs;
        clockRemainderMs -= wholeMs;
    }

    stop.store (true);
    if (automation.joinable())
        automation.join();

    EXPECT_EQ (findings.nonFinite, 0) << findings.text.str();
    EXPECT_EQ (findings.overBound, 0) << findings.text.str();
    EXPECT_EQ (findings.meterProblems, 0) << findings.text.str();
    EXPECT_EQ (findings.realtimeBlocks, 0) << findings.text.str();
    EXPECT_EQ (stress::parameterRangeProblems (*processor), "");
    // The run went through "Linear" mode and its latency reached the host.
    EXPECT_EQ (findings.largestLatency, stress::expectedLinearLatency (param.sampleRate));
}

//==============================================================================
/** A parameter that holds a value that is not a number for one block, as a
    damaged state can pass one on for a moment while it is applied and a careless
    host can send one: the output must stay finite, during that block and after
    it, and not stay silent or broken until the next reset. */
class NonFiniteParameter : public ::testing::TestWithParam<int>
{
};

TEST_P (NonFiniteParameter, NeverReachesTheOutput)
{
    const int mode = GetParam();
    auto processor = testsupport::makeTestProcessor<kavri::KavriProcessor>();
    auto& parameters = processor->getParameters();
    auto* phaseMode = &testsupport::parameter (*processor, kavri::ids::phaseMode);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::string broken;

    for (auto* p : parameters)
    {
        if (p == phaseMode)
            continue;

        phaseMode->setValueNotifyingHost ((float) mode / 2.0f);
        processor->prepareToPlay (48000.0, 512);
        const auto good = p->getValue();
        int badBlocks = 0;

        for (int block = 0; block < 60; ++block)
        {
            if (block == 10)
            {
                // JUCE's parameter asserts on the value before any of our code sees it.
                testsupport::ExpectedJuceAssertions inJuce;
                p->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            }
            if (block == 11)
                p->setValueNotifyingHost (good);

            for (int i = 0; i < 512; ++i)
            {
                buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) (block * 512 + i)));
                buffer.setSample (1, i, 0.25f);
            }
            processor->processBlock (buffer, midi);

            bool finite = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    finite = finite && std::isfinite (buffer.getSample (c, i));
            badBlocks += finite ? 0 : 1;
        }

        if (badBlocks > 0)
            broken += p->getName (100).toStdString() + " (" + std::to_string (badBlocks) + " of 60 blocks), ";
    }

    EXPECT_EQ (broken, "") << "parameters whose value NaN for one block made the output non-finite";
}

std::string modeName (const ::testing::TestParamInfo<int>& info)
{
    static const char* names[] { "Dynamic", "Crossover", "Linear" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (PhaseModes, NonFiniteParameter, ::testing::Values (0, 1, 2), modeName);

std::vector<StressCase> stressCases()
{
    std::vector<StressCase> cases;
    for (double rate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (auto layout : { Layout::mono, Layout::stereo, Layout::stereoSidechain })
            cases.push_back ({ rate, layout, false });

    // The same with a second thread automating while the audio thread runs.
    cases.push_back ({ 22050.0, Layout::mono, true });
    cases.push_back ({ 48000.0, Layout::stereoSidechain, true });
    cases.push_back ({ 96000.0, Layout::stereo, true });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Cases, ProcessorStress, ::testing::ValuesIn (stressCases()),
                          [] (const auto& testInfo) { return caseName (testInfo.param); });

} // namespace
