#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velko
{

/** Parameter values captured as, and applied from, a "SNAPSHOT" tree of
    "PARAM" children holding "id" and the plain "value". The common "bypass"
    parameter is never captured, applied or reset. */
struct ParameterSnapshot
{
    static const juce::Identifier snapshotType; // "SNAPSHOT"
    static const juce::Identifier paramType;    // "PARAM"
    static const juce::Identifier idProp;       // "id"
    static const juce::Identifier valueProp;    // "value"

    /** Framework products that have both parameters tie them together: "autoRelease"
        is on exactly when "release" sits at its minimum. */
    static const juce::String releaseId;     // "release"
    static const juce::String autoReleaseId; // "autoRelease"

    static juce::ValueTree capture (juce::AudioProcessorValueTreeState& apvts);

    /** Sets a plain value as one host-visible gesture; skipped when the
        normalised change is below 1e-7. */
    static void setValue (juce::RangedAudioParameter& parameter, float plainValue);

    static void apply (juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& tree);

    static void resetToDefaults (juce::AudioProcessorValueTreeState& apvts);

    /** Reads a stored "value": true with the number when it is a finite
        number (or decimal text of one), false for anything else. */
    static bool readNumber (const juce::var& value, float& result);

    /** The ranged parameters of the processor in its order, "bypass" excluded. */
    static juce::Array<juce::RangedAudioParameter*> snapshotParameters (juce::AudioProcessorValueTreeState& apvts);

    /** `parameter` as one of snapshotParameters, or nullptr when it is not one: for a
        check repeated on a timer, which walks the processor's own list instead of
        building a new one. */
    static juce::RangedAudioParameter* asSnapshotParameter (juce::AudioProcessorParameter* parameter);

    /** The tie between "release" and "autoRelease" of framework products that
        have both; does nothing for products without them. */
    static bool releaseAtMinimum (juce::AudioProcessorValueTreeState& apvts);
};

} // namespace velko
