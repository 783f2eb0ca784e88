#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko::onyx
{

/** The plate finish of the onyx skin. Stored in the processor's state tree so that a
    host saves it with the project; purple is what a fresh instance shows. */
enum class Finish : int
{
    black = 0,
    purple = 1
};

/** The state property that holds the finish: 1 purple, 0 black. */
extern const juce::Identifier finishId;

/** Purple when the stored property converts to the integer 1 or is missing; black for
    every other value, so damaged or unknown values still pick a defined look. */
Finish finishOf (const juce::ValueTree& state);

/** Stores the finish outside the undo history (it is a view preference, not an edit).
    The processor's state tree is copied by a host on other threads under the processor's
    state lock, so the write takes that lock too. */
void setFinish (juce::ValueTree& state, Finish finish, juce::CriticalSection& stateLock);

/** Appends the "Colour" submenu with "Purple" and "Black", ticked by the current finish.
    Picking an item stores the finish (under `stateLock`, without undo) and then calls
    `onChanged` when it is set. The tree handle and the lock must outlive the open menu,
    as the processor's do while its editor exists. */
void addFinishMenu (juce::PopupMenu& menu, juce::ValueTree state, std::function<void()> onChanged,
                    juce::CriticalSection& stateLock);

} // namespace velko::onyx
