/*
 * Checks that moving a file to the trash puts its content in files/ and a matching restore record
 * in info/, and that a failed move leaves the file where it was. The fixture points XDG_DATA_HOME
 * into a fresh temporary folder before each test, so the user's real trash is not touched, and
 * restores it afterwards. Tests create sources with makeFile(), call moveToTrash(), then read the
 * results through trash() and readInfo(). The last test checks the path encoding by itself,
 * without the fixture.
 */
#include <gtest/gtest.h>
#include "velko_plugin/Trash.h"
#include <cstdlib>
#include <sys/stat.h>

namespace
{
juce::File freshFolder()
{
    // The random suffix keeps test processes running side by side apart, and
    // getNonexistentChildFile() adds a number if the name is taken all the same.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("kavri-trash-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), {}, false);
    folder.createDirectory();
    return folder;
}

// Each test gets its own data folder that does not exist yet, as on an account
// that has never used the trash.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied into a string because a later setenv may invalidate the pointer getenv returns.
        // An unset variable is kept as an empty one, which the XDG base directory rules treat the
        // same way.
        previous = std::getenv ("XDG_DATA_HOME") != nullptr ? std::getenv ("XDG_DATA_HOME") : "";
        sandbox = freshFolder();
        dataHome = sandbox.getChildFile ("data");
        ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("XDG_DATA_HOME", previous.c_str(), 1);
        sandbox.deleteRecursively();
    }

    juce::File makeFile (const juce::String& relativePath, const juce::String& content)
    {
        // Sources live in docs/, beside the data folder and in the same sandbox, so TearDown()
        // removes both with one call.
        auto f = sandbox.getChildFile ("docs").getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }

    juce::File trash() const { return dataHome.getChildFile ("Trash"); }

    // The record a file manager reads to restore a file: the key/value lines.
    juce::StringPairArray readInfo (const juce::String& name) const
    {
        juce::StringArray lines;
        lines.addLines (trash().getChildFile ("info/" + name + ".trashinfo").loadFileAsString());
        // A missing record loads as empty text, and lines[0] is then an empty string rather than
        // an access out of range, so this check fails without a crash.
        EXPECT_EQ (lines[0], "[Trash Info]");
        juce::StringPairArray values;
        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].isNotEmpty())
                values.set (lines[i].upToFirstOccurrenceOf ("=", false, false), lines[i].fromFirstOccurrenceOf ("=", false, false));
        return values;
    }

    std::string previous;
    juce::File sandbox, dataHome;
};

juce::String decodePath (const juce::String& encoded)
{
    // JUCE also turns a bare "+" into a space here, so a path comes back intact only if its plus
    // signs were encoded as %2B.
    return juce::URL::removeEscapeChars (encoded);
}

TEST_F (TrashTest, MovesTheFileAndWritesARestorableRecord)
{
    // The name mixes a two-byte UTF-8 letter, spaces, "&" and a literal "%", each of which has to
    // be escaped in the record but kept as it is in the name under files/.
    const auto name = juce::String::fromUTF8 ("R\xc3\xa4ume & 100%.velkopreset");
    const auto file = makeFile ("My Presets/" + name, "content");
    const auto originalPath = file.getFullPathName();

    // The two clock readings bracket the move, so the recorded time can be checked without knowing
    // it exactly.
    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (velko::moveToTrash (file));
    const auto after = juce::Time::getCurrentTime();

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trash().getChildFile ("files/" + name).loadFileAsString(), "content");

    const auto info = readInfo (name);
    const auto path = info["Path"];
    EXPECT_FALSE (path.contains (" "));
    EXPECT_EQ (decodePath (path), originalPath);
    EXPECT_EQ (path, velko::trash::encodePath (originalPath));

    const auto date = info["DeletionDate"];
    // The loop below indexes 19 characters, so a wrong length has to stop the test here.
    ASSERT_EQ (date.length(), 19) << date;
    // Separators must match the pattern at the same index ("-" at 4 and 7, "T" at 10, ":" at 13
    // and 16); every other character must be a digit.
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE (juce::String ("-:T").containsChar (date[i]) ? date[i] == "0000-00-00T00:00:00"[i]
                                                                 : juce::CharacterFunctions::isDigit (date[i]))
            << date;
    // juce::Time counts months from 0, so "03" becomes 2 for March. The final true reads the
    // fields as local time.
    const juce::Time stamp (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                            date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                            date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
    // Local time, to the second: between the calls, its fraction of a second dropped.
    EXPECT_GE (stamp.toMilliseconds(), before.toMilliseconds() / 1000 * 1000) << "local time expected, got " << date;
    EXPECT_LE (stamp.toMilliseconds(), after.toMilliseconds()) << "local time expected, got " << date;

    // The trash folders are private to the user.
    struct stat st
    {};
    ASSERT_EQ (::stat (trash().getFullPathName().toRawUTF8(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
}

TEST_F (TrashTest, FilesOfTheSameNameGetDistinctRecords)
{
    const auto a = makeFile ("a/Same.velkopreset", "first");
    const auto b = makeFile ("b/Same.velkopreset", "second");
    const auto c = makeFile ("c/Same.velkopreset", "third");

    // The order of the moves decides the numbers: the first file keeps its name, and the next two
    // get .2 and .3 before the extension.
    ASSERT_TRUE (velko::moveToTrash (a));
    ASSERT_TRUE (velko::moveToTrash (b));
    ASSERT_TRUE (velko::moveToTrash (c));

    EXPECT_EQ (trash().getChildFile ("files/Same.velkopreset").loadFileAsString(), "first");
    EXPECT_EQ (trash().getChildFile ("files/Same.2.velkopreset").loadFileAsString(), "second");
    EXPECT_EQ (trash().getChildFile ("files/Same.3.velkopreset").loadFileAsString(), "third");
    EXPECT_EQ (decodePath (readInfo ("Same.velkopreset")["Path"]), a.getFullPathName());
    EXPECT_EQ (decodePath (readInfo ("Same.2.velkopreset")["Path"]), b.getFullPathName());
    EXPECT_EQ (decodePath (readInfo ("Same.3.velkopreset")["Path"]), c.getFullPathName());
}

TEST_F (TrashTest, FailureLeavesTheFileInPlace)
{
    EXPECT_FALSE (velko::moveToTrash (sandbox.getChildFile ("docs/missing.velkopreset")));
    // A missing info folder counts as 0 files, so this holds whether or not the failed call
    // created it.
    EXPECT_FALSE (trash().getChildFile ("info").getNumberOfChildFiles (juce::File::findFiles) > 0);

    // A trash that cannot be created: the data folder is a plain file.
    const auto file = makeFile ("Keep.velkopreset", "kept");
    dataHome.replaceWithText ("in the way");
    EXPECT_FALSE (velko::moveToTrash (file));
    EXPECT_EQ (file.loadFileAsString(), "kept");

    // A name taken only in info/ is passed over, so no record is ever overwritten.
    dataHome.deleteFile();
    trash().getChildFile ("files").createDirectory();
    // A directory occupies the record's name while files/ has no such entry, so looking at files/
    // alone would wrongly find the name free. The move has to go on to Keep.2.
    trash().getChildFile ("info/Keep.velkopreset.trashinfo").createDirectory();
    ASSERT_TRUE (velko::moveToTrash (file));
    EXPECT_EQ (trash().getChildFile ("files/Keep.2.velkopreset").loadFileAsString(), "kept");
}

TEST (TrashPath, EncodesEveryByteButUnreservedAndSlash)
{
    struct Case
    {
        const char* path;
        const char* encoded;
    };
    // Escapes work on UTF-8 bytes with upper-case hex, so one letter can give two of them. The
    // line break matters because the record is read line by line: a raw one would cut the path
    // short.
    const Case cases[] {
        { "/home/u/Presets/Plain-Name_1.0~x.velkopreset", "/home/u/Presets/Plain-Name_1.0~x.velkopreset" },
        { "/a b/c%d", "/a%20b/c%25d" },
        { "/#?&=+;:@", "/%23%3F%26%3D%2B%3B%3A%40" },
        { "/\xc3\xa4", "/%C3%A4" },
        { "/line\nbreak", "/line%0Abreak" },
    };

    for (const auto& c : cases)
    {
        // fromUTF8() is needed since juce::String's plain char constructor expects ASCII, and one
        // case holds bytes above 127.
        const auto path = juce::String::fromUTF8 (c.path);
        SCOPED_TRACE (c.path);
        EXPECT_EQ (velko::trash::encodePath (path), c.encoded);
        EXPECT_EQ (juce::URL::removeEscapeChars (c.encoded), path);
    }
}

} // namespace
