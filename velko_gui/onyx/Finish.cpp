/*
 * Keeps the plate finish as a property of a state tree and offers it as a ticked submenu. A menu
 * pick goes through setFinish, which holds the lock just for the write, so onChanged runs after
 * the lock is released.
 */
#include "velko_gui/onyx/Finish.h"

namespace velko::onyx
{

const juce::Identifier finishId { "onyxFinish" };

Finish finishOf (const juce::ValueTree& state)
{
    return (int) state.getProperty (finishId, 1) == 1 ? Finish::purple : Finish::black;
}

void setFinish (juce::ValueTree& state, Finish finish, juce::CriticalSection& stateLock)
{
    const juce::ScopedLock sl (stateLock);
    state.setProperty (finishId, finish == Finish::purple ? 1 : 0, nullptr);
}

void addFinishMenu (juce::PopupMenu& menu, juce::ValueTree state, std::function<void()> onChanged,
                    juce::CriticalSection& stateLock)
{
    juce::PopupMenu submenu;
    const bool purple = finishOf (state) == Finish::purple;
    auto* lock = &stateLock;

    // Each action holds its own tree handle, which refers to the same shared data, but just a
    // pointer to the lock.
    auto itemAction = [state, onChanged, lock] (Finish finish) mutable {
        return [state, onChanged, lock, finish]() mutable {
            setFinish (state, finish, *lock);
            if (onChanged)
                onChanged();
        };
    };

    submenu.addItem ("Purple", true, purple, itemAction (Finish::purple));
    submenu.addItem ("Black", true, ! purple, itemAction (Finish::black));
    menu.addSubMenu ("Colour", submenu, true);
}

} // namespace velko::onyx
