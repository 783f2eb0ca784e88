#pragma once

#include "kavri/KavriProcessor.h"
#include "support/Parameters.h"
#include "support/Signals.h"
#include "support/TestClock.h"
#include <memory>

namespace kavritest
{

// Parameter setters, signals, their measures and the test clock are shared with
// the framework's tests.
using namespace testsupport;

/** Drives a KavriProcessor the way a host does: stereo main bus, optional stereo
    sidechain on channels 2..3, parameters through setValueNotifyingHost. */
struct Harness
{
    std::unique_ptr<kavri::KavriProcessor> processor = makeTestProcessor<kavri::KavriProcessor>();
    double sampleRate = 48000.0;
    bool sidechainEnabled = false;

    void set (const juce::String& id, float plainValue) { setPlain (*processor, id, plainValue); }

    void setAllBands (const char* key, float plainValue)
    {
        for (int b = 0; b < 4; ++b)
            set (kavri::ids::band (b, key), plainValue);
    }

    /** No compression anywhere: every band at ratio 1. */
    void passThroughSettings() { setAllBands ("ratio", 1.0f); }

    void prepare (double rate, int maxBlock, bool withSidechain = false)
    {
        sampleRate = rate;
        sidechainEnabled = withSidechain;

        if (withSidechain)
            processor->enableAllBuses();

        processor->prepareToPlay (rate, maxBlock);
    }

    int channelCount() const { return sidechainEnabled ? 4 : 2; }

    /** Processes one block in place (main channels 0..1, sidechain 2..3 when enabled). */
    void processBlock (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    /** Runs a stereo input (and optional stereo key) through in blocks of blockSize;
        returns the left output, and the right one into rightOut when given. */
    Signal run (const Signal& left, const Signal& right, int blockSize,
                const Signal* key = nullptr, Signal* rightOut = nullptr)
    {
        Signal out (left.size());
        if (rightOut != nullptr)
            rightOut->assign (right.size(), 0.0f);

        juce::AudioBuffer<float> buffer (channelCount(), blockSize);

        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, left.size() - start);
            buffer.setSize (channelCount(), n, false, false, true);
            buffer.clear();

            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, left[start + (size_t) i]);
                buffer.setSample (1, i, right[start + (size_t) i]);

                if (sidechainEnabled && key != nullptr)
                {
                    buffer.setSample (2, i, (*key)[start + (size_t) i]);
                    buffer.setSample (3, i, (*key)[start + (size_t) i]);
                }
            }

            processBlock (buffer);

            for (int i = 0; i < n; ++i)
            {
                out[start + (size_t) i] = buffer.getSample (0, i);
                if (rightOut != nullptr)
                    (*rightOut)[start + (size_t) i] = buffer.getSample (1, i);
            }
        }

        return out;
    }

    Signal run (const Signal& mono, int blockSize, const Signal* key = nullptr)
    {
        return run (mono, mono, blockSize, key);
    }

    float reduction (int band) const { return processor->gainReductionDb[(size_t) band].load(); }
    float level (int band) const { return processor->bandLevelDb[(size_t) band].load(); }
};

} // namespace kavritest
