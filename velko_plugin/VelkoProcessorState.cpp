#include "velko_plugin/VelkoProcessor.h"

namespace velko
{

// Placeholder until the state handling lands: parameters only, no A/B, no migration.
void VelkoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = apvts.copyState();
    }
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelkoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

float VelkoProcessor::getUiScale() const
{
    return (float) apvts.state.getProperty ("uiScale", 1.0f);
}

void VelkoProcessor::setUiScale (float scale)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.setProperty ("uiScale", scale, nullptr);
}

int VelkoProcessor::getStateVersion (const juce::ValueTree& state)
{
    return (int) state.getProperty ("stateVersion", 0);
}

juce::ValueTree VelkoProcessor::paramChild (const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty ("id", id);
}

} // namespace velko
