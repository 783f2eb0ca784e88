#pragma once

#include "velko_plugin/VelkoProcessor.h"

namespace testsupport
{

/** A small framework product for editor tests: a continuous "level" parameter and a
    "toggle" switch, so controls can be driven against the framework's real gesture,
    undo and state handling without a product's engine. */
class GuiTestProcessor : public velko::VelkoProcessor
{
public:
    GuiTestProcessor() : VelkoProcessor (makeLayout(), "GuiTest", {}, {}) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                                 juce::NormalisableRange<float> (-60.0f, 12.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "toggle", 1 }, "Toggle", false));
        return layout;
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void prepareEffect (double, int) override {}
    void processEffect (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>*) override {}
};

} // namespace testsupport
