/*
 * Compares the presets that createPresets() returns with a fixed table of names and sections, then
 * loads them through a KavriProcessor's preset manager. The list test needs no audio: it checks
 * each value against the parameter it names and spot-checks a few designed settings. The fixture
 * tests share one processor per test and point its user presets at a temporary folder, so the
 * entry list starts with the factory presets alone. They check that a load sets the listed values,
 * puts the remaining parameters back to their defaults and leaves the output finite, and that
 * stepping wraps at both ends of the list.
 */
#include <gtest/gtest.h>
#include "kavri/KavriProcessor.h"
#include "velko_plugin/ParameterSnapshot.h"
#include <map>
#include <random>
#include <set>

namespace
{
// The shipped presets in the order the browser lists them, with their sections.
const std::vector<std::pair<const char*, const char*>> shippedNames {
    { "Gentle Master Glue", "Mastering" },
    { "Guitar Bus Glue", "Guitar" },
    { "Acoustic Guitar Control", "Guitar" },
    { "Vocal Control", "Vocals" },
    { "Drum Bus Punch", "Drums" },
    { "Bass Low-Mid Control", "Bass" },
    { "Tame The Lows", "Mix" },
    { "Harshness Taming", "Mix" },
    { "Master Low-End Control", "Mastering" },
    { "Vocal Mud Control", "Vocals" },
    { "Bass Even Sub", "Bass" },
    { "Overhead Harshness", "Drums" },
    { "Parallel Squash", "Creative" },
    { "Kick Ducks Low End", "Creative" },
};

// Turns the parameter's normalised 0..1 value back into its own units (dB, ms, ratio), the form in
// which presets list their values.
float plain (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

//==============================================================================
TEST (FactoryPresets, ListMatchesTheShippedPresets)
{
    const auto presets = kavri::KavriProcessor::createPresets();
    kavri::KavriProcessor processor;
    // Fatal on a mismatch, because the loop below indexes shippedNames with the positions of
    // presets.
    ASSERT_EQ (shippedNames.size(), presets.size());

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        SCOPED_TRACE (p.name);
        EXPECT_EQ (juce::String (shippedNames[i].first), p.name);
        EXPECT_EQ (juce::String (shippedNames[i].second), p.category);
        EXPECT_TRUE (p.description.isEmpty() || p.description.endsWith (".")) << p.description;

        // Each value names a parameter of the product once and lies in its range.
        std::set<juce::String> ids;
        for (const auto& [id, value] : p.values)
        {
            SCOPED_TRACE (id);
            // insert() reports false in second when the id is already in the set, so a parameter
            // listed twice within one preset fails here.
            EXPECT_TRUE (ids.insert (id).second) << "listed twice";
            auto* parameter = processor.apvts.getParameter (id);
            // Fatal because the range is read through this pointer next; an id that matches no
            // parameter ends the test here.
            ASSERT_NE (nullptr, parameter);
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);
        }

        // Every band's five settings are listed together, or none of them.
        for (int b = 1; b <= 4; ++b)
        {
            int listed = 0;
            for (const auto* setting : { "threshold", "ratio", "attack", "release", "gain" })
                listed += (int) ids.count ("b" + juce::String (b) + "_" + setting);
            // A band with, say, only threshold and ratio listed counts 2 and fails: its other
            // three settings would silently fall back to their defaults on load.
            EXPECT_TRUE (listed == 0 || listed == 5) << "band " << b << ": " << listed;
        }
    }

    // A few values as designed, one of each kind.
    const auto valueOf = [&] (const char* name, const char* id) {
        // Searches by preset name and then by id. A pair that is not found records a failure and
        // yields 0, so the comparisons after it still run.
        for (const auto& p : presets)
            if (p.name == name)
                for (const auto& [listed, value] : p.values)
                    if (listed == id)
                        return value;
        ADD_FAILURE() << name << " lists no " << id;
        return 0.0f;
    };
    EXPECT_FLOAT_EQ (-18.0f, valueOf ("Gentle Master Glue", "b1_threshold"));
    EXPECT_FLOAT_EQ (1.8f, valueOf ("Gentle Master Glue", "b1_ratio"));
    EXPECT_FLOAT_EQ (40.0f, valueOf ("Gentle Master Glue", "b1_attack"));
    EXPECT_FLOAT_EQ (250.0f, valueOf ("Gentle Master Glue", "b1_release"));
    EXPECT_FLOAT_EQ (0.5f, valueOf ("Gentle Master Glue", "output"));
    EXPECT_FLOAT_EQ (12.0f, valueOf ("Parallel Squash", "b4_gain"));
    EXPECT_FLOAT_EQ (50.0f, valueOf ("Parallel Squash", "mix"));
    EXPECT_FLOAT_EQ (1.0f, valueOf ("Kick Ducks Low End", "externalSc"));
    EXPECT_FLOAT_EQ (6.0f, valueOf ("Kick Ducks Low End", "b1_ratio"));
}

//==============================================================================
class FactoryPresetsThroughProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes running at the same time out of each other's
        // folders. getNonexistentChildFile only picks a free name and creates nothing.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("kavri-factory-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), {}, false);
        processor.presetManager.setUserRoot (root);
    }

    void TearDown() override { root.deleteRecursively(); }

    // Gives the position in the manager's combined list of factory and user presets, or -1 when no
    // entry has that name.
    int indexOf (const juce::String& name) const
    {
        const auto& entries = processor.presetManager.getEntries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return (int) i;
        return -1;
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }

    kavri::KavriProcessor processor;
    juce::File root;
};

TEST_F (FactoryPresetsThroughProcessor, EachPresetSetsItsValuesAndDefaultsTheRest)
{
    auto& pm = processor.presetManager;
    // The user folder is empty at this point, so the count is that of the factory presets alone.
    ASSERT_EQ (pm.getEntries().size(), 14u);

    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    // processBlock works in place, so the buffer needs as many channels as the larger of the two
    // totals.
    const auto channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    // A fixed seed makes the noise repeatable. The generator runs on from preset to preset, so
    // reproducing a failure means running the presets in the same order.
    const unsigned seed = 20261216;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    // Start from everything changed, so that a value left over from before shows.
    for (auto* p : velko::ParameterSnapshot::snapshotParameters (processor.apvts))
        p->setValueNotifyingHost (1.0f - p->getDefaultValue() > 0.5f ? 1.0f : 0.0f);

    // Only the first load starts from the changed values above; each later one starts from what
    // the preset before it left, so leftovers between presets show as well.
    for (const auto& preset : kavri::KavriProcessor::createPresets())
    {
        SCOPED_TRACE (preset.name + ", noise seed " + juce::String (seed));
        const auto index = indexOf (preset.name);
        ASSERT_GE (index, 0);
        pm.load (index);
        EXPECT_EQ (pm.getCurrentName(), preset.name);
        EXPECT_FALSE (pm.isModified());

        const std::map<juce::String, float> listed (preset.values.begin(), preset.values.end());

        for (auto* p : velko::ParameterSnapshot::snapshotParameters (processor.apvts))
        {
            const auto id = p->getParameterID();
            const auto found = listed.find (id);

            if (found != listed.end())
            {
                const auto& range = p->getNormalisableRange();
                EXPECT_GE (found->second, range.start) << id;
                EXPECT_LE (found->second, range.end) << id;
                // The value has been through the normalised range and back, which costs some float
                // precision. The tolerance grows with the value: 0.025 for a release of 250 ms,
                // but 0.0001 for anything up to 1.
                EXPECT_NEAR (plain (*p), found->second, 1.0e-4f * std::max (1.0f, std::abs (found->second))) << id;
            }
            else
            {
                // Both sides are normalised here, so no conversion is needed.
                EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << id << " is not listed and must be at its default";
            }
        }

        // Six blocks of 512 are 3072 samples of noise per preset; processing goes on across loads
        // without a new prepareToPlay.
        for (int block = 0; block < 6; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, noise (rng));

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block << " channel " << ch << " sample " << i;
        }
    }

    processor.releaseResources();
}

// The order of loads matters: each preset that sets a parameter is followed by one that does not
// list it, so the value must come back to its default instead of lingering.
TEST_F (FactoryPresetsThroughProcessor, UnlistedParametersReturnToTheirDefaults)
{
    auto& pm = processor.presetManager;

    pm.load (indexOf ("Parallel Squash"));
    EXPECT_FLOAT_EQ (plain (param ("mix")), 50.0f);
    EXPECT_FLOAT_EQ (plain (param ("b3_gain")), 12.0f);

    pm.load (indexOf ("Tame The Lows"));
    EXPECT_FLOAT_EQ (plain (param ("mix")), 100.0f);
    EXPECT_FLOAT_EQ (plain (param ("output")), 0.0f);
    EXPECT_FLOAT_EQ (plain (param ("b3_gain")), 0.0f);
    EXPECT_FALSE (processor.externalScParam->get());

    pm.load (indexOf ("Kick Ducks Low End"));
    EXPECT_TRUE (processor.externalScParam->get());
    EXPECT_FLOAT_EQ (plain (param ("b1_threshold")), -34.0f);

    pm.load (indexOf ("Drum Bus Punch"));
    EXPECT_FALSE (processor.externalScParam->get());
    // Compared with a tolerance, as 30 ms need not survive the conversion to 0..1 and back
    // exactly.
    EXPECT_NEAR (plain (param ("b1_attack")), 30.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (plain (param ("b1_gain")), 1.5f);
}

TEST_F (FactoryPresetsThroughProcessor, SteppingWrapsAcrossFactoryAndUserPresets)
{
    auto& pm = processor.presetManager;
    ASSERT_TRUE (pm.saveUserPreset ("My First", {}));
    ASSERT_TRUE (pm.saveUserPreset ("My Second", {}));
    ASSERT_EQ (pm.getEntries().size(), 16u);
    // Saving makes the new preset the current one, and user presets follow the 14 factory ones, so
    // the second lands at index 15, the last.
    ASSERT_EQ (pm.getCurrentIndex(), 15);

    pm.step (1);
    EXPECT_EQ (pm.getCurrentName(), "Gentle Master Glue");

    // From the initial state, which is no entry of the list, a step back lands on the last entry.
    // Two more steps back go from index 15 to 13, the last factory preset.
    pm.loadInit();
    pm.step (-1);
    EXPECT_EQ (pm.getCurrentName(), "My Second");
    pm.step (-2);
    EXPECT_EQ (pm.getCurrentName(), "Kick Ducks Low End");
}

} // namespace
