#include "velko_plugin/VelkoProcessor.h"
#include "velko_plugin/DisplayErrors.h"
#include "velko_plugin/Params.h"

namespace velko
{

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
      presetManager (apvts, pluginName, options.vendor, options.version, std::move (factoryPresets), &stateLock),
      abCompare (&apvts, &stateLock),
      monoToStereo (options.monoToStereo),
      productName (options.productName.isNotEmpty() ? options.productName : pluginName),
      versionString (options.version)
{
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (params::ids::bypass));
    addListener (this);

    // JUCE's display connection reports its X errors to the process's handler, the
    // host's, which may end the host; from the first instance on it keeps them.
    display_errors::keepJuceDisplayFromHost();
}

VelkoProcessor::~VelkoProcessor()
{
    latencyReportTimer.stopTimer();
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
    const auto sampleRate = currentSampleRate.load();
    return sampleRate > 0.0 ? (double) reportedLatency.load() / sampleRate : 0.0;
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

VelkoProcessor::Inspection VelkoProcessor::inspect() const noexcept
{
    return { effectLatency, dryCrossfadeSamples, dryDelay.getPosition(), dryBuffer, phaseDryBuffer,
             deltaRamp.isCountingDown(), declickPosition < declickLength, openGestures,
             latencyReportTimer.getTimerInterval() };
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

    reportLatencyOfParameters();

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
    const bool quiet = ! bypassRamp.isCountingDown() && bypassRamp.getTarget() >= 1.0f
                       && wetMuteRemaining <= 0 && wetFadeRemaining <= 0
                       && ! deltaRamp.isCountingDown() && deltaRamp.getTarget() <= 0.0f
                       && ! deltaEnabled.load (std::memory_order_relaxed);
    return ! quiet;
}

void VelkoProcessor::resetDryDelay()
{
    dryDelay.clear();
    jumpDryDelayToEffectLatency();
}

void VelkoProcessor::jumpDryDelayToEffectLatency() noexcept
{
    dryDelay.jumpTo (juce::jmin (juce::jlimit (0, dryDelay.getSize() - 1, effectLatency), LookaheadDelay::maximumDelay));
}

void VelkoProcessor::moveDryDelay (int newDelay) noexcept
{
    dryDelay.moveTo (juce::jmin (newDelay, dryDelay.getSize() - 1), dryCrossfadeSamples);
}

void VelkoProcessor::setEffectLatency (int latency)
{
    if (latency != effectLatency)
    {
        effectLatency = latency;
        const int d = juce::jlimit (0, LookaheadDelay::maximumDelay, latency);

        if (preparing.load())
            dryDelay.jumpTo (juce::jmin (d, dryDelay.getSize() - 1));
        else if (! dryPathAudible() && ! (latencyWatch && latency > samplesWatched))
            dryDelay.jumpTo (juce::jmin (d, dryDelay.getSize() - 1));
        else
            moveDryDelay (d);
    }

    // The audio thread only publishes the latency: JUCE's report to the host takes a
    // lock and posts a message, so the message thread makes it (reportPublishedLatency).
    // No audio runs while preparing: the preparation reports at once.
    if (publishedLatency.exchange (latency) != latency)
        latencyPublishedSinceTick.store (true);

    if (preparing.load())
    {
        const juce::ScopedLock sl (latencyReportLock);
        reportLatency (latency);
    }
}

void VelkoProcessor::reportLatency (int latency)
{
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    reportedLatency.store (latency);
}

void VelkoProcessor::reportLatencyOfParameters()
{
    // Under the lock a preparation sets and clears its flag with, so that the sizes
    // the product's answer depends on are never read while a preparation writes them.
    const juce::ScopedLock sl (latencyReportLock);

    if (! prepared.load() || preparing.load())
        return;

    const auto latency = latencyForCurrentParameters();
    if (latency >= 0 && latency != reportedLatency.load())
        reportLatency (latency);
}

void VelkoProcessor::reportPublishedLatency()
{
    const juce::ScopedLock sl (latencyReportLock);

    if (! prepared.load() || preparing.load())
        return;

    const auto latency = publishedLatency.load();
    if (latency < 0 || latency == reportedLatency.load())
        return;

    // A latency that differs from what the parameters say is left to the parameter
    // listener, which reports the parameters' latency.
    const auto fromParameters = latencyForCurrentParameters();
    if (fromParameters == -1 || fromParameters == latency)
        reportLatency (latency);
}

} // namespace velko
