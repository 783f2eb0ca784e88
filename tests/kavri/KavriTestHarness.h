#pragma once

#include "kavri/KavriProcessor.h"
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace kavritest
{

/** The wall clock the processors under test read: it only moves when a test moves
    it, so that a slow machine never takes the wrapper's gap road by accident. */
inline std::atomic<juce::uint32> clockMs { 1000 };
inline juce::uint32 testClock() { return clockMs.load(); }

using Signal = std::vector<float>;

/** Drives a KavriProcessor the way a host does: stereo main bus, optional stereo
    sidechain on channels 2..3, parameters through setValueNotifyingHost. */
struct Harness
{
    std::unique_ptr<kavri::KavriProcessor> processor = std::make_unique<kavri::KavriProcessor>();
    double sampleRate = 48000.0;
    bool sidechainEnabled = false;

    Harness() { processor->setMillisecondClock (&testClock); }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->apvts.getParameter (id));
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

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

inline Signal sine (double frequency, float amplitude, int length, double sampleRate = 48000.0)
{
    Signal s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return s;
}

inline Signal constant (float value, int length) { return Signal ((size_t) length, value); }

/** White noise whose level is modulated slowly, so that every band compresses and releases. */
inline Signal modulatedNoise (int length, unsigned seed, double sampleRate = 48000.0)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    Signal s ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto envelope = 0.55 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * i / sampleRate);
        s[(size_t) i] = (float) envelope * uniform (rng);
    }
    return s;
}

inline Signal scaled (Signal s, float gain)
{
    for (auto& x : s)
        x *= gain;
    return s;
}

inline float maxAbsDifference (const Signal& a, const Signal& b, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

inline float peak (const Signal& a, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, a.size()); ++i)
        p = std::max (p, std::abs (a[i]));
    return p;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

} // namespace kavritest
