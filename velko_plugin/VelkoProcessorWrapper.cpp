#include "velko_plugin/VelkoProcessor.h"

#include <limits>

namespace velko
{

namespace
{
    constexpr int maxDryDelay = LookaheadDelay::maximumDelay;

    // Ramp lengths.
    constexpr double dryCrossfadeSeconds = 0.01; // the dry delay moving to a new latency
    constexpr double bypassRampSeconds = 0.03;
    constexpr double deltaRampSeconds = 0.02;
    constexpr double declickSeconds = 0.007; // the step across a restart gliding out

    // A host reset this soon after the last block is heard as a step in the output:
    // the step is declicked.
    constexpr juce::uint32 declickResetsWithinMs = 100;

    // The host stopped calling for more than 250 ms: a gap in the stream. Playback went
    // on through it when the host's position moved on by the elapsed time, within 10 %
    // of it plus 150 ms.
    constexpr juce::uint32 gapFromMs = 251;
    constexpr double gapPositionToleranceShare = 0.1;
    constexpr double gapPositionToleranceSeconds = 0.15;

    // After a restart the dry signal moves from the plain delayed input to the
    // product's phase-matched dry over this many samples.
    constexpr int phaseMatchedBlendSamples = 256;

    // How long after a restart a rise of the effect's latency is watched for, and the
    // shortest fade-out of the processed signal when one arrives.
    constexpr int latencyWatchSamples = 65536;
    constexpr int shortestWetFadeSamples = 32;

    // How often the message thread looks for a latency the effect published from the
    // audio thread, and for parameters the host changed in its process calls (changes on
    // any other thread are reported at once), while the effect publishes new latencies or
    // the host plays, so that automation reaches the host's latency compensation soon...
    constexpr int latencyReportIntervalMs = 100;
    // ... and otherwise: a host keeps calling a plug-in with silence while its transport
    // is stopped, and a latency that stays the same needs no look ten times a second.
    constexpr int idleLatencyReportIntervalMs = 1000;
    // The host counts as playing until this many ticks in a row have found no block of it
    // playing: blocks of several thousand samples come further apart than a tick, and a
    // busy machine delays them.
    constexpr int playingLatencyReportTicks = 3;

    // Input samples beyond this magnitude are clamped before anything else sees them.
    constexpr float sanitiseLimit = 1.0e6f;

    // Rounds to the nearest integer with halves to even, as the ramp lengths want.
    int roundHalfEven (double x) { return (int) std::nearbyint (x); }

    int rampSteps (double seconds, double sampleRate) { return (int) std::floor (seconds * sampleRate); }

    void sanitise (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            // Written without branches, so that the compiler runs it on vectors: a value
            // that is not finite (its magnitude is not at most the largest float) becomes 0.
            for (int i = 0; i < numSamples; ++i)
            {
                const auto value = samples[i];
                const auto clamped = std::min (std::max (value, -sanitiseLimit), sanitiseLimit);
                samples[i] = std::abs (value) <= std::numeric_limits<float>::max() ? clamped : 0.0f;
            }
        }
    }
} // namespace

//==============================================================================
// Preparation, resets and restarts.
void VelkoProcessor::prepareToPlay (double sampleRate, int maxBlock)
{
    {
        const juce::ScopedLock sl (latencyReportLock);
        preparing.store (true);
    }

    maxBlock = juce::jmax (1, maxBlock);
    preparedBlockSize = maxBlock;
    const int outCh = getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0;

    if (dryBuffer.getNumChannels() != outCh || dryBuffer.getNumSamples() != maxBlock)
        dryBuffer.setSize (outCh, maxBlock);
    if (phaseDryBuffer.getNumChannels() != outCh || phaseDryBuffer.getNumSamples() != maxBlock)
        phaseDryBuffer.setSize (outCh, maxBlock);
    if (monoToStereo)
        sidechainCopy.setSize (2, maxBlock);

    dryDelay.prepare (juce::jmax (1, outCh), maxDryDelay);
    dryCrossfadeSamples = juce::jmax (1, roundHalfEven (dryCrossfadeSeconds * sampleRate));

    bypassRamp.setLength (rampSteps (bypassRampSeconds, sampleRate));
    bypassRamp.setCurrentAndTarget (isBypassOn() ? 0.0f : 1.0f);
    deltaRamp.setLength (rampSteps (deltaRampSeconds, sampleRate));
    deltaRamp.setCurrentAndTarget (deltaEnabled.load() ? 1.0f : 0.0f);

    loudnessMatch.prepare (sampleRate);

    currentSampleRate = sampleRate;
    declickLength = juce::jmax (1, (int) std::lround (declickSeconds * sampleRate));
    declickPosition = declickLength;
    declickArmed = false;
    lastOutput[0] = lastOutput[1] = 0.0f;
    lastBlockEndMs = 0;
    expectedPosition = -1;

    inputFifo.sampleRate = sampleRate;
    outputFifo.sampleRate = sampleRate;

    prepareEffect (sampleRate, maxBlock);

    {
        const juce::ScopedLock sl (latencyReportLock);
        preparing.store (false);
        prepared.store (true);
    }

    preparedOnce = true;

    resetEffect();

    fresh = true;
    resetRequested.store (false);
    wetMuteRemaining = 0;
    latencyWatch = false;
    wetFadeRemaining = 0;
    wrapperFresh = true;

    jumpDryDelayToEffectLatency();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        latencyReportTimer.startTimer (latencyReportIntervalMs);
}

void VelkoProcessor::releaseResources()
{
    prepared.exchange (false);
    latencyReportTimer.stopTimer();
}

void VelkoProcessor::latencyReportTick()
{
    if (parameterChangedWhileProcessing.exchange (false))
        reportLatencyOfParameters();

    reportPublishedLatency();

    if (hostPlayedSinceTick.exchange (false))
        playingTicksLeft = playingLatencyReportTicks;
    else if (playingTicksLeft > 0)
        --playingTicksLeft;

    const bool published = latencyPublishedSinceTick.exchange (false);
    const auto interval = published || playingTicksLeft > 0 ? latencyReportIntervalMs : idleLatencyReportIntervalMs;
    if (latencyReportTimer.isTimerRunning() && latencyReportTimer.getTimerInterval() != interval)
        latencyReportTimer.startTimer (interval);
}

void VelkoProcessor::reset()
{
    resetRequested.exchange (true);
}

void VelkoProcessor::restartEffect (bool fadeInWithRamp) noexcept
{
    resetDryDelay();
    resetEffect();
    fresh = true;
    wetMuteRemaining = 0;
    latencyWatch = false;
    wetFadeRemaining = 0;
    wrapperFresh = ! fadeInWithRamp;
}

void VelkoProcessor::restartOffline() noexcept
{
    // A bounce after a restart must come out the same whatever the plug-in played
    // before and however long ago: no glide from an earlier output, no Delta ramp
    // left half-way, and the loudness match measuring afresh from unity, as after
    // preparation.
    restartEffect (false);
    declickPosition = declickLength;
    deltaRamp.setCurrentAndTarget (deltaEnabled.load() ? 1.0f : 0.0f);
    loudnessMatch.reset();
}

//==============================================================================
// The audio wrapper, one block: restarts, block preparation, the dry signal, the
// bypassed or the processing path, Delta, declick and the output taps.
void VelkoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Only processing in real time marks its thread: a host may render offline on its own
    // UI thread, whose later parameter changes must not wait for the report's tick.
    if (! isNonRealtime())
        noteProcessingThread();

    // A host that processes before its first prepareToPlay gets silence: neither
    // the wrapper's buffers nor the product's are sized yet.
    if (! preparedOnce)
    {
        buffer.clear();
        return;
    }

    // A host block larger than the announced maximum is processed in pieces of the
    // prepared size, as if the host had sent those: the wrapper's buffers and the
    // product's are sized for that, and growing them would allocate on the audio thread.
    const auto hostPosition = readHostPosition();
    const int numSamples = buffer.getNumSamples();

    if (hostPosition >= 0 && ! hostPlayedSinceTick.load (std::memory_order_relaxed))
        hostPlayedSinceTick.store (true, std::memory_order_relaxed);

    if (numSamples <= preparedBlockSize)
    {
        processWrappedBlock (buffer, hostPosition);
        return;
    }

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (preparedBlockSize, numSamples - start));
        processWrappedBlock (piece, hostPosition >= 0 ? hostPosition + start : -1);
    }
}

void VelkoProcessor::processWrappedBlock (juce::AudioBuffer<float>& buffer, juce::int64 hostPosition) noexcept
{
    restartOnResetRequest();
    restartAfterGap (hostPosition);

    auto main = getBusBuffer (buffer, false, 0);
    juce::AudioBuffer<float> sidechainView;
    const auto* sidechain = prepareBlockBuses (buffer, main, sidechainView);
    const int channels = juce::jmin (main.getNumChannels(), dryBuffer.getNumChannels());

    const bool bypassOn = isBypassOn();
    formDrySignal (main, channels, bypassOn);
    const float bypassTarget = updateBypassRamp (bypassOn);

    if (isFullyBypassed())
        processBypassedPath (main, channels);
    else
        processEffectPath (main, sidechain, channels, bypassTarget);

    applyDelta (main, channels);
    applyDeclick (main, channels);
    finishBlock (main, channels, hostPosition);
}

void VelkoProcessor::restartOnResetRequest() noexcept
{
    // The host stopped and restarted processing.
    if (! resetRequested.exchange (false))
        return;

    if (isNonRealtime())
    {
        restartOffline();
        return;
    }

    const auto now = millisecondClock();
    restartEffect (false);
    declickArmed = lastBlockEndMs != 0 && (juce::uint32) (now - lastBlockEndMs) < declickResetsWithinMs;
}

juce::int64 VelkoProcessor::readHostPosition() const
{
    if (auto* hostPlayHead = getPlayHead())
        if (auto position = hostPlayHead->getPosition())
            if (position->getIsPlaying())
                if (auto samples = position->getTimeInSamples())
                    return *samples;

    return -1;
}

void VelkoProcessor::restartAfterGap (juce::int64 hostPosition) noexcept
{
    // Offline the wall clock says nothing about the stream: a host's render may stall
    // for any time on a busy machine and carry on where it was. There a gap is only
    // what the host's transport says, a jump of its position.
    if (isNonRealtime())
    {
        if (hostPosition >= 0 && expectedPosition >= 0 && hostPosition != expectedPosition)
            restartOffline();

        return;
    }

    // The host stopped calling for a while.
    if (lastBlockEndMs == 0)
        return;

    const auto elapsedMs = (juce::uint32) (millisecondClock() - lastBlockEndMs);
    if (elapsedMs < gapFromMs)
        return;

    // When the transport played on through the gap, the processed signal fades in
    // from the dry one over the bypass ramp; otherwise it is heard at once.
    const double elapsedSamples = elapsedMs * 0.001 * currentSampleRate;
    const bool playedOn = hostPosition >= 0 && expectedPosition >= 0
                          && std::abs ((double) (hostPosition - expectedPosition) - elapsedSamples)
                                 <= gapPositionToleranceShare * elapsedSamples + gapPositionToleranceSeconds * currentSampleRate;
    restartEffect (playedOn);

    if (playedOn && ! isBypassOn())
        bypassRamp.setCurrentAndTarget (0.0f);
}

const juce::AudioBuffer<float>* VelkoProcessor::prepareBlockBuses (juce::AudioBuffer<float>& buffer,
                                                                   juce::AudioBuffer<float>& main,
                                                                   juce::AudioBuffer<float>& sidechainView) noexcept
{
    const int numSamples = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    const juce::AudioBuffer<float>* sidechain = nullptr;

    if (getBusCount (true) >= 2)
        if (auto* sidechainBus = getBus (true, 1); sidechainBus != nullptr && sidechainBus->isEnabled() && sidechainBus->getNumberOfChannels() > 0)
        {
            sidechainView = getBusBuffer (buffer, true, 1);
            sidechain = &sidechainView;
        }

    // A mono input on a stereo output reaches the effect as two equal channels. The
    // sidechain is copied first: in the host's buffer it may share the second channel.
    if (getBusCount (true) > 0 && getChannelCountOfBus (true, 0) == 1 && main.getNumChannels() == 2)
    {
        if (sidechain != nullptr)
        {
            const int sidechainChannels = sidechain->getNumChannels();
            if (sidechainCopy.getNumChannels() < juce::jmax (2, sidechainChannels) || sidechainCopy.getNumSamples() < numSamples)
                sidechainCopy.setSize (juce::jmax (2, sidechainChannels), numSamples, false, false, true);

            for (int c = 0; c < sidechainChannels; ++c)
                sidechainCopy.copyFrom (c, 0, *sidechain, c, 0, numSamples);

            sidechainView.setDataToReferTo (sidechainCopy.getArrayOfWritePointers(), sidechainChannels, numSamples);
        }

        if (numSamples > 0)
            main.copyFrom (1, 0, main, 0, 0, numSamples);
    }

    sanitise (main, numSamples);
    if (sidechain != nullptr)
        sanitise (sidechainView, numSamples);

    inputMeter.feed (main, main.getNumChannels(), numSamples);
    inputFifo.push (main);
    return sidechain;
}

void VelkoProcessor::formDrySignal (const juce::AudioBuffer<float>& main, int channels, bool bypassOn) noexcept
{
    // A fresh start in bypass plays the dry signal at the parameters' latency at once.
    if (wrapperFresh && bypassOn)
    {
        const auto latency = latencyForCurrentParameters();
        if (latency >= 0)
            dryDelay.jumpTo (juce::jmin (latency, maxDryDelay, dryDelay.getSize() - 1));
    }

    if (main.getNumSamples() > 0)
        dryDelay.process (main, dryBuffer, channels, main.getNumSamples());
}

float VelkoProcessor::updateBypassRamp (bool bypassOn) noexcept
{
    const float target = bypassOn ? 0.0f : 1.0f;

    if (wrapperFresh)
    {
        wrapperFresh = false;
        bypassRamp.setCurrentAndTarget (target);
    }
    else
    {
        bypassRamp.setTarget (target);
    }

    return target;
}

bool VelkoProcessor::isFullyBypassed() const noexcept
{
    return ! bypassRamp.isCountingDown() && bypassRamp.getTarget() <= 0.0f;
}

void VelkoProcessor::processBypassedPath (juce::AudioBuffer<float>& main, int channels) noexcept
{
    // The delayed dry signal, its delay following the parameters' latency.
    const auto latency = latencyForCurrentParameters();
    if (latency >= 0)
    {
        const int delay = juce::jmin (latency, maxDryDelay);
        const auto position = dryDelay.getPosition();
        const int current = position.pending >= 0 ? position.pending : position.delay;
        if (delay != current)
            moveDryDelay (delay);
    }

    const int numSamples = main.getNumSamples();
    if (numSamples > 0)
        for (int c = 0; c < channels; ++c)
            main.copyFrom (c, 0, dryBuffer, c, 0, numSamples);

    processBypassed (main);
    fresh = true;
    latencyWatch = false;
    wetFadeRemaining = 0;
}

void VelkoProcessor::processEffectPath (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                                        int channels, float bypassTarget) noexcept
{
    const int numSamples = main.getNumSamples();
    const bool restarted = fresh;
    const bool followLatency = bypassRamp.isCountingDown() && fresh;

    if (followLatency)
    {
        // The processed signal stays muted until the effect's own delay has passed.
        wetMuteRemaining = effectLatency;
        latencyWatch = true;
        samplesWatched = 0;
        wetFadeRemaining = 0;
    }

    const int latencyBefore = effectLatency;
    processEffect (main, sidechain);
    followLatencyChange (latencyBefore, effectLatency, followLatency);

    fresh = false;

    if (restarted)
    {
        samplesSinceRestart = 0;
        dryBlendStart = wetMuteRemaining;
    }

    blendInPhaseMatchedDry (channels, numSamples);
    samplesSinceRestart = (int) juce::jmin ((juce::int64) samplesSinceRestart + numSamples, (juce::int64) samplesSinceRestartCap);

    loudnessMatch.process (dryBuffer, main, channels, numSamples, matchEnabled.load (std::memory_order_relaxed));
    crossfadeWetAndDry (main, channels, bypassTarget);

    if (latencyWatch)
    {
        samplesWatched = juce::jmin (samplesWatched + numSamples, latencyWatchSamples);
        if (samplesWatched >= latencyWatchSamples && wetFadeRemaining <= 0)
            latencyWatch = false;
    }
}

void VelkoProcessor::followLatencyChange (int latencyBefore, int latencyAfter, bool followLatency) noexcept
{
    if (followLatency && latencyAfter != latencyBefore)
    {
        wetMuteRemaining = latencyAfter;
        return;
    }

    if (latencyAfter == latencyBefore || ! latencyWatch)
        return;

    // A latency that rose soon after a restart: the processed signal has not yet
    // covered this many samples of its new delay.
    const int uncovered = latencyAfter - samplesWatched;
    if (uncovered <= 0)
        return;

    if (wetFadeRemaining > 0)
    {
        muteAfterFade = juce::jmax (muteAfterFade, uncovered - wetFadeRemaining);
    }
    else if (bypassRamp.getCurrent() > 0.0f)
    {
        // Fade the processed signal out (over a quarter of the dry crossfade at most),
        // then mute it for the rest.
        const int longest = juce::jmax (1, dryCrossfadeSamples / 4);
        const int shortest = juce::jmin (longest, shortestWetFadeSamples);
        const int length = uncovered < shortest ? shortest : juce::jmin (longest, uncovered);
        wetFadeRemaining = wetFadeLength = length;
        wetFadeStartGain = bypassRamp.getCurrent();
        muteAfterFade = juce::jmax (0, uncovered - length);
    }
    else
    {
        wetMuteRemaining = juce::jmax (wetMuteRemaining, uncovered);
    }
}

void VelkoProcessor::blendInPhaseMatchedDry (int channels, int numSamples) noexcept
{
    // After a restart the dry signal moves from the plain delayed input to the
    // product's phase-matched dry, starting when the mute has passed.
    if (! fillPhaseMatchedDry (phaseDryBuffer, channels, numSamples) || numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const int blendPosition = samplesSinceRestart - dryBlendStart + i;
        const float blend = blendPosition <= 0 ? 0.0f : juce::jmin (1.0f, (float) blendPosition / (float) phaseMatchedBlendSamples);

        for (int c = 0; c < channels; ++c)
        {
            auto* dry = dryBuffer.getWritePointer (c);
            dry[i] += (phaseDryBuffer.getSample (c, i) - dry[i]) * blend;
        }
    }
}

float VelkoProcessor::nextWetGain (float bypassTarget) noexcept
{
    if (wetFadeRemaining > 0)
    {
        --wetFadeRemaining;
        const auto gain = (std::cos (juce::MathConstants<float>::pi * (float) (wetFadeLength - wetFadeRemaining)
                                     / (float) wetFadeLength)
                           + 1.0f)
                          * 0.5f * wetFadeStartGain;

        // Faded out: mute, then ramp back in.
        if (wetFadeRemaining == 0)
        {
            wetMuteRemaining = muteAfterFade;
            bypassRamp.setCurrentAndTarget (0.0f);
            bypassRamp.setTarget (bypassTarget);
        }

        return gain;
    }

    if (wetMuteRemaining > 0)
    {
        --wetMuteRemaining;
        return 0.0f;
    }

    return bypassRamp.getNextValue();
}

void VelkoProcessor::crossfadeWetAndDry (juce::AudioBuffer<float>& main, int channels, float bypassTarget) noexcept
{
    // With neither a ramp nor a fade running the output is the processed signal alone.
    const int numSamples = main.getNumSamples();
    if (numSamples <= 0 || ! (bypassRamp.isCountingDown() || wetFadeRemaining > 0))
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto wetGain = nextWetGain (bypassTarget);

        for (int c = 0; c < channels; ++c)
        {
            auto* out = main.getWritePointer (c);
            out[i] = dryBuffer.getSample (c, i) * (1.0f - wetGain) + out[i] * wetGain;
        }
    }
}

void VelkoProcessor::applyDelta (juce::AudioBuffer<float>& main, int channels) noexcept
{
    // Hear what the effect adds or removes.
    deltaRamp.setTarget (deltaEnabled.load (std::memory_order_relaxed) ? 1.0f : 0.0f);

    const int numSamples = main.getNumSamples();
    if (! (deltaRamp.isCountingDown() || deltaRamp.getTarget() > 0.0f) || numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto dryGain = deltaRamp.getNextValue();
        for (int c = 0; c < channels; ++c)
            main.getWritePointer (c)[i] -= dryBuffer.getSample (c, i) * dryGain;
    }
}

void VelkoProcessor::applyDeclick (juce::AudioBuffer<float>& main, int channels) noexcept
{
    // After a reset the step from the last output glides out along a half cosine.
    const int numSamples = main.getNumSamples();
    const int declickChannels = juce::jmin (channels, 2);

    if (numSamples >= 1 && declickArmed)
    {
        for (int c = 0; c < declickChannels; ++c)
            declickOffset[c] = lastOutput[c] - main.getSample (c, 0);
        declickPosition = 0;
        declickArmed = false;
    }

    if (declickPosition >= declickLength)
        return;

    const int end = juce::jmin (declickPosition + numSamples, declickLength);
    for (int c = 0; c < declickChannels; ++c)
    {
        auto* out = main.getWritePointer (c);
        for (int j = declickPosition; j < end; ++j)
            out[j - declickPosition] += 0.5f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) j / (float) declickLength))
                                        * declickOffset[c];
    }
    declickPosition = end;
}

void VelkoProcessor::finishBlock (const juce::AudioBuffer<float>& main, int channels, juce::int64 hostPosition) noexcept
{
    const int numSamples = main.getNumSamples();

    if (numSamples > 0)
    {
        for (int c = 0; c < juce::jmin (channels, 2); ++c)
            lastOutput[c] = main.getSample (c, numSamples - 1);

        const auto now = millisecondClock();
        lastBlockEndMs = now == 0 ? 1u : now;
    }

    expectedPosition = hostPosition >= 0 ? hostPosition + numSamples : -1;

    outputMeter.feed (main, main.getNumChannels(), numSamples);
    outputFifo.push (main);
}

} // namespace velko
