/*
 * Provides a processor whose effect can be predicted sample by sample, so that tests can compare
 * the output with a delayed, scaled copy of the input. Preparing clears a two-channel ring and
 * reports the current latency; processing records what arrived, applies a pending latency change,
 * then runs the audio through the ring in place. Tests steer it through public fields and optional
 * callbacks, and read its counters back. The counters run on across a prepare or a reset, so
 * compare them with a value taken earlier.
 */
#pragma once

#include "velko_plugin/Params.h"
#include "velko_plugin/VelkoProcessor.h"
#include "support/TestPlayHead.h"
#include <functional>

namespace testsupport
{

/** The framework's stand-in product. It has a small parameter set of every kind
    the framework handles (plain, skewed and factory-made floats, a choice, a
    switch) and three factory presets, and its effect delays the input by
    `latency` samples and scales it by `gain`, counting the hooks the audio
    wrapper calls. An effect that is neither delayed nor scaled does no work. */
class TestProduct : public velko::VelkoProcessor
{
public:
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    explicit TestProduct (Options options = {}, int initialLatency = 0, const juce::String& shortName = "Testee")
        : TestProduct (createLayout(), options, initialLatency, shortName)
    {
    }

    TestProduct (Layout layout, Options options, int initialLatency, const juce::String& shortName)
        : VelkoProcessor (std::move (layout), shortName, createPresets(), withIdentity (options)),
          latency (initialLatency)
    {
    }

    /** level, freq, amount, mode (A, B, C), switch, threshold, ratio, time, mix, output. */
    static Layout createLayout()
    {
        namespace params = velko::params;
        Layout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                                 juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f));
        // Interval 0 leaves the values continuous. The skew of 0.3 gives the low end more of the
        // normalised range: 1000 Hz is (980 / 19980)^0.3, about 0.40, where a linear range would
        // put it near 0.05.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "freq", 1 }, "Freq",
                                                                 juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f), 1000.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                  juce::StringArray { "A", "B", "C" }, 0));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "switch", 1 }, "Switch", false));
        layout.add (params::decibels ("threshold", "Threshold", -60.0f, 0.0f, -20.0f, 0.0f));
        layout.add (params::ratio ("ratio", "Ratio", 1.0f, 20.0f, 2.5f));
        layout.add (params::timeMs ("time", "Time", 10.0f, 2000.0f, 200.0f));
        layout.add (params::percent ("mix", "Mix", 0.0f, 100.0f, 100.0f));
        layout.add (params::decibels ("output", "Output", -24.0f, 24.0f, 0.0f, 0.0f));
        return layout;
    }

    /** The pair of framework products that tie "autoRelease" to "release" at its minimum. */
    static Layout createReleaseLayout()
    {
        Layout layout;
        layout.add (velko::params::timeMs ("release", "Release", 10.0f, 1000.0f, 100.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "autoRelease", 1 }, "Auto Release", false));
        layout.add (velko::params::decibels ("gain", "Gain", -24.0f, 24.0f, 0.0f, 0.0f));
        return layout;
    }

    static std::vector<velko::FactoryPreset> createPresets()
    {
        // The same presets go to the base class whatever the layout. "unknown" is an id in neither
        // layout, and the release layout has none of the ids named here.
        return { { "Alpha", "Cat A", { { "level", 6.0f } }, "warm bright tone" },
                 { "Beta", "Cat B", { { "level", -6.0f }, { "amount", 20.0f } }, "bright warm tone" },
                 { "Gamma", "", { { "freq", 200.0f }, { "unknown", 3.0f } }, "" } };
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void prepareEffect (double, int) override
    {
        // The length must stay a power of two, because processEffect wraps positions with length -
        // 1 as a bit mask. Latencies from 0 to 262143 samples fit.
        ring.setSize (2, 1 << 18);
        ring.clear();
        writePos = 0;
        setEffectLatency (latency);

        if (onPrepareEffect)
            onPrepareEffect();
    }

    void processEffect (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) override
    {
        // Runs before the counters and the latency request below, so a callback sees the counts of
        // earlier blocks, and a requestedLatency it sets takes effect in this same block.
        if (onProcessEffect)
            onProcessEffect();

        ++effectCalls;
        largestEffectBlock = juce::jmax (largestEffectBlock, main.getNumSamples());
        lastSidechainChannels = sidechain != nullptr ? sidechain->getNumChannels() : 0;
        // Without a sidechain sample the last value stays, while the channel count above falls
        // back to 0.
        if (sidechain != nullptr && sidechain->getNumSamples() > 0)
            lastSidechainSample = sidechain->getSample (0, 0);
        // Compares the first sample of the block only; a mono or empty block keeps the previous
        // result.
        if (main.getNumChannels() >= 2 && main.getNumSamples() > 0)
            channelsIdentical = main.getSample (0, 0) == main.getSample (1, 0);

        // 0 is a valid request, so -1 marks none. This comes before the early return, or an effect
        // at latency 0 and unity gain could never switch.
        if (requestedLatency >= 0)
        {
            latency = requestedLatency;
            requestedLatency = -1;
            setEffectLatency (latency);
        }

        // The ring is not written here, so a delay switched on later first reads what the ring
        // already held, which is silence after a clear.
        if (latency == 0 && gain == 1.0f)
            return;

        const int mask = ring.getNumSamples() - 1;
        for (int i = 0; i < main.getNumSamples(); ++i)
        {
            for (int c = 0; c < juce::jmin (2, main.getNumChannels()); ++c)
            {
                // Written before the read, so that latency 0 with a gain other than 1 gets the
                // current sample. Channels past the second pass through unchanged.
                ring.setSample (c, writePos, main.getSample (c, i));
                // The mask also wraps negative positions: writePos 10 with latency 64 gives -54,
                // which becomes 262090.
                main.setSample (c, i, ring.getSample (c, (writePos - latency) & mask) * gain);
            }
            writePos = (writePos + 1) & mask;
        }
    }

    void resetEffect() override
    {
        ++resetCalls;
        // writePos can stay where it is, since a cleared ring reads the same from any position.
        ring.clear();
    }

    void processBypassed (juce::AudioBuffer<float>&) override { ++bypassedCalls; }

    void migrateState (juce::ValueTree& state, int fromVersion) override
    {
        if (onMigrate)
            onMigrate (state, fromVersion);
    }

    int latencyForCurrentParameters() const override { return latencyFromParameters ? latencyFromParameters() : -1; }

    /** The "mode" parameter's index. */
    int modeIndex() const
    {
        // A layout without "mode" gives null here, and the result is then 0, the same as for
        // choice A.
        auto* mode = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter ("mode"));
        return mode != nullptr ? mode->getIndex() : 0;
    }

    float gain = 1.0f;
    // A direct change moves the delay at once but is reported only at the next prepare;
    // requestedLatency does both together.
    int latency = 0;
    int requestedLatency = -1;                  // the effect switches to it in its next block
    std::function<int()> latencyFromParameters; // none: no latency follows from the parameters
    std::function<void (juce::ValueTree&, int)> onMigrate;
    std::function<void()> onPrepareEffect; // called last while preparing
    std::function<void()> onProcessEffect; // called first in every processEffect (audio thread)
    int effectCalls = 0, resetCalls = 0, bypassedCalls = 0;
    int largestEffectBlock = 0;
    int lastSidechainChannels = 0;
    float lastSidechainSample = 0.0f;
    bool channelsIdentical = false;

private:
    // Static because it runs in the base class initialiser, before this object's members exist.
    // Values a test has set itself are kept.
    static Options withIdentity (Options options)
    {
        if (options.vendor.isEmpty())
            options.vendor = "Test Vendor";
        if (options.version.isEmpty())
            options.version = "2.3.4";
        return options;
    }

    juce::AudioBuffer<float> ring;
    int writePos = 0;
};

} // namespace testsupport
