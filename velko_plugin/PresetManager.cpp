#include "velko_plugin/PresetManager.h"

namespace velko
{

// Placeholder until the preset manager lands: lists nothing, loads nothing.
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                              std::vector<FactoryPreset> presets, juce::CriticalSection* lock)
    : apvts (&parameters), pluginName (name), factoryPresets (std::move (presets)), stateLock (lock)
{
}

} // namespace velko
