#pragma once

// Reading and setting a processor's parameters by id, as a host or as the editor does.

#include "velko_plugin/ParameterSnapshot.h"
#include "velko_plugin/Params.h"
#include "velko_plugin/VelkoProcessor.h"
#include <map>
#include <stdexcept>

namespace testsupport
{

inline juce::RangedAudioParameter& parameter (velko::VelkoProcessor& processor, const juce::String& id)
{
    auto* found = processor.apvts.getParameter (id);
    if (found == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *found;
}

inline float plainValue (velko::VelkoProcessor& processor, const juce::String& id)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

/** As a host sets a value: no gesture. */
inline void setPlain (velko::VelkoProcessor& processor, const juce::String& id, float plain)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

/** As the editor sets a value: one gesture, none for a change below 1e-7. */
inline void editPlain (velko::VelkoProcessor& processor, const juce::String& id, float plain)
{
    velko::ParameterSnapshot::setValue (parameter (processor, id), plain);
}

/** A normalised value as one gesture, whatever the change. */
inline void editNormalised (velko::VelkoProcessor& processor, const juce::String& id, float normalised)
{
    auto& p = parameter (processor, id);
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

/** Random values on every parameter's own steps, each as one gesture (a boolean
    stores whatever it is given, so it gets 0 or 1). */
inline void randomise (velko::VelkoProcessor& processor, juce::Random& random, bool includeBypass = true)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || (! includeBypass && ranged->getParameterID() == velko::params::ids::bypass))
            continue;
        editNormalised (processor, ranged->getParameterID(), ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat())));
    }
}

/** Normalised values of every parameter, by id. */
inline std::map<juce::String, float> normalisedValues (juce::AudioProcessor& processor)
{
    std::map<juce::String, float> result;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result[ranged->getParameterID()] = ranged->getValue();
    return result;
}

/** Logs gestures and value changes per parameter index, as a host sees them (the editor
    tests count totals and undo steps with their own GestureCounter). */
struct ParameterGestureLog : juce::AudioProcessorParameter::Listener
{
    explicit ParameterGestureLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterGestureLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++changes[index]; }

    void parameterGestureChanged (int index, bool starting) override
    {
        ++(starting ? begins : ends)[index];
    }

    int totalBegins() const
    {
        int n = 0;
        for (auto& [i, c] : begins)
            n += c;
        return n;
    }
    int totalEnds() const
    {
        int n = 0;
        for (auto& [i, c] : ends)
            n += c;
        return n;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends, changes;
};

} // namespace testsupport
