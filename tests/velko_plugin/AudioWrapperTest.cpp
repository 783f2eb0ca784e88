#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "support/Parameters.h"
#include "support/RealtimeProbe.h"
#include "support/ReferenceLoudness.h"
#include "support/TestClock.h"
#include "support/TestProduct.h"
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

using testsupport::TestClock;
using testsupport::TestPlayHead;
using testsupport::TestProduct;

namespace
{
constexpr double sampleRate = 48000.0;

struct Harness
{
    explicit Harness (TestProduct::Options options = {}, int latency = 0, int blockSize = 480)
        : productOwner (testsupport::makeTestProcessor<TestProduct> (options, latency)),
          product (*productOwner),
          block (blockSize)
    {
        product.setPlayHead (&playHead);
        playHead.playing = false;
    }

    ~Harness() { product.setPlayHead (nullptr); }

    void prepare() { product.prepareToPlay (sampleRate, block); }

    /** Runs one block of `input(t)` (t = running sample index) on both main
        channels and returns channel 0 of the output. */
    template <typename Signal>
    std::vector<float> run (Signal&& input, int numSamples = -1)
    {
        const int n = numSamples < 0 ? block : numSamples;
        juce::AudioBuffer<float> buffer (product.getTotalNumInputChannels() > 2 ? 4 : 2, n);
        buffer.clear();
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, input (time + i));

        juce::MidiBuffer midi;
        audioThread += testsupport::realtimeCountsOf ([&] { product.processBlock (buffer, midi); });
        time += n;
        playHead.samplePosition += n;
        if (advanceClock)
            TestClock::nowMs += (juce::uint32) std::lround (1000.0 * n / sampleRate);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
    }

    void setBypass (bool on) { product.getBypassParameter()->setValueNotifyingHost (on ? 1.0f : 0.0f); }

    std::unique_ptr<TestProduct> productOwner;
    TestProduct& product;
    TestPlayHead playHead;
    int block;
    juce::int64 time = 0;
    bool advanceClock = true;                // the wall clock moves on with the audio
    testsupport::RealtimeCounts audioThread; // what every processBlock did that it must not
};

TestProduct::Options busOptions (bool sidechain, bool monoToStereo)
{
    TestProduct::Options options;
    options.sidechain = sidechain;
    options.monoToStereo = monoToStereo;
    return options;
}

float sine (juce::int64 t) { return 0.5f * std::sin (0.01 * (double) t); }
float dc (juce::int64) { return 1.0f; }
} // namespace

//==============================================================================
// The sets are made by the test, not held in its cases: gtest keeps the cases until
// after JUCE's leak counters have gone, which would count their BigIntegers as leaked.
using MakeSet = juce::AudioChannelSet (*)();

struct LayoutCase
{
    const char* name;
    bool monoToStereo;
    MakeSet in, out, sidechain;
    bool accepted;
};

class BusLayoutTest : public ::testing::TestWithParam<LayoutCase>
{};

TEST_P (BusLayoutTest, AcceptsOnlyTheSupportedLayouts)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.name);
    TestProduct product (busOptions (true, c.monoToStereo));

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.in());
    layout.inputBuses.add (c.sidechain());
    layout.outputBuses.add (c.out());
    EXPECT_EQ (product.isBusesLayoutSupported (layout), c.accepted);
}

using Set = juce::AudioChannelSet;
INSTANTIATE_TEST_SUITE_P (Layouts, BusLayoutTest, ::testing::Values (LayoutCase { "stereo in, stereo out", false, &Set::stereo, &Set::stereo, &Set::disabled, true }, LayoutCase { "mono in, mono out", false, &Set::mono, &Set::mono, &Set::disabled, true }, LayoutCase { "mono in, stereo out without the option", false, &Set::mono, &Set::stereo, &Set::disabled, false }, LayoutCase { "mono in, stereo out with the option", true, &Set::mono, &Set::stereo, &Set::disabled, true }, LayoutCase { "stereo in, mono out", true, &Set::stereo, &Set::mono, &Set::disabled, false }, LayoutCase { "5.1 out", false, &Set::create5point1, &Set::create5point1, &Set::disabled, false }, LayoutCase { "stereo sidechain", false, &Set::stereo, &Set::stereo, &Set::stereo, true }, LayoutCase { "mono sidechain", false, &Set::stereo, &Set::stereo, &Set::mono, true }, LayoutCase { "three-channel sidechain", false, &Set::stereo, &Set::stereo, &Set::createLCR, false }));

//==============================================================================
TEST (AudioWrapper, BypassCrossfadesToTheLatencyAlignedDryOver30ms)
{
    constexpr int latency = 100;
    Harness h ({}, latency);
    h.product.gain = 0.5f;
    h.prepare();

    for (int b = 0; b < 4; ++b)
        h.run (sine);

    h.setBypass (true);
    const int rampLength = (int) std::floor (0.03 * sampleRate); // 1440
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        const auto block = h.run (sine);
        out.insert (out.end(), block.begin(), block.end());
        if (b < 3)
        {
            EXPECT_EQ (h.product.bypassedCalls, 0) << "the effect runs while the ramp moves";
        }
    }

    const auto start = h.time - (juce::int64) out.size();
    for (int i = 0; i < (int) out.size(); ++i)
    {
        const auto dry = sine (start + i - latency);
        const auto g = i < rampLength ? 1.0f - (float) (i + 1) / (float) rampLength : 0.0f;
        ASSERT_NEAR (out[(size_t) i], dry * (1.0f - g) + 0.5f * dry * g, 2e-5f) << "sample " << i;
    }

    EXPECT_EQ (h.product.bypassedCalls, 1) << "processBypassed once the ramp rests";
    EXPECT_EQ (h.product.effectCalls, 7);
}

TEST (AudioWrapper, AResetDeclicksFromTheLastOutputOver7ms)
{
    for (const bool recent : { true, false })
    {
        SCOPED_TRACE (recent ? "reset within 100 ms" : "reset after 150 ms");
        constexpr int latency = 64;
        Harness h ({}, latency);
        h.prepare();
        for (int b = 0; b < 4; ++b)
            h.run (dc);

        const int resetsBefore = h.product.resetCalls;
        h.product.reset();
        TestClock::nowMs += recent ? 20u : 150u;
        const auto out = h.run (dc);
        EXPECT_EQ (h.product.resetCalls, resetsBefore + 1);

        const int length = (int) std::lround (0.007 * sampleRate); // 336
        for (int j = 0; j < 400; ++j)
        {
            const float effect = j < latency ? 0.0f : 1.0f; // the restarted effect's own delay
            const float glide = recent && j < length ? 0.5f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) j / (float) length)) : 0.0f;
            ASSERT_NEAR (out[(size_t) j], effect + glide, 1e-5f) << "sample " << j;
        }
    }
}

// What the host's transport did while the wall clock moved on: kept its position
// (a host that stalled), played on through the gap, jumped elsewhere, or stood still.
enum class Transport
{
    stalls,
    playsOn,
    jumps,
    stopped
};

struct GapCase
{
    bool offline;
    juce::uint32 gapMs;
    Transport transport;
    bool restarts;
    bool fadesIn;
};

void PrintTo (const GapCase& c, std::ostream* os)
{
    const char* transports[] { "stalls", "plays on", "jumps", "stopped" };
    *os << (c.offline ? "offline" : "real time") << ", gap " << c.gapMs << " ms, transport "
        << transports[(int) c.transport];
}

std::string gapCaseName (const ::testing::TestParamInfo<GapCase>& info)
{
    const char* transports[] { "Stalls", "PlaysOn", "Jumps", "Stopped" };
    const auto& c = info.param;
    return std::string (c.offline ? "Offline" : "RealTime") + std::to_string (c.gapMs) + "ms" + transports[(int) c.transport];
}

class GapTest : public ::testing::TestWithParam<GapCase>
{};

TEST_P (GapTest, RealTimeRestartsAfter251msOfflineOnlyAfterAPositionJump)
{
    const auto& c = GetParam();

    constexpr int latency = 64;
    Harness h ({}, latency);
    h.product.gain = 0.5f;
    h.product.setNonRealtime (c.offline);
    h.playHead.playing = c.transport != Transport::stopped;
    h.prepare();
    for (int b = 0; b < 4; ++b)
        h.run (dc);

    // The host stops calling right after a block and resumes gapMs later.
    const int resetsBefore = h.product.resetCalls;
    h.advanceClock = false;
    h.run (dc);
    TestClock::nowMs += c.gapMs;
    const auto elapsedSamples = (juce::int64) std::llround (c.gapMs * 0.001 * sampleRate);
    if (c.transport == Transport::playsOn)
        h.playHead.samplePosition += elapsedSamples;
    else if (c.transport == Transport::jumps)
        h.playHead.samplePosition += 5 * elapsedSamples + 100000;

    std::vector<float> out = h.run (dc);
    h.advanceClock = true;
    for (int b = 0; b < 4; ++b)
    {
        const auto block = h.run (dc);
        out.insert (out.end(), block.begin(), block.end());
    }

    EXPECT_EQ (h.product.resetCalls, resetsBefore + (c.restarts ? 1 : 0));

    if (! c.restarts)
    {
        for (auto v : out)
            ASSERT_NEAR (v, 0.5f, 1e-6f);
        return;
    }

    // Both delays restart empty: nothing is heard for the latency.
    for (int i = 0; i < latency; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.0f, 1e-6f);

    const int rampLength = (int) std::floor (0.03 * sampleRate);
    for (int i = latency; i < (int) out.size(); ++i)
    {
        // With the transport running on, the processed signal fades in from the
        // dry over the bypass ramp once the mute has passed; otherwise it is heard at once.
        const int k = i - latency + 1;
        const float g = c.fadesIn ? juce::jmin (1.0f, (float) k / (float) rampLength) : 1.0f;
        ASSERT_NEAR (out[(size_t) i], 1.0f * (1.0f - g) + 0.5f * g, 1e-4f) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Gaps, GapTest, ::testing::Values (GapCase { false, 250, Transport::playsOn, false, false }, GapCase { false, 251, Transport::playsOn, true, true }, GapCase { false, 300, Transport::playsOn, true, true }, GapCase { false, 300, Transport::jumps, true, false }, GapCase { false, 400, Transport::stalls, true, false }, GapCase { false, 300, Transport::stopped, true, false },
                                                            // Offline the wall clock means nothing: a render stalled by a busy machine goes on
                                                            // untouched, and only a jump of the host's position restarts the effect.
                                                            GapCase { true, 400, Transport::stalls, false, false }, GapCase { true, 2000, Transport::stalls, false, false }, GapCase { true, 2000, Transport::stopped, false, false }, GapCase { true, 0, Transport::jumps, true, false }, GapCase { true, 300, Transport::playsOn, true, false }),
                          gapCaseName);

TEST (AudioWrapper, AnOfflineResetLeavesNothingOfWhatCameBefore)
{
    // An export after the host's reset equals one from a freshly prepared processor, even
    // when the reset comes right after live playing: with a declick of a live reset still
    // running, the Delta ramp half-way and the loudness match away from unity.
    constexpr int latency = 64;
    Harness used ({}, latency), fresh ({}, latency);

    for (auto* h : { &used, &fresh })
    {
        h->product.gain = 0.5f;
        h->product.matchEnabled = true;
        h->prepare();
    }

    for (int b = 0; b < 150; ++b)
        used.run (sine);
    used.product.reset();
    used.run (sine, 100);
    used.product.deltaEnabled = true;
    used.run (sine, 200);
    used.product.deltaEnabled = false;
    used.run (sine, 20);
    ASSERT_TRUE (used.product.inspect().declicking);
    ASSERT_TRUE (used.product.inspect().deltaRamping);
    ASSERT_GT (std::abs (used.product.loudnessMatch.getGainDb()), 1.0f);

    used.product.setNonRealtime (true);
    fresh.product.setNonRealtime (true);
    used.product.reset();
    TestClock::nowMs += 5;
    used.time = fresh.time = 0;

    for (int b = 0; b < 30; ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        ASSERT_EQ (used.run (sine), fresh.run (sine));
    }
}

TEST (AudioWrapper, NonFiniteSamplesBecomeZeroAndHugeOnesAreClamped)
{
    Harness h;
    h.prepare();
    h.product.inputMeter.take (0);
    h.product.outputMeter.take (0);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto input = [&] (juce::int64 t) {
        switch (t)
        {
            case 3: return nan;
            case 5: return inf;
            case 6: return -inf;
            case 7: return 1.0e7f;
            case 9: return -2.0e9f;
            default: return 0.25f;
        }
    };

    const auto out = h.run (input);
    EXPECT_EQ (out[3], 0.0f);
    EXPECT_EQ (out[5], 0.0f);
    EXPECT_EQ (out[6], 0.0f);
    EXPECT_EQ (out[7], 1.0e6f);
    EXPECT_EQ (out[9], -1.0e6f);
    EXPECT_EQ (out[10], 0.25f);

    for (auto* meter : { &h.product.inputMeter, &h.product.outputMeter })
    {
        const auto reading = meter->take (0);
        EXPECT_TRUE (reading.hasSamples);
        EXPECT_EQ (reading.peak, 1.0e6f);
        EXPECT_TRUE (std::isfinite (reading.rms));
    }
}

TEST (AudioWrapper, DeltaOfAPassThroughOrOfTheBypassIsSilence)
{
    for (const bool bypass : { false, true })
    {
        SCOPED_TRACE (bypass ? "bypass on" : "pass-through effect");
        Harness h ({}, 100);
        h.product.deltaEnabled = true;
        h.setBypass (bypass);
        h.prepare();

        for (int b = 0; b < 6; ++b)
            for (auto v : h.run (sine))
                ASSERT_NEAR (v, 0.0f, 1e-6f);
    }
}

TEST (AudioWrapper, DeltaFadesInOver20ms)
{
    Harness h;
    h.product.gain = 0.5f;
    h.prepare();
    h.run (dc);

    h.product.deltaEnabled = true;
    const auto out = h.run (dc, 1200);
    const int rampLength = (int) std::floor (0.02 * sampleRate); // 960
    for (int i = 0; i < 1200; ++i)
    {
        const float g = juce::jmin (1.0f, (float) (i + 1) / (float) rampLength);
        ASSERT_NEAR (out[(size_t) i], 0.5f - g, 1e-5f) << "sample " << i;
    }
}

TEST (AudioWrapper, MonoInputReachesTheEffectAsTwoChannelsWithTheSidechainIntact)
{
    TestProduct product (busOptions (true, true));
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::mono());
    layout.inputBuses.add (Set::stereo());
    layout.outputBuses.add (Set::stereo());
    ASSERT_TRUE (product.setBusesLayout (layout));
    product.prepareToPlay (sampleRate, 64);

    // Host buffer: channel 0 the mono input, channels 1 and 2 the sidechain.
    juce::AudioBuffer<float> buffer (3, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, 0.25f);
        buffer.setSample (2, i, 0.75f);
    }

    juce::MidiBuffer midi;
    product.processBlock (buffer, midi);
    EXPECT_TRUE (product.channelsIdentical);
    EXPECT_EQ (product.lastSidechainChannels, 2);
    EXPECT_EQ (product.lastSidechainSample, 0.25f);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 10), 0.5f);
}

TEST (AudioWrapper, SidechainIsUsedOnlyWhileItsBusIsEnabled)
{
    TestProduct product (busOptions (true, false));
    product.prepareToPlay (sampleRate, 64);
    juce::AudioBuffer<float> buffer (4, 64);
    buffer.clear();
    juce::MidiBuffer midi;

    product.processBlock (buffer, midi);
    EXPECT_EQ (product.lastSidechainChannels, 0);

    ASSERT_TRUE (product.enableAllBuses());
    product.prepareToPlay (sampleRate, 64);
    product.processBlock (buffer, midi);
    EXPECT_EQ (product.lastSidechainChannels, 2);
}

//==============================================================================
TEST (DryDelay, LatencyReportedWhilePreparingAppliesAtOnce)
{
    constexpr int latency = 4608;
    Harness h ({}, latency, 512);
    h.setBypass (true);
    h.prepare();
    EXPECT_EQ (h.product.getLatencySamples(), latency);
    EXPECT_DOUBLE_EQ (h.product.getTailLengthSeconds(), latency / sampleRate);

    for (int b = 0; b < 12; ++b)
    {
        const auto start = h.time;
        const auto out = h.run (sine);
        for (int i = 0; i < (int) out.size(); ++i)
        {
            const auto t = start + i - latency;
            ASSERT_EQ (out[(size_t) i], t < 0 ? 0.0f : sine (t)) << "sample " << start + i;
        }
    }
}

TEST (DryDelay, ChangesCrossfadeWhileTheDryPathIsAudibleAndQueueOneMore)
{
    Harness h ({}, 0, 256);
    h.product.deltaEnabled = true; // the dry path is subtracted, so it is audible
    h.prepare();
    h.run (sine);

    const int fade = (int) std::nearbyint (0.01 * sampleRate); // 480
    EXPECT_EQ (h.product.inspect().dryCrossfadeSamples, fade);

    h.product.requestedLatency = 4608;
    h.run (sine);
    EXPECT_EQ (h.product.inspect().dryDelay.delay, 4608);
    EXPECT_EQ (h.product.inspect().dryDelay.previousDelay, 0);
    EXPECT_EQ (h.product.inspect().dryDelay.fadeRemaining, fade);

    // A second change during the crossfade waits; a third replaces it.
    h.product.requestedLatency = 100;
    h.run (sine);
    EXPECT_EQ (h.product.inspect().dryDelay.pending, 100);
    h.product.requestedLatency = 200;
    h.run (sine, 100);
    EXPECT_EQ (h.product.inspect().dryDelay.pending, 200);
    EXPECT_EQ (h.product.inspect().dryDelay.delay, 4608);

    // The queued change crossfades after the first, over the same length.
    h.run (sine, 200);
    EXPECT_EQ (h.product.inspect().dryDelay.delay, 200);
    EXPECT_EQ (h.product.inspect().dryDelay.previousDelay, 4608);
    EXPECT_EQ (h.product.inspect().dryDelay.pending, -1);
    EXPECT_EQ (h.product.inspect().dryDelay.fadeRemaining, fade - (200 - (fade - 256 - 100)));
}

TEST (DryDelay, JumpsWithoutCrossfadeWhileNobodyHearsTheDryPath)
{
    Harness h ({}, 0, 256);
    h.prepare();
    h.run (sine);
    h.product.requestedLatency = 4608;
    h.run (sine);
    EXPECT_EQ (h.product.inspect().dryDelay.delay, 4608);
    EXPECT_EQ (h.product.inspect().dryDelay.fadeRemaining, 0);
}

// The audio thread never reports a latency to the host itself (JUCE's report takes a
// lock and posts a message): it publishes it, and the message thread reports it.
TEST (LatencyReport, TheAudioThreadPublishesAndTheMessageThreadReports)
{
    Harness h ({}, 0, 256);
    h.prepare();
    h.run (sine);

    h.product.requestedLatency = 4608;
    h.run (sine);
    EXPECT_EQ (h.product.inspect().effectLatency, 4608);
    EXPECT_EQ (h.product.getLatencySamples(), 0) << "reported from the audio thread";

    h.product.reportPublishedLatency(); // what the timer does on the message thread
    EXPECT_EQ (h.product.getLatencySamples(), 4608);
    EXPECT_DOUBLE_EQ (h.product.getTailLengthSeconds(), 4608 / sampleRate);

    // A latency the parameters contradict is left to the parameter listener.
    h.product.latencyFromParameters = [] { return 0; };
    h.product.requestedLatency = 100;
    h.run (sine);
    h.product.reportPublishedLatency();
    EXPECT_EQ (h.product.getLatencySamples(), 4608);

    // Released, nothing is reported until the next preparation, which reports its own.
    h.product.latencyFromParameters = nullptr;
    h.product.releaseResources();
    h.product.reportPublishedLatency();
    EXPECT_EQ (h.product.getLatencySamples(), 4608);
    h.prepare();
    EXPECT_EQ (h.product.getLatencySamples(), 100);
}

// The report's timer looks ten times a second only while the effect publishes new
// latencies or the host plays (its automation arrives in its process calls, and only the
// timer reports that), and once a second otherwise: a host keeps calling a plug-in with
// silence while its transport is stopped, and that must not wake anybody ten times a second.
TEST (LatencyReport, TheTimerLooksOnceASecondUnlessTheHostPlaysOrTheEffectPublishesNewLatencies)
{
    Harness h ({}, 0, 256);
    h.prepare();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 100);

    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 100) << "the preparation published one";
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 1000) << "nothing new since";

    h.run (sine);
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 1000) << "audio at the same latency";

    h.product.requestedLatency = 4608;
    h.run (sine);
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.getLatencySamples(), 4608) << "the slow tick still reports";
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 100);

    h.run (sine);
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 1000);

    h.playHead.playing = true;
    h.run (sine);
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 100) << "the host plays";

    // Ten times a second until three ticks in a row find no playing block: large blocks
    // come further apart than a tick, and a busy machine delays them.
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 100) << "a block late";
    h.playHead.playing = false;
    h.run (sine);
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 100) << "the second tick without";

    h.run (sine);
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 1000) << "its transport stopped";

    h.product.releaseResources();
    h.product.latencyReportTick();
    EXPECT_EQ (h.product.inspect().latencyTimerMs, 0) << "a tick never restarts a released plug-in's timer";
}

namespace
{
/** A thread of the host's that processes audio, as its audio thread: each call runs
    there and returns once it has run, and the processor meets the same thread every time. */
class HostAudioThread
{
public:
    HostAudioThread() : thread ([this] { serve(); }) {}

    ~HostAudioThread()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }

        wake.notify_all();
        thread.join();
    }

    void run (std::function<void()> workToRun)
    {
        std::unique_lock lock (mutex);
        work = std::move (workToRun);
        hasWork = true;
        wake.notify_all();
        wake.wait (lock, [this] { return ! hasWork; });
    }

private:
    void serve()
    {
        std::unique_lock lock (mutex);

        for (;;)
        {
            wake.wait (lock, [this] { return hasWork || stopping; });
            if (! hasWork)
                return;

            lock.unlock();
            work();
            lock.lock();
            hasWork = false;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> work;
    bool hasWork = false, stopping = false;
    std::thread thread; // last: it starts once the rest is made
};

/** The test product's latency follows "mode", as a product with a linear-phase mode's does. */
void followMode (TestProduct& product, std::atomic<int>* questions = nullptr)
{
    product.latencyFromParameters = [&product, questions] {
        if (questions != nullptr)
            ++*questions;
        return product.modeIndex() == 2 ? 4608 : 0;
    };
}
} // namespace

// A host's generic controls and its own threads change parameters on threads that are
// neither the plug-in's message thread (on Linux a JUCE plug-in runs its own) nor its
// audio thread: the message thread reports the new latency as soon as it runs, without
// waiting for the timer, and a burst of changes asks it once.
TEST (LatencyReport, AChangeOnAHostThreadIsReportedByTheMessageThreadAtOnce)
{
    Harness h ({}, 0, 256);
    std::atomic<int> questions { 0 };
    followMode (h.product, &questions);
    h.prepare();
    h.run (sine); // the message thread (this one) processes too: no matter
    auto& mode = testsupport::parameter (h.product, "mode");
    questions = 0;

    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
            mode.setValueNotifyingHost (i % 2 == 0 ? 0.0f : 1.0f); // ends on "C", 4608
    });
    host.join();
    EXPECT_EQ (h.product.getLatencySamples(), 0) << "the host's thread hands the report over";

    testsupport::dispatchPendingMessages();
    EXPECT_EQ (h.product.getLatencySamples(), 4608);
    EXPECT_LE (questions.load(), 2) << "one report for the burst (and perhaps a tick)";

    // Released, nothing is reported; the next preparation reports its own.
    h.product.releaseResources();
    std::thread ([&] { mode.setValueNotifyingHost (0.0f); }).join();
    testsupport::dispatchPendingMessages();
    EXPECT_EQ (h.product.getLatencySamples(), 4608);
    h.prepare();
    EXPECT_EQ (h.product.getLatencySamples(), 0);
    std::thread ([&] { mode.setValueNotifyingHost (1.0f); }).join();
    testsupport::dispatchPendingMessages();
    EXPECT_EQ (h.product.getLatencySamples(), 4608);
}

// Automation arrives on the host's audio thread: JUCE's VST3 client applies it in its
// process call just before it calls processBlock, a product may apply its own inside the
// block. There the change takes no lock and posts nothing beyond what JUCE's parameter
// itself does, and the report's first tick after it reports it, ten times a second while
// the host plays.
TEST (LatencyReport, AutomationOnTheAudioThreadIsReportedByTheNextTickWithoutLocking)
{
    for (const bool insideTheBlock : { false, true })
    {
        SCOPED_TRACE (insideTheBlock ? "inside the block" : "in the process call, before the block");
        Harness h ({}, 0, 256);
        h.playHead.playing = true;
        followMode (h.product);
        h.prepare();
        auto& mode = testsupport::parameter (h.product, "mode");
        HostAudioThread audio;
        audio.run ([&] { h.run (sine); });

        // What JUCE's parameter itself does for a change there (it takes its listeners'
        // lock), without the framework's listener.
        testsupport::RealtimeCounts juceAlone, withListener;
        h.product.removeListener (&h.product);
        audio.run ([&] {
            juceAlone = testsupport::realtimeCountsOf ([&] { mode.setValueNotifyingHost (0.5f); });
            mode.setValueNotifyingHost (0.0f);
        });
        h.product.addListener (&h.product);

        h.product.latencyReportTick(); // the preparation's latency
        audio.run ([&] { h.run (sine); });
        h.product.latencyReportTick();
        ASSERT_EQ (h.product.inspect().latencyTimerMs, 100) << "the host plays";

        const auto automate = [&] { withListener = testsupport::realtimeCountsOf ([&] { mode.setValueNotifyingHost (1.0f); }); };
        bool automateInTheBlock = insideTheBlock;
        h.product.onProcessEffect = [&] {
            if (std::exchange (automateInTheBlock, false))
                automate();
        };

        audio.run ([&] {
            if (! insideTheBlock)
                automate();
            h.run (sine);
        });

        EXPECT_FALSE (withListener.allocated()) << withListener.describe();
        EXPECT_EQ (withListener.locks, juceAlone.locks) << withListener.describe();
        EXPECT_EQ (h.product.getLatencySamples(), 0) << "the audio thread reports nothing itself";

        h.product.latencyReportTick();
        EXPECT_EQ (h.product.getLatencySamples(), 4608) << "the first tick after the change reports it";
        EXPECT_EQ (h.product.inspect().latencyTimerMs, 100);
    }
}

// Under ThreadSanitizer: the host's thread and its audio thread change the mode in
// turns while the audio thread plays on and the message thread runs its loop, the
// latency report's timer with it. Every change reaches the reported latency.
TEST (LatencyReport, ThreadedChangesFromTheHostsThreadsAllReachTheReport)
{
    Harness h ({}, 0, 256);
    h.playHead.playing = true;
    followMode (h.product);
    h.prepare();
    auto& mode = testsupport::parameter (h.product, "mode");

    std::atomic<bool> stop { false };
    std::atomic<float> automation { -1.0f }; // a value the audio thread applies before its next block
    std::thread audio ([&] {
        while (! stop.load())
        {
            if (const auto value = automation.exchange (-1.0f); value >= 0.0f)
                mode.setValueNotifyingHost (value);

            h.run (sine);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto pumpUntilReported = [&] (int latency) {
        return testsupport::pumpUntil ([&] { return h.product.getLatencySamples() == latency; }, 20000);
    };

    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE ("change " + std::to_string (k + 1));
        const auto value = k % 2 == 0 ? 1.0f : 0.0f;

        if (k % 4 < 2)
            std::thread ([&] { mode.setValueNotifyingHost (value); }).join();
        else
            automation.store (value);

        EXPECT_TRUE (pumpUntilReported (value > 0.5f ? 4608 : 0)) << (k % 4 < 2 ? "from the host's thread" : "automated");
    }

    stop.store (true);
    audio.join();
    EXPECT_TRUE (h.audioThread.clean()) << h.audioThread.describe();
}

TEST (DryDelay, LatencyAboveTheRingIsClampedForTheDryPathButReportedWhole)
{
    Harness h ({}, 100000, 256);
    h.prepare();
    EXPECT_EQ (h.product.inspect().dryDelay.delay, 65536);
    EXPECT_EQ (h.product.getLatencySamples(), 100000);
}

TEST (DryDelay, ZeroDelayPassesTheInputSampleForSample)
{
    Harness h;
    h.prepare();
    h.run (sine);
    const auto start = h.time;
    h.run (sine);
    for (int i = 0; i < h.block; ++i)
        ASSERT_EQ (h.product.inspect().dryBuffer.getSample (1, i), sine (start + i));
}

//==============================================================================
TEST (AudioWrapper, TailIsTheLatencyInSecondsAndZeroWithoutARate)
{
    TestProduct product ({}, 4800);
    EXPECT_EQ (product.getTailLengthSeconds(), 0.0);
    product.prepareToPlay (sampleRate, 512);
    EXPECT_DOUBLE_EQ (product.getTailLengthSeconds(), 0.1);
}

// A host that sends more than it announced: the block is processed in pieces of
// the prepared size, as if the host had sent those, without allocating.
TEST (AudioWrapper, ABlockAboveThePreparedSizeIsProcessedInPiecesWithoutAllocating)
{
    constexpr int prepared = 256;
    Harness oversized (busOptions (true, false), 100, prepared), reference (busOptions (true, false), 100, prepared);
    for (auto* h : { &oversized, &reference })
    {
        h->advanceClock = false;
        h->product.enableAllBuses();
        h->product.gain = 0.5f;
        h->prepare();
    }

    std::vector<float> out, expected;

    for (const int blockSize : { 1000, 257, 4096, 3 * prepared })
    {
        const auto block = oversized.run (sine, blockSize);
        out.insert (out.end(), block.begin(), block.end());

        for (int done = 0; done < blockSize; done += 200)
        {
            const auto piece = reference.run (sine, std::min (200, blockSize - done));
            expected.insert (expected.end(), piece.begin(), piece.end());
        }

        // The bypass ramp crosses the pieces' boundaries.
        if (blockSize == 1000)
        {
            oversized.setBypass (true);
            reference.setBypass (true);
        }
    }

    // No allocation or lock on the audio thread, no buffer grown, no piece larger than prepared.
    EXPECT_TRUE (oversized.audioThread.clean()) << oversized.audioThread.describe();
    EXPECT_EQ (oversized.product.inspect().dryBuffer.getNumSamples(), prepared);
    EXPECT_EQ (oversized.product.inspect().phaseDryBuffer.getNumSamples(), prepared);
    EXPECT_LE (oversized.product.largestEffectBlock, prepared);
    ASSERT_EQ (out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], expected[i]) << "sample " << i;
}

TEST (AudioWrapper, NeverAllocatesOnTheAudioThreadAfterPrepare)
{
    Harness h (busOptions (true, false), 300, 512);
    h.product.latencyFromParameters = [&product = h.product] { return product.latency; };
    h.product.gain = 0.7f;
    h.prepare();

    juce::Random random (1234);
    testsupport::RealtimeCounts audioThread;
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 300; ++b)
    {
        // Host-side changes happen outside the audio callback.
        if (b % 17 == 0)
            h.setBypass (random.nextBool());
        if (b % 23 == 0)
            h.product.deltaEnabled = random.nextBool();
        if (b % 29 == 0)
            h.product.matchEnabled = random.nextBool();
        if (b % 31 == 0)
            h.product.reset();
        if (b % 37 == 0)
            h.product.requestedLatency = random.nextInt (2000);
        if (b % 41 == 0)
            TestClock::nowMs += 400;

        const int n = random.nextInt (513);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 4, n);
        audioThread += testsupport::realtimeCountsOf ([&] { h.product.processBlock (view, midi); });
    }

    EXPECT_TRUE (audioThread.clean()) << audioThread.describe();
}

//==============================================================================
// Through the audio wrapper: a product whose effect is 6 dB of gain, with
// Match on, plays at the loudness of its input.
TEST (AudioWrapper, MatchPlaysTheEffectAtTheDryLoudness)
{
    constexpr double sr = 48000.0;
    constexpr int blockSize = 512;

    const auto product = testsupport::makeTestProcessor<TestProduct>(); // no gaps between test blocks
    product->gain = juce::Decibels::decibelsToGain (6.0f);
    product->setPlayConfigDetails (2, 2, sr, blockSize);
    product->prepareToPlay (sr, blockSize);
    product->matchEnabled = true;

    juce::Random random (2024);
    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
    juce::MidiBuffer midi;
    testsupport::ReferenceLoudness inputLoudness (2), outputLoudness (2), unmatchedIn (2), unmatchedOut (2);

    const int blocks = (int) (12.0 * sr) / blockSize;
    for (int block = 0; block < blocks; ++block)
    {
        // Noise with a slowly moving level, so that the window truly slides.
        const float level = 0.1f + 0.03f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * block * blockSize / sr / 3.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
        buffer.makeCopyOf (input, true);

        product->processBlock (buffer, midi);

        const double seconds = (double) block * blockSize / sr;
        unmatchedIn.add (input, blockSize, seconds < 0.4);
        unmatchedOut.add (buffer, blockSize, seconds < 0.4);
        inputLoudness.add (input, blockSize, seconds >= 8.0);
        outputLoudness.add (buffer, blockSize, seconds >= 8.0);
    }

    // Before a target exists the effect's 6 dB are heard; once settled, none.
    EXPECT_NEAR (unmatchedOut.lufs() - unmatchedIn.lufs(), 6.0, 0.05);
    EXPECT_NEAR (outputLoudness.lufs(), inputLoudness.lufs(), 0.5);
    EXPECT_NEAR (product->loudnessMatch.getGainDb(), -6.0f, 0.3f);
}
