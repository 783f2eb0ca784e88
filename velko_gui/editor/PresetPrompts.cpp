/*
 * Runs the save and rename conversations as chains of callbacks: each prompt's answer calls the
 * next step, and a failed step opens the prompt again with the typed name and a reason. Saving
 * goes from save() through saveAs(), which checks the name and any clash, to write(). Renaming
 * goes from rename() to renameFile(). No progress is kept in members between steps; whatever a
 * later step needs travels in the lambda's captures.
 */
#include "velko_gui/editor/PresetPrompts.h"

namespace velko
{

namespace
{
    juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

    // Starts with a space because it is appended directly to a quoted name.
    const juce::String unusableName { " cannot be used as a file name. Use letters, digits or spaces." };
} // namespace

PresetPrompts::PresetPrompts (PresetManager& presetManager, Dialogs dialogsToUse)
    : presets (presetManager), dialogs (std::move (dialogsToUse))
{
}

//==============================================================================
void PresetPrompts::save()
{
    dialogs.askText ("Save preset", presets.getCurrentName(), "Save", [this] (const juce::String& name) { saveAs (name); }, {});
}

void PresetPrompts::saveAs (const juce::String& name)
{
    // An empty File is the manager's answer for a name it cannot turn into a file name.
    const auto file = presets.userPresetFileFor (name);

    if (file == juce::File())
    {
        dialogs.askText (
            "Save preset", name, "Save", [this] (const juce::String& t) { saveAs (t); },
            quoted (name) + unusableName);
        return;
    }

    // Saving the loaded user preset again is one Return; any other preset of that
    // name is only replaced when the user says so.
    const auto current = presets.getCurrentIndex();
    // The range check comes first, so an index of -1 or one past the end counts as "not loaded"
    // and never reaches the element access.
    const auto isLoadedFile = current >= 0 && current < (int) presets.getEntries().size()
                              && ! presets.getEntries()[(size_t) current].isFactory
                              && presets.getEntries()[(size_t) current].file == file;

    if (file.exists() && ! isLoadedFile)
    {
        // The name is captured by value because the answer may run after this call has returned.
        dialogs.askConfirmation ("Replace preset",
                                 "A preset named " + quoted (file.getFileNameWithoutExtension()) + " already exists. Replace it?",
                                 "Replace", [this, name] { write (name); });
        return;
    }

    write (name);
}

void PresetPrompts::write (const juce::String& name)
{
    if (presets.saveUserPreset (name, {}))
        return;

    // The retry goes back through saveAs(), not write(), so a changed name gets the file name and
    // replace checks again.
    dialogs.askText (
        "Save preset", name, "Save", [this] (const juce::String& t) { saveAs (t); },
        "The preset could not be written to " + presets.getUserDirectory().getFullPathName()
            + ". Check that the folder exists and can be written to.");
}

//==============================================================================
void PresetPrompts::rename (int entry)
{
    if (entry < 0 || entry >= (int) presets.getEntries().size() || presets.getEntries()[(size_t) entry].isFactory)
        return;

    // Copied out because the answer identifies the preset by file; an index could point at another
    // preset by then.
    const auto file = presets.getEntries()[(size_t) entry].file;
    dialogs.askText ("Rename preset", presets.getEntries()[(size_t) entry].name, "Rename",
                     [this, file] (const juce::String& name) { renameFile (file, name); }, {});
}

void PresetPrompts::renameFile (const juce::File& file, const juce::String& name)
{
    const auto retry = [this, file, name] (const juce::String& why) {
        dialogs.askText (
            "Rename preset", name, "Rename", [this, file] (const juce::String& t) { renameFile (file, t); }, why);
    };

    // Found again by its file: the list may have been read again since the prompt opened.
    auto entry = -1;
    for (size_t i = 0; i < presets.getEntries().size(); ++i)
        if (presets.getEntries()[i].file == file)
            entry = (int) i;

    if (entry < 0)
    {
        dialogs.tell ("Rename preset", quoted (file.getFileNameWithoutExtension()) + " is no longer in the presets folder.");
        return;
    }

    const auto target = presets.userPresetFileFor (name);
    if (target == juce::File())
        return retry (quoted (name) + unusableName);

    if (target.getFileName() == file.getFileName())
        return; // the same name: nothing to do

    // Looks in the preset's own folder, whatever folder `target` is in.
    if (file.getSiblingFile (target.getFileName()).exists())
        return retry ("A preset named " + quoted (target.getFileNameWithoutExtension()) + " already exists. Pick another name.");

    // `entry` was looked up in this same call, with no prompt in between, so it still matches
    // `file`.
    if (! presets.renameUserPreset (entry, name))
        retry ("The preset could not be renamed in " + file.getParentDirectory().getFullPathName()
               + ". Check that the folder can be written to.");
}

} // namespace velko
