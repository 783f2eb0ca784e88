#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testsupport
{

/** A play head that reports a playing transport at a position the test sets. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::int64 samplePosition = 0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        return info;
    }
};

} // namespace testsupport
