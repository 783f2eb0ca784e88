#include "velko_plugin/Params.h"

namespace velko
{

namespace format
{
    // Placeholder texts until the formatting rules land.
    juce::String hz (float x)                  { return juce::String (x) + " Hz"; }
    juce::String db (float x, bool)            { return juce::String (x, 1) + " dB"; }
    juce::String ms (float x)                  { return juce::String (x) + " ms"; }
    juce::String percent (float x)             { return juce::String (juce::roundToInt (x)) + "%"; }
    juce::String ratio (float x)               { return juce::String (x, 1) + " : 1"; }
    float parseNumber (const juce::String& t)  { return t.getFloatValue(); }
    float parseRatio (const juce::String& t)   { return t.getFloatValue(); }
    float parseHz (const juce::String& t)      { return t.getFloatValue(); }
    float parseMs (const juce::String& t)      { return t.getFloatValue(); }
} // namespace format

namespace params
{
    juce::NormalisableRange<float> logRange (float start, float end)
    {
        return juce::NormalisableRange<float> (
            start, end,
            [] (float s, float e, float v) { return s * std::pow (e / s, v); },
            [] (float s, float e, float x) { return std::log (juce::jlimit (s, e, x) / s) / std::log (e / s); },
            [] (float s, float e, float x) { return juce::jlimit (s, e, x); });
    }

    namespace
    {
        using ToText = std::function<juce::String (float, int)>;
        using FromText = std::function<float (const juce::String&)>;

        FloatParam make (const juce::String& id, const juce::String& name,
                         juce::NormalisableRange<float> range, float defaultValue,
                         ToText toText, FromText fromText)
        {
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withStringFromValueFunction (std::move (toText))
                                  .withValueFromStringFunction (std::move (fromText));
            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                range, defaultValue, attributes);
        }
    } // namespace

    FloatParam decibels (const juce::String& id, const juce::String& name,
                         float min, float max, float defaultValue, float interval)
    {
        return make (id, name, { min, max, interval, 1.0f }, defaultValue,
                     [] (float v, int) { return format::db (v, true); }, format::parseNumber);
    }

    FloatParam ratio (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, logRange (min, max), defaultValue,
                     [] (float v, int) { return format::ratio (v); }, format::parseRatio);
    }

    FloatParam timeMs (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, logRange (min, max), defaultValue,
                     [] (float v, int) { return format::ms (v); }, format::parseMs);
    }

    FloatParam frequency (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, logRange (min, max), defaultValue,
                     [] (float v, int) { return format::hz (v); }, format::parseHz);
    }

    FloatParam percent (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, { min, max, 0.0f, 1.0f }, defaultValue,
                     [] (float v, int) { return format::percent (v); }, format::parseNumber);
    }
} // namespace params

} // namespace velko
