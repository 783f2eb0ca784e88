#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace velko::host
{

/** Something like a mix for a multiband compressor to work on: pink noise swelling
    and falling twice a second, a low thump on every beat and a steady mid tone,
    peaking around -6 dBFS. The same for every run; filling a block never allocates. */
class TestProgramme
{
public:
    explicit TestProgramme (double rate) : sampleRate (rate) {}

    /** The next numSamples of the programme, the same in the first `channels` channels. */
    void fill (juce::AudioBuffer<float>& buffer, int channels, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) position++ / sampleRate;
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            pink[0] = 0.99765f * pink[0] + white * 0.0990460f;
            pink[1] = 0.96300f * pink[1] + white * 0.2965164f;
            pink[2] = 0.57000f * pink[2] + white * 1.0526913f;
            const auto noise = 0.06f * (pink[0] + pink[1] + pink[2] + white * 0.1848f);

            const auto swell = 0.55f + 0.45f * (float) std::sin (juce::MathConstants<double>::twoPi * 2.0 * t);
            const auto beat = std::fmod (t, 0.5);
            const auto thump = 0.35f * (float) (std::exp (-beat * 14.0) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * beat));
            const auto tone = 0.05f * (float) std::sin (juce::MathConstants<double>::twoPi * 880.0 * t);
            const auto sample = swell * noise + thump + tone;

            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, sample);
        }
    }

private:
    double sampleRate;
    juce::int64 position = 0;
    juce::Random random { 0x4b415652 };
    float pink[3] {};
};

} // namespace velko::host
