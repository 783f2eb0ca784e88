#pragma once

#include "velko_plugin/VelkoProcessor.h"
#include "velko_plugin/dsp/Crossover4.h"
#include "kavri/KavriIds.h"
#include "kavri/dsp/LinearPhaseSplit.h"
#include "kavri/dsp/DynamicShelves.h"
#include <array>
#include <vector>

namespace kavri
{

/** The four-band multiband compressor.

    The engine splits the signal at three crossovers into four bands, measures
    and compresses each band, and forms the output either through dynamic
    shelves ("Dynamic"), as the sum of the weighted Linkwitz-Riley bands
    ("Crossover") or as the sum of the weighted linear-phase bands ("Linear").
*/
class KavriProcessor : public velko::VelkoProcessor
{
public:
    KavriProcessor();
    ~KavriProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static std::vector<velko::FactoryPreset> createPresets();

    /** Locks the skin to onyx and opens the product's editor. Defined in the editor
        layer (kavri/editor), which this audio side never includes. */
    juce::AudioProcessorEditor* createEditor() override;
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    void processEffect (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) override;
    void resetEffect() override;
    void processBypassed (juce::AudioBuffer<float>& buffer) override;
    int latencyForCurrentParameters() const override;

    /** Switches the band split between the linear-phase split and the
        Linkwitz-Riley crossover and reports the new latency. */
    void switchLinear (bool on);

    /** Moves the dynamic shelves to the crossover frequencies in use. */
    void setShelfFrequencies() noexcept;

    /** What a listener hears of each band's reduction through the shelves, in dB (0 or less). */
    std::array<float, 4> heardGainReduction (const std::array<float, 4>& reductionDb,
                                             const std::array<float, 3>& frequencies,
                                             float blend) const;

    struct BandParameters
    {
        juce::AudioParameterFloat* threshold = nullptr;
        juce::AudioParameterFloat* ratio = nullptr;
        juce::AudioParameterFloat* attack = nullptr;
        juce::AudioParameterFloat* release = nullptr;
        juce::AudioParameterFloat* gain = nullptr;
        juce::AudioParameterBool* solo = nullptr;
        juce::AudioParameterBool* bypass = nullptr;
    };

    static constexpr const char* bandNames[4] { "Low", "Low Mid", "High Mid", "High" };

    // The cached parameter pointers, which the editor reads too.
    std::array<BandParameters, 4> bandParams {};
    std::array<juce::AudioParameterFloat*, 3> crossoverParams {};
    juce::AudioParameterFloat* mixParam = nullptr;
    juce::AudioParameterFloat* outputParam = nullptr;
    juce::AudioParameterChoice* phaseModeParam = nullptr;
    juce::AudioParameterChoice* slopeParam = nullptr;
    juce::AudioParameterChoice* detectionParam = nullptr;
    juce::AudioParameterBool* externalScParam = nullptr;

    // Per-band meters for the editor, written once per block by the audio thread
    // and read by the editor on the message thread (relaxed atomics). Until a block
    // has played they read as silence: no reduction, levels at the -120 dB floor
    // (0 dB would show every band at full scale in an editor opened before playing).
    std::array<std::atomic<float>, 4> gainReductionDb { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<std::atomic<float>, 4> bandLevelDb { -120.0f, -120.0f, -120.0f, -120.0f };

    /** What tests measure of the engine between blocks: the crossover frequencies in
        use and the linear-phase split. Nothing else reads it. */
    struct EngineInspection
    {
        std::array<float, 3> glideFrequencies;
        const LinearPhaseSplit& linearSplit;
    };

    EngineInspection inspectEngine() const noexcept { return { glideFrequencies, linearSplit }; }

private:
    using LinearSmoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using GainSmoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

    double effectSampleRate = 44100.0;
    velko::Crossover4 mainCrossover, sidechainCrossover;
    std::array<std::vector<float>, 2> sidechainRings;
    int sidechainWritePos = 0;
    bool sidechainWasOn = false;
    DynamicShelves shelves;
    LinearSmoothed slopeBlend;
    std::array<float, 4> rmsState {};
    std::array<float, 3> glideFrequencies { -1.0f, -1.0f, -1.0f };
    int glideCounter = 0;
    bool restartPending = false;
    std::array<float, 4> peakState {};
    std::array<float, 4> envelope {};
    std::array<GainSmoothed, 4> bandGain;
    std::array<LinearSmoothed, 4> bandAudible;
    LinearSmoothed shelfPathWeight;
    LinearSmoothed mixAmount;
    GainSmoothed outputGain;

    LinearPhaseSplit linearSplit;
    bool linearActive = false;
    float modeFade = 1.0f;
    int modeMuteRemaining = 0;

    struct BlockSettings;
    struct DetectorState;
    struct Chunk;

    // The steps of processEffect, in their order. Those run per chunk or per sample
    // are inline: only processEffect calls them.
    BlockSettings readBlockParameters (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) const noexcept;
    void startCrossoverGlide (const BlockSettings& block) noexcept;
    void preparePhaseMode (const BlockSettings& block) noexcept;
    void prepareRamps (BlockSettings& block) noexcept;
    void prepareSidechain (const BlockSettings& block) noexcept;
    /** One glide step of the crossovers and shelves; true while still gliding. */
    inline bool glideCrossovers (const std::array<float, 3>& targets, float glideFactor) noexcept;
    /** The phase-mode switch and the band split of up to chunkLimit samples; returns
        how many were split (fewer when a switch is due). */
    inline int splitChunk (const BlockSettings& block, Chunk& chunk, float* const* channelData, int chunkStart, int chunkLimit) noexcept;
    inline bool stepPhaseModeSwitch (const BlockSettings& block, bool chunkStarted) noexcept;
    inline void detectSidechain (const BlockSettings& block, Chunk& chunk, int chunkStart, int chunkLength) noexcept;
    /** Detection and gain computation of a chunk. */
    inline void detectChunk (const BlockSettings& block, Chunk& chunk, DetectorState& detectors, int chunkLength) const noexcept;
    /** Recombination of a chunk's bands, mix and output. */
    inline void recombineChunk (const BlockSettings& block, const Chunk& chunk, float* const* channelData,
                                int chunkStart, int chunkLength) noexcept;
    void publishMeters (const BlockSettings& block, const DetectorState& detectors) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriProcessor)
};

} // namespace kavri
