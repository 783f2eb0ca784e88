#include "kavri/KavriProcessor.h"
#include "kavri/KavriEngineMath.h"
#include <cmath>

namespace kavri
{

namespace
{
    constexpr float minimumLevelDb = -120.0f;
    constexpr int glideInterval = 16;          // samples between two glide steps
    constexpr float minimumCrossoverRatio = 1.26f;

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

    /** The crossover frequencies the parameters ask for, kept at least a ratio
        of 1.26 apart so that neighbouring slopes never cross. */
    std::array<float, 3> crossoverTargets (float xover1, float xover2, float xover3) noexcept
    {
        const auto t1 = xover1;
        const auto t2 = std::max (xover2, minimumCrossoverRatio * t1);
        const auto t3 = std::max (xover3, minimumCrossoverRatio * t2);
        return { t1, t2, t3 };
    }

    /** Everything the per-sample loop needs that is fixed for one block. The
        per-band values are laid out side by side so that the band loops have
        no branches and can be vectorised. */
    struct BlockSettings
    {
        std::array<float, 4> peakDecay {}, rmsCoefficient {}, slope {}, threshold {};
        std::array<float, 4> attackCoefficient {}, releaseCoefficient {};

        // The detector level in dB is levelScale * ln (max (levelInput, levelFloor)),
        // floored at -120 dB: 20 log10 (peak) for peak detection and
        // 20 log10 (sqrt (2 rms)) = 10 log10 (2 rms) for RMS detection. The floors lie
        // below -120 dB, so the result is the same as testing for zero first.
        float levelScale = 0.0f, levelFloor = 0.0f;
        bool rms = false;
    };

    // 20 / ln 10 and 10 / ln 10: dB from natural logarithms; ln 10 / 20 turns dB into exponents.
    constexpr float dbPerNeper = 8.6858896380650365f;
    constexpr float dbPerNeperPower = 4.3429448190325182f;
    constexpr float nepersPerDb = 0.11512925464970229f;
} // namespace

//==============================================================================
void KavriProcessor::prepareEffect (double sampleRate, int)
{
    effectSampleRate = sampleRate;

    mainCrossover.setSampleRate (sampleRate);
    sidechainCrossover.setSampleRate (sampleRate);
    shelves.prepare (sampleRate);

    const bool slope24 = slopeParam->getIndex() == 1;
    slopeBlend.reset ((int) std::floor (0.02 * sampleRate));
    slopeBlend.setCurrentAndTargetValue (slope24 ? 1.0f : 0.0f);

    glideFrequencies = { -1.0f, -1.0f, -1.0f };
    glideCounter = 0;

    const auto longRamp = (int) std::floor (0.05 * sampleRate);
    const auto shortRamp = (int) std::floor (0.02 * sampleRate);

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
    const auto targets = crossoverTargets (valueOf (*crossoverParams[0]), valueOf (*crossoverParams[1]), valueOf (*crossoverParams[2]));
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
void KavriProcessor::processEffect (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    const int numChannels = main.getNumChannels();
    const int numSamples = main.getNumSamples();
    const int channels = std::min (numChannels, 2);
    const auto fs = (float) effectSampleRate;
    const bool snap = fresh;

    //==============================================================================
    // Block start: parameters, crossover targets, phase mode.
    const auto targets = crossoverTargets (valueOf (*crossoverParams[0]), valueOf (*crossoverParams[1]), valueOf (*crossoverParams[2]));

    if (glideFrequencies[0] < 0.0f || snap)
    {
        glideFrequencies = targets;
        mainCrossover.setFrequencies (targets[0], targets[1], targets[2]);
        sidechainCrossover.setFrequencies (targets[0], targets[1], targets[2]);
        setShelfFrequencies();
    }

    const auto glideFactor = std::exp (-(float) glideInterval / (0.015f * fs));

    const int mode = phaseModeParam->getIndex();
    const bool wantLinear = mode == 2;
    linearSplit.setTargetFrequencies (targets[0], targets[1], targets[2]);

    if (restartPending && snap)
    {
        restartPending = false;
        linearSplit.restart (targets[0], targets[1], targets[2]);
    }

    if (snap)
    {
        // A fresh block starts from rest: switch at once, without fade or mute.
        if (linearActive == wantLinear)
        {
            if (linearActive)
                linearSplit.reset();
        }
        else
        {
            switchLinear (wantLinear);
        }

        modeFade = 1.0f;
        modeMuteRemaining = 0;
    }

    if (! linearActive)
        linearSplit.idleDesign (numSamples);

    //==============================================================================
    // Block start: detectors, gain computers and ramps.
    std::array<bool, 4> solo {};
    bool anySolo = false;

    for (size_t b = 0; b < 4; ++b)
    {
        solo[b] = bandParams[b].solo->get();
        anySolo = anySolo || solo[b];
    }

    BlockSettings settings;
    settings.rms = detectionParam->getIndex() == 1;
    settings.levelScale = settings.rms ? dbPerNeperPower : dbPerNeper;
    settings.levelFloor = settings.rms ? 1.0e-13f : 1.0e-7f;

    const bool sumPath = mode != 0 || anySolo;
    const bool slope24 = slopeParam->getIndex() == 1;

    if (snap)
    {
        slopeBlend.setCurrentAndTargetValue (slope24 ? 1.0f : 0.0f);
    }
    else
    {
        // Once the blend rests on the 12 dB chain, the 24 dB sections start from
        // rest the next time they are needed.
        if (! slope24 && ! slopeBlend.isSmoothing() && slopeBlend.getCurrentValue() <= 0.0f)
            shelves.clear24();

        setRampTarget (slopeBlend, slope24 ? 1.0f : 0.0f);
    }

    const auto fadeStep = 1.0f / (0.01f * fs);
    const bool need24 = slope24 || slopeBlend.isSmoothing() || slopeBlend.getCurrentValue() > 0.0f;

    for (size_t b = 0; b < 4; ++b)
    {
        const auto& band = bandParams[b];
        const auto lowHz = b == 0 ? 50.0f : targets[b - 1];

        // The peak detector holds for one period of the band's lowest frequency,
        // longer with long releases, but never more than 20 ms.
        const auto periodMs = std::max (1000.0f / lowHz, 0.3f);
        const auto releaseShareMs = valueOf (*band.release) / 10.0f;
        const auto decayMs = releaseShareMs < periodMs ? periodMs : std::min (releaseShareMs, 20.0f);
        settings.peakDecay[b] = coefficientForMs (decayMs, fs);

        // RMS over 30 ms for the low band, one and a half periods of the lowest frequency above.
        const auto rmsMs = b == 0 ? 30.0f : std::max (1500.0f / lowHz, 1.0f);
        settings.rmsCoefficient[b] = std::exp (-1.0f / (rmsMs * 0.001f * fs));

        // A bypassed band asks for no reduction: with a slope of 0 both the knee and the
        // line above it are 0, so its envelope releases with the band's release time.
        settings.slope[b] = band.bypass->get() ? 0.0f : 1.0f - 1.0f / std::max (valueOf (*band.ratio), 1.0f);
        settings.threshold[b] = valueOf (*band.threshold);
        settings.attackCoefficient[b] = coefficientForMs (valueOf (*band.attack), fs);
        settings.releaseCoefficient[b] = coefficientForMs (valueOf (*band.release), fs);

        setRampTarget (bandAudible[b], anySolo ? (solo[b] ? 1.0f : 0.0f) : 1.0f, snap);
        setRampTarget (bandGain[b], std::pow (10.0f, valueOf (*band.gain) / 20.0f), snap);
    }

    setRampTarget (shelfPathWeight, sumPath ? 0.0f : 1.0f, snap);
    setRampTarget (mixAmount, valueOf (*mixParam) / 100.0f, snap);
    setRampTarget (outputGain, std::pow (10.0f, valueOf (*outputParam) / 20.0f), snap);

    const bool sidechainOn = externalScParam->get();
    const int sidechainChannels = sidechainOn && sidechain != nullptr ? std::min (sidechain->getNumChannels(), 2) : 0;

    if (sidechainOn && ! sidechainWasOn)
    {
        sidechainCrossover.clearState();
        for (auto& ring : sidechainRings)
            std::fill (ring.begin(), ring.end(), 0.0f);
    }

    sidechainWasOn = sidechainOn;

    // The per-sample band work runs on the four bands side by side.
    using namespace enginemath;
    auto reductionMin4 = splat (0.0f);
    auto levelMax = splat (minimumLevelDb);
    auto peak = load (peakState), rms = load (rmsState), envelopeDb = load (envelope);
    const auto peakDecay = load (settings.peakDecay), rmsCoefficient = load (settings.rmsCoefficient);
    const auto slope = load (settings.slope), threshold = load (settings.threshold);
    const auto attackCoefficient = load (settings.attackCoefficient), releaseCoefficient = load (settings.releaseCoefficient);
    const auto levelFloor = splat (settings.levelFloor), floorDb = splat (minimumLevelDb);

    // Make-up gains and solo weights at rest stay at their targets for the whole block.
    bool bandRampsMoving = false;
    Float4 steadyMakeUp, steadyAudible;

    for (size_t b = 0; b < 4; ++b)
    {
        bandRampsMoving = bandRampsMoving || bandGain[b].isSmoothing() || bandAudible[b].isSmoothing();
        steadyMakeUp[b] = bandGain[b].getTargetValue();
        steadyAudible[b] = bandAudible[b].getTargetValue();
    }

    const int ringLength = (int) sidechainRings[0].size();
    // The split is sized for the bus of the last preparation; should a host change the
    // layout without preparing again, a channel beyond it stays unprocessed instead of
    // being written past the split's buffers.
    const int linearChannels = std::min (channels, linearSplit.channels);
    bool gliding = glideFrequencies != targets;

    float* const channelData[2] { channels > 0 ? main.getWritePointer (0) : nullptr,
                                  channels > 1 ? main.getWritePointer (1) : nullptr };

    // The block runs in chunks of at most 16 samples, in three passes per chunk: band
    // split, detectors and gain computers, output. So each pass is a short loop whose
    // iterations the processor can overlap (the detectors' logarithms and powers of ten
    // of consecutive samples do not depend on each other). A chunk starts at every
    // glide step and at every phase-mode switch, so that each pass sees one set of
    // crossover frequencies and one split; the per-sample arithmetic and its order
    // within each state are those of a plain sample loop.
    std::array<std::array<std::array<float, 4>, 2>, glideInterval> chunkBands;
    std::array<Float4, glideInterval> chunkDetector, chunkGain;
    std::array<float, glideInterval> chunkFade;

    for (int chunkStart = 0; chunkStart < numSamples;)
    {
        // Crossover glide: a multiplicative step towards the targets every 16 samples.
        if (glideCounter == 0 && gliding)
        {
            gliding = false;

            for (size_t k = 0; k < 3; ++k)
            {
                auto& f = glideFrequencies[k];
                f *= std::pow (targets[k] / f, 1.0f - glideFactor);

                if (std::abs (f / targets[k] - 1.0f) < 0.001f)
                    f = targets[k];

                gliding = gliding || f != targets[k];
            }

            mainCrossover.setFrequencies (glideFrequencies[0], glideFrequencies[1], glideFrequencies[2]);
            sidechainCrossover.setFrequencies (glideFrequencies[0], glideFrequencies[1], glideFrequencies[2]);
            setShelfFrequencies();
        }

        const int chunkLimit = std::min (numSamples - chunkStart, glideInterval - glideCounter);
        int chunkLength = 0;

        //==============================================================================
        // Pass 1: phase-mode fade and switch, band split, detector input.
        for (; chunkLength < chunkLimit; ++chunkLength)
        {
            const int i = chunkStart + chunkLength;

            // Phase-mode switch: fade out, switch, stay silent for the new latency, fade in.
            if (linearActive != wantLinear)
            {
                const auto faded = modeFade - fadeStep;

                if (faded <= 0.0f)
                {
                    if (chunkLength > 0)
                        break;   // the switch starts the next chunk

                    modeFade = 0.0f;
                    switchLinear (wantLinear);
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
                modeFade = std::min (modeFade + fadeStep, 1.0f);
            }

            chunkFade[(size_t) chunkLength] = modeFade;
            auto& bands = chunkBands[(size_t) chunkLength];

            if (linearActive)
            {
                for (int ch = 0; ch < linearChannels; ++ch)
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
            else
            {
                for (int ch = 0; ch < channels; ++ch)
                    mainCrossover.process (ch, channelData[ch][i], bands[(size_t) ch]);
            }

            // The external sidechain split the same way; its largest magnitude over the
            // channels is the detector input.
            Float4 detector = splat (0.0f);

            if (sidechainOn)
            {
                if (ringLength > 0)
                {
                    // In Linear mode the key is delayed like the main bands.
                    const int delay = linearActive ? std::min (linearSplit.getLatency(), ringLength - 1) : 0;
                    int readPos = sidechainWritePos - delay;
                    if (readPos < 0)
                        readPos += ringLength;

                    for (int ch = 0; ch < sidechainChannels; ++ch)
                    {
                        auto& ring = sidechainRings[(size_t) ch];
                        ring[(size_t) sidechainWritePos] = sidechain->getSample (ch, i);

                        std::array<float, 4> keyBands;
                        sidechainCrossover.process (ch, ring[(size_t) readPos], keyBands);
                        detector = max (detector, abs (load (keyBands)));
                    }

                    if (++sidechainWritePos == ringLength)
                        sidechainWritePos = 0;
                }
            }

            chunkDetector[(size_t) chunkLength] = detector;
        }

        // Only the position within the 16-sample glide cycle matters; a plain sample
        // count would overflow an int after about half a day at 48 kHz.
        glideCounter = (glideCounter + chunkLength) % glideInterval;

        //==============================================================================
        // Pass 2: detectors and gain computers, the four bands side by side.
        // (The bands' own detector input is formed here rather than in pass 1, when
        // the band splits' scalar stores are done and the bands load as one vector.)
        const int splitChannels = linearActive ? linearChannels : channels;

        for (int n = 0; n < chunkLength; ++n)
        {
            auto detector = chunkDetector[(size_t) n];

            if (! sidechainOn)
                for (int ch = 0; ch < splitChannels; ++ch)
                    detector = max (detector, abs (loadVector (chunkBands[(size_t) n][(size_t) ch])));

            const auto square = detector * detector;
            peak = max (peak * peakDecay, detector);
            rms = (rms - square) * rmsCoefficient + square;

            const auto levelInput = max (settings.rms ? 2.0f * rms : peak, levelFloor);
            const auto level = max (settings.levelScale * logPositive (levelInput), floorDb);
            levelMax = max (levelMax, level);

            // Fixed 6 dB soft knee (a bypassed band has slope 0: no reduction).
            const auto over = level - threshold;
            const auto knee = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;
            const auto above = slope * over;
            auto wanted = select (over > 3.0f, above, select (over >= -3.0f, knee, splat (0.0f)));

            // Attack towards a higher target, release towards a lower one. Both are
            // formed and one is picked, which keeps the comparison off the chain from
            // one sample's envelope to the next.
            const auto distance = envelopeDb - wanted;
            const auto attacked = distance * attackCoefficient + wanted;
            const auto released = distance * releaseCoefficient + wanted;
            envelopeDb = select (wanted > envelopeDb, attacked, released);
            reductionMin4 = min (reductionMin4, -envelopeDb);
            chunkGain[(size_t) n] = expNormal (-envelopeDb * nepersPerDb);
        }

        //==============================================================================
        // Pass 3: make-up and solo weights, dynamic shelves, mix and output.
        const bool linear = linearActive;   // a switch only ever happens at a chunk's start

        for (int n = 0; n < chunkLength; ++n)
        {
            const int i = chunkStart + n;
            const auto mixNow = mixAmount.getNextValue();
            const auto outNow = outputGain.getNextValue();

            auto makeUp = steadyMakeUp;
            auto audible = steadyAudible;

            if (bandRampsMoving)
            {
                for (size_t b = 0; b < 4; ++b)
                {
                    makeUp[b] = bandGain[b].getNextValue();
                    audible[b] = bandAudible[b].getNextValue();
                }
            }

            const auto gain = chunkGain[(size_t) n] * makeUp;
            std::array<float, 4> gains;
            store (gains, gain);

            const auto pathNow = shelfPathWeight.getNextValue();
            const auto slopeNow = slopeBlend.getNextValue();

            shelves.updateGains (gains, slopeNow, need24);

            // The weighted and unweighted band sums, band 1 to band 4.
            const auto& bands = chunkBands[(size_t) n];
            const auto weightedSums = [&] (int ch, float& wet, float& dry)
            {
                const auto band = loadVector (bands[(size_t) ch]);
                const auto wetTerms = band * gain * audible;
                const auto dryTerms = band * audible;
                wet = ((wetTerms[0] + wetTerms[1]) + wetTerms[2]) + wetTerms[3];
                dry = ((dryTerms[0] + dryTerms[1]) + dryTerms[2]) + dryTerms[3];
            };

            const auto outG = outNow * chunkFade[(size_t) n];

            if (linear)
            {
                for (int ch = 0; ch < linearChannels; ++ch)
                {
                    float wet, dry;
                    weightedSums (ch, wet, dry);
                    channelData[ch][i] = ((wet - dry) * mixNow + dry) * outG;
                }
            }
            else
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto x = channelData[ch][i];
                    const auto shelved = shelves.process (ch, x, slopeNow, need24);
                    const auto mixed = (shelved - x) * mixNow + x;

                    if (pathNow >= 1.0f)
                    {
                        channelData[ch][i] = mixed * outG;
                        continue;
                    }

                    float wet, dry;
                    weightedSums (ch, wet, dry);
                    const auto sum = (wet - dry) * mixNow + dry;
                    channelData[ch][i] = ((mixed - sum) * pathNow + sum) * outG;
                }
            }
        }

        chunkStart += chunkLength;
    }

    store (peakState, peak);
    store (rmsState, rms);
    store (envelope, envelopeDb);

    std::array<float, 4> reductionMin, levelMaxDb;
    store (reductionMin, reductionMin4);
    store (levelMaxDb, levelMax);

    //==============================================================================
    // Block end: publish the meters.
    if (mode == 0 && ! anySolo && ! linearActive)
        reductionMin = heardGainReduction (reductionMin, targets, slopeBlend.getCurrentValue());

    for (size_t b = 0; b < 4; ++b)
    {
        gainReductionDb[b].store (reductionMin[b], std::memory_order_relaxed);
        bandLevelDb[b].store (levelMaxDb[b], std::memory_order_relaxed);
    }
}

} // namespace kavri
