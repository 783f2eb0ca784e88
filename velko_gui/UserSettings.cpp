#include "velko_gui/UserSettings.h"
#include "velko_gui/UntilShutdown.h"

namespace velko
{

namespace
{
    const juce::String skinKey { "skin" };

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "settings";
        options.filenameSuffix = ".xml";
        options.folderName = "Morrick Engineering";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // setSkin saves at once; no save timer is left running inside a host.
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    struct OpenSettingsFile
    {
        std::unique_ptr<juce::PropertiesFile> file;
    };

    /** The process's settings file, opened on first use and closed when JUCE shuts
        down. JUCE would place it in a visible folder in the home directory on Linux; it
        goes where the XDG base directories say instead. When the environment points
        elsewhere (a test's temporary home), the file there is opened in its place. */
    juce::PropertiesFile& settingsFile()
    {
        auto& file = UntilShutdown<OpenSettingsFile>::get().file;

        const auto where = UserSettings::location();
        if (file == nullptr || file->getFile() != where)
            file = std::make_unique<juce::PropertiesFile> (where, settingsOptions());

        return *file;
    }
} // namespace

juce::File UserSettings::location()
{
    // The XDG base directory rules say relative values are to be ignored.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (configHome) ? juce::File (configHome)
                                                              : juce::File ("~/.config");

    return base.getChildFile ("Morrick Engineering").getChildFile ("settings.xml");
}

Skin UserSettings::getSkin()
{
    return settingsFile().getValue (skinKey, "instrument") == "dark" ? Skin::dark : Skin::instrument;
}

void UserSettings::setSkin (Skin skin)
{
    auto& file = settingsFile();
    file.setValue (skinKey, skin == Skin::dark ? "dark" : "instrument");
    file.saveIfNeeded();
}

} // namespace velko
