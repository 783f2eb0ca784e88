#pragma once

#include "velko_plugin/VelkoProcessor.h"
#include "kavri/KavriIds.h"
#include <array>

namespace kavri
{

/** The four-band multiband compressor. */
class KavriProcessor : public velko::VelkoProcessor
{
public:
    KavriProcessor();
    ~KavriProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static std::vector<velko::FactoryPreset> createPresets();

    juce::AudioProcessorEditor* createEditor() override;
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    void processEffect (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) override;
    void resetEffect() override;
    void processBypassed (juce::AudioBuffer<float>& buffer) override;
    int latencyForCurrentParameters() const override;

    struct BandParameters
    {
        juce::AudioParameterFloat* threshold = nullptr;
        juce::AudioParameterFloat* ratio = nullptr;
        juce::AudioParameterFloat* attack = nullptr;
        juce::AudioParameterFloat* release = nullptr;
        juce::AudioParameterFloat* gain = nullptr;
        juce::AudioParameterBool* solo = nullptr;
        juce::AudioParameterBool* bypass = nullptr;
    };

    static constexpr const char* bandNames[4] { "Low", "Low Mid", "High Mid", "High" };

    std::array<BandParameters, 4> bandParams {};
    std::array<juce::AudioParameterFloat*, 3> crossoverParams {};
    juce::AudioParameterFloat* mixParam = nullptr;
    juce::AudioParameterFloat* outputParam = nullptr;
    juce::AudioParameterChoice* phaseModeParam = nullptr;
    juce::AudioParameterChoice* slopeParam = nullptr;
    juce::AudioParameterChoice* detectionParam = nullptr;
    juce::AudioParameterBool* externalScParam = nullptr;

    // Per-band meters for the editor, written once per block by the audio thread.
    std::array<std::atomic<float>, 4> gainReductionDb { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<std::atomic<float>, 4> bandLevelDb { 0.0f, 0.0f, 0.0f, 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriProcessor)
};

} // namespace kavri
