#include "velko_gui/editor/FolderOpener.h"
#include "velko_gui/UntilShutdown.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace velko
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    juce::File findOnPath (const juce::String& program)
    {
        juce::StringArray folders;
        folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin"), ":", {});

        for (const auto& folder : folders)
        {
            if (! juce::File::isAbsolutePath (folder))
                continue; // a relative PATH entry would depend on the host's working folder

            const auto candidate = juce::File (folder).getChildFile (program);
            if (candidate.existsAsFile() && candidate.hasReadAccess())
                return candidate;
        }

        return {};
    }

    struct Openers
    {
        std::vector<std::unique_ptr<juce::ChildProcess>> running;
    };

    // The openers still running. xdg-open hands the folder to the file manager and
    // exits; asking whether it still runs reaps it, so no zombie stays behind in the
    // host's process for long.
    std::vector<std::unique_ptr<juce::ChildProcess>>& openers()
    {
        return UntilShutdown<Openers>::get().running;
    }
} // namespace
#endif

juce::Result openFolderInFileManager (const juce::File& folder)
{
    if (! folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " does not exist.");

#if JUCE_LINUX || JUCE_BSD
    auto& running = openers();
    running.erase (std::remove_if (running.begin(), running.end(), [] (auto& p) { return ! p->isRunning(); }),
                   running.end());

    const auto opener = findOnPath ("xdg-open");
    if (opener == juce::File())
        return juce::Result::fail ("No file manager could be asked to open it (xdg-open is not installed).");

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { opener.getFullPathName(), folder.getFullPathName() }, 0))
        return juce::Result::fail ("xdg-open could not be started.");

    running.push_back (std::move (process));
    return juce::Result::ok();
#else
    return folder.startAsProcess() ? juce::Result::ok() : juce::Result::fail ("The file browser could not be opened.");
#endif
}

} // namespace velko
