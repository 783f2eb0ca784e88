/*
 * Checks where the skin setting is stored, how its text is read back and what each skin is saved
 * as. The fixture points XDG_CONFIG_HOME at a temporary folder, and the tests let UserSettings
 * work on real files beneath it. The folder in force is kept in `current`, so that settingsFile()
 * gives the path expected of UserSettings at that moment.
 */
#include "velko_gui/UserSettings.h"
#include <gtest/gtest.h>

using velko::Skin;
using velko::UserSettings;

namespace
{
// Each test gets its own config folder, as a fresh user would have.
class UserSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        configHome = juce::File::createTempFile ("config");
        ASSERT_TRUE (configHome.createDirectory());
        useConfigHome ("first");
    }

    void TearDown() override
    {
        ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        configHome.deleteRecursively();
    }

    /** A config folder of its own (the settings file is opened once per location). */
    void useConfigHome (const juce::String& name)
    {
        current = configHome.getChildFile (name);
        ::setenv ("XDG_CONFIG_HOME", current.getFullPathName().toRawUTF8(), 1);
    }

    juce::File settingsFile() const { return current.getChildFile ("Morrick Engineering/settings.xml"); }

    void writeSettings (const juce::String& contents) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (contents));
    }

    static juce::String skinEntry (const juce::String& value)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"skin\" val=\""
               + value + "\"/>\n</PROPERTIES>\n";
    }

    juce::String previous;
    juce::File configHome, current;
};
} // namespace

TEST_F (UserSettingsTest, LivesUnderTheXdgConfigHome)
{
    EXPECT_EQ (UserSettings::location(), settingsFile());

    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored
    // JUCE expands the leading ~ to the home directory, so both sides compare as absolute paths.
    EXPECT_EQ (UserSettings::location(), juce::File ("~/.config/Morrick Engineering/settings.xml"));
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (UserSettings::location(), juce::File ("~/.config/Morrick Engineering/settings.xml"));
}

TEST_F (UserSettingsTest, OnlyTheExactTextDarkGivesTheDarkSkin)
{
    // The label doubles as folder name and as the key to the expected skin. The corrupt case does
    // contain val="dark", but its tags are never closed, so it must still give the instrument
    // skin.
    const std::pair<const char*, juce::String> cases[] = {
        { "dark", skinEntry ("dark") },
        { "Dark", skinEntry ("Dark") },
        { "instrument", skinEntry ("instrument") },
        { "corrupt XML", "<PROPERTIES><VALUE name=\"skin\" val=\"dark\"" },
        { "not XML", "skin=dark" },
    };

    for (const auto& [what, contents] : cases)
    {
        SCOPED_TRACE (what);
        // A new folder for each case puts the file at a location not opened before; the file has
        // to be written before getSkin() first looks there.
        useConfigHome (what);
        writeSettings (contents);
        EXPECT_EQ (UserSettings::getSkin(), juce::String (what) == "dark" ? Skin::dark : Skin::instrument);
    }

    useConfigHome ("missing");
    EXPECT_EQ (UserSettings::getSkin(), Skin::instrument);
    EXPECT_FALSE (settingsFile().exists()) << "reading must not create the file";
}

TEST_F (UserSettingsTest, StoresDarkOrInstrumentAndSavesAtOnce)
{
    // All three cases write to the same file. Dark comes first, so storing onyx has to replace the
    // "dark" already there, and onyx then reads back as instrument.
    const std::pair<Skin, const char*> cases[] = {
        { Skin::dark, "dark" },
        { Skin::onyx, "instrument" },
        { Skin::instrument, "instrument" }
    };

    for (const auto& [skin, stored] : cases)
    {
        SCOPED_TRACE (stored);
        UserSettings::setSkin (skin);
        // Parsed from disk straight after the call, with no message loop run in between, so a save
        // left to a timer would fail here.
        const auto xml = juce::parseXML (settingsFile());
        ASSERT_NE (xml, nullptr);
        auto* value = xml->getChildByAttribute ("name", "skin");
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->getStringAttribute ("val"), stored);
        EXPECT_EQ (UserSettings::getSkin(), skin == Skin::dark ? Skin::dark : Skin::instrument);
    }
}
