#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velko
{

/** Two parameter snapshots, A and B, one of which is live. Switching stores the
    live values into the slot being left and applies the other. */
class ABCompare : public juce::ChangeBroadcaster
{
public:
    static const juce::Identifier stateType; // "AB_COMPARE"

    explicit ABCompare (juce::AudioProcessorValueTreeState* parameters = nullptr) : apvts (parameters) {}

    void select (int index);
    void copyActiveToOther();
    juce::ValueTree toState() const;
    void fromState (const juce::ValueTree& state);

    int getActive() const;

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::ValueTree slots[2];
    int active = 0;
    juce::CriticalSection lock;
};

} // namespace velko
