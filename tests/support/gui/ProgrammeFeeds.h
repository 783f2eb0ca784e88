#pragma once

// The audio side of the framework's further displays, played by a test: programme
// material run through a simple compressor, written into the feeds the displays read
// (level meter source, atomic levels, history and scope queues, loudness results) one
// display frame at a time.

#include "support/Programme.h"
#include "velko_plugin/DisplayFeeds.h"
#include "velko_plugin/Meters.h"

#include <deque>

namespace testsupport
{

class ProgrammeFeeds
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int samplesPerFrame = 800; // one display frame at 60 Hz
    static constexpr float thresholdDb = -16.0f, ratio = 3.0f;

    velko::LevelMeterSource meter;
    velko::AtomicLevel inputLevel, gainChange;
    std::unique_ptr<velko::HistoryFifo> history = std::make_unique<velko::HistoryFifo>();
    std::unique_ptr<velko::StereoScopeFifo> scope = std::make_unique<velko::StereoScopeFifo>();
    velko::LoudnessMeter loudness;

    explicit ProgrammeFeeds (int seconds = 8) : signal (programme ((int) (seconds * sampleRate), sampleRate)) {}

    /** The compressor's static curve: output level for an input level, in dB. */
    static float curve (float inputDb)
    {
        return inputDb <= thresholdDb ? inputDb : thresholdDb + (inputDb - thresholdDb) / ratio;
    }

    /** One display frame of audio: every feed gets what the audio side would write. */
    void runFrame()
    {
        juce::AudioBuffer<float> block (2, samplesPerFrame);
        for (int i = 0; i < samplesPerFrame; ++i)
        {
            const auto at = (size_t) ((position + i) % (int) signal.left.size());
            block.setSample (0, i, signal.left[at]);
            block.setSample (1, i, signal.right[at]);
        }
        position = (position + samplesPerFrame) % (int) signal.left.size();

        meter.feed (block, 2, samplesPerFrame);
        scope->push (block.getReadPointer (0), block.getReadPointer (1), samplesPerFrame);

        // Two history frames per display frame (120 per second), each on half the block.
        for (int half = 0; half < 2; ++half)
        {
            const auto start = half * samplesPerFrame / 2;
            const auto peakDb = gainToDb (juce::jmax (block.getMagnitude (0, start, samplesPerFrame / 2),
                                                      block.getMagnitude (1, start, samplesPerFrame / 2)));
            const auto rmsDb = gainToDb (0.5f * (block.getRMSLevel (0, start, samplesPerFrame / 2) + block.getRMSLevel (1, start, samplesPerFrame / 2)));
            const auto wanted = curve (peakDb) - peakDb;
            const auto coefficient = wanted < reduction ? 0.5f : 0.06f; // fast attack, slow release
            reduction += (wanted - reduction) * coefficient;

            history->push ({ rmsDb, rmsDb + reduction, reduction, peakDb });
            inputLevel.db = rmsDb;
            gainChange.db = reduction;
        }

        updateLoudness (block);
    }

private:
    static float gainToDb (float gain) { return gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), -120.0f) : -120.0f; }

    // A rough loudness (mean square of both channels, no K-weighting or gating) over
    // the usual windows, enough to give the readout plausible, moving numbers.
    void updateLoudness (const juce::AudioBuffer<float>& block)
    {
        double sum = 0.0;
        float blockPeak = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            const auto* x = block.getReadPointer (c);
            for (int i = 0; i < samplesPerFrame; ++i)
                sum += (double) x[i] * x[i];
            blockPeak = juce::jmax (blockPeak, block.getMagnitude (c, 0, samplesPerFrame));
        }

        energies.push_back (sum / samplesPerFrame);
        if (energies.size() > 180) // 3 s of frames
            energies.pop_front();
        totalEnergy += sum / samplesPerFrame;
        ++totalFrames;

        const auto lufs = [] (double meanSquare) { return (float) (-0.691 + 10.0 * std::log10 (std::max (meanSquare, 1.0e-12))); };
        const auto mean = [this] (size_t frames) {
            double s = 0.0;
            const auto n = std::min (frames, energies.size());
            for (size_t i = energies.size() - n; i < energies.size(); ++i)
                s += energies[i];
            return s / (double) n;
        };

        const auto momentary = lufs (mean (24)); // 400 ms
        const auto shortTerm = lufs (mean (180));
        loudness.momentaryLufs = momentary;
        loudness.shortTermLufs = shortTerm;
        loudness.integratedLufs = lufs (totalEnergy / totalFrames);
        loudness.maxMomentaryLufs = juce::jmax (loudness.maxMomentaryLufs.load(), momentary);
        loudness.maxTruePeakDb = juce::jmax (loudness.maxTruePeakDb.load(), gainToDb (blockPeak));
        lowestShortTerm = juce::jmin (lowestShortTerm, shortTerm);
        highestShortTerm = juce::jmax (highestShortTerm, shortTerm);
        loudness.rangeLu = totalFrames > 180 ? highestShortTerm - lowestShortTerm : 0.0f;
    }

    StereoSignal signal;
    int position = 0;
    float reduction = 0.0f;
    std::deque<double> energies;
    double totalEnergy = 0.0;
    int totalFrames = 0;
    float lowestShortTerm = 0.0f, highestShortTerm = -120.0f;
};

} // namespace testsupport
