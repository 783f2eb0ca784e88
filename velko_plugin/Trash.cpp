/*
 * Moves a file to the trash so that it can be restored. On Linux and BSD it creates the trash
 * folders if needed, claims a free name by creating its record exclusively, and only then moves
 * the file, taking the record back if the move fails. Other platforms hand the file to JUCE.
 */
#include "velko_plugin/Trash.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velko
{

namespace trash
{

    juce::File homeTrashDirectory()
    {
        // XDG_DATA_HOME counts only when it is an absolute path.
        const auto* dataHome = std::getenv ("XDG_DATA_HOME");
        const juce::String configured (dataHome != nullptr ? juce::CharPointer_UTF8 (dataHome) : juce::CharPointer_UTF8 (""));

        // An unset or relative setting falls back to .local/share under the user's home.
        const auto base = juce::File::isAbsolutePath (configured)
                              ? juce::File (configured)
                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");

        return base.getChildFile ("Trash");
    }

    juce::String encodePath (const juce::String& absolutePath)
    {
        juce::String result;
        const auto utf8 = absolutePath.toRawUTF8();

        for (size_t i = 0; utf8[i] != 0; ++i)
        {
            // Unsigned, since a byte above 127 held in a signed char would turn negative and print
            // as eight hex digits. A space becomes %20, and "é" (bytes C3 A9) becomes %C3%A9.
            const auto c = (unsigned char) utf8[i];
            const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                    || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';

            if (unreserved)
                result << (char) c;
            else
                result << '%' << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        }

        return result;
    }

} // namespace trash

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // The trash folders are private to the user, as the trash layout asks.
    bool ensurePrivateDirectory (const juce::File& directory)
    {
        if (directory.isDirectory())
            return true;

        // mkdir makes one level only, so the parents must exist first.
        if (! directory.getParentDirectory().createDirectory())
            return false;

        // The second check accepts a folder that another process created in the meantime.
        return ::mkdir (directory.getFullPathName().toRawUTF8(), 0700) == 0 || directory.isDirectory();
    }

    // Claims info/<name>.trashinfo atomically (O_EXCL), so that two deletions
    // of files with the same name never share one record.
    bool writeInfoExclusively (const juce::File& infoFile, const juce::String& text)
    {
        const auto fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;

        const auto* bytes = text.toRawUTF8();
        auto remaining = text.getNumBytesAsUTF8();
        bool ok = true;

        while (remaining > 0)
        {
            // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
            const auto written = ::write (fd, bytes, remaining);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            bytes += written;
            remaining -= (size_t) written;
        }

        // close stands first so that it runs even after a failed write; its own failure counts
        // too.
        ok = (::close (fd) == 0) && ok;

        // A partial record would keep the name taken.
        if (! ok)
            infoFile.deleteFile();

        return ok;
    }

    bool moveToHomeTrash (const juce::File& file)
    {
        if (! file.exists())
            return false;

        const auto trashDir = trash::homeTrashDirectory();
        const auto filesDir = trashDir.getChildFile ("files");
        const auto infoDir = trashDir.getChildFile ("info");

        // The outer folder comes first because the other two lie inside it.
        if (! ensurePrivateDirectory (trashDir) || ! ensurePrivateDirectory (filesDir) || ! ensurePrivateDirectory (infoDir))
            return false;

        const auto info = "[Trash Info]\nPath=" + trash::encodePath (file.getFullPathName())
                          + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

        const auto stem = file.getFileNameWithoutExtension();
        const auto extension = file.getFileExtension();

        for (int attempt = 1; attempt < 10000; ++attempt)
        {
            // "Lead.xml" is tried first, then "Lead.2.xml", "Lead.3.xml" and so on up to 9999.
            const auto name = attempt == 1 ? file.getFileName()
                                           : stem + "." + juce::String (attempt) + extension;
            const auto infoFile = infoDir.getChildFile (name + ".trashinfo");
            const auto target = filesDir.getChildFile (name);

            if (infoFile.exists() || target.exists())
                continue;

            if (! writeInfoExclusively (infoFile, info))
            {
                // A record that exists here belongs to someone else, as a failed write removes its
                // own. Any other failure would likely repeat under each name, so it ends the
                // search.
                if (infoFile.exists())
                    continue; // taken meanwhile: try the next name

                return false;
            }

            // Checked again because JUCE's moveFileTo replaces an existing target.
            if (target.exists() || ! file.moveFileTo (target))
            {
                infoFile.deleteFile();
                return false;
            }

            return true;
        }

        return false;
    }
} // namespace
#endif

bool moveToTrash (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    return moveToHomeTrash (file);
#else
    return file.moveToTrash();
#endif
}

} // namespace velko
