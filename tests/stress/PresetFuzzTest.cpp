// Damaged user preset files, as they turn up in a user's preset folder: random
// bytes, truncated XML, other root types, values that are not numbers, unknown
// and duplicated ids, "bypass", out-of-range values and huge files. Listing and
// loading them never crashes and never leaves a parameter outside its range;
// what is valid in a file is applied.

#include "StressSupport.h"
#include <gtest/gtest.h>
#include <random>

namespace
{
// Two characters that are no number: a byte-order mark read as Latin-1.
const juce::String notText = juce::String::charToString (0xff) + juce::String::charToString (0xfe);
const juce::String threshold1 = kavri::ids::band (0, "threshold");
const juce::String ratio2 = kavri::ids::band (1, "ratio");
const juce::String attack3 = kavri::ids::band (2, "attack");
const juce::String gain4 = kavri::ids::band (3, "gain");

juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

juce::String snapshot (const juce::String& children, const juce::String& root = "SNAPSHOT")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root
           + " plugin=\"Kavri\" formatVersion=\"1\" savedBy=\"1.0.12\">" + children + "</" + root + ">\n";
}

/** What a file must leave behind after loading: a parameter at a plain value, or
    nothing particular (range checks only). */
struct Expectation
{
    juce::String id;
    float value;
};

struct PresetFile
{
    juce::String name;
    juce::MemoryBlock content;
    std::vector<Expectation> expected;
};

PresetFile textFile (const juce::String& name, const juce::String& text, std::vector<Expectation> expected = {})
{
    const auto utf8 = text.toStdString();
    return { name, juce::MemoryBlock (utf8.data(), utf8.size()), std::move (expected) };
}

std::vector<PresetFile> damagedFiles (std::mt19937& rng)
{
    std::vector<PresetFile> files;

    for (int k = 0; k < 12; ++k)
    {
        juce::MemoryBlock bytes ((size_t) (rng() % 5000u));
        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) (rng() & 0xff);
        files.push_back ({ "Random " + juce::String (k), bytes, {} });
    }

    files.push_back ({ "Empty", {}, {} });

    const auto valid = snapshot (param (threshold1, "-33") + param (ratio2, "6") + param (gain4, "-7.5"));
    for (int cut : { 1, 10, 40, 80, 120, valid.length() - 20, valid.length() - 3 })
        files.push_back (textFile ("Truncated " + juce::String (cut), valid.substring (0, cut)));

    // Values that are not finite numbers are skipped (the parameter keeps its
    // default, since a load starts from the defaults); the valid ones are applied.
    juce::String damaged;
    for (const juce::String& value : juce::StringArray { "abc", "", "nan", "inf", "-inf", "1e999", "0x10", "1,5", "12dB", notText })
        damaged << param (ratio2, value) << param (attack3, value);
    files.push_back (textFile ("Not A Number", snapshot (param (threshold1, "-33") + damaged + param (gain4, "-7.5")),
                               { { threshold1, -33.0f }, { ratio2, 2.5f }, { attack3, 10.0f }, { gain4, -7.5f } }));

    files.push_back (textFile ("Unknown Ids",
                               snapshot (param ("noSuchParameter", "3") + "<PARAM value=\"4\"/>" + param ("", "5")
                                         + param (threshold1, "-33")),
                               { { threshold1, -33.0f } }));

    files.push_back (textFile ("Duplicated Ids",
                               snapshot (param (threshold1, "-33") + param (threshold1, "nan")
                                         + param (threshold1, "-45") + param (threshold1, "abc"))));

    files.push_back (textFile ("Out Of Range",
                               snapshot (param (threshold1, "1e30") + param (ratio2, "-1e30") + param (attack3, "1e-45")
                                         + param (gain4, "3.4028235e38")),
                               { { threshold1, 0.0f }, { ratio2, 1.0f }, { attack3, 0.1f }, { gain4, 24.0f } }));

    // "bypass" is never part of a preset.
    files.push_back (textFile ("Bypass", snapshot (param ("bypass", "1") + param (threshold1, "-33")),
                               { { "bypass", 0.0f }, { threshold1, -33.0f } }));

    // Reading does not check the root's type: another root still carries its values.
    files.push_back (textFile ("Other Root", snapshot (param (threshold1, "-33"), "VELKO_STATE"),
                               { { threshold1, -33.0f } }));

    files.push_back (textFile ("Not XML", "b1_threshold = -33\nratio: 4\n"));
    files.push_back (textFile ("Nested", snapshot ("<PARAM id=\"" + ratio2 + "\" value=\"6\">" + param (attack3, "nan")
                                                   + "</PARAM>")));

    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<N>";
    files.push_back (textFile ("Deep", snapshot (juce::String (deep))));

    // Huge: 8 MB of unknown parameters (and a valid one at the end), and 8 MB of one
    // attribute. Whether a file this size is read or refused, nothing may break.
    std::string unknown;
    for (int i = 0; unknown.size() < (8u << 20); ++i)
        unknown += "<PARAM id=\"unknown" + std::to_string (i) + "\" value=\"" + std::to_string (i) + "\"/>";
    files.push_back (textFile ("Huge Many", snapshot (juce::String (unknown) + param (threshold1, "-33"))));
    files.push_back (textFile ("Huge Attribute",
                               "<SNAPSHOT description=\"" + juce::String::repeatedString ("d", 8 << 20) + "\">"
                                   + param (threshold1, "-33") + "</SNAPSHOT>"));

    return files;
}

TEST (PresetFuzz, DamagedUserPresetsLoadSafely)
{
    const std::uint32_t seed = 1216;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 rng (seed);

    auto processor = std::make_unique<kavri::KavriProcessor>();
    auto& presets = processor->presetManager;
    const auto folder = presets.getUserDirectory();
    ASSERT_TRUE (folder.createDirectory());

    const auto files = damagedFiles (rng);
    for (const auto& file : files)
        ASSERT_TRUE (folder.getChildFile (file.name + ".velkopreset").replaceWithData (file.content.getData(), file.content.getSize()));

    presets.rescan();

    // Damaged files are listed or not, but they never break the list.
    int userEntries = 0;
    for (const auto& entry : presets.getEntries())
        userEntries += entry.isFactory ? 0 : 1;
    EXPECT_LE (userEntries, (int) files.size());

    for (const auto& file : files)
    {
        SCOPED_TRACE ("preset file \"" + file.name.toStdString() + "\"");

        int index = -1;
        for (int i = 0; i < (int) presets.getEntries().size(); ++i)
            if (! presets.getEntries()[(size_t) i].isFactory && presets.getEntries()[(size_t) i].name == file.name)
                index = i;
        if (index < 0)
        {
            // Files that carry valid values must be listed; the others may be left out.
            EXPECT_TRUE (file.expected.empty()) << "not listed";
            continue;
        }

        // From settings far from the defaults, so that an applied default shows.
        for (int b = 0; b < 4; ++b)
            testsupport::setPlain (*processor, kavri::ids::band (b, "ratio"), 20.0f);
        testsupport::setPlain (*processor, "bypass", 0.0f);

        presets.load (index);
        ASSERT_EQ (stress::parameterRangeProblems (*processor), "");

        for (const auto& e : file.expected)
            EXPECT_NEAR (testsupport::plainValue (*processor, e.id), e.value, 1.0e-3f * (1.0f + std::abs (e.value)))
                << e.id;

        // The modified check and stepping read the same files.
        presets.isModified();
        presets.step (1);
        ASSERT_EQ (stress::parameterRangeProblems (*processor), "") << "after stepping on";
    }

    // Every factory preset too, for completeness of the ranges.
    for (int i = 0; i < (int) presets.getEntries().size(); ++i)
        if (presets.getEntries()[(size_t) i].isFactory)
        {
            presets.load (i);
            ASSERT_EQ (stress::parameterRangeProblems (*processor), "") << presets.getEntries()[(size_t) i].name;
        }
}

TEST (PresetFuzz, DamagedUserDefault)
{
    auto probe = std::make_unique<kavri::KavriProcessor>();
    const auto defaultFile = probe->presetManager.getUserDefaultFile();
    ASSERT_TRUE (defaultFile.getParentDirectory().createDirectory());

    std::mt19937 rng (77);
    for (const auto& file : damagedFiles (rng))
    {
        SCOPED_TRACE ("user default like \"" + file.name.toStdString() + "\"");
        ASSERT_TRUE (defaultFile.replaceWithData (file.content.getData(), file.content.getSize()));

        // A new instance applies the user default while it is constructed.
        auto processor = std::make_unique<kavri::KavriProcessor>();
        ASSERT_EQ (stress::parameterRangeProblems (*processor), "") << "after construction";
        for (const auto& e : file.expected)
            EXPECT_NEAR (testsupport::plainValue (*processor, e.id), e.value, 1.0e-3f * (1.0f + std::abs (e.value)))
                << e.id;

        processor->presetManager.loadDefault();
        ASSERT_EQ (stress::parameterRangeProblems (*processor), "") << "after loadDefault";
        processor->presetManager.isModified();
    }

    defaultFile.deleteFile();
}

} // namespace
