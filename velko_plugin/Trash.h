#pragma once

#include <juce_core/juce_core.h>

namespace velko
{

/** Moves a file to the user's system trash so that it can be restored later.

    On Linux this follows the freedesktop.org trash layout in the home trash
    ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash): the folders are
    created when missing, a ".trashinfo" record with the original path and the
    deletion time is written first, then the file is moved next to it. JUCE's
    own moveToTrash writes no such record there, so a file manager could not
    restore the file. Elsewhere juce::File::moveToTrash is used.

    Returns false, leaving the file where it was, when anything fails. */
bool moveToTrash (const juce::File& file);

namespace trash
{
    /** The home trash folder used on Linux. */
    juce::File homeTrashDirectory();

    /** Percent-encodes a path for the "Path=" line of a ".trashinfo" record:
        every UTF-8 byte except unreserved characters and "/" is escaped. */
    juce::String encodePath (const juce::String& absolutePath);
} // namespace trash

} // namespace velko
