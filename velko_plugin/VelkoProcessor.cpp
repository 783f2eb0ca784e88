#include "velko_plugin/VelkoProcessor.h"
#include "velko_plugin/Params.h"
#include <thread>

namespace velko
{

namespace
{
    constexpr int maxDryDelay = LookaheadDelay::maximumDelay;
    constexpr int restartCap = 1073741824;
    constexpr int watchCap = 65536;

    // Rounds to the nearest integer with halves to even, as the ramp lengths want.
    int roundHalfEven (double x) { return (int) std::nearbyint (x); }

    void sanitise (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = x[i];
                if (! std::isfinite (v))
                    x[i] = 0.0f;
                else if (v > 1.0e6f)
                    x[i] = 1.0e6f;
                else if (v < -1.0e6f)
                    x[i] = -1.0e6f;
            }
        }
    }
} // namespace

//==============================================================================
VelkoProcessor::BusesProperties VelkoProcessor::makeBuses (Options options)
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    if (options.sidechain)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses;
}

juce::AudioProcessorValueTreeState::ParameterLayout
    VelkoProcessor::withCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { params::ids::bypass, 1 },
                                                            "Bypass", false));
    return layout;
}

VelkoProcessor::VelkoProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                const juce::String& pluginName,
                                std::vector<FactoryPreset> factoryPresets,
                                Options options)
    : juce::AudioProcessor (makeBuses (options)),
      apvts (*this, &undoManager, "VELKO_STATE", withCommonParameters (std::move (layout))),
      monoToStereo (options.monoToStereo),
      presetManager (apvts, pluginName, options.vendor, options.version, std::move (factoryPresets), &stateLock),
      abCompare (&apvts, &stateLock),
      productName (options.productName.isNotEmpty() ? options.productName : pluginName),
      versionString (options.version)
{
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (params::ids::bypass));
    addListener (this);
}

VelkoProcessor::~VelkoProcessor()
{
    removeListener (this);
}

const juce::String VelkoProcessor::getName() const
{
    return productName;
}

juce::AudioProcessorParameter* VelkoProcessor::getBypassParameter() const
{
    return bypassParameter;
}

double VelkoProcessor::getTailLengthSeconds() const
{
    const auto sr = currentSampleRate;
    return sr > 0.0 ? (double) reportedLatency.load() / sr : 0.0;
}

bool VelkoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    const bool mainOk = in == out
                        || (monoToStereo && in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo());
    if (! mainOk)
        return false;

    if (layouts.inputBuses.size() >= 2)
    {
        const auto& sc = layouts.inputBuses.getReference (1);
        if (sc.size() >= 1 && sc != juce::AudioChannelSet::mono() && sc != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

//==============================================================================
bool VelkoProcessor::isBypassOn() const noexcept
{
    return bypassParameter != nullptr && static_cast<const juce::AudioProcessorParameter*> (bypassParameter)->getValue() >= 0.5f;
}

bool VelkoProcessor::toggleBypassCompare()
{
    bool newMatch;
    float newBypass;

    if (! bypassCompareActive)
    {
        matchBeforeCompare = matchEnabled.load();
        newMatch = true;
        newBypass = 1.0f;
    }
    else
    {
        newMatch = matchBeforeCompare;
        newBypass = 0.0f;
    }

    bypassCompareActive = ! bypassCompareActive;
    matchEnabled.store (newMatch);

    if (bypassParameter != nullptr)
    {
        bypassParameter->beginChangeGesture();
        bypassParameter->setValueNotifyingHost (newBypass);
        bypassParameter->endChangeGesture();
    }

    return bypassCompareActive;
}

//==============================================================================
// Parameter listener: undo transactions follow the user's gestures, and the
// reported latency follows the parameters. Only message-thread calls count;
// host automation from the audio thread is neither recorded nor acted on here.
void VelkoProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (openGestures.empty() || openGestures.count (index) > 0)
    {
        openGestures.clear();

        // A host saving the state may flush parameter values into the tree
        // through this undo manager from its own thread, under stateLock.
        const juce::ScopedLock sl (stateLock);
        undoManager.beginNewTransaction();
    }

    openGestures.insert (index);
}

void VelkoProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    openGestures.erase (index);
}

void VelkoProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (prepared.load() && ! preparing.load())
    {
        const auto latency = latencyForCurrentParameters();
        if (latency >= 0 && latency != reportedLatency.load())
            reportLatency (latency, true);
    }

    if (openGestures.count (index) == 0)
        return;

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]);
    if (parameter == nullptr)
        return;

    const juce::ScopedLock sl (stateLock);
    auto child = paramChild (apvts.state, parameter->getParameterID());
    if (child.isValid())
        child.setProperty ("value", parameter->convertFrom0to1 (newValue), &undoManager);
}

//==============================================================================
// Dry compensation delay and latency reports.
bool VelkoProcessor::dryPathAudible() const
{
    const bool quiet = ! bypassRamp.isCountingDown() && bypassRamp.target >= 1.0f
                       && wetMuteRemaining <= 0 && wetFadeRemaining <= 0
                       && ! deltaRamp.isCountingDown() && deltaRamp.target <= 0.0f
                       && ! deltaEnabled.load (std::memory_order_relaxed);
    return ! quiet;
}

void VelkoProcessor::resetDryDelay()
{
    dryDelay.clear();
    dryDelay.jumpTo (juce::jmin (juce::jlimit (0, dryDelay.size - 1, effectLatency), maxDryDelay));
}

void VelkoProcessor::moveDryDelay (int newDelay) noexcept
{
    dryDelay.moveTo (juce::jmin (newDelay, dryDelay.size - 1), dryCrossfadeSamples);
}

void VelkoProcessor::setEffectLatency (int latency)
{
    if (latency != effectLatency)
    {
        effectLatency = latency;
        const int d = juce::jlimit (0, maxDryDelay, latency);

        if (preparing.load())
            dryDelay.jumpTo (juce::jmin (d, dryDelay.size - 1));
        else if (! dryPathAudible() && ! (latencyWatch && latency > samplesWatched))
            dryDelay.jumpTo (juce::jmin (d, dryDelay.size - 1));
        else
            moveDryDelay (d);
    }

    if (latency == reportedLatency.load())
        return;

    if (preparing.load())
        reportLatency (latency, true); // no audio runs while preparing
    else
        reportEffectLatencyFromAudioThread (latency);
}

void VelkoProcessor::reportEffectLatencyFromAudioThread (int latency)
{
    // A latency that differs from what the parameters say is left to the
    // parameter listener, which reports the parameters' latency.
    const auto fromParameters = latencyForCurrentParameters();
    if (fromParameters == -1 || fromParameters == latency)
        reportLatency (latency, false);
}

void VelkoProcessor::reportLatency (int latency, bool mayWait)
{
    if (mayWait)
    {
        while (latencyReportBusy.exchange (true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    else if (latencyReportBusy.exchange (true, std::memory_order_acquire))
    {
        latencyReportDeferred.store (true);
        return;
    }

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    reportedLatency.store (latency);
    latencyReportBusy.store (false, std::memory_order_release);
}

//==============================================================================
void VelkoProcessor::prepareToPlay (double sampleRate, int maxBlock)
{
    preparing.store (true);

    maxBlock = juce::jmax (1, maxBlock);
    const int outCh = getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0;

    if (dryBuffer.getNumChannels() != outCh || dryBuffer.getNumSamples() != maxBlock)
        dryBuffer.setSize (outCh, maxBlock);
    if (phaseDryBuffer.getNumChannels() != outCh || phaseDryBuffer.getNumSamples() != maxBlock)
        phaseDryBuffer.setSize (outCh, maxBlock);
    if (monoToStereo)
        sidechainCopy.setSize (2, maxBlock);

    dryDelay.prepare (juce::jmax (1, outCh), maxDryDelay);
    dryCrossfadeSamples = juce::jmax (1, roundHalfEven (0.01 * sampleRate));

    bypassRamp.setLength ((int) std::floor (0.03 * sampleRate));
    bypassRamp.setCurrentAndTarget (isBypassOn() ? 0.0f : 1.0f);
    deltaRamp.setLength ((int) std::floor (0.02 * sampleRate));
    deltaRamp.setCurrentAndTarget (deltaEnabled.load() ? 1.0f : 0.0f);

    loudnessMatch.prepare (sampleRate);

    currentSampleRate = sampleRate;
    declickLength = juce::jmax (1, (int) std::lround (0.007 * sampleRate));
    declickPosition = declickLength;
    declickArmed = false;
    lastOutput[0] = lastOutput[1] = 0.0f;
    lastBlockEndMs = 0;
    expectedPosition = -1;

    inputFifo.sampleRate = sampleRate;
    outputFifo.sampleRate = sampleRate;

    prepareEffect (sampleRate, maxBlock);

    preparing.store (false);
    prepared.store (true);
    preparedOnce = true;

    resetEffect();

    fresh = true;
    resetRequested.store (false);
    wetMuteRemaining = 0;
    latencyWatch = false;
    wetFadeRemaining = 0;
    wrapperFresh = true;

    dryDelay.jumpTo (juce::jmin (juce::jlimit (0, dryDelay.size - 1, effectLatency), maxDryDelay));
}

void VelkoProcessor::releaseResources()
{
    prepared.exchange (false);
}

void VelkoProcessor::reset()
{
    resetRequested.exchange (true);
}

void VelkoProcessor::restartEffect (bool ok) noexcept
{
    resetDryDelay();
    resetEffect();
    fresh = true;
    wetMuteRemaining = 0;
    latencyWatch = false;
    wetFadeRemaining = 0;
    wrapperFresh = ! ok;
}

//==============================================================================
void VelkoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();

    // A host that processes before its first prepareToPlay gets silence: neither
    // the wrapper's buffers nor the product's are sized yet.
    if (! preparedOnce)
    {
        buffer.clear();
        return;
    }

    if (latencyReportDeferred.exchange (false) && effectLatency != reportedLatency.load())
        reportEffectLatencyFromAudioThread (effectLatency);

    // Restart after a reset: the host stopped and restarted processing.
    if (resetRequested.exchange (false))
    {
        const auto now = millisecondClock();
        restartEffect (false);
        declickArmed = lastBlockEndMs != 0 && (juce::uint32) (now - lastBlockEndMs) < 100u;
    }

    juce::int64 pos = -1;
    if (auto* hostPlayHead = getPlayHead())
        if (auto position = hostPlayHead->getPosition())
            if (position->getIsPlaying())
                if (auto samples = position->getTimeInSamples())
                    pos = *samples;

    // Restart after a gap: the host stopped calling for a while.
    if (lastBlockEndMs != 0)
    {
        const auto elapsed = (juce::uint32) (millisecondClock() - lastBlockEndMs);

        if (elapsed >= 251u)
        {
            const double elapsedSamples = elapsed * 0.001 * currentSampleRate;
            const bool ok = pos >= 0 && expectedPosition >= 0
                            && std::abs ((double) (pos - expectedPosition) - elapsedSamples)
                                   <= 0.1 * elapsedSamples + 0.15 * currentSampleRate;
            restartEffect (ok);

            if (ok && ! isBypassOn())
                bypassRamp.setCurrentAndTarget (0.0f);
        }
    }

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, n);

    auto main = getBusBuffer (buffer, false, 0);
    const int nCh = juce::jmin (main.getNumChannels(), dryBuffer.getNumChannels());

    juce::AudioBuffer<float> scView;
    const juce::AudioBuffer<float>* sc = nullptr;

    if (getBusCount (true) >= 2)
        if (auto* scBus = getBus (true, 1); scBus != nullptr && scBus->isEnabled() && scBus->getNumberOfChannels() > 0)
        {
            scView = getBusBuffer (buffer, true, 1);
            sc = &scView;
        }

    if (getBusCount (true) > 0 && getChannelCountOfBus (true, 0) == 1 && main.getNumChannels() == 2)
    {
        if (sc != nullptr)
        {
            const int scCh = sc->getNumChannels();
            if (sidechainCopy.getNumChannels() < juce::jmax (2, scCh) || sidechainCopy.getNumSamples() < n)
                sidechainCopy.setSize (juce::jmax (2, scCh), n, false, false, true);

            for (int c = 0; c < scCh; ++c)
                sidechainCopy.copyFrom (c, 0, *sc, c, 0, n);

            scView.setDataToReferTo (sidechainCopy.getArrayOfWritePointers(), scCh, n);
        }

        if (n > 0)
            main.copyFrom (1, 0, main, 0, 0, n);
    }

    if (n > dryBuffer.getNumSamples())
    {
        dryBuffer.setSize (dryBuffer.getNumChannels(), n, false, false, true);
        phaseDryBuffer.setSize (phaseDryBuffer.getNumChannels(), n, false, false, true);
    }

    sanitise (main, n);
    if (sc != nullptr)
        sanitise (scView, n);

    inputMeter.feed (main, main.getNumChannels(), n);
    inputFifo.push (main);

    const bool bypassOn = isBypassOn();

    if (wrapperFresh && bypassOn)
    {
        const auto latency = latencyForCurrentParameters();
        if (latency >= 0)
            dryDelay.jumpTo (juce::jmin (latency, maxDryDelay, dryDelay.size - 1));
    }

    if (n > 0)
        dryDelay.process (main, dryBuffer, nCh, n);

    const float bypassTarget = bypassOn ? 0.0f : 1.0f;
    if (wrapperFresh)
    {
        wrapperFresh = false;
        bypassRamp.setCurrentAndTarget (bypassTarget);
    }
    else
    {
        bypassRamp.setTarget (bypassTarget);
    }

    if (! bypassRamp.isCountingDown() && bypassRamp.target <= 0.0f)
    {
        // Bypassed path: the delayed dry signal, following the parameters' latency.
        const auto latency = latencyForCurrentParameters();
        if (latency >= 0)
        {
            const int d = juce::jmin (latency, maxDryDelay);
            const int current = dryDelay.pending >= 0 ? dryDelay.pending : dryDelay.delay;
            if (d != current)
                moveDryDelay (d);
        }

        if (n > 0)
            for (int c = 0; c < nCh; ++c)
                main.copyFrom (c, 0, dryBuffer, c, 0, n);

        processBypassed (main);
        fresh = true;
        latencyWatch = false;
        wetFadeRemaining = 0;
    }
    else
    {
        // Processing path.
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

        const int before = effectLatency;
        processEffect (main, sc);
        const int after = effectLatency;

        if (followLatency && after != before)
        {
            wetMuteRemaining = after;
        }
        else if (after != before && latencyWatch && after - samplesWatched > 0)
        {
            const int d = after - samplesWatched;

            if (wetFadeRemaining > 0)
            {
                muteAfterFade = juce::jmax (muteAfterFade, d - wetFadeRemaining);
            }
            else if (bypassRamp.current > 0.0f)
            {
                const int a = juce::jmax (1, dryCrossfadeSamples / 4);
                const int m = juce::jmin (a, 32);
                const int r = d < m ? m : juce::jmin (a, d);
                wetFadeRemaining = wetFadeLength = r;
                wetFadeStartGain = bypassRamp.current;
                muteAfterFade = juce::jmax (0, d - r);
            }
            else
            {
                wetMuteRemaining = juce::jmax (wetMuteRemaining, d);
            }
        }

        fresh = false;

        if (restarted)
        {
            samplesSinceRestart = 0;
            dryBlendStart = wetMuteRemaining;
        }

        if (fillPhaseMatchedDry (phaseDryBuffer, nCh, n) && n > 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const int k = samplesSinceRestart - dryBlendStart + i;
                const float a = k <= 0 ? 0.0f : juce::jmin (1.0f, (float) k / 256.0f);

                for (int c = 0; c < nCh; ++c)
                {
                    auto* dry = dryBuffer.getWritePointer (c);
                    dry[i] += (phaseDryBuffer.getSample (c, i) - dry[i]) * a;
                }
            }
        }

        samplesSinceRestart = (int) juce::jmin ((juce::int64) samplesSinceRestart + n, (juce::int64) restartCap);

        loudnessMatch.process (dryBuffer, main, nCh, n, matchEnabled.load (std::memory_order_relaxed));

        if (n > 0 && (bypassRamp.isCountingDown() || wetFadeRemaining > 0))
        {
            for (int i = 0; i < n; ++i)
            {
                float g;

                if (wetFadeRemaining > 0)
                {
                    --wetFadeRemaining;
                    g = (std::cos (juce::MathConstants<float>::pi * (float) (wetFadeLength - wetFadeRemaining)
                                   / (float) wetFadeLength) + 1.0f) * 0.5f * wetFadeStartGain;

                    if (wetFadeRemaining == 0)
                    {
                        wetMuteRemaining = muteAfterFade;
                        bypassRamp.setCurrentAndTarget (0.0f);
                        bypassRamp.setTarget (bypassTarget);
                    }
                }
                else if (wetMuteRemaining > 0)
                {
                    --wetMuteRemaining;
                    g = 0.0f;
                }
                else
                {
                    g = bypassRamp.getNextValue();
                }

                for (int c = 0; c < nCh; ++c)
                {
                    auto* out = main.getWritePointer (c);
                    out[i] = dryBuffer.getSample (c, i) * (1.0f - g) + out[i] * g;
                }
            }
        }

        if (latencyWatch)
        {
            samplesWatched = juce::jmin (samplesWatched + n, watchCap);
            if (samplesWatched >= watchCap && wetFadeRemaining <= 0)
                latencyWatch = false;
        }
    }

    // Delta: hear what the effect adds or removes.
    deltaRamp.setTarget (deltaEnabled.load (std::memory_order_relaxed) ? 1.0f : 0.0f);
    if ((deltaRamp.isCountingDown() || deltaRamp.target > 0.0f) && n > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = deltaRamp.getNextValue();
            for (int c = 0; c < nCh; ++c)
                main.getWritePointer (c)[i] -= dryBuffer.getSample (c, i) * g;
        }
    }

    // Declick: after a reset the step from the last output glides out over 7 ms.
    const int declickChannels = juce::jmin (nCh, 2);
    if (n >= 1 && declickArmed)
    {
        for (int c = 0; c < declickChannels; ++c)
            declickOffset[c] = lastOutput[c] - main.getSample (c, 0);
        declickPosition = 0;
        declickArmed = false;
    }

    if (declickPosition < declickLength)
    {
        const int end = juce::jmin (declickPosition + n, declickLength);
        for (int c = 0; c < declickChannels; ++c)
        {
            auto* out = main.getWritePointer (c);
            for (int j = declickPosition; j < end; ++j)
                out[j - declickPosition] += 0.5f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) j / (float) declickLength))
                                            * declickOffset[c];
        }
        declickPosition = end;
    }

    if (n > 0)
    {
        for (int c = 0; c < declickChannels; ++c)
            lastOutput[c] = main.getSample (c, n - 1);

        const auto now = millisecondClock();
        lastBlockEndMs = now == 0 ? 1u : now;
    }

    expectedPosition = pos >= 0 ? pos + n : -1;

    outputMeter.feed (main, main.getNumChannels(), n);
    outputFifo.push (main);
}

} // namespace velko
