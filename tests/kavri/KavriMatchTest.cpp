// The loudness match through the whole product: a factory preset that makes the
// output louder plays at the dry loudness once Match is on.

#include <gtest/gtest.h>
#include "kavri/KavriProcessor.h"
#include "support/ReferenceLoudness.h"
#include "support/TestClock.h"

namespace
{
int indexOfPreset (const velko::PresetManager& presets, const juce::String& name)
{
    for (size_t i = 0; i < presets.getEntries().size(); ++i)
        if (presets.getEntries()[i].name == name)
            return (int) i;
    return -1;
}

/** Integrated loudness difference (output − input, dB) after `settleSeconds`. */
double loudnessGainDb (kavri::KavriProcessor& processor, double seconds, double settleSeconds)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::Random random (77);
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    juce::MidiBuffer midi;
    testsupport::ReferenceLoudness in (2), out (2);

    const int blocks = (int) (seconds * sampleRate) / blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        // Quiet programme-like material (noise whose level moves by 12 dB every half
        // second), mostly below the preset's thresholds: its make-up gain shows.
        const float level = ((b * blockSize / 24000) % 2 == 0) ? 0.03f : 0.0075f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);

        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);

        const bool measure = b * blockSize >= (int) (settleSeconds * sampleRate);
        in.add (input, blockSize, measure);
        out.add (buffer, blockSize, measure);
    }

    return out.lufs() - in.lufs();
}
} // namespace

TEST (KavriMatch, ALouderPresetPlaysAtTheDryLoudnessWithMatchOn)
{
    const auto processor = testsupport::makeTestProcessor<kavri::KavriProcessor>(); // no gaps between test blocks
    const int preset = indexOfPreset (processor->presetManager, "Parallel Squash");
    ASSERT_GE (preset, 0);
    processor->presetManager.load (preset);

    const auto louder = loudnessGainDb (*processor, 4.0, 1.0);
    EXPECT_GT (louder, 2.0) << "the preset itself makes the output louder";

    processor->matchEnabled = true;
    EXPECT_NEAR (loudnessGainDb (*processor, 12.0, 7.0), 0.0, 0.5);
}
