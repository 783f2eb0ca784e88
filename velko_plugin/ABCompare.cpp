/*
 * Switches the live parameters between two stored trees by way of ParameterSnapshot. The live
 * side's slot goes out of date as parameters move, so a switch captures it afresh before applying
 * the other slot. Saving and restoring therefore carry just the active index and the inactive
 * slot. Listeners get a change message after a completed switch, copy or restore, sent once the
 * lock is released.
 */
#include "velko_plugin/ABCompare.h"
#include "velko_plugin/ParameterSnapshot.h"

namespace velko
{

const juce::Identifier ABCompare::stateType { "AB_COMPARE" };

namespace
{
    const juce::Identifier activeProp { "active" };
}

void ABCompare::select (int index)
{
    const int target = index > 0 ? 1 : 0;
    juce::ValueTree toApply;

    {
        const juce::ScopedLock sl (lock);

        if (target == active || apvts == nullptr)
            return;

        slots[active] = ParameterSnapshot::capture (*apvts);

        // Runs after the capture, so an empty target receives the values just taken; createCopy()
        // keeps the two slots from sharing one tree.
        if (! slots[target].isValid())
            slots[target] = slots[active].createCopy();

        toApply = slots[target];
    }

    if (auto* um = apvts->undoManager)
    {
        const juce::ScopedLock sl (stateLock != nullptr ? *stateLock : lock);
        um->beginNewTransaction ("A/B switch");
    }

    // Applied outside the lock: every change notifies the host and the
    // processor's listener, and a state save must not wait on all of them.
    ParameterSnapshot::apply (*apvts, toApply);

    {
        const juce::ScopedLock sl (lock);
        active = target;
    }

    sendChangeMessage();
}

void ABCompare::copyActiveToOther()
{
    if (apvts == nullptr)
        return;

    auto snapshot = ParameterSnapshot::capture (*apvts);

    {
        const juce::ScopedLock sl (lock);
        slots[1 - active] = snapshot;
    }

    sendChangeMessage();
}

juce::ValueTree ABCompare::toState() const
{
    juce::ValueTree state (stateType);

    const juce::ScopedLock sl (lock);
    state.setProperty (activeProp, active, nullptr);

    const auto& inactive = slots[1 - active];
    if (inactive.isValid())
        state.appendChild (inactive.createCopy(), nullptr);

    return state;
}

void ABCompare::fromState (const juce::ValueTree& state)
{
    {
        const juce::ScopedLock sl (lock);
        slots[0] = juce::ValueTree();
        slots[1] = juce::ValueTree();
        active = 0;

        if (state.hasType (stateType))
        {
            // Any number above 0 becomes 1, so a stored 7 still gives a valid slot index.
            active = (double) state.getProperty (activeProp, 0) > 0.0 ? 1 : 0;

            // The active slot stays empty until the next switch captures the live values into it.
            if (state.getNumChildren() > 0)
                slots[1 - active] = state.getChild (0).createCopy();
        }
    }

    sendChangeMessage();
}

int ABCompare::getActive() const
{
    const juce::ScopedLock sl (lock);
    return active;
}

ABCompare::Inspection ABCompare::inspect() const
{
    const juce::ScopedLock sl (lock);
    return { { slots[0], slots[1] } };
}

} // namespace velko
