// The audio thread runs while the message thread does everything the editor and
// the host do there: parameter gestures, state saves and loads, preset loads,
// A/B switches, undo and redo, Match and Delta, host resets. Run under
// ThreadSanitizer (tests named "Threaded"), this is where races show.

#include "StressSupport.h"
#include "WorstCaseGain.h"
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <thread>

namespace
{
// The output's bound, from the input's peak (0.5): the largest gain (+24 dB band gain and
// +24 dB output) times the largest worst-case gain of any phase mode (WorstCaseGain.h;
// presets, A/B and automation switch modes and solos at any moment), times Match's
// largest gain (+24 dB), plus the dry signal Delta takes away; and since a host reset may
// come at any block, three times that for the declick's step (the last output before the
// reset and the first after it, each within the bound).
constexpr double maximumGain = 251.18864315095801;
constexpr double matchMaximumGain = 15.848931924611133;
constexpr double inputPeak = 0.5;
constexpr double outputBound = 3.0 * inputPeak * (maximumGain * stress::bandSumWorstCase * matchMaximumGain + 1.0);
static_assert (stress::bandSumWorstCase >= stress::shelvesWorstCase && stress::bandSumWorstCase >= stress::linearBandSumWorstCase);

struct AudioThreadFindings
{
    std::atomic<int> blocks { 0 }, nonFinite { 0 }, overBound { 0 }, realtimeBlocks { 0 };
    std::string firstProblem; // written by the audio thread only, read after it joined
};

void runAudioThread (kavri::KavriProcessor& processor, std::atomic<bool>& stop, AudioThreadFindings& findings,
                     std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise ((float) -inputPeak, (float) inputPeak);
    const int channels = stress::bufferChannels (processor);
    const int outputs = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, 1024);
    juce::MidiBuffer midi;

    while (! stop.load())
    {
        const int n = 1 + (int) (rng() % 1024u);
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, noise (rng));

        testsupport::RealtimeCounts counts;
        {
            testsupport::ScopedRealtimeProbe probe;
            processor.processBlock (buffer, midi);
            counts = probe.counts();
        }

        if (counts.allocated() || counts.locks > 0)
            if (findings.realtimeBlocks++ == 0)
                findings.firstProblem += "block " + std::to_string (findings.blocks.load()) + " of " + std::to_string (n)
                                         + ": " + counts.describe() + "; ";

        for (int c = 0; c < outputs; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto y = buffer.getSample (c, i);
                if (! std::isfinite (y))
                {
                    if (findings.nonFinite++ == 0)
                        findings.firstProblem += "non-finite output in block " + std::to_string (findings.blocks.load()) + "; ";
                }
                else if (std::abs (y) > outputBound)
                {
                    if (findings.overBound++ == 0)
                        findings.firstProblem += "output " + std::to_string (y) + " in block "
                                                 + std::to_string (findings.blocks.load()) + "; ";
                }
            }

        ++findings.blocks;
        testsupport::TestClock::nowMs += (juce::uint32) (n / 48);
        std::this_thread::yield();
    }
}

void writeUserPreset (kavri::KavriProcessor& processor, const juce::String& name, float thresholdDb, int phaseMode)
{
    juce::String xml ("<SNAPSHOT plugin=\"Kavri\" formatVersion=\"1\" savedBy=\"1.0.12\">");
    xml << "<PARAM id=\"" << kavri::ids::band (0, "threshold") << "\" value=\"" << thresholdDb << "\"/>"
        << "<PARAM id=\"" << kavri::ids::phaseMode << "\" value=\"" << phaseMode << "\"/>"
        << "<PARAM id=\"" << kavri::ids::band (2, "gain") << "\" value=\"12\"/></SNAPSHOT>";
    const auto folder = processor.presetManager.getUserDirectory();
    folder.createDirectory();
    folder.getChildFile (name + ".velkopreset").replaceWithText (xml);
}

TEST (HostThreads, ThreadedAudioWhileTheMessageThreadEdits)
{
    const std::uint32_t seed = 4242;
    const double seconds = std::min (2.0, stress::stressSeconds (1.5));
    SCOPED_TRACE ("seed " + std::to_string (seed) + ", " + std::to_string (seconds) + " s");
    std::mt19937 rng (seed);

    auto processor = testsupport::makeTestProcessor<kavri::KavriProcessor>();
    writeUserPreset (*processor, "Threads Linear", -40.0f, 2);
    writeUserPreset (*processor, "Threads Dynamic", -10.0f, 0);
    processor->presetManager.rescan();
    ASSERT_TRUE (stress::setLayout (*processor, stress::Layout::stereoSidechain));
    processor->prepareToPlay (48000.0, 1024);

    juce::MemoryBlock savedStates[3];
    processor->getStateInformation (savedStates[0]);
    testsupport::setPlain (*processor, kavri::ids::phaseMode, 2.0f);
    processor->getStateInformation (savedStates[1]);

    // A damaged state: a parameter's id twice, the second time not a number.
    if (auto xml = juce::parseXML ("<VELKO_STATE><PARAM id=\"" + kavri::ids::band (0, "threshold")
                                   + "\" value=\"-33\"/><PARAM id=\"" + kavri::ids::band (0, "threshold")
                                   + "\" value=\"nan\"/><PARAM id=\"" + kavri::ids::band (0, "threshold")
                                   + "\" value=\"-40\"/></VELKO_STATE>"))
        juce::AudioProcessor::copyXmlToBinary (*xml, savedStates[2]);

    std::atomic<bool> stop { false };
    AudioThreadFindings findings;
    std::thread audio ([&] { runAudioThread (*processor, stop, findings, seed + 1); });

    auto& parameters = processor->getParameters();
    auto& presets = processor->presetManager;
    int operations = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        ++operations;
        switch (rng() % 12u)
        {
            case 0:
            case 1:
            case 2:
            {
                // A knob gesture of a few steps.
                auto* p = parameters[(int) (rng() % (unsigned) parameters.size())];
                p->beginChangeGesture();
                for (int k = 0; k < 3; ++k)
                    p->setValueNotifyingHost ((float) (rng() % 1001u) / 1000.0f);
                p->endChangeGesture();
                break;
            }
            case 3:
            {
                juce::MemoryBlock state;
                processor->getStateInformation (state);
                processor->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 4:
            {
                const auto& state = savedStates[rng() % 3u];
                processor->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 5: presets.load ((int) (rng() % (unsigned) presets.getEntries().size())); break;
            case 6: rng() % 2u == 0u ? presets.loadInit() : presets.step (rng() % 2u == 0u ? 1 : -1); break;
            case 7: processor->abCompare.select ((int) (rng() % 2u)); break;
            case 8: processor->abCompare.copyActiveToOther(); break;
            case 9: rng() % 2u == 0u ? (void) processor->undoManager.undo() : (void) processor->undoManager.redo(); break;
            case 10:
                processor->matchEnabled.store (rng() % 2u == 0u);
                processor->deltaEnabled.store (rng() % 4u == 0u);
                break;
            case 11: processor->reset(); break;
            default: break;
        }

        // What the latency timer does on the message thread.
        processor->reportPublishedLatency();

        std::this_thread::sleep_for (std::chrono::microseconds (100 + rng() % 400u));
    }

    stop.store (true);
    audio.join();

    SCOPED_TRACE (std::to_string (operations) + " message-thread operations, " + std::to_string (findings.blocks.load())
                  + " audio blocks");
    EXPECT_GT (findings.blocks.load(), 10);
    EXPECT_EQ (findings.nonFinite.load(), 0) << findings.firstProblem;
    EXPECT_EQ (findings.overBound.load(), 0) << findings.firstProblem;
    EXPECT_EQ (findings.realtimeBlocks.load(), 0) << findings.firstProblem;
    EXPECT_EQ (stress::parameterRangeProblems (*processor), "");

    std::cout << "[ note     ] " << operations << " message-thread operations against "
              << findings.blocks.load() << " audio blocks\n";
}

// A host may activate the plug-in from a thread of its own while the message thread
// changes the phase mode and reports latencies, and any thread may ask for the tail.
TEST (HostThreads, ThreadedPreparationWhileTheMessageThreadReportsLatency)
{
    auto processor = std::make_unique<kavri::KavriProcessor>();
    processor->prepareToPlay (48000.0, 512);
    auto& phaseMode = testsupport::parameter (*processor, kavri::ids::phaseMode);

    std::atomic<bool> preparing { true }, stop { false };
    std::thread host ([&] {
        for (int k = 0; k < 12; ++k)
            processor->prepareToPlay (k % 2 == 0 ? 96000.0 : 48000.0, 512);
        preparing.store (false);
    });
    std::thread tailReader ([&] {
        double tails = 0.0;
        while (! stop.load())
            tails += processor->getTailLengthSeconds();
        EXPECT_TRUE (std::isfinite (tails));
    });

    for (int i = 0; preparing.load(); ++i)
    {
        phaseMode.setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    host.join();
    stop.store (true);
    tailReader.join();

    // The last preparation was at 48 kHz: from here the host is told that rate's latencies.
    phaseMode.setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    phaseMode.setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor->getLatencySamples(), stress::expectedLinearLatency (48000.0));
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), stress::expectedLinearLatency (48000.0) / 48000.0);
}

} // namespace
