#pragma once

#include "velko_plugin/VelkoProcessor.h"
#include <atomic>

namespace testsupport
{

/** A minimal product for testing the framework's audio wrapper: its effect
    delays the input by `latency` samples and scales it by `gain`, and it
    counts the hooks the wrapper calls. */
class TestProduct : public velko::VelkoProcessor
{
public:
    explicit TestProduct (Options options = {}, int initialLatency = 0)
        : VelkoProcessor ({}, "TestProduct", {}, options), latency (initialLatency)
    {
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void prepareEffect (double, int) override
    {
        ring.setSize (2, 1 << 18);
        ring.clear();
        writePos = 0;
        setEffectLatency (latency);
    }

    void processEffect (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) override
    {
        ++effectCalls;
        lastSidechainChannels = sidechain != nullptr ? sidechain->getNumChannels() : 0;
        if (sidechain != nullptr && sidechain->getNumSamples() > 0)
            lastSidechainSample = sidechain->getSample (0, 0);
        if (main.getNumChannels() >= 2 && main.getNumSamples() > 0)
            channelsIdentical = main.getSample (0, 0) == main.getSample (1, 0);

        if (requestedLatency >= 0)
        {
            latency = requestedLatency;
            requestedLatency = -1;
            setEffectLatency (latency);
        }

        const int mask = ring.getNumSamples() - 1;
        for (int i = 0; i < main.getNumSamples(); ++i)
        {
            for (int c = 0; c < juce::jmin (2, main.getNumChannels()); ++c)
            {
                ring.setSample (c, writePos, main.getSample (c, i));
                main.setSample (c, i, ring.getSample (c, (writePos - latency) & mask) * gain);
            }
            writePos = (writePos + 1) & mask;
        }
    }

    void resetEffect() override
    {
        ++resetCalls;
        ring.clear();
    }

    void processBypassed (juce::AudioBuffer<float>&) override { ++bypassedCalls; }

    int latencyForCurrentParameters() const override { return reportParameterLatency ? latency : -1; }

    float gain = 1.0f;
    int latency = 0;
    int requestedLatency = -1;      // the effect switches to it in its next block
    bool reportParameterLatency = false;
    int effectCalls = 0, resetCalls = 0, bypassedCalls = 0;
    int lastSidechainChannels = 0;
    float lastSidechainSample = 0.0f;
    bool channelsIdentical = false;

private:
    juce::AudioBuffer<float> ring;
    int writePos = 0;
};

/** A clock the tests move by hand, for the wrapper's gap detection. */
struct TestClock
{
    static inline std::atomic<juce::uint32> nowMs { 1000 };
    static juce::uint32 read() { return nowMs.load(); }
};

/** A play head that reports a playing transport at a position the test sets. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::int64 samplePosition = 0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        return info;
    }
};

inline void setParameter (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValueNotifyingHost (normalised);
}

} // namespace testsupport
