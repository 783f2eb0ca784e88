#pragma once

#include "kavri/KavriProcessor.h"
#include "support/Parameters.h"
#include "support/RealtimeProbe.h"
#include "support/TestClock.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

namespace stress
{

//==============================================================================
/** Seconds of audio per stress case: KAVRI_STRESS_SECONDS when set (sanitizer
    runs shorten the suite with it), else the given default. */
inline double stressSeconds (double defaultSeconds)
{
    if (const char* text = std::getenv ("KAVRI_STRESS_SECONDS"))
    {
        const double value = std::atof (text);
        if (value > 0.0 && std::isfinite (value))
            return value;
    }

    return defaultSeconds;
}

//==============================================================================
enum class Layout
{
    mono,
    stereo,
    stereoSidechain
};

inline const char* layoutName (Layout layout)
{
    switch (layout)
    {
        case Layout::mono: return "Mono";
        case Layout::stereo: return "Stereo";
        case Layout::stereoSidechain: return "StereoSidechain";
    }
    return "?";
}

/** Sets the bus layout as a host does before activation; false when refused. */
inline bool setLayout (juce::AudioProcessor& processor, Layout layout)
{
    juce::AudioProcessor::BusesLayout buses;
    const auto main = layout == Layout::mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    buses.inputBuses.add (main);
    buses.inputBuses.add (layout == Layout::stereoSidechain ? juce::AudioChannelSet::stereo()
                                                            : juce::AudioChannelSet::disabled());
    buses.outputBuses.add (main);
    return processor.setBusesLayout (buses);
}

/** Channels of the buffer a host hands to processBlock. */
inline int bufferChannels (const juce::AudioProcessor& processor)
{
    return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

/** Latency of the "Linear" mode: half the kernel plus one partition, with the
    kernel spanning at least 0.17 s and partitions of about 10.7 ms. */
inline int expectedLinearLatency (double sampleRate)
{
    const auto rate = juce::roundToInt (sampleRate);
    switch (rate)
    {
        case 8000: return 1024 + 64;
        case 22050: return 2048 + 256;
        case 32000: return 4096 + 256;
        case 44100:
        case 48000: return 4096 + 512;
        case 88200:
        case 96000: return 8192 + 512;
        case 176400:
        case 192000: return 16384 + 512;
        default: break;
    }

    const int kernelOrder = juce::jlimit (10, 16, (int) std::ceil (std::log2 (0.17 * sampleRate)));
    const int partitionOrder = juce::jlimit (6, 9, (int) std::round (std::log2 (sampleRate * 512.0 / 48000.0)));
    return (1 << (kernelOrder - 1)) + (1 << partitionOrder);
}

//==============================================================================
/** Empty when every ranged parameter is finite and inside its range (normalised
    0..1, plain value within the range), else what is wrong. */
inline std::string parameterRangeProblems (juce::AudioProcessor& processor)
{
    std::string problems;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto normalised = ranged->getValue();
        const auto plain = ranged->convertFrom0to1 (normalised);
        const auto& range = ranged->getNormalisableRange();
        const bool ok = std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f
                        && std::isfinite (plain) && plain >= range.start && plain <= range.end;

        if (! ok)
            problems += ranged->getParameterID().toStdString() + " normalised " + std::to_string (normalised)
                        + " plain " + std::to_string (plain) + "; ";
    }

    return problems;
}

/** Every parameter as id=plain value, for failure reports. */
inline std::string describeParameters (juce::AudioProcessor& processor)
{
    std::string text;

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            text += ranged->getParameterID().toStdString() + "="
                    + std::to_string (ranged->convertFrom0to1 (ranged->getValue())) + " ";

    return text;
}

} // namespace stress
