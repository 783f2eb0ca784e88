#pragma once

#include <juce_core/juce_core.h>

namespace kavri
{

/** The product's parameter ids, shared by its processor, presets and editor. */
namespace ids
{
    /** "b" + (band + 1) + "_" + key, for the zero-based band index 0..3. */
    inline juce::String band (int band, const char* key)
    {
        return "b" + juce::String (band + 1) + "_" + key;
    }

    inline const juce::String phaseMode { "phaseMode" };
    inline const juce::String mix { "mix" };
    inline const juce::String output { "output" };
    inline const juce::String slope { "slope" };
    inline const juce::String detection { "detection" };
    inline const juce::String externalSc { "externalSc" };

    /** "xover1" .. "xover3" for n = 1..3. */
    inline juce::String xover (int n) { return "xover" + juce::String (n); }
} // namespace ids

} // namespace kavri
