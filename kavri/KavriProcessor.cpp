/*
 * Constructs the plugin: passes the parameters, presets and product options to the base class,
 * then caches typed pointers to the parameters. The engine and the editor read the settings
 * through those pointers, so the audio code needs no lookup by id string.
 */
#include "kavri/KavriProcessor.h"

namespace kavri
{

namespace
{
    velko::VelkoProcessor::Options productOptions()
    {
        velko::VelkoProcessor::Options options;
        options.sidechain = true;
        options.productName = KAVRI_PRODUCT_NAME;
        options.vendor = KAVRI_VENDOR;
        options.version = KAVRI_VERSION;
        return options;
    }

    // Gives null for an unknown id or a parameter of another type, which stops a debug build here.
    // The engine dereferences the cached pointers without a check, so ids and types must match
    // createLayout.
    template <typename ParameterType>
    ParameterType* find (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
    {
        auto* parameter = dynamic_cast<ParameterType*> (apvts.getParameter (id));
        jassert (parameter != nullptr);
        return parameter;
    }
} // namespace

// createLayout and createPresets run before this object's own members exist, which works because
// both are static.
KavriProcessor::KavriProcessor()
    : VelkoProcessor (createLayout(), "Kavri", createPresets(), productOptions())
{
    mixParam = find<juce::AudioParameterFloat> (apvts, ids::mix);
    outputParam = find<juce::AudioParameterFloat> (apvts, ids::output);
    phaseModeParam = find<juce::AudioParameterChoice> (apvts, ids::phaseMode);
    slopeParam = find<juce::AudioParameterChoice> (apvts, ids::slope);
    detectionParam = find<juce::AudioParameterChoice> (apvts, ids::detection);
    externalScParam = find<juce::AudioParameterBool> (apvts, ids::externalSc);

    for (int b = 0; b < 4; ++b)
    {
        auto& band = bandParams[(size_t) b];
        band.threshold = find<juce::AudioParameterFloat> (apvts, ids::band (b, "threshold"));
        band.ratio = find<juce::AudioParameterFloat> (apvts, ids::band (b, "ratio"));
        band.attack = find<juce::AudioParameterFloat> (apvts, ids::band (b, "attack"));
        band.release = find<juce::AudioParameterFloat> (apvts, ids::band (b, "release"));
        band.gain = find<juce::AudioParameterFloat> (apvts, ids::band (b, "gain"));
        band.solo = find<juce::AudioParameterBool> (apvts, ids::band (b, "solo"));
        band.bypass = find<juce::AudioParameterBool> (apvts, ids::band (b, "bypass"));
    }

    // Crossover n lies between the zero-based bands n - 1 and n, so xover1 goes to index 0.
    for (int n = 1; n <= 3; ++n)
        crossoverParams[(size_t) n - 1] = find<juce::AudioParameterFloat> (apvts, ids::xover (n));
}

KavriProcessor::~KavriProcessor() = default;

} // namespace kavri

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new kavri::KavriProcessor();
}
