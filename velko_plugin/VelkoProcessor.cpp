#include "velko_plugin/VelkoProcessor.h"
#include "velko_plugin/DisplayErrors.h"
#include "velko_plugin/Params.h"

namespace velko
{

namespace
{
    // Whether the calling thread is JUCE's message thread. Not JUCE's own question
    // (isThisTheMessageThread), which takes a lock, since the audio thread asks this for
    // every parameter it automates. The message thread's id is set as JUCE starts, and
    // changes only when a host attaches its run loop for an editor.
    bool isMessageThread() noexcept
    {
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr
               && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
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
    // A report still pending is dropped. JUCE's VST3 client deletes the processor under
    // the message manager's lock, so none runs meanwhile.
    parameterLatencyReport.cancelPendingUpdate();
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
// reported latency follows the parameters. Only message-thread gestures are recorded;
// host automation and changes from the host's threads are not undo steps. The latency
// follows a change from any thread (followParameterChangeOffTheMessageThread).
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
    if (! isMessageThread())
    {
        followParameterChangeOffTheMessageThread();
        return;
    }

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

void VelkoProcessor::followParameterChangeOffTheMessageThread()
{
    // The host's automation, applied on a thread it processes on: only marked, no lock
    // taken and no message posted. The latency report's next tick reports it, within a
    // tenth of a second while the host plays.
    if (isProcessingThread())
    {
        parameterChangedWhileProcessing.store (true);
        return;
    }

    // Any other thread (a host's generic controls and its own threads, which on Linux are
    // never the plug-in's message thread) hands the report to the message thread, which
    // makes it as soon as it runs: JUCE's report to the host takes a lock and posts, and
    // the calling thread waits for neither. The report keeps to its guard against
    // reporting while unprepared or preparing.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        parameterLatencyReport.triggerAsyncUpdate();
}

void VelkoProcessor::noteProcessingThread() noexcept
{
    if (isProcessingThread())
        return;

    const auto slot = processingThreadsNoted.fetch_add (1) % processingThreadSlots;
    processingThreads[slot].store (juce::Thread::getCurrentThreadId());
}

bool VelkoProcessor::isProcessingThread() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    const auto slots = std::min (processingThreadsNoted.load(), processingThreadSlots);

    for (size_t i = 0; i < slots; ++i)
        if (processingThreads[i].load() == self)
            return true;

    return false;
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
