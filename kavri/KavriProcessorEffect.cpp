#include "kavri/KavriProcessor.h"
#include "kavri/CrossoverSpacing.h"
#include "kavri/dsp/EngineMath.h"
#include <cmath>

namespace kavri
{

namespace
{
    constexpr float minimumLevelDb = -120.0f;

    // The crossovers glide towards new frequencies with a 15 ms time constant, one
    // step every 16 samples, and snap to the target once within 0.1 % of it.
    constexpr int glideInterval = 16;
    constexpr float glideTimeConstantSeconds = 0.015f;
    constexpr float glideSnapTolerance = 0.001f;

    // A phase-mode switch fades the output out and, after the new latency, in again.
    constexpr float modeFadeSeconds = 0.01f;

    // Ramps of the make-up gains, mix and output (long) and of the solo weights, the
    // shelf path and the slope blend (short).
    constexpr double longRampSeconds = 0.05;
    constexpr double shortRampSeconds = 0.02;

    // Detectors. The peak detector holds for one period of the band's lowest frequency
    // (band 1 counts from 50 Hz), at least 0.3 ms; a release longer than ten times
    // that holds it for a tenth of the release, up to 20 ms. The RMS detector averages
    // over 30 ms in band 1 and over one and a half periods (at least 1 ms) above.
    constexpr float lowestBandFloorHz = 50.0f;
    constexpr float shortestPeakHoldMs = 0.3f;
    constexpr float releasePerPeakHold = 10.0f;
    constexpr float longestPeakHoldMs = 20.0f;
    constexpr float lowBandRmsMs = 30.0f;
    constexpr float rmsPeriodsMs = 1500.0f; // one and a half periods, in ms times Hz
    constexpr float shortestRmsMs = 1.0f;

    // The gain computer's fixed soft knee, 6 dB wide around the threshold.
    constexpr float halfKneeDb = 3.0f;
    constexpr float twiceKneeDb = 4.0f * halfKneeDb;

    // Ramp targets that only differ by float noise must not restart a ramp
    // (JUCE 7's SmoothedValue compares exactly).
    template <typename Smoothed>
    void setRampTarget (Smoothed& ramp, float target) noexcept
    {
        if (! velko::LinearRamp::nearlyEqual (target, ramp.getTargetValue()))
            ramp.setTargetValue (target);
    }

    template <typename Smoothed>
    void setRampTarget (Smoothed& ramp, float target, bool snap) noexcept
    {
        if (snap)
            ramp.setCurrentAndTargetValue (target);
        else
            setRampTarget (ramp, target);
    }

    // A parameter can hold a value that is not a number for a moment (a damaged
    // state being applied, a careless host). Read as it is, one such value would
    // stay in the ramps, glides and filter states until the next reset; it reads
    // as the parameter's default instead.
    float valueOf (const juce::AudioParameterFloat& parameter) noexcept
    {
        const auto value = parameter.get();
        const auto& asParameter = static_cast<const juce::AudioProcessorParameter&> (parameter);
        return std::isfinite (value) ? value : parameter.convertFrom0to1 (asParameter.getDefaultValue());
    }

    float coefficientForMs (float timeMs, float sampleRate) noexcept
    {
        return timeMs > 0.0f ? std::exp (-1.0f / (timeMs * 0.001f * sampleRate)) : 0.0f;
    }

    /** The crossover frequencies the parameters ask for, spaced. */
    std::array<float, 3> crossoverTargets (const std::array<juce::AudioParameterFloat*, 3>& crossoverParams) noexcept
    {
        return spaceCrossovers ({ valueOf (*crossoverParams[0]), valueOf (*crossoverParams[1]), valueOf (*crossoverParams[2]) });
    }

    // 20 / ln 10 and 10 / ln 10: dB from natural logarithms; ln 10 / 20 turns dB into exponents.
    constexpr float dbPerNeper = 8.6858896380650365f;
    constexpr float dbPerNeperPower = 4.3429448190325182f;
    constexpr float nepersPerDb = 0.11512925464970229f;
} // namespace

using namespace enginemath;

/** Everything the block's samples need that is fixed for the block. The per-band
    values are laid out side by side so that the band loops have no branches and
    can be vectorised. */
struct KavriProcessor::BlockSettings
{
    int numChannels = 0, numSamples = 0;
    int channels = 0;       // processed: at most two
    int linearChannels = 0; // of those, the ones the linear-phase split was prepared for
    float sampleRate = 44100.0f;
    bool fresh = false; // the block starts from rest

    std::array<float, 3> crossoverTargets {};
    float glideFactor = 0.0f;
    int mode = 0;
    bool wantLinear = false;
    float modeFadeStep = 0.0f;

    std::array<bool, 4> solo {};
    bool anySolo = false;
    bool sumPath = false; // the output is the band sum, not the dynamic shelves
    bool slope24 = false;
    bool need24 = false; // the 24 dB shelves are heard, or being blended

    std::array<float, 4> peakDecay {}, rmsCoefficient {}, slope {}, threshold {};
    std::array<float, 4> attackCoefficient {}, releaseCoefficient {};

    // The detector level in dB is levelScale * ln (max (levelInput, levelFloor)),
    // floored at -120 dB: 20 log10 (peak) for peak detection and
    // 20 log10 (sqrt (2 rms)) = 10 log10 (2 rms) for RMS detection. The floors lie
    // below -120 dB, so the result is the same as testing for zero first.
    float levelScale = 0.0f, levelFloor = 0.0f;
    bool rms = false;

    // Ramp targets.
    std::array<float, 4> audibleTarget {}, makeUpTarget {};
    float mixTarget = 1.0f, outputTarget = 1.0f;

    // Make-up gains and solo weights at rest stay at their targets for the whole block.
    bool bandRampsMoving = false;
    Float4 steadyMakeUp {}, steadyAudible {};

    bool sidechainOn = false;
    int sidechainChannels = 0;
    int ringLength = 0;
    const juce::AudioBuffer<float>* sidechain = nullptr;
};

/** The detectors' and envelopes' state while a block runs, the four bands side by side. */
struct KavriProcessor::DetectorState
{
    Float4 peak, rms, envelopeDb;
    Float4 reductionMin, levelMax; // over the block, for the meters
};

/** One chunk of at most 16 samples between the passes: band samples, detector inputs,
    gain reductions as gains, and the phase-mode fade. */
struct KavriProcessor::Chunk
{
    std::array<std::array<std::array<float, 4>, 2>, glideInterval> bands;
    std::array<Float4, glideInterval> detector, gain;
    std::array<float, glideInterval> modeFade;
};

//==============================================================================
void KavriProcessor::prepareEffect (double sampleRate, int)
{
    effectSampleRate = sampleRate;

    mainCrossover.setSampleRate (sampleRate);
    sidechainCrossover.setSampleRate (sampleRate);
    shelves.prepare (sampleRate);

    const bool slope24 = slopeParam->getIndex() == 1;
    slopeBlend.reset ((int) std::floor (shortRampSeconds * sampleRate));
    slopeBlend.setCurrentAndTargetValue (slope24 ? 1.0f : 0.0f);

    glideFrequencies = { -1.0f, -1.0f, -1.0f };
    glideCounter = 0;

    const auto longRamp = (int) std::floor (longRampSeconds * sampleRate);
    const auto shortRamp = (int) std::floor (shortRampSeconds * sampleRate);

    for (auto& ramp : bandGain)
        ramp.reset (longRamp);
    for (auto& ramp : bandAudible)
        ramp.reset (shortRamp);
    mixAmount.reset (longRamp);
    outputGain.reset (longRamp);
    shelfPathWeight.reset (shortRamp);

    const bool stereoInput = getBusCount (true) > 0 && getChannelCountOfBus (true, 0) >= 2;
    linearSplit.prepare (sampleRate, stereoInput ? 2 : 1);

    const auto ringLength = (size_t) linearSplit.getLatency() + 1;
    for (auto& ring : sidechainRings)
        ring.assign (ringLength, 0.0f);
    sidechainWritePos = 0;
    sidechainWasOn = false;

    // Design the kernels for the present crossovers right away (prepare left the split
    // with nothing designed, so this always runs the whole design).
    const auto targets = crossoverTargets (crossoverParams);
    linearSplit.restart (targets[0], targets[1], targets[2]);

    linearActive = phaseModeParam->getIndex() == 2;
    modeFade = 1.0f;
    modeMuteRemaining = 0;

    setEffectLatency (linearActive ? linearSplit.getLatency() : 0);
}

void KavriProcessor::resetEffect()
{
    mainCrossover.clearState();
    shelves.clear();
    linearSplit.reset();
    sidechainCrossover.clearState();

    for (auto& ring : sidechainRings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    sidechainWasOn = false;
    glideCounter = 0;
    rmsState = {};
    peakState = {};
    envelope = {};
    restartPending = true;
}

void KavriProcessor::processBypassed (juce::AudioBuffer<float>&)
{
    for (size_t b = 0; b < 4; ++b)
    {
        gainReductionDb[b].store (0.0f, std::memory_order_relaxed);
        bandLevelDb[b].store (minimumLevelDb, std::memory_order_relaxed);
    }
}

int KavriProcessor::latencyForCurrentParameters() const
{
    return phaseModeParam->getIndex() == 2 ? linearSplit.getLatency() : 0;
}

void KavriProcessor::switchLinear (bool on)
{
    linearActive = on;
    int latency = 0;

    if (on)
    {
        linearSplit.reset();
        latency = linearSplit.getLatency();
    }
    else
    {
        // The crossover and shelves stood still while the split ran: start them from rest.
        mainCrossover.clearState();
        shelves.clear();
    }

    modeMuteRemaining = latency;
    setEffectLatency (latency);
}

void KavriProcessor::setShelfFrequencies() noexcept
{
    shelves.setFrequencies (glideFrequencies);
}

std::array<float, 4> KavriProcessor::heardGainReduction (const std::array<float, 4>& reductionDb,
                                                         const std::array<float, 3>& frequencies,
                                                         float blend) const
{
    return DynamicShelves::heardGainReduction (reductionDb, frequencies, blend, effectSampleRate);
}

//==============================================================================
// The engine, one block: parameters, crossover glide and phase mode are settled for
// the block, then the block runs in chunks through the band split, detection and
// gain, and recombination with mix and output; last the meters are published.
void KavriProcessor::processEffect (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    auto block = readBlockParameters (main, sidechain);
    startCrossoverGlide (block);
    preparePhaseMode (block);
    prepareRamps (block);
    prepareSidechain (block);

    // The detectors too: after bypassed blocks they still hold the levels of the sound
    // from before them, and would squeeze what plays now for as long as the release.
    if (block.fresh)
    {
        peakState = {};
        rmsState = {};
        envelope = {};
    }

    DetectorState detectors { load (peakState), load (rmsState), load (envelope), splat (0.0f), splat (minimumLevelDb) };
    float* const channelData[2] { block.channels > 0 ? main.getWritePointer (0) : nullptr,
                                  block.channels > 1 ? main.getWritePointer (1) : nullptr };
    bool gliding = glideFrequencies != block.crossoverTargets;

    // The block runs in chunks of at most 16 samples, in three passes per chunk: band
    // split, detectors and gain computers, output. So each pass is a short loop whose
    // iterations the processor can overlap (the detectors' logarithms and powers of ten
    // of consecutive samples do not depend on each other). A chunk starts at every
    // glide step and at every phase-mode switch, so that each pass sees one set of
    // crossover frequencies and one split; the per-sample arithmetic and its order
    // within each state are those of a plain sample loop.
    Chunk chunk;

    for (int chunkStart = 0; chunkStart < block.numSamples;)
    {
        if (glideCounter == 0 && gliding)
            gliding = glideCrossovers (block.crossoverTargets, block.glideFactor);

        const int chunkLimit = std::min (block.numSamples - chunkStart, glideInterval - glideCounter);
        const int chunkLength = splitChunk (block, chunk, channelData, chunkStart, chunkLimit);

        // Only the position within the 16-sample glide cycle matters; a plain sample
        // count would overflow an int after about half a day at 48 kHz.
        glideCounter = (glideCounter + chunkLength) % glideInterval;

        detectChunk (block, chunk, detectors, chunkLength);
        recombineChunk (block, chunk, channelData, chunkStart, chunkLength);
        chunkStart += chunkLength;
    }

    store (peakState, detectors.peak);
    store (rmsState, detectors.rms);
    store (envelope, detectors.envelopeDb);
    publishMeters (block, detectors);
}

KavriProcessor::BlockSettings KavriProcessor::readBlockParameters (const juce::AudioBuffer<float>& main,
                                                                   const juce::AudioBuffer<float>* sidechain) const noexcept
{
    BlockSettings block;
    block.numChannels = main.getNumChannels();
    block.numSamples = main.getNumSamples();
    block.channels = std::min (block.numChannels, 2);
    block.sampleRate = (float) effectSampleRate;
    block.fresh = fresh;
    const auto sampleRate = block.sampleRate;

    const auto& targets = block.crossoverTargets = crossoverTargets (crossoverParams);
    block.glideFactor = std::exp (-(float) glideInterval / (glideTimeConstantSeconds * sampleRate));
    block.mode = phaseModeParam->getIndex();
    block.wantLinear = block.mode == 2;
    block.modeFadeStep = 1.0f / (modeFadeSeconds * sampleRate);

    for (size_t band = 0; band < 4; ++band)
    {
        block.solo[band] = bandParams[band].solo->get();
        block.anySolo = block.anySolo || block.solo[band];
    }

    block.rms = detectionParam->getIndex() == 1;
    block.levelScale = block.rms ? dbPerNeperPower : dbPerNeper;
    block.levelFloor = block.rms ? 1.0e-13f : 1.0e-7f;
    block.sumPath = block.mode != 0 || block.anySolo;
    block.slope24 = slopeParam->getIndex() == 1;

    for (size_t band = 0; band < 4; ++band)
    {
        const auto& parameters = bandParams[band];
        const auto lowHz = band == 0 ? lowestBandFloorHz : targets[band - 1];

        const auto periodMs = std::max (1000.0f / lowHz, shortestPeakHoldMs);
        const auto releaseShareMs = valueOf (*parameters.release) / releasePerPeakHold;
        const auto holdMs = releaseShareMs < periodMs ? periodMs : std::min (releaseShareMs, longestPeakHoldMs);
        block.peakDecay[band] = coefficientForMs (holdMs, sampleRate);

        const auto rmsMs = band == 0 ? lowBandRmsMs : std::max (rmsPeriodsMs / lowHz, shortestRmsMs);
        block.rmsCoefficient[band] = std::exp (-1.0f / (rmsMs * 0.001f * sampleRate));

        // A bypassed band asks for no reduction: with a slope of 0 both the knee and the
        // line above it are 0, so its envelope releases with the band's release time.
        block.slope[band] = parameters.bypass->get() ? 0.0f : 1.0f - 1.0f / std::max (valueOf (*parameters.ratio), 1.0f);
        block.threshold[band] = valueOf (*parameters.threshold);
        block.attackCoefficient[band] = coefficientForMs (valueOf (*parameters.attack), sampleRate);
        block.releaseCoefficient[band] = coefficientForMs (valueOf (*parameters.release), sampleRate);

        block.audibleTarget[band] = block.anySolo ? (block.solo[band] ? 1.0f : 0.0f) : 1.0f;
        block.makeUpTarget[band] = std::pow (10.0f, valueOf (*parameters.gain) / 20.0f);
    }

    block.mixTarget = valueOf (*mixParam) / 100.0f;
    block.outputTarget = std::pow (10.0f, valueOf (*outputParam) / 20.0f);

    block.sidechainOn = externalScParam->get();
    block.sidechain = sidechain;
    block.sidechainChannels = block.sidechainOn && sidechain != nullptr ? std::min (sidechain->getNumChannels(), 2) : 0;
    block.ringLength = (int) sidechainRings[0].size();
    // The split is sized for the bus of the last preparation; should a host change the
    // layout without preparing again, a channel beyond it stays unprocessed instead of
    // being written past the split's buffers.
    block.linearChannels = std::min (block.channels, linearSplit.getChannels());
    return block;
}

void KavriProcessor::startCrossoverGlide (const BlockSettings& block) noexcept
{
    // A fresh block, and the first, start at the targets.
    if (glideFrequencies[0] >= 0.0f && ! block.fresh)
        return;

    const auto& targets = block.crossoverTargets;
    glideFrequencies = targets;
    mainCrossover.setFrequencies (targets[0], targets[1], targets[2]);
    sidechainCrossover.setFrequencies (targets[0], targets[1], targets[2]);
    setShelfFrequencies();
}

bool KavriProcessor::glideCrossovers (const std::array<float, 3>& targets, float glideFactor) noexcept
{
    // A multiplicative step towards the targets; true while still gliding.
    bool gliding = false;

    for (size_t crossover = 0; crossover < 3; ++crossover)
    {
        auto& frequency = glideFrequencies[crossover];
        frequency *= std::pow (targets[crossover] / frequency, 1.0f - glideFactor);

        if (std::abs (frequency / targets[crossover] - 1.0f) < glideSnapTolerance)
            frequency = targets[crossover];

        gliding = gliding || frequency != targets[crossover];
    }

    mainCrossover.setFrequencies (glideFrequencies[0], glideFrequencies[1], glideFrequencies[2]);
    sidechainCrossover.setFrequencies (glideFrequencies[0], glideFrequencies[1], glideFrequencies[2]);
    setShelfFrequencies();
    return gliding;
}

void KavriProcessor::preparePhaseMode (const BlockSettings& block) noexcept
{
    const auto& targets = block.crossoverTargets;
    linearSplit.setTargetFrequencies (targets[0], targets[1], targets[2]);

    if (restartPending && block.fresh)
    {
        restartPending = false;
        linearSplit.restart (targets[0], targets[1], targets[2]);
    }

    if (block.fresh)
    {
        // A fresh block starts from rest: switch at once, without fade or mute. The split
        // in use starts empty too: after bypassed blocks it still holds the sound from
        // before them, which would come back out of whatever plays now.
        if (linearActive == block.wantLinear)
        {
            if (linearActive)
            {
                linearSplit.reset();
            }
            else
            {
                mainCrossover.clearState();
                shelves.clear();
            }
        }
        else
        {
            switchLinear (block.wantLinear);
        }

        modeFade = 1.0f;
        modeMuteRemaining = 0;
    }

    if (! linearActive)
        linearSplit.idleDesign (block.numSamples);
}

void KavriProcessor::prepareRamps (BlockSettings& block) noexcept
{
    const bool snap = block.fresh;

    if (snap)
    {
        slopeBlend.setCurrentAndTargetValue (block.slope24 ? 1.0f : 0.0f);
    }
    else
    {
        // A chain the blend has left stops running and keeps what it held; run again
        // later, it would bring that back, moved by every gain change made meanwhile.
        // So once the blend rests on one chain, the other starts from rest the next
        // time it is needed.
        if (! slopeBlend.isSmoothing())
        {
            if (! block.slope24 && slopeBlend.getCurrentValue() <= 0.0f)
                shelves.clear24();
            else if (block.slope24 && slopeBlend.getCurrentValue() >= 1.0f)
                shelves.clear12();
        }

        setRampTarget (slopeBlend, block.slope24 ? 1.0f : 0.0f);
    }

    block.need24 = block.slope24 || slopeBlend.isSmoothing() || slopeBlend.getCurrentValue() > 0.0f;

    for (size_t band = 0; band < 4; ++band)
    {
        setRampTarget (bandAudible[band], block.audibleTarget[band], snap);
        setRampTarget (bandGain[band], block.makeUpTarget[band], snap);
    }

    setRampTarget (shelfPathWeight, block.sumPath ? 0.0f : 1.0f, snap);
    setRampTarget (mixAmount, block.mixTarget, snap);
    setRampTarget (outputGain, block.outputTarget, snap);

    for (size_t band = 0; band < 4; ++band)
    {
        block.bandRampsMoving = block.bandRampsMoving || bandGain[band].isSmoothing() || bandAudible[band].isSmoothing();
        block.steadyMakeUp[band] = bandGain[band].getTargetValue();
        block.steadyAudible[band] = bandAudible[band].getTargetValue();
    }
}

void KavriProcessor::prepareSidechain (const BlockSettings& block) noexcept
{
    // The sidechain split starts from rest whenever the external sidechain is turned on,
    // and in a fresh block: the key it held from before bypassed blocks is no key now.
    if (block.sidechainOn && (! sidechainWasOn || block.fresh))
    {
        sidechainCrossover.clearState();
        for (auto& ring : sidechainRings)
            std::fill (ring.begin(), ring.end(), 0.0f);
    }

    sidechainWasOn = block.sidechainOn;
}

bool KavriProcessor::stepPhaseModeSwitch (const BlockSettings& block, bool chunkStarted) noexcept
{
    // Fade out, switch, stay silent for the new latency, fade in. False when the
    // switch is due and must start a chunk of its own.
    if (linearActive != block.wantLinear)
    {
        const auto faded = modeFade - block.modeFadeStep;

        if (faded <= 0.0f)
        {
            if (chunkStarted)
                return false;

            modeFade = 0.0f;
            switchLinear (block.wantLinear);
        }
        else
        {
            modeFade = faded;
        }
    }
    else if (modeMuteRemaining > 0)
    {
        --modeMuteRemaining;
    }
    else if (modeFade < 1.0f)
    {
        modeFade = std::min (modeFade + block.modeFadeStep, 1.0f);
    }

    return true;
}

int KavriProcessor::splitChunk (const BlockSettings& block, Chunk& chunk, float* const* channelData,
                                int chunkStart, int chunkLimit) noexcept
{
    // The phase-mode fade first: a switch only ever happens at a chunk's start, so the
    // whole chunk then runs through one split.
    int chunkLength = 0;

    for (; chunkLength < chunkLimit; ++chunkLength)
    {
        if (! stepPhaseModeSwitch (block, chunkLength > 0))
            break;

        chunk.modeFade[(size_t) chunkLength] = modeFade;
    }

    if (linearActive)
    {
        for (int offset = 0; offset < chunkLength; ++offset)
        {
            const int i = chunkStart + offset;
            auto& bands = chunk.bands[(size_t) offset];

            for (int ch = 0; ch < block.linearChannels; ++ch)
            {
                linearSplit.write (ch, channelData[ch][i]);

                auto& out = bands[(size_t) ch];
                out[0] = linearSplit.band (ch, 0);
                out[1] = linearSplit.band (ch, 1);
                out[2] = linearSplit.band (ch, 2);
                out[3] = linearSplit.delayedInput (ch) - (out[0] + out[1] + out[2]);
            }

            linearSplit.advance();
        }
    }
    else if (block.channels > 0)
    {
        // Both channels at once, the chunk in one call.
        mainCrossover.process (channelData[0] + chunkStart, block.channels > 1 ? channelData[1] + chunkStart : nullptr,
                               chunkLength, chunk.bands.data());
    }

    detectSidechain (block, chunk, chunkStart, chunkLength);
    return chunkLength;
}

void KavriProcessor::detectSidechain (const BlockSettings& block, Chunk& chunk, int chunkStart, int chunkLength) noexcept
{
    // The external sidechain split the same way; its largest magnitude over the
    // channels is the detector input.
    std::fill (chunk.detector.begin(), chunk.detector.begin() + chunkLength, splat (0.0f));

    if (! block.sidechainOn || block.ringLength <= 0)
        return;

    // In Linear mode the key is delayed like the main bands: the chunk's keys come out of
    // the rings, then go through the sidechain crossover in one call.
    const int delay = linearActive ? std::min (linearSplit.getLatency(), block.ringLength - 1) : 0;
    std::array<std::array<float, glideInterval>, 2> keys;

    for (int offset = 0; offset < chunkLength; ++offset)
    {
        int readPos = sidechainWritePos - delay;
        if (readPos < 0)
            readPos += block.ringLength;

        for (int ch = 0; ch < block.sidechainChannels; ++ch)
        {
            auto& ring = sidechainRings[(size_t) ch];
            ring[(size_t) sidechainWritePos] = block.sidechain->getSample (ch, chunkStart + offset);
            keys[(size_t) ch][(size_t) offset] = ring[(size_t) readPos];
        }

        if (++sidechainWritePos == block.ringLength)
            sidechainWritePos = 0;
    }

    if (block.sidechainChannels == 0)
        return;

    std::array<std::array<std::array<float, 4>, 2>, glideInterval> keyBands;
    sidechainCrossover.process (keys[0].data(), block.sidechainChannels > 1 ? keys[1].data() : nullptr, chunkLength, keyBands.data());

    for (int offset = 0; offset < chunkLength; ++offset)
        for (int ch = 0; ch < block.sidechainChannels; ++ch)
            chunk.detector[(size_t) offset] = max (chunk.detector[(size_t) offset], abs (loadVector (keyBands[(size_t) offset][(size_t) ch])));
}

void KavriProcessor::detectChunk (const BlockSettings& block, Chunk& chunk, DetectorState& detectors, int chunkLength) const noexcept
{
    // The four bands side by side. The bands' own detector input is formed here rather
    // than in the split, when the split's scalar stores are done and the bands load as
    // one vector.
    const auto peakDecay = load (block.peakDecay), rmsCoefficient = load (block.rmsCoefficient);
    const auto slope = load (block.slope), threshold = load (block.threshold);
    const auto attackCoefficient = load (block.attackCoefficient), releaseCoefficient = load (block.releaseCoefficient);
    const auto levelFloor = splat (block.levelFloor), floorDb = splat (minimumLevelDb);
    const int splitChannels = linearActive ? block.linearChannels : block.channels;

    auto peak = detectors.peak, rms = detectors.rms, envelopeDb = detectors.envelopeDb;
    auto reductionMin = detectors.reductionMin, levelMax = detectors.levelMax;

    // Three passes over the chunk, so that the long arithmetic of one sample (its
    // logarithm and knee, its power of ten) overlaps with that of the next instead of
    // waiting on it: the levels and the reductions the knee asks for, then attack and
    // release (the one chain from sample to sample), then the gains.
    std::array<Float4, glideInterval> wanted;

    for (int offset = 0; offset < chunkLength; ++offset)
    {
        auto detector = chunk.detector[(size_t) offset];

        if (! block.sidechainOn)
            for (int ch = 0; ch < splitChannels; ++ch)
                detector = max (detector, abs (loadVector (chunk.bands[(size_t) offset][(size_t) ch])));

        const auto square = detector * detector;
        peak = max (peak * peakDecay, detector);
        rms = (rms - square) * rmsCoefficient + square;

        const auto levelInput = max (block.rms ? 2.0f * rms : peak, levelFloor);
        const auto level = max (block.levelScale * logPositive (levelInput), floorDb);
        levelMax = max (levelMax, level);

        // The fixed soft knee (a bypassed band has slope 0: no reduction).
        const auto over = level - threshold;
        const auto knee = slope * (over + halfKneeDb) * (over + halfKneeDb) / twiceKneeDb;
        const auto above = slope * over;
        wanted[(size_t) offset] = select (over > halfKneeDb, above, select (over >= -halfKneeDb, knee, splat (0.0f)));
    }

    for (int offset = 0; offset < chunkLength; ++offset)
    {
        // Attack towards a higher target, release towards a lower one. Both are
        // formed and one is picked, which keeps the comparison off the chain from
        // one sample's envelope to the next.
        const auto target = wanted[(size_t) offset];
        const auto distance = envelopeDb - target;
        const auto attacked = distance * attackCoefficient + target;
        const auto released = distance * releaseCoefficient + target;
        envelopeDb = select (target > envelopeDb, attacked, released);
        reductionMin = min (reductionMin, -envelopeDb);
        chunk.gain[(size_t) offset] = -envelopeDb * nepersPerDb;
    }

    for (int offset = 0; offset < chunkLength; ++offset)
        chunk.gain[(size_t) offset] = expNormal (chunk.gain[(size_t) offset]);

    detectors = { peak, rms, envelopeDb, reductionMin, levelMax };
}

void KavriProcessor::recombineChunk (const BlockSettings& block, const Chunk& chunk, float* const* channelData,
                                     int chunkStart, int chunkLength) noexcept
{
    // Make-up and solo weights, then the dynamic shelves or the band sums, mix and output.
    // The block's settings are copied first: the output samples written below could
    // otherwise alias them, and they would be read again for every sample.
    const bool linear = linearActive; // a switch only ever happens at a chunk's start
    const auto steadyMakeUp = block.steadyMakeUp, steadyAudible = block.steadyAudible;
    const bool bandRampsMoving = block.bandRampsMoving, need24 = block.need24;
    const int channels = linear ? block.linearChannels : block.channels;

    // Two passes. The first takes each sample's ramp values and band gains and computes
    // the shelves' coefficients for them: these depend on nothing the shelves hold, so
    // their divisions and square roots overlap from sample to sample instead of holding
    // up the shelves of every sample. The second moves the shelves to each sample's
    // gains and forms the output, in the order of a plain sample loop.
    struct SampleValues
    {
        Float4 gain, audible;
        float mix, output, path, slope;
    };

    std::array<SampleValues, glideInterval> values;
    std::array<DynamicShelves::GainUpdate, glideInterval> shelfGains;

    for (int offset = 0; offset < chunkLength; ++offset)
    {
        auto& now = values[(size_t) offset];
        now.mix = mixAmount.getNextValue();
        now.output = outputGain.getNextValue();

        auto makeUp = steadyMakeUp;
        auto audible = steadyAudible;

        if (bandRampsMoving)
        {
            for (size_t band = 0; band < 4; ++band)
            {
                makeUp[band] = bandGain[band].getNextValue();
                audible[band] = bandAudible[band].getNextValue();
            }
        }

        now.gain = chunk.gain[(size_t) offset] * makeUp;
        now.audible = audible;
        now.path = shelfPathWeight.getNextValue();
        now.slope = slopeBlend.getNextValue();

        std::array<float, 4> gains;
        store (gains, now.gain);
        shelves.computeGains (gains, now.slope, need24, shelfGains[(size_t) offset]);
    }

    for (int offset = 0; offset < chunkLength; ++offset)
    {
        const int i = chunkStart + offset;
        const auto& now = values[(size_t) offset];
        const auto gain = now.gain, audible = now.audible;
        const auto mixNow = now.mix, pathNow = now.path, slopeNow = now.slope;

        shelves.applyGains (shelfGains[(size_t) offset], slopeNow, need24);

        // The weighted and unweighted band sums, band 1 to band 4.
        const auto& bands = chunk.bands[(size_t) offset];
        const auto weightedSums = [&] (int ch, float& wet, float& dry) {
            const auto bandSamples = loadVector (bands[(size_t) ch]);
            const auto wetTerms = bandSamples * gain * audible;
            const auto dryTerms = bandSamples * audible;
            wet = ((wetTerms[0] + wetTerms[1]) + wetTerms[2]) + wetTerms[3];
            dry = ((dryTerms[0] + dryTerms[1]) + dryTerms[2]) + dryTerms[3];
        };

        const auto outputNowFaded = now.output * chunk.modeFade[(size_t) offset];

        if (linear)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                float wet, dry;
                weightedSums (ch, wet, dry);
                channelData[ch][i] = ((wet - dry) * mixNow + dry) * outputNowFaded;
            }
        }
        else
        {
            // The shelves run both channels at once.
            float shelved[2] {};

            if (channels == 2)
                shelves.process (channelData[0][i], channelData[1][i], shelved[0], shelved[1], slopeNow, need24);
            else if (channels == 1)
                shelved[0] = shelves.process (0, channelData[0][i], slopeNow, need24);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto input = channelData[ch][i];
                const auto mixed = (shelved[ch] - input) * mixNow + input;

                if (pathNow >= 1.0f)
                {
                    channelData[ch][i] = mixed * outputNowFaded;
                    continue;
                }

                float wet, dry;
                weightedSums (ch, wet, dry);
                const auto sum = (wet - dry) * mixNow + dry;
                channelData[ch][i] = ((mixed - sum) * pathNow + sum) * outputNowFaded;
            }
        }
    }
}

void KavriProcessor::publishMeters (const BlockSettings& block, const DetectorState& detectors) noexcept
{
    std::array<float, 4> reductionMin, levelMaxDb;
    store (reductionMin, detectors.reductionMin);
    store (levelMaxDb, detectors.levelMax);

    // In Dynamic mode the listener hears the reductions through the shelves.
    if (block.mode == 0 && ! block.anySolo && ! linearActive)
        reductionMin = heardGainReduction (reductionMin, block.crossoverTargets, slopeBlend.getCurrentValue());

    for (size_t band = 0; band < 4; ++band)
    {
        gainReductionDb[band].store (reductionMin[band], std::memory_order_relaxed);
        bandLevelDb[band].store (levelMaxDb[band], std::memory_order_relaxed);
    }
}

} // namespace kavri
