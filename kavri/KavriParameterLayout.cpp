/*
 * Builds the parameter tree that the constructor hands to the plugin base: a group for each band
 * first, then the crossovers and the global settings. The ids come from kavri::ids, and the
 * constructor looks the parameters up again by id and type, so an entry changed here has to keep
 * matching that lookup.
 */
#include "kavri/KavriProcessor.h"
#include "velko_plugin/Params.h"

namespace kavri
{

juce::AudioProcessorValueTreeState::ParameterLayout KavriProcessor::createLayout()
{
    namespace params = velko::params;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int b = 0; b < 4; ++b)
    {
        const juce::String bandName (bandNames[b]);
        const auto name = [&] (const char* suffix) { return bandName + " " + suffix; };

        // Band index 0 becomes group band1, holding ids such as b1_threshold.
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("band" + juce::String (b + 1), bandName, "|");
        group->addChild (params::decibels (ids::band (b, "threshold"), name ("Threshold"), -60.0f, 0.0f, -20.0f, 0.0f));
        group->addChild (params::ratio (ids::band (b, "ratio"), name ("Ratio"), 1.0f, 20.0f, 2.5f));
        // The low band starts with slower times: 30 ms attack and 200 ms release, against 10 and
        // 120 ms elsewhere.
        group->addChild (params::timeMs (ids::band (b, "attack"), name ("Attack"), 0.1f, 200.0f, b == 0 ? 30.0f : 10.0f));
        group->addChild (params::timeMs (ids::band (b, "release"), name ("Release"), 10.0f, 2000.0f, b == 0 ? 200.0f : 120.0f));
        group->addChild (params::decibels (ids::band (b, "gain"), name ("Gain"), -24.0f, 24.0f, 0.0f, 0.0f));
        group->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::band (b, "solo"), 1 }, name ("Solo"), false));
        group->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::band (b, "bypass"), 1 }, name ("Bypass"), false));
        layout.add (std::move (group));
    }

    // Neighbouring ranges overlap, from 200 to 500 Hz and from 1500 to 5000 Hz, so the raw values
    // can cross; the engine runs them through spaceCrossovers before it uses them.
    layout.add (params::frequency (ids::xover (1), "Crossover 1", 30.0f, 500.0f, 120.0f));
    layout.add (params::frequency (ids::xover (2), "Crossover 2", 200.0f, 5000.0f, 1000.0f));
    layout.add (params::frequency (ids::xover (3), "Crossover 3", 1500.0f, 16000.0f, 6000.0f));
    // The engine compares the index, with 0 for the shelves and 2 for the linear-phase split, so
    // the order of the names matters.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::phaseMode, 1 }, "Phase Mode",
                                                              juce::StringArray { "Dynamic", "Crossover", "Linear" }, 0));
    layout.add (params::percent (ids::mix, "Mix", 0.0f, 100.0f, 100.0f));
    layout.add (params::decibels (ids::output, "Output", -24.0f, 24.0f, 0.0f, 0.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::slope, 1 }, "Shelf Slope",
                                                              juce::StringArray { "12 dB", "24 dB" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::detection, 1 }, "Detection",
                                                              juce::StringArray { "Peak", "RMS" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::externalSc, 1 }, "External Sidechain", false));

    return layout;
}

} // namespace kavri
