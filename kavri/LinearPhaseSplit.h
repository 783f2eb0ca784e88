#pragma once

#include <juce_dsp/juce_dsp.h>
#include <array>
#include <complex>
#include <memory>
#include <vector>

namespace kavri
{

/** The band split of the "Linear" phase mode.

    Splits one or two channels into four bands with linear-phase FIR kernels whose
    magnitudes are those of fourth-order Linkwitz-Riley filters. Bands 1 to 3 are
    filtered; band 4 is the delayed input minus the other three, so the four bands
    always add up to the input delayed by N/2 + L samples.

    The kernels are designed here from their target magnitudes with a radix-2 inverse
    transform of our own, cut into small steps so that no audio block carries a large
    computation; a finished set is crossfaded in over one block. The convolution is a
    uniformly partitioned overlap-save convolution whose partition products are spread
    over the samples of each block.

    Per sample the caller writes every channel's input (write), reads the bands
    (band, delayedInput) and then calls advance() once.

    Everything is allocated in prepare(); all other calls are real-time safe.
*/
class LinearPhaseSplit
{
public:
    LinearPhaseSplit() = default;

    /** Sizes kernels, partitions and every buffer for the sample rate. Allocates. */
    void prepare (double sampleRate, int channelCount);

    /** Clears the signal history; keeps the kernels and any design job. */
    void reset() noexcept;

    /** Designs kernels for these crossover frequencies at once and makes them active. */
    void restart (float f1, float f2, float f3) noexcept;

    /** One sample step, after the input of every channel was written. */
    void advance() noexcept;

    /** Runs up to this many steps of the design job. */
    void stepDesign (int steps) noexcept;

    /** The design step for a block of numSamples while the split is not running, so
        that a later switch into Linear mode finds kernels for the current frequencies. */
    void idleDesign (int numSamples) noexcept;

    /** The crossover frequencies wanted; set by the processor every block. */
    void setTargetFrequencies (float f1, float f2, float f3) noexcept;

    /** N/2 + L samples: the kernels' centre delay plus one partition. */
    int getLatency() const noexcept { return kernelLength / 2 + partitionLength; }

    //==============================================================================
    // Sample access, channel < channels.
    void write (int channel, float x) noexcept
    {
        jassert (channel < channels);
        inputBlocks[(size_t) channel][(size_t) (partitionLength + blockPos)] = x;
        delayRings[(size_t) channel][(size_t) ringWritePos] = x;
    }

    float delayedInput (int channel) const noexcept
    {
        jassert (channel < channels);
        const auto index = (ringWritePos - partitionLength - kernelLength / 2) & (ringSize - 1);
        return delayRings[(size_t) channel][(size_t) index];
    }

    float band (int channel, int k) const noexcept
    {
        return outputBlocks[(size_t) channel][(size_t) (k * partitionLength + blockPos)];
    }

    //==============================================================================
    // Internal steps, public for the tests.
    void fillSpectrum (int kernel) noexcept;
    void convolveBlock() noexcept;
    void accumulatePart (int partition) noexcept;

    //==============================================================================
    using Complex = std::complex<float>;
    using Frequencies = std::array<float, 3>;

    double sampleRate = 48000.0;
    int channels = 2;
    int kernelOrder = 13;
    int kernelLength = 8192;
    int partitionOrder = 9;
    int partitionLength = 512;
    int partitionCount = 16;
    int binCount = 513;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<Complex> designBuffer;
    std::vector<Complex> twiddles;
    std::vector<int> bitReverse;
    int stagesPerStep = 2;
    int stepsPerKernel = 10;
    std::array<std::vector<float>, 3> kernels;
    std::array<std::vector<float>, 2> kernelSpectra;
    int activeSet = 0;
    int pendingSet = 1;
    std::vector<float> inputSpectra;
    std::array<std::vector<float>, 2> inputBlocks;
    std::array<std::vector<float>, 2> outputBlocks;
    std::array<std::vector<float>, 2> delayRings;
    std::vector<float> fftBuffer;
    std::array<std::vector<float>, 2> accumulators;
    std::array<int, 2> accumulatorSet { 0, 0 };
    int partsDone = 0;
    bool crossfading = false;
    int blockPos = 0;
    int spectrumHead = 0;
    int ringWritePos = 0;
    int ringSize = 1;
    Frequencies targetFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies designedFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies jobFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies pendingFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies activeFrequencies { -1.0f, -1.0f, -1.0f };
    int designStep = 0;
    int idleStepSamples = 0;
    int stableSamples = 0;
    Frequencies candidateFrequencies { -1.0f, -1.0f, -1.0f };
    bool designBusy = false;
    bool newSetPending = false;

private:
    void startJob() noexcept;
    void activatePendingSet() noexcept;
    void restartAccumulation() noexcept;
    void runStages (int firstStage, int endStage) noexcept;
    void extractKernel (int kernel) noexcept;
    void transformPartitions (int set, int first, int end) noexcept;

    // The raised-cosine weights of the one-block crossfade, L values.
    std::vector<float> crossfadeRamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearPhaseSplit)
};

} // namespace kavri
