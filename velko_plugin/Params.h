#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace velko
{

/** Value-to-text and text-to-value helpers shared by the host's parameter
    display, the knobs' readouts and their text entry. */
namespace format
{
    juce::String hz (float x);
    juce::String db (float x, bool plusSign);
    juce::String ms (float x);
    juce::String percent (float x);
    juce::String ratio (float x);

    float parseNumber (const juce::String& text);
    float parseRatio (const juce::String& text);
    float parseHz (const juce::String& text);
    float parseMs (const juce::String& text);
} // namespace format

/** Factories for the float parameters of every product, each with its range
    mapping and its value texts. */
namespace params
{
    namespace ids
    {
        /** The framework's common bypass parameter, shared by every product. */
        inline const juce::String bypass { "bypass" };
    }

    using FloatParam = std::unique_ptr<juce::AudioParameterFloat>;

    /** A logarithmic mapping: plain = start * (end / start)^normalised. */
    juce::NormalisableRange<float> logRange (float start, float end);

    FloatParam decibels (const juce::String& id, const juce::String& name,
                         float min, float max, float defaultValue, float interval);
    FloatParam ratio (const juce::String& id, const juce::String& name,
                      float min, float max, float defaultValue);
    FloatParam timeMs (const juce::String& id, const juce::String& name,
                       float min, float max, float defaultValue);
    FloatParam frequency (const juce::String& id, const juce::String& name,
                          float min, float max, float defaultValue);
    FloatParam percent (const juce::String& id, const juce::String& name,
                        float min, float max, float defaultValue);
} // namespace params

} // namespace velko
