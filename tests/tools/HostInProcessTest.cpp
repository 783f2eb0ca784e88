// End-to-end tests that host the built bundle inside the test process through the
// host library: bus layouts a host may ask for, state moved between two live instances,
// and audio with the sidechain bus enabled.

#include <gtest/gtest.h>
#include "tools/VelkoHost.h"
#include <cmath>

namespace
{

const juce::File bundle { juce::String (KAVRI_BUNDLE_PATH) };

// EXPECT rather than ASSERT here, because ASSERT macros only work in functions returning void. A
// failed load is therefore reported with its error text, but null still goes back to the caller,
// so each test asserts on the pointer before using it.
std::unique_ptr<velko::host::LoadedPlugin> load()
{
    juce::String error;
    auto loaded = velko::host::loadPlugin (bundle, 48000.0, 256, error);
    EXPECT_NE (loaded, nullptr) << error;
    return loaded;
}

// The sets are made by the test, not held in its cases: gtest keeps the cases until
// after JUCE's leak counters have gone, which would count their BigIntegers as leaked.
using MakeSet = juce::AudioChannelSet (*)();

struct LayoutCase
{
    const char* label;
    MakeSet input;
    MakeSet output;
    MakeSet sidechain;
    bool accepted;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// LayoutCase. Failures then show the label instead of raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.label; }

class HostedLayouts : public ::testing::TestWithParam<LayoutCase>
{};

TEST_P (HostedLayouts, PluginAcceptsOnlyMatchingMonoOrStereo)
{
    const auto& c = GetParam();
    auto loaded = load();
    ASSERT_NE (loaded, nullptr);
    auto& instance = *loaded->instance;
    // Fatal, because index 1 is used on the input side below, both in the layout and through
    // getBus, and would be out of range without a second input bus.
    ASSERT_EQ (instance.getBusCount (true), 2);

    // A copy of the current layout, edited through the references getChannelSet returns. Nothing
    // reaches the plug-in until setBusesLayout.
    auto layout = instance.getBusesLayout();
    layout.getChannelSet (true, 0) = c.input();
    layout.getChannelSet (false, 0) = c.output();
    layout.getChannelSet (true, 1) = c.sidechain();

    EXPECT_EQ (instance.setBusesLayout (layout), c.accepted);

    if (c.accepted)
    {
        EXPECT_EQ (instance.getChannelLayoutOfBus (true, 0), c.input());
        EXPECT_EQ (instance.getChannelLayoutOfBus (false, 0), c.output());
        EXPECT_EQ (instance.getBus (true, 1)->isEnabled(), ! c.sidechain().isDisabled());
    }
}

using Set = juce::AudioChannelSet;

// The labels become part of the test names, so they must be unique and free of spaces. In
// ThreeChannelSidechain the main buses match as stereo, so only the LCR sidechain can cause the
// refusal.
INSTANTIATE_TEST_SUITE_P (Kavri, HostedLayouts, ::testing::Values (LayoutCase { "StereoNoSidechain", &Set::stereo, &Set::stereo, &Set::disabled, true }, LayoutCase { "MonoNoSidechain", &Set::mono, &Set::mono, &Set::disabled, true }, LayoutCase { "StereoStereoSidechain", &Set::stereo, &Set::stereo, &Set::stereo, true }, LayoutCase { "StereoMonoSidechain", &Set::stereo, &Set::stereo, &Set::mono, true }, LayoutCase { "MonoInStereoOut", &Set::mono, &Set::stereo, &Set::disabled, false }, LayoutCase { "StereoInMonoOut", &Set::stereo, &Set::mono, &Set::disabled, false }, LayoutCase { "Surround51", &Set::create5point1, &Set::create5point1, &Set::disabled, false }, LayoutCase { "ThreeChannelSidechain", &Set::stereo, &Set::stereo, &Set::createLCR, false }),
                          [] (const ::testing::TestParamInfo<LayoutCase>& param) { return std::string (param.param.label); });

//==============================================================================
TEST (HostedState, StateMovesIntoASecondLiveInstance)
{
    auto source = load();
    ASSERT_NE (source, nullptr);

    juce::String error;
    for (auto* assignment : { "Low Attack=0.9n", "Low Mid Threshold=0.1n", "High Mid Gain=0.75n", "High Bypass=1n",
                              "Crossover 1=0.05n", "Crossover 3=0.95n", "Shelf Slope=1n", "Output=0.2n" })
        ASSERT_TRUE (velko::host::applyAssignment (*source->instance, assignment, error)) << error;

    // The file is deleted when this object goes out of scope, so it must outlive the loadState
    // call below.
    const juce::TemporaryFile stateFile (".state");
    ASSERT_TRUE (velko::host::saveState (*source->instance, stateFile.getFile(), error)) << error;

    // The bundle stays loaded while a second instance is made from it.
    auto target = load();
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (velko::host::loadState (*target->instance, stateFile.getFile(), error)) << error;

    // The reference is what the source instance reports, not the assignment text, so the
    // comparison covers all parameters, including those left alone.
    const auto expected = velko::host::describeParameters (*source->instance);
    const auto restored = velko::host::describeParameters (*target->instance);
    // Fatal, since the loop indexes both lists together. A parameter added to or removed from the
    // plug-in needs this count changed.
    ASSERT_EQ (expected.size(), 38u);
    ASSERT_EQ (restored.size(), expected.size());

    int changed = 0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name.toStdString());
        EXPECT_EQ (restored[i].name, expected[i].name);
        EXPECT_NEAR (restored[i].value, expected[i].value, 1.0e-6);
        // Measured against the default, because two instances both left at their defaults would
        // pass the comparisons above without any state having moved.
        changed += std::abs (restored[i].value - restored[i].defaultValue) > 1.0e-3 ? 1 : 0;
    }

    // One for each assignment in the list above. A new assignment must raise this number and move
    // its parameter more than 1.0e-3 from the default.
    EXPECT_EQ (changed, 8) << "every assignment reached the saved state";
}

//==============================================================================
TEST (HostedAudio, SidechainEnabledLeavesQuietMainSignalUnchanged)
{
    auto loaded = load();
    ASSERT_NE (loaded, nullptr);
    auto& instance = *loaded->instance;

    auto layout = instance.getBusesLayout();
    layout.getChannelSet (true, 1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (instance.setBusesLayout (layout));
    // Two main channels plus two sidechain channels. The input buffer below follows this order: 0
    // and 1 are main, 2 and 3 sidechain.
    ASSERT_EQ (instance.getTotalNumInputChannels(), 4);

    constexpr int blockSize = 256;
    // Zero latency is what lets the final loop compare output and input at the same index, with no
    // shift.
    EXPECT_EQ (velko::host::prepareAndReadLatency (instance, 48000.0, blockSize), 0);

    // Main input: a -40 dBFS sine with noise; sidechain: loud noise the default settings ignore.
    constexpr juce::int64 seed = 77;
    SCOPED_TRACE ("noise seed " + std::to_string (seed));
    juce::Random random (seed);
    // 12000 samples make 46 full blocks of 256 and a remainder of 224, so the length check below
    // also covers a short tail.
    juce::AudioBuffer<float> input (4, 12000);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // Adding c to the phase makes the two channels differ, so swapped channels would show up
        // as an error.
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, 0.01f * (float) std::sin (0.13 * i + c) + 0.001f * (random.nextFloat() - 0.5f));

        for (int c = 2; c < 4; ++c)
            input.setSample (c, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f));
    }

    juce::AudioBuffer<float> output;
    velko::host::renderBuffer (instance, input, output, blockSize);
    instance.releaseResources();

    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    for (int c = 0; c < 2; ++c)
    {
        float worst = 0.0f;

        for (int i = 0; i < output.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (output.getSample (c, i) - input.getSample (c, i)));

        // The main signal peaks near 0.0105, so even a trace of the 0.9 sidechain noise in the
        // output would exceed this limit.
        EXPECT_LE (worst, 1.0e-6f) << "channel " << c;
    }
}

} // namespace
