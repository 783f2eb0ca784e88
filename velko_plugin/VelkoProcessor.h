#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "velko_plugin/ABCompare.h"
#include "velko_plugin/FactoryPreset.h"
#include "velko_plugin/dsp/LinearRamp.h"
#include "velko_plugin/dsp/LookaheadDelay.h"
#include "velko_plugin/dsp/LoudnessMatch.h"
#include "velko_plugin/Meters.h"
#include "velko_plugin/PresetManager.h"
#include <array>
#include <atomic>
#include <set>
#include <vector>

namespace velko
{

/** The abstract processor of every product of the framework.

    It owns the parameter tree (with the common "bypass" parameter), the undo
    manager, presets, the A/B comparison, meters and analyzer queues, and wraps
    the product's effect in the audio wrapper: sanitising, the latency-matched
    dry path, the click-free bypass, loudness match, Delta and declick.
    Products fill the pure hooks and report their latency with setEffectLatency.
*/
class VelkoProcessor : public juce::AudioProcessor,
                       public juce::AudioProcessorListener
{
public:
    /** What the product asks of the framework, and who it is: the framework has no
        name, vendor or version of its own. */
    struct Options
    {
        bool sidechain = false;    // add a stereo "Sidechain" input, disabled at first
        bool monoToStereo = false; // accept a mono main input with a stereo output
        juce::String productName;  // the name hosts show; the short name when empty
        juce::String vendor;       // names the folder of the user's presets
        juce::String version;      // stored with the state and presets as "savedBy"
    };

    VelkoProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                    const juce::String& pluginName,
                    std::vector<FactoryPreset> factoryPresets,
                    Options options);
    ~VelkoProcessor() override;

    static BusesProperties makeBuses (Options options);
    static juce::AudioProcessorValueTreeState::ParameterLayout
        withCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Hooks of the product.
    virtual void* getHeldReadingMeter() { return nullptr; }
    virtual void prepareEffect (double sampleRate, int maxBlockSize) = 0;
    virtual void processEffect (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) = 0;
    virtual void resetEffect() {}
    virtual bool fillPhaseMatchedDry (juce::AudioBuffer<float>&, int /*channels*/, int /*samples*/) { return false; }
    virtual void processBypassed (juce::AudioBuffer<float>&) {}
    virtual void migrateState (juce::ValueTree&, int /*fromVersion*/) {}
    virtual int latencyForCurrentParameters() const { return -1; }

    //==============================================================================
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    //==============================================================================
    /** Alt-click on the editor's "Bypass" chip: bypass with Match on, and back. */
    bool toggleBypassCompare();

    float getUiScale() const;
    void setUiScale (float scale);
    static int getStateVersion (const juce::ValueTree& state);
    static juce::ValueTree paramChild (const juce::ValueTree& tree, const juce::String& id);

    /** The product reports the latency of its effect, from prepareEffect or
        from processEffect (audio thread). */
    void setEffectLatency (int latencySamples);

    /** Message thread (the latency report's timer, while prepared): reports to the host
        the latency the effect published from the audio thread, unless the parameters
        ask for another. */
    void reportPublishedLatency();

    /** Message thread: what the latency report's timer runs. It reports the parameters'
        latency when a parameter changed in the host's process calls since its last tick
        (the host's automation, which only this tick can report), then what the effect
        published. It looks ten times a second while the host plays (until three ticks in a
        row find no block of it playing) or the effect publishes new latencies, and once a
        second otherwise, so that a plug-in whose host sends no audio, or silence with its
        transport stopped, wakes nobody ten times a second. */
    void latencyReportTick();

    bool dryPathAudible() const;
    void resetDryDelay();

    /** Every writer of properties of the state tree takes this lock, so that a
        host saving the state from another thread never sees a tree mid-change.
        The audio thread never takes it. */
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    /** The wall clock used by the gap detection in real time; tests drive their own. */
    using MillisecondClock = juce::uint32 (*)();
    void setMillisecondClock (MillisecondClock clock) noexcept { millisecondClock = clock; }

    /** The product's version, as stored with the state and its presets. */
    const juce::String& getVersionString() const noexcept { return versionString; }

    /** What tests measure of the audio wrapper and the parameter listener between
        calls; no caller needs it. The numbers are taken at the call, the buffers and the
        set are read in place. */
    struct Inspection
    {
        int effectLatency; // the effect's latest report
        int dryCrossfadeSamples;
        LookaheadDelay::Position dryDelay;
        const juce::AudioBuffer<float>& dryBuffer; // the last block's latency-aligned dry signal
        const juce::AudioBuffer<float>& phaseDryBuffer;
        bool deltaRamping; // the Delta ramp is moving
        bool declicking;   // a declick is running
        const std::set<int>& openGestures;
        int latencyTimerMs; // the latency report timer's interval, 0 while stopped
    };

    Inspection inspect() const noexcept;

    //==============================================================================
private:
    juce::CriticalSection stateLock; // getStateLock(); built first: the presets and A/B hold it

public:
    // What the editor reads and writes directly: undo, parameters, presets, A/B, meters,
    // analyzer queues, the Delta and Match switches with the published match gain, and
    // the bypass comparison. The framework's further displays read the input meter.
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;
    ABCompare abCompare;
    LevelMeterSource inputMeter, outputMeter;
    AnalyzerFifo inputFifo, outputFifo;
    std::atomic<bool> deltaEnabled { false };
    LoudnessMatch loudnessMatch;
    std::atomic<bool> matchEnabled { false };
    bool bypassCompareActive = false;

protected:
    /** Set for the block after preparation, a reset, a gap in the stream or a bypassed
        block: the product's next processEffect starts from rest. */
    bool fresh = true;

private:
    std::set<int> openGestures;
    juce::AudioParameterBool* bypassParameter = nullptr;
    bool monoToStereo = false;

    // Audio-wrapper state.
    juce::AudioBuffer<float> dryBuffer, phaseDryBuffer, sidechainCopy;
    LookaheadDelay dryDelay;
    int dryCrossfadeSamples = 441;
    LinearRamp bypassRamp, deltaRamp;
    bool matchBeforeCompare = false;
    int effectLatency = 0;
    std::atomic<bool> resetRequested { false };
    // The count of samples since a restart stops here (2^30): far beyond any blend, and
    // never overflowing.
    static constexpr int samplesSinceRestartCap = 1073741824;
    int samplesSinceRestart = samplesSinceRestartCap;
    int dryBlendStart = 0;
    bool wrapperFresh = true;
    int wetMuteRemaining = 0;
    bool latencyWatch = false;
    int samplesWatched = 0;
    int wetFadeRemaining = 0, wetFadeLength = 0;
    int muteAfterFade = 0;
    float wetFadeStartGain = 0.0f;
    std::atomic<double> currentSampleRate { 44100.0 }; // read by getTailLengthSeconds on any thread
    int declickLength = 308, declickPosition = 308;
    bool declickArmed = false;
    float lastOutput[2] {};
    float declickOffset[2] {};
    juce::uint32 lastBlockEndMs = 0;
    juce::int64 expectedPosition = -1;
    std::atomic<bool> prepared { false };
    std::atomic<bool> preparing { false };
    bool preparedOnce = false; // prepareToPlay has run at least once (never cleared)
    int preparedBlockSize = 1; // the largest block processBlock passes on at once

    /** Passes a latency on to the host. The message thread (the parameter listener and
        the timer) and a preparation on the host's thread report, never the audio thread;
        they take latencyReportLock, since JUCE keeps the value in a plain int. */
    void reportLatency (int latency);
    void reportLatencyOfParameters();

    /** A parameter changed on a thread other than the message thread: see the listener. */
    void followParameterChangeOffTheMessageThread();

    /** Audio thread, every block processed in real time: remembers the calling thread as
        one the host processes on. Lock-free. */
    void noteProcessingThread() noexcept;
    /** Whether the calling thread is one the host has processed blocks on in real time. */
    bool isProcessingThread() const noexcept;

    juce::CriticalSection latencyReportLock;
    std::atomic<int> publishedLatency { -1 }; // the effect's latest, from setEffectLatency; -1 before any
    std::atomic<int> reportedLatency { 0 };   // what the host was told, for readers on any thread

    bool isBypassOn() const noexcept;
    juce::Array<juce::RangedAudioParameter*> rangedParameters() const;

    // The steps of setStateInformation after reading and migrating the tree.
    void repairParameterEntries (juce::ValueTree& tree);
    void applyReleaseConvention (juce::ValueTree& tree);
    void replaceStateWith (juce::ValueTree& tree);
    void restartEffect (bool fadeInWithRamp) noexcept;
    /** A restart while the host renders offline: the output after it depends on
        nothing that came before, however long ago that was. */
    void restartOffline() noexcept;
    void moveDryDelay (int newDelay) noexcept;
    /** The dry delay at the effect's latency at once, as far as the ring allows. */
    void jumpDryDelayToEffectLatency() noexcept;

    // The steps of processBlock, in their order.
    void processWrappedBlock (juce::AudioBuffer<float>& buffer, juce::int64 hostPosition) noexcept;
    void restartOnResetRequest() noexcept;
    juce::int64 readHostPosition() const;
    void restartAfterGap (juce::int64 hostPosition) noexcept;
    /** Clears unused outputs, finds the sidechain (a view of it in sidechainView),
        spreads a mono input, sanitises and feeds the input taps. */
    const juce::AudioBuffer<float>* prepareBlockBuses (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& main,
                                                       juce::AudioBuffer<float>& sidechainView) noexcept;
    void formDrySignal (const juce::AudioBuffer<float>& main, int channels, bool bypassOn) noexcept;
    float updateBypassRamp (bool bypassOn) noexcept;
    bool isFullyBypassed() const noexcept;
    void processBypassedPath (juce::AudioBuffer<float>& main, int channels) noexcept;
    void processEffectPath (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                            int channels, float bypassTarget) noexcept;
    void followLatencyChange (int latencyBefore, int latencyAfter, bool followLatency) noexcept;
    void blendInPhaseMatchedDry (int channels, int numSamples) noexcept;
    inline float nextWetGain (float bypassTarget) noexcept; // per sample: inline
    void crossfadeWetAndDry (juce::AudioBuffer<float>& main, int channels, float bypassTarget) noexcept;
    void applyDelta (juce::AudioBuffer<float>& main, int channels) noexcept;
    void applyDeclick (juce::AudioBuffer<float>& main, int channels) noexcept;
    void finishBlock (const juce::AudioBuffer<float>& main, int channels, juce::int64 hostPosition) noexcept;

    MillisecondClock millisecondClock = &juce::Time::getMillisecondCounter;
    juce::String productName;
    juce::String versionString;

    // Set when the effect publishes a latency other than the last, cleared by the
    // latency report's timer.
    std::atomic<bool> latencyPublishedSinceTick { false };
    // Set by blocks that come while the host's transport plays, cleared by the timer.
    std::atomic<bool> hostPlayedSinceTick { false };
    int playingTicksLeft = 0; // message thread: ticks the host still counts as playing
    // Set when a parameter changes on a thread the host processes on, cleared by the timer,
    // which then reports the parameters' latency.
    std::atomic<bool> parameterChangedWhileProcessing { false };

    // The threads the host has processed blocks on in real time (null: a free slot; with
    // all taken, a new thread replaces the one noted longest ago). JUCE's VST3 client
    // applies the host's automation on such a thread in its process call just before it
    // calls processBlock, not inside the block: the thread tells it apart. Hosts that
    // spread their processing over a pool of threads (Ardour's process graph) process an
    // instance on any of them: a slot each.
    static constexpr size_t processingThreadSlots = 64;
    std::array<std::atomic<juce::Thread::ThreadID>, processingThreadSlots> processingThreads {};
    std::atomic<size_t> processingThreadsNoted { 0 };

    // Hands the report of the parameters' latency to the message thread without waiting
    // for it; a burst of triggers before it runs posts one message.
    struct ParameterLatencyReport : juce::AsyncUpdater
    {
        explicit ParameterLatencyReport (VelkoProcessor& p) : processor (p) {}
        void handleAsyncUpdate() override { processor.reportLatencyOfParameters(); }
        VelkoProcessor& processor;
    };

    ParameterLatencyReport parameterLatencyReport { *this };

    struct LatencyReportTimer : juce::Timer
    {
        explicit LatencyReportTimer (VelkoProcessor& p) : processor (p) {}
        void timerCallback() override { processor.latencyReportTick(); }
        VelkoProcessor& processor;
    };

    LatencyReportTimer latencyReportTimer { *this }; // last: stopped before anything it reads goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkoProcessor)
};

} // namespace velko
