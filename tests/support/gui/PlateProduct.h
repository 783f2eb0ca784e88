#pragma once

// The framework's test product with the parameter shapes a control plate binds beyond
// the test product's own set, for control tests that need them: a short attack time, a
// crossover frequency, a second threshold and two two-item choices (one of them a
// number and a unit).

#include "support/TestProduct.h"

namespace testsupport
{

class PlateProduct : public TestProduct
{
public:
    PlateProduct() : TestProduct (createPlateLayout(), {}, 0, "Testee") {}

    static Layout createPlateLayout()
    {
        namespace params = velko::params;
        auto layout = createLayout();
        layout.add (params::timeMs ("attack", "Attack", 0.1f, 200.0f, 10.0f));
        layout.add (params::frequency ("crossover", "Crossover", 200.0f, 5000.0f, 1000.0f));
        layout.add (params::decibels ("threshold2", "Threshold 2", -60.0f, 0.0f, -20.0f, 0.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "detection", 1 }, "Detection",
                                                                  juce::StringArray { "Peak", "RMS" }, 0));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "slope", 1 }, "Slope",
                                                                  juce::StringArray { "12 dB", "24 dB" }, 0));
        return layout;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = apvts.getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    juce::AudioParameterChoice& choice (const juce::String& id)
    {
        return *dynamic_cast<juce::AudioParameterChoice*> (&parameter (id));
    }

    juce::AudioParameterBool& toggle (const juce::String& id)
    {
        return *dynamic_cast<juce::AudioParameterBool*> (&parameter (id));
    }
};

} // namespace testsupport
