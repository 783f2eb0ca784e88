#include <gtest/gtest.h>
#include "kavri/KavriProcessor.h"
#include "velko_plugin/ParameterSnapshot.h"
#include <random>

namespace
{
struct Band
{
    float threshold, ratio, attack, release, gain;
};
constexpr Band neutral { 0.0f, 1.0f, 10.0f, 100.0f, 0.0f };

struct Expected
{
    const char* name;
    const char* category;
    Band bands[4];
    std::vector<std::pair<juce::String, float>> extras;
    const char* description;
};

// The shipped presets as the product documents them, written out independently
// of the code that builds them.
const std::vector<Expected>& expectedPresets()
{
    static const std::vector<Expected> presets {
        { "Gentle Master Glue", "Mastering", { { -18, 1.8f, 40, 250, 0 }, { -20, 1.6f, 25, 180, 0 }, { -22, 1.6f, 15, 150, 0 }, { -24, 1.8f, 10, 120, 0 } }, { { "output", 0.5f } }, "" },
        { "Guitar Bus Glue", "Guitar", { { -24, 2, 30, 200, 0 }, { -22, 2, 20, 150, 0 }, { -22, 2, 10, 120, 0 }, { -26, 2, 6, 100, 0 } }, { { "output", 1.5f } }, "Light, even compression on a guitar bus: lows are held back a little, mids and highs glued together with medium attacks." },
        { "Acoustic Guitar Control", "Guitar", { { -26, 2.5f, 25, 180, 0 }, { -24, 2, 15, 140, 0 }, { -24, 2.5f, 8, 100, 0 }, { -28, 2, 5, 80, 0 } }, { { "output", 2.5f } }, "Calms boomy low strings and bright picking separately, so the guitar sits evenly in a mix. Gentle ratios of 2:1 to 2.5:1." },
        { "Vocal Control", "Vocals", { { -30, 3, 15, 120, 0 }, { -22, 2, 10, 120, 0 }, { -26, 3, 3, 80, 0 }, { -28, 3, 2, 60, 0 } }, { { "output", 3.0f } }, "" },
        { "Drum Bus Punch", "Drums", { { -20, 3, 30, 120, 1.5f }, { -24, 2.5f, 20, 100, 0 }, { -20, 2, 10, 80, 1 }, { -24, 2, 5, 80, 1.5f } }, {}, "" },
        { "Bass Low-Mid Control", "Bass", { { -26, 4, 30, 200, 0 }, { -22, 3, 15, 150, 0 }, neutral, neutral }, { { "output", 2.0f } }, "" },
        { "Tame The Lows", "Mix", { { -24, 4, 20, 150, 0 }, neutral, neutral, neutral }, {}, "" },
        { "Harshness Taming", "Mix", { neutral, neutral, { -28, 3.5f, 2, 70, 0 }, { -26, 2.5f, 2, 70, 0 } }, { { "output", 1.0f } }, "" },
        { "Master Low-End Control", "Mastering", { { -16, 2, 30, 250, 0 }, neutral, neutral, neutral }, { { "output", 0.5f } }, "Gently holds the lows (under 120 Hz) of a finished mix: only the loudest bass notes and kick hits are pulled back (2:1), the rest of the spectrum is not touched." },
        { "Vocal Mud Control", "Vocals", { neutral, { -28, 3, 15, 140, 0 }, neutral, neutral }, { { "output", 1.0f } }, "Compresses the 120 Hz to 1 kHz body of a voice, where boxy, muddy buildup lives, and leaves the lows and presence alone." },
        { "Bass Even Sub", "Bass", { { -20, 3, 35, 260, 0 }, { -18, 2, 20, 160, 0 }, neutral, neutral }, { { "output", 3.0f } }, "Evens out loud and quiet notes of a bass: firm control of the sub region (3:1), gentler on the low mids (2:1). Output adds 3 dB to make up for the reduction." },
        { "Overhead Harshness", "Drums", { neutral, neutral, { -30, 3, 3, 90, 0 }, { -30, 3, 2, 70, 0 } }, {}, "Fast compression above 1 kHz that calms harsh cymbals and spiky hi-hats on overheads. Kick and snare body stay as they are." },
        { "Parallel Squash", "Creative", { { -30, 5, 10, 120, 12 }, { -30, 5, 5, 100, 12 }, { -30, 5, 3, 80, 12 }, { -30, 5, 2, 60, 12 } }, { { "mix", 50.0f }, { "output", 0.0f } }, "All four bands squashed hard (5:1) and lifted 12 dB, then blended with the untouched signal 50/50: the density of heavy compression with the original punch kept." },
        { "Kick Ducks Low End", "Creative", { { -34, 6, 2, 160, 0 }, neutral, neutral, neutral }, { { "externalSc", 1.0f } }, "Only the lows (under 120 Hz) of this track duck when the kick hits, the mids and highs stay. Needs a key signal: route the kick to this plugin's sidechain input in your DAW. Without a key signal nothing is compressed." },
    };
    return presets;
}

std::vector<std::pair<juce::String, float>> expectedValues (const Expected& e)
{
    std::vector<std::pair<juce::String, float>> values;
    for (int b = 0; b < 4; ++b)
    {
        const auto& band = e.bands[b];
        values.push_back ({ "b" + juce::String (b + 1) + "_threshold", band.threshold });
        values.push_back ({ "b" + juce::String (b + 1) + "_ratio", band.ratio });
        values.push_back ({ "b" + juce::String (b + 1) + "_attack", band.attack });
        values.push_back ({ "b" + juce::String (b + 1) + "_release", band.release });
        values.push_back ({ "b" + juce::String (b + 1) + "_gain", band.gain });
    }
    values.insert (values.end(), e.extras.begin(), e.extras.end());
    return values;
}

float plain (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

//==============================================================================
TEST (FactoryPresets, ListMatchesTheShippedPresets)
{
    const auto presets = kavri::KavriProcessor::createPresets();
    const auto& expected = expectedPresets();
    ASSERT_EQ (presets.size(), 14u);
    ASSERT_EQ (expected.size(), 14u);

    int withoutDescription = 0;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);

        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.category, e.category);
        EXPECT_EQ (p.description, e.description);
        withoutDescription += p.description.isEmpty() ? 1 : 0;

        const auto values = expectedValues (e);
        ASSERT_EQ (p.values.size(), values.size());
        for (size_t v = 0; v < values.size(); ++v)
        {
            EXPECT_EQ (p.values[v].first, values[v].first) << "pair " << v;
            EXPECT_FLOAT_EQ (p.values[v].second, values[v].second) << values[v].first;
        }
    }

    EXPECT_EQ (withoutDescription, 6);
    EXPECT_EQ (presets[4].values.size(), 20u);  // "Drum Bus Punch"
    EXPECT_EQ (presets[12].values.size(), 22u); // "Parallel Squash"
}

//==============================================================================
class FactoryPresetsThroughProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("kavri-factory-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), {}, false);
        processor.presetManager.setUserRoot (root);
    }

    void TearDown() override { root.deleteRecursively(); }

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
    ASSERT_EQ (pm.getEntries().size(), 14u);

    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    const auto channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    const unsigned seed = 20261216;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    // Start from everything changed, so that a value left over from before shows.
    for (auto* p : velko::ParameterSnapshot::snapshotParameters (processor.apvts))
        p->setValueNotifyingHost (1.0f - p->getDefaultValue() > 0.5f ? 1.0f : 0.0f);

    for (const auto& e : expectedPresets())
    {
        SCOPED_TRACE (juce::String (e.name) + ", noise seed " + juce::String (seed));
        const auto index = indexOf (e.name);
        ASSERT_GE (index, 0);
        pm.load (index);
        EXPECT_EQ (pm.getCurrentName(), e.name);
        EXPECT_FALSE (pm.isModified());

        std::map<juce::String, float> listed;
        for (const auto& [id, value] : expectedValues (e))
            listed[id] = value;

        for (auto* p : velko::ParameterSnapshot::snapshotParameters (processor.apvts))
        {
            const auto id = p->getParameterID();
            const auto found = listed.find (id);

            if (found != listed.end())
            {
                const auto& range = p->getNormalisableRange();
                EXPECT_GE (found->second, range.start) << id;
                EXPECT_LE (found->second, range.end) << id;
                EXPECT_NEAR (plain (*p), found->second, 1.0e-4f * std::max (1.0f, std::abs (found->second))) << id;
            }
            else
            {
                EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << id << " is not listed and must be at its default";
            }
        }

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
    EXPECT_NEAR (plain (param ("b1_attack")), 30.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (plain (param ("b1_gain")), 1.5f);
}

TEST_F (FactoryPresetsThroughProcessor, SteppingWrapsAcrossFactoryAndUserPresets)
{
    auto& pm = processor.presetManager;
    ASSERT_TRUE (pm.saveUserPreset ("My First", {}));
    ASSERT_TRUE (pm.saveUserPreset ("My Second", {}));
    ASSERT_EQ (pm.getEntries().size(), 16u);
    ASSERT_EQ (pm.getCurrentIndex(), 15);

    pm.step (1);
    EXPECT_EQ (pm.getCurrentName(), "Gentle Master Glue");

    pm.loadInit();
    pm.step (-1);
    EXPECT_EQ (pm.getCurrentName(), "My Second");
    pm.step (-2);
    EXPECT_EQ (pm.getCurrentName(), "Kick Ducks Low End");
}

} // namespace
