// The phase mode changed from the host's side, as a JUCE host's generic controls and
// automation change it: from a thread of the host's own, never the plug-in's message
// thread. The built bundle is hosted in this process through JUCE's VST3 hosting at
// 48 kHz in blocks of 512, and every change of latency must reach the host's latency
// compensation, with its transport stopped and while it plays.

#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "tools/VelkoHost.h"
#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

namespace
{

using testsupport::pumpUntil;

const juce::File bundle { juce::String (KAVRI_BUNDLE_PATH) };
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// How long a change may take to arrive before the test gives up on it: far beyond what
// it takes on any machine, however busy; the test waits only until it has arrived.
constexpr int arrivalBoundMs = 20000;

/** What JUCE's hosting tells the host of the plug-in's latency: every change it passes
    on, as the host's message thread (the test's) receives it. */
struct HostLatencyListener : juce::AudioProcessorListener
{
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            reported.push_back (processor->getLatencySamples());
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    std::vector<int> reported;
};

/** The host's transport, playing from sample 0 on. */
struct PlayingTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePosition.load());
        info.setTimeInSeconds ((double) samplePosition.load() / sampleRate);
        return info;
    }

    std::atomic<juce::int64> samplePosition { 0 };
};

/** The host's audio thread: blocks of silence in real time, the transport playing, until
    it goes. The plug-in meets the host's parameter changes in these process calls. */
class HostAudioThread
{
public:
    explicit HostAudioThread (juce::AudioPluginInstance& instanceToPlay) : instance (instanceToPlay)
    {
        instance.setPlayHead (&transport);
        thread = std::thread ([this] { play(); });
    }

    ~HostAudioThread()
    {
        stop.store (true);
        thread.join();
        instance.setPlayHead (nullptr);
    }

    int blocksPlayed() const { return blocks.load(); }

private:
    void play()
    {
        const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        const auto blockDuration = std::chrono::microseconds ((juce::int64) (1.0e6 * blockSize / sampleRate));
        auto due = std::chrono::steady_clock::now();

        while (! stop.load())
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            midi.clear();
            transport.samplePosition += blockSize;
            ++blocks;

            due += blockDuration;
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioPluginInstance& instance;
    PlayingTransport transport;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

struct TransportCase
{
    const char* label;
    bool playing;
};

void PrintTo (const TransportCase& c, std::ostream* os) { *os << c.label; }

class HostLatencyReport : public ::testing::TestWithParam<TransportCase>
{};

// Each change is made on a thread of the host's, and must have reached the host, with
// the latency the new mode has, before the next is made. With the transport stopped no
// audio comes at all, so nothing but the change itself can tell the plug-in to report.
TEST_P (HostLatencyReport, EveryPhaseModeChangeFromAHostThreadReachesTheHost)
{
    juce::String error;
    auto loaded = velko::host::loadPlugin (bundle, sampleRate, blockSize, error);
    ASSERT_NE (loaded, nullptr) << error;
    auto& instance = *loaded->instance;
    auto* phaseMode = velko::host::findParameter (instance, "Phase Mode");
    ASSERT_NE (phaseMode, nullptr);
    ASSERT_EQ (velko::host::prepareAndReadLatency (instance, sampleRate, blockSize), 0);

    HostLatencyListener host;
    instance.addListener (&host);
    std::optional<HostAudioThread> audio;

    if (GetParam().playing)
    {
        audio.emplace (instance);
        ASSERT_TRUE (pumpUntil ([&] { return audio->blocksPlayed() > 0; }, arrivalBoundMs));
    }

    // Dynamic, Crossover and Linear at normalised 0, 0.5 and 1.
    struct Step
    {
        float value;
        int latency;
    };

    const Step steps[] = { { 1.0f, 4608 }, { 0.0f, 0 }, { 1.0f, 4608 }, { 0.5f, 0 }, { 1.0f, 4608 }, { 0.0f, 0 } };

    juce::String arrivalsMs; // for the note below: what each change took on this machine, as it happened

    for (size_t k = 0; k < std::size (steps); ++k)
    {
        SCOPED_TRACE ("change " + std::to_string (k + 1));
        const auto reportsBefore = host.reported.size();
        const auto madeAt = juce::Time::getMillisecondCounterHiRes();

        std::thread hostThread ([&] { phaseMode->setValueNotifyingHost (steps[k].value); });
        hostThread.join();

        ASSERT_TRUE (pumpUntil ([&] { return host.reported.size() > reportsBefore; }, arrivalBoundMs))
            << "no latency report reached the host";
        arrivalsMs << (arrivalsMs.isEmpty() ? "" : " ") << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - madeAt);
        EXPECT_EQ (host.reported.back(), steps[k].latency);
        EXPECT_EQ (instance.getLatencySamples(), steps[k].latency);
    }

    EXPECT_EQ (host.reported.size(), std::size (steps)) << "one report a change, never a stale one between";
    std::cout << "[ note     ] " << GetParam().label << ": reports arrived after " << arrivalsMs << " ms\n";

    audio.reset();
    instance.removeListener (&host);
    instance.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Kavri, HostLatencyReport,
                          ::testing::Values (TransportCase { "TransportStopped", false }, TransportCase { "Playing", true }),
                          [] (const ::testing::TestParamInfo<TransportCase>& param) { return std::string (param.param.label); });

} // namespace
