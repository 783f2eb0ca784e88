#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velko
{

/** Two parameter snapshots, A and B, one of which is live. Switching stores the
    live values into the slot being left and applies the other.

    All calls come from the message thread; `lock` guards the slots and the
    active index against a host saving the state from another thread.
*/
class ABCompare : public juce::ChangeBroadcaster
{
public:
    static const juce::Identifier stateType; // "AB_COMPARE"

    /** `undoLock`, when given, is held around the switch's undo-manager call:
        a host thread saving the state may flush parameter values into the
        tree through the same undo manager. */
    explicit ABCompare (juce::AudioProcessorValueTreeState* parameters = nullptr,
                        juce::CriticalSection* undoLock = nullptr)
        : apvts (parameters), stateLock (undoLock) {}

    /** Makes slot 0 (A) or 1 (B) live. The first switch to an empty slot
        copies the live values into it, so nothing audible changes. */
    void select (int index);

    /** The live values become the inactive slot's content. */
    void copyActiveToOther();

    /** The "AB_COMPARE" tree stored with the plug-in state: the active index
        and, when there is one, a copy of the inactive snapshot. */
    juce::ValueTree toState() const;

    /** Restores from toState()'s tree; anything else empties both slots with
        A live. */
    void fromState (const juce::ValueTree& state);

    int getActive() const;

    /** What tests measure: the two slots' trees (handles to the slots' own trees), under
        the lock. Slot `getActive()` is stale while it is live. */
    struct Inspection
    {
        juce::ValueTree slots[2];
    };

    Inspection inspect() const;

private:
    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::ValueTree slots[2];
    int active = 0;
    juce::CriticalSection lock;
    juce::CriticalSection* stateLock = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABCompare)
};

} // namespace velko
