// The built bundle, hosted in-process, stressed as hosts and validators do: every
// sample rate a host may run, mono, stereo and stereo with the sidechain, block sizes
// from 0 to 4096 and random automation of every parameter between blocks. The output
// must stay finite and bounded. (Blocks beyond the announced maximum are tested on the
// processor itself: over VST3 they break the protocol, and JUCE 7.0.5's client then
// overruns its own scratch buffers before our code is reached.)

#include <gtest/gtest.h>
#include "tools/VelkoHost.h"
#include <cmath>

namespace
{

const juce::File bundle { juce::String (KAVRI_BUNDLE_PATH) };

enum class Layout
{
    mono,
    stereo,
    stereoWithSidechain
};

struct StressCase
{
    double sampleRate;
    Layout layout;
};

void PrintTo (const StressCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, "
        << (c.layout == Layout::mono ? "mono" : c.layout == Layout::stereo ? "stereo"
                                                                           : "stereo + sidechain");
}

class HostedStress : public ::testing::TestWithParam<StressCase>
{};

TEST_P (HostedStress, OutputStaysFiniteAndBoundedUnderRandomAutomation)
{
    const auto& c = GetParam();
    const auto seed = (juce::int64) c.sampleRate * 3 + (int) c.layout;
    SCOPED_TRACE ("seed " + std::to_string (seed));

    juce::String error;
    constexpr int announcedBlock = 4096;
    auto loaded = velko::host::loadPlugin (bundle, c.sampleRate, announcedBlock, error);
    ASSERT_NE (loaded, nullptr) << error;
    auto& plugin = *loaded->instance;

    auto layout = plugin.getBusesLayout();
    const auto main = c.layout == Layout::mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.getChannelSet (true, 0) = main;
    layout.getChannelSet (false, 0) = main;
    layout.getChannelSet (true, 1) = c.layout == Layout::stereoWithSidechain ? juce::AudioChannelSet::stereo()
                                                                             : juce::AudioChannelSet::disabled();
    ASSERT_TRUE (plugin.setBusesLayout (layout));
    plugin.prepareToPlay (c.sampleRate, announcedBlock);

    juce::Random random (seed);
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int outputChannels = plugin.getMainBusNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, 4096);
    juce::MidiBuffer midi;
    auto& parameters = plugin.getParameters();

    constexpr float inputPeak = 0.5f;
    // The largest gain the plug-in can apply: +24 dB band gain and +24 dB output,
    // with 6 dB of room for the overshoot of all-pass and shelf filters.
    const float bound = inputPeak * std::pow (10.0f, 48.0f / 20.0f) * 2.0f;

    const auto totalSamples = (juce::int64) (1.5 * c.sampleRate);
    juce::int64 done = 0;
    double phase = 0.0;
    int blockIndex = 0;

    while (done < totalSamples)
    {
        // Automation between blocks, as a host sends it.
        for (int k = random.nextInt (4); --k >= 0;)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        const int n = random.nextInt (10) == 0 ? 0 : random.nextInt (announcedBlock + 1);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto tone = std::sin (phase + 0.031 * i + ch);
                buffer.setSample (ch, i, inputPeak * (float) (0.7 * tone + 0.3 * (random.nextFloat() * 2.0 - 1.0)));
            }
        phase += 0.031 * n;

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        plugin.processBlock (view, midi);

        for (int ch = 0; ch < outputChannels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto v = view.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= bound)
                    << "block " << blockIndex << " channel " << ch << " sample " << i << " value " << v;
            }

        done += n;
        ++blockIndex;
    }

    plugin.releaseResources();
}

std::vector<StressCase> allCases()
{
    std::vector<StressCase> cases;
    for (const double rate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto layout : { Layout::mono, Layout::stereo, Layout::stereoWithSidechain })
            cases.push_back ({ rate, layout });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Kavri, HostedStress, ::testing::ValuesIn (allCases()));

} // namespace
