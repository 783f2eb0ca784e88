#pragma once

#include "velko_plugin/PresetManager.h"
#include <functional>

namespace velko
{

/** The header's prompts for user presets and the file rules behind them: saving (with
    a question before another preset of that name is replaced) and renaming. A name
    that cannot be a file name, a taken name or a folder that cannot be written asks
    again with the reason; a preset that has left the folder since is only reported.

    It decides what to ask and what to write; the dialogs are its owner's, given as
    three functions. The answers it hands them hold this object, so the owner runs an
    answer only while it, and with it this object, still exists. Message thread only.
*/
class PresetPrompts
{
public:
    struct Dialogs
    {
        /** A prompt with a text box; a confirmed text that is not blank goes to
            `onConfirm` trimmed. `message`, when given, says why an earlier try failed. */
        std::function<void (const juce::String& title, const juce::String& initialText, const juce::String& buttonLabel,
                            std::function<void (const juce::String&)> onConfirm, const juce::String& message)>
            askText;
        /** A question with `buttonLabel` and "Cancel"; `onConfirm` runs on the button. */
        std::function<void (const juce::String& title, const juce::String& message, const juce::String& buttonLabel,
                            std::function<void()> onConfirm)>
            askConfirmation;
        /** A message with "OK". */
        std::function<void (const juce::String& title, const juce::String& message)> tell;
    };

    PresetPrompts (PresetManager& presets, Dialogs dialogs);

    /** Asks for a name to save the current settings under, the current name filled in. */
    void save();
    /** Asks for a new name for the user preset `entry`; nothing for a factory preset or
        an index out of range. */
    void rename (int entry);

private:
    void saveAs (const juce::String& name);
    void write (const juce::String& name);
    void renameFile (const juce::File& file, const juce::String& name);

    PresetManager& presets;
    const Dialogs dialogs;

    JUCE_DECLARE_NON_COPYABLE (PresetPrompts)
};

} // namespace velko
