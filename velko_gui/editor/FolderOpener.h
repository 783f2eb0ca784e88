#pragma once

#include <juce_core/juce_core.h>

namespace velko
{

/** Opens `folder` in the desktop's file manager and returns at once.

    On Linux this starts `xdg-open` with the path as its own argument, never through a
    shell command line (JUCE's startAsProcess hands a folder to `/bin/sh -c` inside
    double quotes, so a `"`, `$` or backtick in a folder name would be read by the
    shell). Fails, saying why, when the folder does not exist or no `xdg-open` is on
    the PATH or it cannot be started. Elsewhere the folder goes to startAsProcess.
    Message thread only. */
juce::Result openFolderInFileManager (const juce::File& folder);

} // namespace velko
