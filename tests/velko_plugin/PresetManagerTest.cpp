/*
 * Checks the preset manager against real files, through a processor built for testing. The fixture
 * gives a test its own temporary root and a new processor; a test then changes parameters, calls
 * the manager and compares the parameter values, the entry list and the files on disk. Entries are
 * addressed by index, factory presets before user ones, and indexOf looks the index up again
 * because saving, renaming or deleting can change the list. ScopedDataHome redirects the home
 * trash where a test looks inside it. The parameterised suite at the end feeds damaged files
 * through the same load path, and the construction test works without the fixture because the
 * constructor itself is under test.
 */
#include <gtest/gtest.h>
#include "velko_plugin/ParameterSnapshot.h"
#include "velko_plugin/Trash.h"
#include "support/AllocationCounter.h"
#include "support/Parameters.h"
#include "support/TestProduct.h"
#include <cstdlib>
#include <random>

using testsupport::plainValue;
using testsupport::setPlain;
using testsupport::TestProduct;

namespace
{
// Writes the bytes exactly as given. JUCE's replaceWithText would convert line endings by default,
// which would spoil the tests that depend on a lone LF or CR.
void writeText (const juce::File& f, const std::string& text) { f.replaceWithData (text.data(), text.size()); }

// Returns a folder that exists and is empty. The caller has to delete it.
juce::File freshTemporaryFolder (const juce::String& prefix)
{
    // The random suffix keeps parallel runs apart, and getNonexistentChildFile picks another name
    // if the folder is already there.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), {}, false);
    folder.createDirectory();
    return folder;
}

// Points the home trash to a folder that does not exist yet, for the lifetime of the object.
struct ScopedDataHome
{
    // The old value is copied into a std::string in the initialiser list, before setenv runs,
    // because the pointer from getenv may not survive a change to the environment. Only the parent
    // of "share" is created, so the code under test has to create the data home itself.
    ScopedDataHome()
        : previous (std::getenv ("XDG_DATA_HOME") != nullptr ? std::getenv ("XDG_DATA_HOME") : ""),
          folder (freshTemporaryFolder ("kavri-data-").getChildFile ("share"))
    {
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedDataHome()
    {
        ::setenv ("XDG_DATA_HOME", previous.c_str(), 1);
        // The parent is what the constructor created, so deleting it removes "share" and any trash
        // made inside it.
        folder.getParentDirectory().deleteRecursively();
    }

    std::string previous;
    juce::File folder;
};

// Lists the names in entry order, so a comparison checks the order as well as the content.
std::vector<juce::String> names (const velko::PresetManager& pm)
{
    std::vector<juce::String> result;
    for (const auto& e : pm.getEntries())
        result.push_back (e.name);
    return result;
}

//==============================================================================
class PresetManagerTest : public ::testing::Test
{
protected:
    // The processor is constructed first and pointed at the temporary root afterwards, so from
    // setUserRoot on the manager works on files below that root.
    void SetUp() override
    {
        root = freshTemporaryFolder ("kavri-presets-");
        processor = std::make_unique<TestProduct>();
        pm().setUserRoot (root);
    }

    // The processor goes first, so that the manager no longer exists when its folder is removed.
    void TearDown() override
    {
        processor.reset();
        root.deleteRecursively();
    }

    velko::PresetManager& pm() { return processor->presetManager; }
    // Needs the factory flag as well as the name, because a user preset may share its name with a
    // factory preset. Gives -1 when nothing matches, which load, rename and delete must refuse. An
    // index is good only until the list is rebuilt, so look it up again after a save, rename or
    // delete.
    int indexOf (const juce::String& name, bool factory) const
    {
        const auto& entries = processor->presetManager.getEntries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name && entries[i].isFactory == factory)
                return (int) i;
        return -1;
    }

    juce::File root;
    std::unique_ptr<TestProduct> processor;
};

//==============================================================================
TEST_F (PresetManagerTest, StepWrapsBetweenFactoryAndUserPresets)
{
    // The two user presets get different levels, so the level read back later tells which of them
    // was loaded.
    setPlain (*processor, "level", 1.0f);
    ASSERT_TRUE (pm().saveUserPreset ("User One", {}));
    setPlain (*processor, "level", 2.0f);
    ASSERT_TRUE (pm().saveUserPreset ("User Two", {}));

    EXPECT_EQ (names (pm()), (std::vector<juce::String> { "Alpha", "Beta", "Gamma", "User One", "User Two" }));
    // Saving makes the new preset current: with three factory presets before it, "User Two" is
    // entry 4 of 0 to 4.
    EXPECT_EQ (pm().getCurrentIndex(), 4);

    // 4 + 1 = 5 is one past the end and wraps to entry 0.
    pm().step (1);
    EXPECT_EQ (pm().getCurrentIndex(), 0);
    EXPECT_EQ (pm().getCurrentName(), "Alpha");
    EXPECT_FLOAT_EQ (plainValue (*processor, "level"), 6.0f);

    // From 0 one step back wraps to 4. The level has been written to a file and read back, hence
    // the small tolerance below.
    pm().step (-1);
    EXPECT_EQ (pm().getCurrentName(), "User Two");
    EXPECT_NEAR (plainValue (*processor, "level"), 2.0f, 1.0e-4f);

    // 4 - 7 = -3, and with five entries that wraps to 2. A bare % would leave a negative index
    // here.
    pm().step (-7); // wraps more than once
    EXPECT_EQ (pm().getCurrentIndex(), 2);

    pm().loadInit();
    EXPECT_EQ (pm().getCurrentIndex(), -1);
    // With no current entry, stepping back must land on the last one. Plain arithmetic from -1
    // would give -2, which wraps to 3, "User One", so this start needs its own handling.
    pm().step (-1);
    EXPECT_EQ (pm().getCurrentName(), "User Two");
    pm().loadDefault();
    // "Default" has no entry either, and stepping forward from there begins at entry 0.
    pm().step (1);
    EXPECT_EQ (pm().getCurrentName(), "Alpha");
}

TEST_F (PresetManagerTest, UserPresetNamedLikeAFactoryPreset)
{
    setPlain (*processor, "level", 3.0f);
    ASSERT_TRUE (pm().saveUserPreset ("Beta", {}));

    // The list is now Alpha, Beta, Gamma, Beta, so the factory preset is entry 1 and the user
    // preset entry 3. Right after the save the current one must be 3, although entry 1 has the
    // same name.
    const auto user = indexOf ("Beta", false);
    ASSERT_GT (user, indexOf ("Beta", true));
    EXPECT_EQ (pm().getCurrentIndex(), user);

    pm().revert(); // the first entry of the name is the factory one
    EXPECT_EQ (pm().getCurrentIndex(), indexOf ("Beta", true));
    // The factory level of -6 replaces the saved 3, which proves that the other preset's values
    // were loaded and not just the index changed.
    EXPECT_FLOAT_EQ (plainValue (*processor, "level"), -6.0f);
    EXPECT_FALSE (pm().isModified());
}

TEST_F (PresetManagerTest, LoadingResetsUnlistedParametersButNeverBypass)
{
    // Moves several parameters off their defaults, so that a parameter the preset does not list
    // shows whether it was reset. Bypass is switched on because it must survive the load.
    setPlain (*processor, "amount", 80.0f);
    setPlain (*processor, "freq", 5000.0f);
    setPlain (*processor, "mode", 2.0f);
    processor->getBypassParameter()->setValueNotifyingHost (1.0f);

    pm().load (indexOf ("Gamma", true)); // lists "freq" and an id this product lacks

    // "freq" comes from the preset. The three values below are not in it and must be back at their
    // defaults of 50, 0 and 0.
    EXPECT_NEAR (plainValue (*processor, "freq"), 200.0f, 0.01f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "amount"), 50.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "level"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "mode"), 0.0f);
    EXPECT_GE (processor->getBypassParameter()->getValue(), 0.5f);
    EXPECT_EQ (pm().getCurrentName(), "Gamma");

    pm().load (99); // out of range: nothing happens
    pm().load (-1);
    EXPECT_EQ (pm().getCurrentName(), "Gamma");
}

// Runs one set of checks after four ways of loading, since each finds its reference values in a
// different place: a factory entry, the init state, the plain defaults or a user file.
TEST_F (PresetManagerTest, IsModifiedFollowsTheCurrentPreset)
{
    auto* amount = processor->apvts.getParameter ("amount");

    struct Case
    {
        const char* what;
        std::function<void()> load;
    };
    // The order matters: "user" comes last so that "Mine" is still the current name when the
    // preset is deleted after the loop. Its amount of 33 differs from the default of 50, so a
    // comparison with the plain defaults would fail.
    const std::vector<Case> cases {
        { "factory", [this] { pm().load (indexOf ("Beta", true)); } },
        { "init", [this] { pm().loadInit(); } },
        { "default without a file", [this] { pm().loadDefault(); } },
        { "user", [this] { setPlain (*processor, "amount", 33.0f); pm().saveUserPreset ("Mine", {}); pm().load (indexOf ("Mine", false)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.load();
        // This first call has to stay outside the counted block, because finding the reference may
        // allocate.
        EXPECT_FALSE (pm().isModified());
        {
            // The header asks a few times a second while it shows: with the reference
            // found, asking allocates nothing.
            const testsupport::ScopedAllocationCounter counter;
            EXPECT_FALSE (pm().isModified());
            EXPECT_EQ (counter.getCount(), 0u);
        }

        // The limit for a change lies between 0.0004 and 0.0007 of the normalised range. Rounding
        // from a file stays below it, and putting the old value back clears the flag again, so the
        // answer comes from comparing values and not from remembering that an edit took place.
        const auto loaded = amount->getValue();
        amount->setValueNotifyingHost (loaded + 0.0004f);
        EXPECT_FALSE (pm().isModified());
        amount->setValueNotifyingHost (loaded + 0.0007f);
        EXPECT_TRUE (pm().isModified());
        amount->setValueNotifyingHost (loaded);
        EXPECT_FALSE (pm().isModified());

        // Flips bypass from whatever it is now. Loading leaves bypass alone, so its state carries
        // over from one case to the next, and setting a fixed value would change nothing in some
        // of them.
        processor->getBypassParameter()->setValueNotifyingHost (processor->getBypassParameter()->getValue() >= 0.5f ? 0.0f : 1.0f);
        EXPECT_FALSE (pm().isModified());
    }

    // A name no entry serves (a deleted preset) is never reported as modified.
    ASSERT_TRUE (pm().deleteUserPreset (indexOf ("Mine", false)));
    // 0.9 is far from the saved value, so "not modified" can only come from the missing entry.
    amount->setValueNotifyingHost (0.9f);
    EXPECT_FALSE (pm().isModified());
    pm().revert(); // no entry of that name: the default
    EXPECT_EQ (pm().getCurrentName(), "Default");
    EXPECT_FLOAT_EQ (plainValue (*processor, "amount"), 50.0f);
}

//==============================================================================
TEST_F (PresetManagerTest, SearchAndBrowseRows)
{
    struct Row
    {
        bool header;
        juce::String text;
    };
    // Collects the header flag and text of the browse rows and checks on the way that headers
    // carry a negative entry, while preset rows carry an index into the list.
    auto rows = [this] (const juce::String& query) {
        std::vector<Row> r;
        for (const auto& row : pm().browse (query))
        {
            r.push_back ({ row.header, row.text });
            EXPECT_EQ (row.header, row.entry < 0);
        }
        return r;
    };
    // Flattens the rows into one string with "# " before headers, so that a single comparison
    // covers grouping, order and counts.
    auto texts = [&rows] (const juce::String& query) {
        juce::StringArray t;
        for (const auto& r : rows (query))
            t.add ((r.header ? "# " : "") + r.text);
        return t.joinIntoString ("|");
    };

    // A query of blanks counts as no query and gives the presets grouped by category. Gamma
    // appears under "Factory", which is only a display heading, as the search for that word shows
    // further down.
    EXPECT_EQ (texts ("  "), "# Cat A|Alpha|# Cat B|Beta|# Factory|Gamma");
    // Unquoted words may match in either order, and extra spaces between them do not matter.
    EXPECT_EQ (texts ("warm bright"), "# 2 presets|Alpha|Beta");
    EXPECT_EQ (texts ("warm  bright"), "# 2 presets|Alpha|Beta");
    // Quotes ask for the exact phrase, so the word order now separates Alpha from Beta. "CAT b"
    // shows that phrases ignore case and also match the category.
    EXPECT_EQ (texts ("\"warm bright\""), "# 1 preset|Alpha");
    EXPECT_EQ (texts ("\"bright warm\""), "# 1 preset|Beta");
    EXPECT_EQ (texts ("\"CAT b\""), "# 1 preset|Beta");
    EXPECT_EQ (texts ("factory"), "# No presets match"); // the raw category is searched, not the display one
    EXPECT_EQ (texts ("nothing like this"), "# No presets match");

    setPlain (*processor, "level", 1.0f);
    // "warm" is in the name and "bright" in the description, so this preset is found only if the
    // words may match in different fields.
    ASSERT_TRUE (pm().saveUserPreset ("Warm Pad", "bright"));
    pm().setFavourite (indexOf ("Beta", true), true);
    pm().setFavourite (indexOf ("Warm Pad", false), true);

    // Favourites come first, then the rest, both in list order: Beta (1) and Warm Pad (3), then
    // Alpha (0).
    EXPECT_EQ (texts ("warm bright"), "# 3 presets|Beta|Warm Pad|Alpha");
    // Without a query a favourite is listed twice, once in its own group at the top and once under
    // its category.
    EXPECT_EQ (texts (""), "# Favourites|Beta|Warm Pad|# Cat A|Alpha|# Cat B|Beta|# Factory|Gamma|# User|Warm Pad");
    EXPECT_EQ (texts ("user"), "# 1 preset|Warm Pad");

    // search returns plain entry indices in list order. Beta is a favourite but still comes after
    // Alpha, so putting favourites first is done by browse.
    EXPECT_EQ (pm().search ("tone"), (juce::Array<int> { 0, 1 }));
}

//==============================================================================
TEST_F (PresetManagerTest, SavingTrimsOverwritesAndWritesTheSnapshotFormat)
{
    setPlain (*processor, "level", 4.0f);
    // The outer blanks must be gone from both the file name and the entry name.
    ASSERT_TRUE (pm().saveUserPreset ("  Lead  ", "first"));

    const auto file = pm().getUserDirectory().getChildFile ("Lead.velkopreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (pm().getCurrentName(), "Lead");
    EXPECT_EQ (pm().getEntries()[(size_t) pm().getCurrentIndex()].file, file);
    EXPECT_EQ (pm().getEntries()[(size_t) pm().getCurrentIndex()].description, "first");
    EXPECT_EQ (pm().getEntries()[(size_t) pm().getCurrentIndex()].category, "User");

    setPlain (*processor, "level", -5.0f);
    ASSERT_TRUE (pm().saveUserPreset ("Lead", {}));
    // Three factory presets and one user preset: the second save replaced "Lead" instead of adding
    // a fifth entry.
    EXPECT_EQ (pm().getEntries().size(), 4u);
    // Only the preset itself: no temporary file is left behind.
    EXPECT_EQ (pm().getUserDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    // Counts hidden files too, which would reveal a temporary file whose name begins with a dot.
    EXPECT_EQ (pm().getUserDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Joins the attributes in document order, so the checks below also fix their order, not only
    // their values.
    auto attributes = [] (const juce::XmlElement& e) {
        juce::StringArray r;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            r.add (e.getAttributeName (i) + "=" + e.getAttributeValue (i));
        return r.joinIntoString (" ");
    };

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SNAPSHOT");
    // The second save had an empty description, so the attribute is left out and the earlier
    // "first" is gone.
    EXPECT_EQ (attributes (*xml), "plugin=Testee formatVersion=1 savedBy=2.3.4");
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    // The ids follow a fixed order, and bypass is not among them: a preset does not store it.
    EXPECT_EQ (ids.joinIntoString (","), "level,freq,amount,mode,switch,threshold,ratio,time,mix,output");
    EXPECT_NEAR (xml->getChildByAttribute ("id", "level")->getDoubleAttribute ("value"), -5.0, 1.0e-4);

    // The description comes between the format and the writer.
    ASSERT_TRUE (pm().saveUserPreset ("Described", "a \"quoted\" <text>"));
    // Quotes and angle brackets must be escaped when written, or the file would not parse. Parsing
    // it and reading the entry's description both have to give back the original text.
    auto described = juce::parseXML (pm().getUserDirectory().getChildFile ("Described.velkopreset"));
    ASSERT_NE (described, nullptr);
    EXPECT_EQ (attributes (*described), "plugin=Testee formatVersion=1 description=a \"quoted\" <text> savedBy=2.3.4");
    EXPECT_EQ (pm().getEntries()[(size_t) pm().getCurrentIndex()].description, "a \"quoted\" <text>");
}

TEST_F (PresetManagerTest, PresetNamesNeverLeaveTheUserFolder)
{
    // A null savedAs means that the name must be refused.
    struct Case
    {
        const char* name;
        const char* savedAs;
    };
    // Separators, control characters and the listed punctuation are removed first, then the rest
    // is judged: nothing left, or only dots and blanks, is refused. "../../escape" loses its two
    // slashes and becomes "....escape", an ordinary file name that no longer climbs out of the
    // folder.
    const Case cases[] {
        { "/", nullptr },
        { "..", nullptr },
        { "...", nullptr },
        { " . ", nullptr },
        { "\\", nullptr },
        { ":", nullptr },
        { "\"#@,;:<>*^|?\\/", nullptr },
        { "\t\r\n\x01\x7f", nullptr },
        { "../../escape", "....escape" },
        { "/etc/passwd", "etcpasswd" },
        { "..\\..\\win", "....win" },
        { "C:\\evil", "Cevil" },
        { "line\nbreak", "linebreak" },
        { "~", "~" },
        { "~root", "~root" },
        { ".hidden", ".hidden" },
    };

    const auto folder = pm().getUserDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("name: ") + juce::String (c.name).quoted());
        const auto saved = pm().saveUserPreset (c.name, {});
        EXPECT_EQ (saved, c.savedAs != nullptr);

        if (c.savedAs != nullptr)
        {
            // The path is joined as text because getChildFile takes a leading "~" for an absolute
            // path, so it would look for "~root" in the wrong place.
            EXPECT_TRUE (juce::File (folder.getFullPathName() + "/" + c.savedAs + ".velkopreset").existsAsFile());
            EXPECT_EQ (pm().getCurrentName(), c.savedAs);
        }
    }

    // Everything written is directly inside the user folder; nothing elsewhere under the root.
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
        EXPECT_EQ (f.getParentDirectory(), folder) << f.getFullPathName();

    // The same names are refused as rename targets.
    const auto before = names (pm());
    // "~" was saved in the loop above, so this is a valid user entry and a refusal can only be due
    // to the new name.
    const auto index = indexOf ("~", false);
    for (auto* bad : { "/", "..", "\\", ":", "\x01", "   " })
        EXPECT_FALSE (pm().renameUserPreset (index, bad));
    EXPECT_EQ (names (pm()), before);
}

TEST_F (PresetManagerTest, RenameKeepsFilesFavouritesAndTheCurrentName)
{
    setPlain (*processor, "level", 1.0f);
    ASSERT_TRUE (pm().saveUserPreset ("One", {}));
    setPlain (*processor, "level", 2.0f);
    ASSERT_TRUE (pm().saveUserPreset ("Two", {}));
    // Files and texts are copied before any rename, because the entries they come from are
    // replaced when the list changes.
    const auto oneFile = pm().getEntries()[(size_t) indexOf ("One", false)].file;
    const auto twoFile = pm().getEntries()[(size_t) indexOf ("Two", false)].file;
    const auto oneText = oneFile.loadFileAsString();
    const auto twoText = twoFile.loadFileAsString();

    // A name already taken is refused instead of overwriting the other preset, and " Two " shows
    // that the comparison is made after trimming. A factory preset and an index out of range
    // cannot be renamed either.
    EXPECT_FALSE (pm().renameUserPreset (indexOf ("One", false), "Two"));
    EXPECT_FALSE (pm().renameUserPreset (indexOf ("One", false), " Two "));
    EXPECT_FALSE (pm().renameUserPreset (indexOf ("Alpha", true), "Renamed"));
    EXPECT_FALSE (pm().renameUserPreset (42, "Renamed"));
    EXPECT_EQ (oneFile.loadFileAsString(), oneText);
    EXPECT_EQ (twoFile.loadFileAsString(), twoText);

    // "Two" is put in the middle of the favourites, so that a rename done by removing the key and
    // adding it at the end would show.
    pm().setFavourite (indexOf ("Alpha", true), true);
    pm().setFavourite (indexOf ("Two", false), true);
    pm().setFavourite (indexOf ("One", false), true);
    ASSERT_EQ (pm().getCurrentName(), "Two");

    ASSERT_TRUE (pm().renameUserPreset (indexOf ("Two", false), "  Second "));
    EXPECT_FALSE (twoFile.exists());
    // The text is identical after the rename, so the preset's name lives only in the file name.
    EXPECT_EQ (pm().getUserDirectory().getChildFile ("Second.velkopreset").loadFileAsString(), twoText);
    EXPECT_EQ (pm().getCurrentName(), "Second");
    EXPECT_EQ (pm().getCurrentIndex(), indexOf ("Second", false));
    EXPECT_TRUE (pm().isFavourite (indexOf ("Second", false)));
    EXPECT_EQ (pm().inspect().favourites.joinIntoString ("|"), "F:Alpha|U:Second|U:One"); // the key keeps its place
    // The file must match the list in memory, one key to a line, with F: for factory and U: for
    // user presets.
    EXPECT_EQ (pm().getPluginDirectory().getChildFile ("Favourites.txt").loadFileAsString(), "F:Alpha\r\nU:Second\r\nU:One\r\n");

    // Renaming a preset that is not current leaves the current name alone.
    ASSERT_TRUE (pm().renameUserPreset (indexOf ("One", false), "First"));
    EXPECT_EQ (pm().getCurrentName(), "Second");
}

TEST_F (PresetManagerTest, DeleteMovesToTheTrashAndDropsTheFavourite)
{
    ScopedDataHome dataHome; // an account that has never used the trash
    ASSERT_FALSE (dataHome.folder.exists());

    ASSERT_TRUE (pm().saveUserPreset ("Keep", {}));
    ASSERT_TRUE (pm().saveUserPreset ("Gone", {}));
    // Path and content are taken now, since the entry disappears with the deletion.
    const auto file = pm().getEntries()[(size_t) indexOf ("Gone", false)].file;
    const auto text = file.loadFileAsString();
    pm().setFavourite (indexOf ("Gone", false), true);
    pm().setFavourite (indexOf ("Keep", false), true);

    // Factory presets and a negative index are refused.
    EXPECT_FALSE (pm().deleteUserPreset (indexOf ("Alpha", true)));
    EXPECT_FALSE (pm().deleteUserPreset (-1));

    ASSERT_TRUE (pm().deleteUserPreset (indexOf ("Gone", false)));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (indexOf ("Gone", false), -1);
    EXPECT_EQ (pm().getCurrentName(), "Gone"); // stays current by name, with no entry
    EXPECT_EQ (pm().getCurrentIndex(), -1);
    EXPECT_EQ (pm().inspect().favourites.joinIntoString ("|"), "U:Keep");

    // The freedesktop.org trash keeps the file under "files" and a matching .trashinfo under
    // "info". The info file must hold the encoded original path, which a desktop needs to restore
    // the preset.
    const auto trash = dataHome.folder.getChildFile ("Trash");
    EXPECT_EQ (trash.getChildFile ("files/Gone.velkopreset").loadFileAsString(), text);
    const auto info = trash.getChildFile ("info/Gone.velkopreset.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + velko::trash::encodePath (file.getFullPathName()) + "\nDeletionDate="));

    // Deleting a file that vanished meanwhile fails and changes nothing else.
    const auto keep = indexOf ("Keep", false);
    // Removes the file behind the manager's back, so its list still names an entry with no file.
    pm().getEntries()[(size_t) keep].file.deleteFile();
    EXPECT_FALSE (pm().deleteUserPreset (keep));
    EXPECT_EQ (pm().inspect().favourites.joinIntoString ("|"), "U:Keep");
    EXPECT_EQ (indexOf ("Keep", false), -1); // the list was rescanned
}

//==============================================================================
TEST_F (PresetManagerTest, FavouritesFileReadsAnyLineEndingAndIsRewrittenWithCrLf)
{
    const auto file = pm().getPluginDirectory().getChildFile ("Favourites.txt");

    // Covers LF with blank lines, CRLF without a final line end, and a lone CR between two keys.
    // Blank lines must not become keys, and Beta stays before Alpha because file order is kept.
    for (const auto* content : { "F:Beta\n\n   \nF:Alpha\n", "F:Beta\r\n\r\n \t \r\nF:Alpha", "\r\nF:Beta\rF:Alpha\r\n\r\n" })
    {
        SCOPED_TRACE (juce::String (content).replace ("\r", "\\r").replace ("\n", "\\n"));
        // The plug-in folder may not exist yet, and writeText does not report a failed write.
        file.getParentDirectory().createDirectory();
        writeText (file, content);
        pm().loadFavourites();
        EXPECT_EQ (pm().inspect().favourites.joinIntoString ("|"), "F:Beta|F:Alpha");
        EXPECT_TRUE (pm().isFavourite (indexOf ("Alpha", true)));
        EXPECT_FALSE (pm().isFavourite (indexOf ("Gamma", true)));

        pm().setFavourite (indexOf ("Gamma", true), true);
        pm().setFavourite (indexOf ("Gamma", true), true); // already on: no duplicate
        EXPECT_EQ (file.loadFileAsString(), "F:Beta\r\nF:Alpha\r\nF:Gamma\r\n");

        // Removing a favourite rewrites the file at once and keeps the order of the others.
        pm().setFavourite (indexOf ("Beta", true), false);
        EXPECT_EQ (file.loadFileAsString(), "F:Alpha\r\nF:Gamma\r\n");
    }

    // Favourites are read again when the folder changes.
    file.deleteFile();
    // The path is the same as before, but setting it still reads the favourites again. With the
    // file deleted, the list must end up empty.
    pm().setUserRoot (root);
    EXPECT_TRUE (pm().inspect().favourites.isEmpty());
    // An index out of range gives false or an empty key and does not read past the list.
    EXPECT_FALSE (pm().isFavourite (99));
    EXPECT_EQ (pm().favouriteKey (99), juce::String());
}

TEST_F (PresetManagerTest, UserDefaultSaveLoadAndClear)
{
    // Clearing the default moves its file to the trash, so the trash is redirected to a temporary
    // folder.
    ScopedDataHome dataHome;
    EXPECT_FALSE (pm().hasUserDefault());
    EXPECT_FALSE (pm().clearUserDefault()); // nothing to clear

    setPlain (*processor, "level", 7.0f);
    setPlain (*processor, "mode", 1.0f);
    ASSERT_TRUE (pm().saveCurrentAsDefault());
    EXPECT_TRUE (pm().hasUserDefault());
    // Unlike a user preset, the default takes no description, so none may appear in its file.
    EXPECT_FALSE (pm().getUserDefaultFile().loadFileAsString().contains ("description"));

    // Init ignores the saved default: level goes to 0 and not to 7. That also moves the values
    // away from the saved ones before loadDefault has to bring them back.
    pm().loadInit();
    EXPECT_FLOAT_EQ (plainValue (*processor, "level"), 0.0f);
    EXPECT_EQ (pm().getCurrentName(), "Init");

    pm().loadDefault();
    EXPECT_NEAR (plainValue (*processor, "level"), 7.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "mode"), 1.0f);
    EXPECT_EQ (pm().getCurrentName(), "Default");
    EXPECT_FALSE (pm().isModified());

    ASSERT_TRUE (pm().clearUserDefault());
    EXPECT_FALSE (pm().hasUserDefault());
    EXPECT_TRUE (dataHome.folder.getChildFile ("Trash/files/Default.velkopreset").existsAsFile());
    EXPECT_TRUE (pm().isModified()); // the reference is now the plain defaults

    pm().loadDefault();
    // With the file gone, the values are the parameters' own defaults and have not been through
    // text, so they are compared without the wider tolerance used above.
    for (auto* p : velko::ParameterSnapshot::snapshotParameters (processor->apvts))
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << p->getParameterID();

    // A plug-in folder that cannot be created fails the save.
    root.deleteRecursively();
    // A plain file now stands where the root folder was, so no folder can be created below it.
    // Both kinds of save must report this by returning false.
    root.replaceWithText ("not a folder");
    EXPECT_FALSE (pm().saveCurrentAsDefault());
    EXPECT_FALSE (pm().saveUserPreset ("Any", {}));
    root.deleteFile();
}

TEST (PresetManagerConstruction, AppliesTheUserDefaultWithoutUndoHistory)
{
    // The constructor looks for a saved default in a folder named after the product. A random name
    // makes sure that none is there for the first instance.
    const juce::String name = "CtorTestee" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    juce::File folder;
    {
        // The first instance is destroyed at the end of this block, so the second can learn of the
        // 75 only from the file.
        TestProduct first ({}, 0, name);
        EXPECT_FLOAT_EQ (plainValue (first, "amount"), 50.0f);
        setPlain (first, "amount", 75.0f);
        ASSERT_TRUE (first.presetManager.saveCurrentAsDefault());
        folder = first.presetManager.getPluginDirectory();
    }

    // The test process runs under a temporary home: the folder is never the real user's.
    ASSERT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    // These assertions must stay ahead of deleteRecursively at the end, since they stop the test
    // before it can delete a folder outside the temporary home.
    ASSERT_TRUE (folder.getFullPathName().startsWith (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()));
    // The product's own folder: Documents / vendor / short name.
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Test Vendor").getChildFile (name));

    TestProduct second ({}, 0, name);
    EXPECT_NEAR (plainValue (second, "amount"), 75.0f, 1.0e-3f);
    // Applying the saved default must not count as an edit, or the first undo in a new instance
    // would take it back.
    EXPECT_FALSE (second.undoManager.canUndo());
    EXPECT_EQ (second.presetManager.getCurrentName(), "Default");
    EXPECT_FALSE (second.presetManager.isModified());

    folder.deleteRecursively();
}

//==============================================================================
// Damaged preset files load what is valid in them and never crash or push a
// parameter out of its range.
struct CorruptCase
{
    // Shown in traces, and also the source of the test's name once everything but letters is
    // removed.
    const char* what;
    // Writes the damaged content to the given path, replacing the file if there is one.
    std::function<void (const juce::File&)> write;
    // 9 here and 90 for the amount mean that the file was rejected and nothing changed. 0 and 50
    // are the defaults, given when the file was accepted but held no usable value.
    float expectedLevel; // plain "level" after loading; the file sets no other value
    float expectedAmount;
};

// Wraps the elements in a well-formed root. Its plugin name differs from the test product's, and
// the values still load, so that attribute does not decide whether a file is accepted.
std::string snapshotWith (const std::string& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SNAPSHOT plugin=\"Other\">" + params + "</SNAPSHOT>\n";
}

class CorruptPresetTest : public PresetManagerTest,
                          public ::testing::WithParamInterface<CorruptCase>
{
};

TEST_P (CorruptPresetTest, LoadsWhatIsValid)
{
    const auto& c = GetParam();
    // The file is written without the manager, so the folder must be created here and rescan
    // called before the entry can be found.
    pm().getUserDirectory().createDirectory();
    const auto file = pm().getUserDirectory().getChildFile ("Broken.velkopreset");
    c.write (file);
    pm().rescan();

    // Start away from the defaults, so that an unreadable file shows as "no change".
    setPlain (*processor, "level", 9.0f);
    setPlain (*processor, "amount", 90.0f);

    const auto index = indexOf ("Broken", false);
    // A damaged file is still listed, under its file name, and becomes current on loading even
    // when none of its values could be used.
    ASSERT_GE (index, 0);
    pm().load (index);

    EXPECT_EQ (pm().getCurrentName(), "Broken");
    EXPECT_NEAR (plainValue (*processor, "level"), c.expectedLevel, 1.0e-3f);
    EXPECT_NEAR (plainValue (*processor, "amount"), c.expectedAmount, 1.0e-3f);

    // Goes through the processor's whole parameter list, since a bad value must not reach a
    // parameter that the case does not mention either.
    for (auto* p : processor->getParameters())
    {
        EXPECT_TRUE (std::isfinite (p->getValue()));
        EXPECT_GE (p->getValue(), 0.0f);
        EXPECT_LE (p->getValue(), 1.0f);
    }

    // Whatever the file held, the values just loaded are the preset's own.
    EXPECT_FALSE (pm().isModified());
    (void) pm().browse ("broken");
}

// Cases that expect 9 and 90 must be rejected whole; the others are read element by element.
// "values out of range" moves 1000 down to 24 and -1e30 up to 0. The last case has neither the
// usual root nor PARAM children, yet its " 25 " is applied, so element names are not checked and
// blanks around a number are allowed.
const CorruptCase corruptCases[] {
    { "random bytes", [] (const juce::File& f) {
         // A fixed seed gives the same bytes on each run, so a failure can be repeated.
         std::mt19937 rng (1234);
         std::string bytes (4096, '\0');
         for (auto& b : bytes)
             b = (char) (rng() & 0xff);
         writeText (f, bytes);
     },
      9.0f, 90.0f },
    { "blank file", [] (const juce::File& f) { writeText (f, " \n"); }, 9.0f, 90.0f },
    { "truncated xml", [] (const juce::File& f) { writeText (f, snapshotWith ("<PARAM id=\"level\" value=\"3\"/><PARAM id=\"amount\" val").substr (0, 90)); }, 9.0f, 90.0f },
    { "nan, infinity and text values", [] (const juce::File& f) {
         // The XML itself is valid, so the file is accepted and the bad values give way to
         // defaults: level 0 and amount 50, not the 9 and 90 set before. "0x10" must not be read
         // as hexadecimal 16.
         writeText (f, snapshotWith ("<PARAM id=\"level\" value=\"nan\"/><PARAM id=\"amount\" value=\"inf\"/>"
                                     "<PARAM id=\"freq\" value=\"loud\"/><PARAM id=\"mode\" value=\"1e999\"/>"
                                     "<PARAM id=\"switch\" value=\"\"/><PARAM id=\"level\" value=\"0x10\"/>"));
     },
      0.0f, 50.0f },
    { "unknown, missing and duplicated ids", [] (const juce::File& f) {
         // Of two entries for one id the last counts, so level goes to 2 and then to -3. The
         // amount of 10 comes from an element that is not called PARAM.
         writeText (f, snapshotWith ("<PARAM id=\"nope\" value=\"1\"/><PARAM value=\"5\"/><PARAM id=\"\" value=\"5\"/>"
                                     "<PARAM id=\"level\" value=\"2\"/><PARAM id=\"level\" value=\"-3\"/>"
                                     "<OTHER id=\"amount\" value=\"10\"/><PARAM id=\"bypass\" value=\"1\"/>"));
     },
      -3.0f, 10.0f },
    { "numbers read one way when loading and another when comparing", [] (const juce::File& f) {
         // 1e39 is finite as a double but beyond the largest float, about 3.4e38, and must end at
         // the upper limit of 24. The isModified check after loading fails if loading and
         // comparing read such text differently.
         writeText (f, snapshotWith ("<PARAM id=\"level\" value=\"1e39\"/><PARAM id=\"amount\" value=\"1.5.2\"/>"
                                     "<PARAM id=\"freq\" value=\"3-1\"/>"));
     },
      24.0f, 50.0f },
    { "values out of range are clamped", [] (const juce::File& f) { writeText (f, snapshotWith ("<PARAM id=\"level\" value=\"1000\"/><PARAM id=\"amount\" value=\"-1e30\"/><PARAM id=\"mode\" value=\"99\"/>")); }, 24.0f, 0.0f },
    { "deeply nested elements", [] (const juce::File& f) {
         // The tags are never closed. A reader that calls itself for each level would need 200000
         // nested calls and could run out of stack, so the file has to be turned down and the
         // values stay.
         std::string text;
         for (int i = 0; i < 200000; ++i)
             text += "<a>";
         writeText (f, text);
     },
      9.0f, 90.0f },
    { "huge file", [] (const juce::File& f) {
         // Well-formed and full of valid values: 29 bytes repeated until 8 MiB is reached. Level
         // still stays at 9 and does not become 1, so a file of this size is rejected for its
         // length alone.
         std::string params;
         while (params.size() < (8u << 20))
             params += "<PARAM id=\"level\" value=\"1\"/>";
         writeText (f, snapshotWith (params));
     },
      9.0f, 90.0f },
    { "not a snapshot but usable children", [] (const juce::File& f) { writeText (f, "<OTHER><X id=\"amount\" value=\" 25 \"/></OTHER>"); }, 0.0f, 25.0f },
};

INSTANTIATE_TEST_SUITE_P (Files, CorruptPresetTest, ::testing::ValuesIn (corruptCases),
                          [] (const auto& testInfo) {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names, and they must be unique. Digits are dropped as well, so two
                              // cases must not differ only in digits, blanks or punctuation.
                              auto name = juce::String (testInfo.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
                              return name.toStdString();
                          });

// Differs from a damaged preset, which leaves the values as they were: here level must go from 5
// to the default of 0, because loadDefault falls back to the plain defaults.
TEST_F (PresetManagerTest, UnreadableUserDefaultGivesPlainDefaults)
{
    pm().getPluginDirectory().createDirectory();
    // Breaks off inside a tag, so the file exists but cannot be parsed.
    writeText (pm().getUserDefaultFile(), "<SNAPSHOT><PARAM id=\"level\"");
    setPlain (*processor, "level", 5.0f);
    pm().loadDefault();
    EXPECT_FLOAT_EQ (plainValue (*processor, "level"), 0.0f);
    EXPECT_FALSE (pm().isModified());
}

} // namespace
