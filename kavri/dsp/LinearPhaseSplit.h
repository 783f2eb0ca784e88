#pragma once

#include "kavri/dsp/RealFft.h"
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace kavri
{

/** The band split of the "Linear" phase mode.

    Splits one or two channels into four bands with linear-phase FIR kernels whose
    magnitudes are those of fourth-order Linkwitz-Riley filters. Bands 1 to 3 are
    filtered; band 4 is the delayed input minus the other three, so the four bands
    always add up to the input delayed by N/2 + L samples.

    The kernels are designed here from their target magnitudes with a radix-2 inverse
    transform of our own, cut into small slices that run a few at a time as samples
    arrive; a finished set is crossfaded in over one block of L samples.

    The convolution is partitioned in two sizes, so that every stretch of samples
    carries about the same work:
      - the head, the kernels' first L taps, in partitions of H = L/8 samples (at least
        32): each sub-block of H input samples is transformed and convolved once it is
        complete, and its output is due H to L samples later;
      - the tail, taps L..N-1, in partitions of L: the tail of an output block needs
        only input blocks that were complete a whole block earlier, so its transforms
        and products are computed during the block before it is read.
    Both add into the output block that is read during the next L samples, which gives
    the latency of one partition L plus the kernels' centre delay N/2. All this work,
    and the design's, runs in small steps paced by the samples as they arrive.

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

    /** The design work for a block of numSamples while the split is not running, so
        that a later switch into Linear mode finds kernels for the current frequencies. */
    void idleDesign (int numSamples) noexcept;

    /** The crossover frequencies wanted; set by the processor every block. */
    void setTargetFrequencies (float f1, float f2, float f3) noexcept;

    /** N/2 + L samples: the kernels' centre delay plus one partition. */
    int getLatency() const noexcept { return kernelLength / 2 + partitionLength; }

    /** The channels prepared for, 1 or 2: the caller writes and reads no others. */
    int getChannels() const noexcept { return channels; }

    //==============================================================================
    // Sample access, channel < channels.
    void write (int channel, float x) noexcept
    {
        jassert (channel < channels);
        inputBlocks[(size_t) channel][(size_t) (2 * partitionLength + blockPos)] = x;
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
    using Frequencies = std::array<float, 3>;

    /** One slice of a design job: a stretch of the target spectrum, of one butterfly
        stage, of the kernel taps, or one partition's transform. */
    struct DesignSlice
    {
        enum class Kind : std::uint8_t
        {
            fill,
            stage,
            extract,
            tailPartition,
            headPartition
        };

        Kind kind;
        int kernel;
        int first, end; // fill: bins; stage: butterflies; extract: taps; partitions: the partition
        int stage;
        int cost; // estimated work, in units of about half a nanosecond
    };

    /** What tests and benchmarks measure of the split's inside: its sizes, kernels and
        the progress of its design and convolution. The numbers are taken at the call;
        the buffers are the split's own, read in place. The processor reads none of it. */
    struct Inspection
    {
        int kernelOrder, kernelLength, partitionOrder, partitionLength, partitionCount, binCount;
        int headLength, headCount;
        int tailFftSize, headFftSize, ringSize;
        int stagesPerStep, stepsPerKernel, designBlocks;

        const std::array<std::vector<float>, 3>& kernels;
        const std::array<std::vector<float>, 2>& tailKernelSpectra;
        const std::array<std::vector<float>, 2>& headKernelSpectra;
        int activeSet;
        const std::vector<float>& tailInputSpectra;
        const std::vector<float>& headInputSpectra;
        const std::array<std::vector<float>, 2>& tailAccumulators;
        bool crossfading;
        int blockPos, tailStep;

        Frequencies targetFrequencies, designedFrequencies, activeFrequencies, candidateFrequencies;
        bool designBusy, newSetPending;
        const std::vector<DesignSlice>& designSlices;
        std::int64_t designCost, designCostDone;
        int designStep;
    };

    Inspection inspect() const noexcept;

private:
    using Complex = std::complex<float>;

    double sampleRate = 48000.0;
    int channels = 2;

    // Kernels of N taps; tail partitions of L, head partitions of H.
    int kernelOrder = 13;
    int kernelLength = 8192;
    int partitionOrder = 9;
    int partitionLength = 512;
    int partitionCount = 16;
    int binCount = 513;
    int headLength = 64;
    int headCount = 8;
    int headBinCount = 65;
    RealFft tailFft, headFft; // 2L and 2H points

    // The design transform and its pacing. A job is a fixed sequence of slices. While
    // the split runs, a job started at the end of a block is complete designBlocks - 1
    // blocks later and crossfaded in over the block after that; idle, a job takes
    // designBlocks * L samples of idle design.
    std::vector<Complex> designBuffer;
    std::vector<Complex> twiddles;
    std::vector<int> bitReverse;
    std::vector<float> taper; // raised-cosine weights of the N/8 outer taps
    int stagesPerStep = 2;    // the job's length: about 40000 butterflies per block,
    int stepsPerKernel = 10;  // and 16 partition transforms
    int designBlocks = 33;
    std::vector<DesignSlice> designSlices;
    std::int64_t designCost = 0; // of all slices
    int designStep = 0;          // the next slice
    std::int64_t designCostDone = 0;
    std::int64_t designClock = 0; // the job's time: designBlocks * (designBlocks - 1) * L at its end
    std::array<std::vector<float>, 3> kernels;

    // Two kernel sets, each the spectra of every kernel's partitions: tail partitions
    // 1..P-1 (L + 1 bins) and head partitions 0..Q-1 (H + 1 bins), split layout.
    std::array<std::vector<float>, 2> tailKernelSpectra, headKernelSpectra;
    int activeSet = 0;
    int pendingSet = 1;

    // Frequency-domain delay lines: per channel the spectra of the last P - 1 input
    // blocks and of the last Q input sub-blocks.
    std::vector<float> tailInputSpectra, headInputSpectra;
    int tailSlot = 0, headSlot = 0; // slot of the newest spectrum

    // Output blocks hold bands 1..3 of a block, 3L values per channel: the one being
    // read, and the next one, being computed. While a crossfade runs, the old kernel set's
    // share goes into the "Old" blocks, and the two are mixed once complete.
    std::array<std::vector<float>, 2> inputBlocks; // 3L: the last three input blocks, the current one last
    std::array<std::vector<float>, 2> outputBlocks, outputBlocksOld;
    std::array<std::vector<float>, 2> nextBlocks, nextBlocksOld;
    std::array<std::vector<float>, 2> delayRings;
    std::vector<float> timeBuffer;                      // 2L
    std::array<std::vector<float>, 2> tailAccumulators; // per kernel set in use: per channel and band L + 1 bins
    std::vector<float> headAccumulator;                 // H + 1 bins
    std::array<int, 2> accumulatorSet { 0, 0 };         // new set, old set
    bool crossfading = false;
    int blockPos = 0;
    std::uint32_t blockCount = 0; // blocks since the last reset
    int ringWritePos = 0;
    int ringSize = 1;

    /** The head's work for one completed sub-block: the transforms of its input, then
        per kernel set, channel and band the products and the inverse transform. Due by
        the time its output is read, H to L samples later. */
    struct HeadJob
    {
        std::uint32_t block;
        int subBlock;
        bool crossfade;
        std::array<int, 2> sets;
        int slot; // its spectra in the delay line
        int step;
    };

    // The work while the split runs, spread over the samples: head jobs first (their
    // output is due soonest), then the tail's steps (the transforms of an input block,
    // the products of the partitions, the inverse transforms; due by the block's end),
    // then design slices. Every sample earns workRate units of credit, and the next
    // step runs once the credit covers it.
    std::vector<HeadJob> headJobs; // a ring
    int headJobFront = 0, headJobCount = 0;
    int tailStep = 0;
    std::int64_t workRate = 0;
    std::int64_t workCredit = 0; // times L
    int forwardCost = 0, productCost = 0, inverseCost = 0, headForwardCost = 0, headProductCost = 0;

    Frequencies targetFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies designedFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies jobFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies pendingFrequencies { -1.0f, -1.0f, -1.0f };
    Frequencies activeFrequencies { -1.0f, -1.0f, -1.0f };
    int stableSamples = 0;
    Frequencies candidateFrequencies { -1.0f, -1.0f, -1.0f };
    bool designBusy = false;
    bool newSetPending = false;

    // The steps of prepare, in their order.
    void chooseSizes();
    void prepareDesignTables();
    void allocateSignalBuffers();
    void buildDesignSlices();
    void forgetDesigns() noexcept;

    void startJob() noexcept;
    /** Runs the design job to its end at once. */
    void finishDesign() noexcept;
    void activatePendingSet() noexcept;
    void restartAccumulation() noexcept;
    void progressDesign (std::int64_t ticks) noexcept;
    std::int64_t designClockEnd() const noexcept { return (std::int64_t) designBlocks * (designBlocks - 1) * partitionLength; }
    void runSlice (const DesignSlice& slice) noexcept;
    void fillTargetSpectrum (const DesignSlice& slice) noexcept;
    void runButterflies (const DesignSlice& slice) noexcept;
    void extractKernelTaps (const DesignSlice& slice) noexcept;
    void transformKernelPartition (const DesignSlice& slice) noexcept;
    void endJob() noexcept;

    int tailStepCount() const noexcept;
    std::int64_t tailStepCost (int step) const noexcept;
    int headStepCount (const HeadJob& job) const noexcept;
    std::int64_t headStepCost (const HeadJob& job) const noexcept;
    void beginBlockWork() noexcept;
    void runWork() noexcept;
    void runTailStep (int step) noexcept;
    void runHeadStep (HeadJob& job) noexcept;
    void finishHeadJobs (bool dueOnly) noexcept;
    void mixCrossfade (std::vector<float>& incoming, const std::vector<float>& outgoing, int first, int end) noexcept;
    void endBlock() noexcept;

    // The raised-cosine weights of the one-block crossfade, L values.
    std::vector<float> crossfadeRamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearPhaseSplit)
};

} // namespace kavri
