#pragma once

// The plug-in state as a host stores it: a block of JUCE's binary wrapper around XML.

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{

inline juce::MemoryBlock save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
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
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

} // namespace testsupport
