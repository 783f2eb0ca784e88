#pragma once

#include <array>
#include <juce_dsp/juce_dsp.h>

/** A four-band Linkwitz-Riley split built from JUCE's own filter, as the yardstick
    for the speed of our crossover.

    The usual minimal form: a split at f2, the low half through the all-pass at f3
    and split at f1, the high half through the all-pass at f1 and split at f3. Three
    splits and two all-passes; the bands sum to an all-pass like ours.
*/
class ReferenceSplit
{
public:
    void prepare (double sampleRate)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, 512, 2 };

        for (auto* f : { &split1, &split2, &split3, &allPass1, &allPass3 })
            f->prepare (spec);

        allPass1.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        allPass3.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    }

    void setFrequencies (float f1, float f2, float f3)
    {
        split1.setCutoffFrequency (f1);
        allPass1.setCutoffFrequency (f1);
        split2.setCutoffFrequency (f2);
        split3.setCutoffFrequency (f3);
        allPass3.setCutoffFrequency (f3);
    }

    void process (int channel, float x, std::array<float, 4>& bands)
    {
        float low = 0.0f, high = 0.0f;
        split2.processSample (channel, x, low, high);

        low = allPass3.processSample (channel, low);
        split1.processSample (channel, low, bands[0], bands[1]);

        high = allPass1.processSample (channel, high);
        split3.processSample (channel, high, bands[2], bands[3]);
    }

    void reset()
    {
        for (auto* f : { &split1, &split2, &split3, &allPass1, &allPass3 })
            f->reset();
    }

private:
    juce::dsp::LinkwitzRileyFilter<float> split1, split2, split3, allPass1, allPass3;
};
