/*
 * Sets, reads, saves and reloads a processor's parameters for tests, and counts what its listeners
 * are told. Access by id goes through param(), so a misspelt id throws at once instead of leading
 * to a null dereference. setNormalised() and randomise() wrap a change in a gesture, which a
 * GestureCounter attached beforehand records. save() and load() carry whole state blocks, while
 * storedTree() and wrap() turn a block into a tree and back, so a test can alter stored state
 * before loading it.
 */
#pragma once

// Helpers shared by the snapshot, A/B, state and listener tests.

#include <gtest/gtest.h>
#include "kavri/KavriProcessor.h"
#include "velko_plugin/ParameterSnapshot.h"
#include "velko_plugin/Params.h"
#include <map>

namespace statetest
{

inline juce::RangedAudioParameter& param (velko::VelkoProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *parameter;
}

inline float plain (velko::VelkoProcessor& p, const juce::String& id)
{
    auto& parameter = param (p, id);
    // getValue() is normalised to 0..1; the conversion gives the parameter's own units.
    return parameter.convertFrom0to1 (parameter.getValue());
}

inline void setPlain (velko::VelkoProcessor& p, const juce::String& id, float value)
{
    velko::ParameterSnapshot::setValue (param (p, id), value);
}

inline void setNormalised (velko::VelkoProcessor& p, const juce::String& id, float normalised)
{
    auto& parameter = param (p, id);
    // JUCE expects begin and end in pairs around the change. Listeners hear the change even when
    // the new value equals the old one.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

/** Random values on every parameter's own steps (a boolean stores whatever
    it is given, so it gets 0 or 1). */
inline void randomise (velko::VelkoProcessor& p, juce::Random& random, bool includeBypass = true)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // A skipped bypass draws no random number, so with the same seed the parameters after it
        // get other values than when it is included.
        if (ranged == nullptr || (! includeBypass && ranged->getParameterID() == velko::params::ids::bypass))
            continue;
        // Converting to plain units snaps to a legal step, and converting back gives that step's
        // normalised value: for a boolean, 0.7 becomes 1 and 0.3 becomes 0.
        setNormalised (p, ranged->getParameterID(), ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat())));
    }
}

/** Normalised values of every parameter, by id. */
inline std::map<juce::String, float> values (velko::VelkoProcessor& p)
{
    std::map<juce::String, float> result;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result[ranged->getParameterID()] = ranged->getValue();
    return result;
}

inline juce::MemoryBlock save (velko::VelkoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void load (velko::VelkoProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** The stored tree inside a saved block (invalid when it does not parse). */
inline juce::ValueTree storedTree (const juce::MemoryBlock& block)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

inline juce::MemoryBlock wrap (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    // An invalid tree gives no XML, and the block then stays empty.
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** Counts gestures and value changes per parameter index, as a host sees them. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        // Counting starts here, so earlier changes are not seen. The processor must outlive the
        // counter, whose destructor walks the same list to unregister.
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++changes[index]; }

    void parameterGestureChanged (int index, bool starting) override
    {
        // The conditional picks one of the two maps by reference. A missing index starts at 0, so
        // the first begin on parameter 3 makes begins[3] equal 1.
        ++(starting ? begins : ends)[index];
    }

    int totalBegins() const { int n = 0; for (auto& [i, c] : begins) n += c; return n; }
    int totalEnds() const { int n = 0; for (auto& [i, c] : ends) n += c; return n; }

    juce::AudioProcessor& processor;
    // No lock guards these maps, and JUCE calls listeners on the thread that makes the change, so
    // changes and reads must stay on one thread.
    std::map<int, int> begins, ends, changes;
};

/** A minimal product with both "release" and "autoRelease", the pair that the
    framework ties together. */
class ReleaseProcessor : public velko::VelkoProcessor
{
public:
    // createLayout() has to be static, as it runs for the base constructor's argument, before this
    // object's own construction.
    ReleaseProcessor() : VelkoProcessor (createLayout(), "Release", {}, Options {}) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (velko::params::timeMs ("release", "Release", 10.0f, 1000.0f, 100.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "autoRelease", 1 }, "Auto Release", false));
        layout.add (velko::params::decibels ("gain", "Gain", -24.0f, 24.0f, 0.0f, 0.0f));
        return layout;
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void prepareEffect (double, int) override {}
    void processEffect (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>*) override {}
};

} // namespace statetest
