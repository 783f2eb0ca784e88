#include "kavri/dsp/LinearPhaseSplit.h"

#include <algorithm>
#include <cmath>

namespace kavri
{

namespace
{
    // acc (+)= x * h over n complex bins, all three in split layout (real parts, then
    // imaginary parts). Written out by hand so that it vectorises: std::complex's
    // product carries the NaN recovery of C's Annex G.
    template <bool accumulate>
    void multiply (float* __restrict accRe, float* __restrict accIm,
                   const float* __restrict xRe, const float* __restrict xIm,
                   const float* __restrict hRe, const float* __restrict hIm,
                   int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const auto re = xRe[i] * hRe[i] - xIm[i] * hIm[i];
            const auto im = xRe[i] * hIm[i] + xIm[i] * hRe[i];
            accRe[i] = accumulate ? accRe[i] + re : re;
            accIm[i] = accumulate ? accIm[i] + im : im;
        }
    }

    void add (float* __restrict destination, const float* __restrict source, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            destination[i] += source[i];
    }

    void zero (std::vector<float>& v) noexcept
    {
        std::fill (v.begin(), v.end(), 0.0f);
    }

    constexpr LinearPhaseSplit::Frequencies unset { -1.0f, -1.0f, -1.0f };

    //==============================================================================
    // Estimated work of each kind of step, in units of about half a nanosecond on a
    // present-day x86 core (measured once). Only their proportions matter: they decide
    // how the work of a block or of a design job is spread over its samples.
    int transformCost (int points) noexcept
    {
        const auto half = points / 2;
        return 3 * half * juce::roundToInt (std::log2 ((double) half)) + 4 * half;
    }

    constexpr int costPerBin = 1;     // one complex product and sum
    constexpr int costPerTarget = 12; // one bin of a target spectrum (divisions)
    constexpr int costPerButterfly = 3;
    constexpr int costPerTap = 2;

    // Slices of a design job: each a few microseconds of work.
    constexpr int binsPerFillSlice = 512;
    constexpr int butterfliesPerSlice = 1024;
    constexpr int tapsPerExtractSlice = 2048;
} // namespace

//==============================================================================
void LinearPhaseSplit::prepare (double newSampleRate, int channelCount)
{
    sampleRate = newSampleRate;
    channels = channelCount < 2 ? 1 : 2;

    chooseSizes();
    prepareDesignTables();
    allocateSignalBuffers();
    buildDesignSlices();
    forgetDesigns();
    reset();
}

// Kernel, partition and head lengths for the rate, their transforms, and the estimated
// costs that pace the work.
void LinearPhaseSplit::chooseSizes()
{
    // The kernel spans at least 0.17 s, so that a 30 Hz crossover still fits.
    kernelOrder = juce::jlimit (10, 16, (int) std::ceil (std::log2 (0.17 * sampleRate)));
    kernelLength = 1 << kernelOrder;

    // Partitions of about 10.7 ms; std::round rounds halves away from zero.
    partitionOrder = juce::jlimit (6, 9, (int) std::round (std::log2 (sampleRate * 512.0 / 48000.0)));
    partitionLength = 1 << partitionOrder;
    partitionCount = kernelLength / partitionLength;
    binCount = partitionLength + 1;

    // Head partitions of an eighth of a partition (64 samples from 44.1 kHz up), never
    // so short that a transform costs more in overhead than in work.
    headLength = std::max (partitionLength / 8, 32);
    headCount = partitionLength / headLength;
    headBinCount = headLength + 1;

    tailFft.prepare (partitionOrder + 1);
    headFft.prepare (juce::roundToInt (std::log2 (headLength)) + 1);
    forwardCost = transformCost (2 * partitionLength);
    inverseCost = transformCost (2 * partitionLength) + partitionLength;
    productCost = channels * 3 * binCount * costPerBin;
    headForwardCost = transformCost (2 * headLength);
    headProductCost = headCount * headBinCount * costPerBin + transformCost (2 * headLength) + headLength;
}

// The input's history in both domains, the output blocks, accumulators and work queues.
void LinearPhaseSplit::allocateSignalBuffers()
{
    const auto L = (size_t) partitionLength;
    const auto tailParts = (size_t) partitionCount - 1;
    const auto Q = (size_t) headCount;

    tailInputSpectra.assign ((size_t) channels * tailParts * (size_t) binCount * 2, 0.0f);
    headInputSpectra.assign ((size_t) channels * Q * (size_t) headBinCount * 2, 0.0f);

    ringSize = juce::nextPowerOfTwo (kernelLength / 2 + partitionLength + 1);

    for (size_t c = 0; c < 2; ++c)
    {
        const bool used = (int) c < channels;
        inputBlocks[c].assign (used ? 3 * L : 0, 0.0f);
        outputBlocks[c].assign (used ? 3 * L : 0, 0.0f);
        outputBlocksOld[c].assign (used ? 3 * L : 0, 0.0f);
        nextBlocks[c].assign (used ? 3 * L : 0, 0.0f);
        nextBlocksOld[c].assign (used ? 3 * L : 0, 0.0f);
        delayRings[c].assign (used ? (size_t) ringSize : 0, 0.0f);
    }

    timeBuffer.assign (2 * L, 0.0f);

    for (auto& accumulator : tailAccumulators)
        accumulator.assign ((size_t) channels * 3 * (size_t) binCount * 2, 0.0f);

    headAccumulator.assign ((size_t) headBinCount * 2, 0.0f);

    // Jobs of at most a block and a half can be waiting: each is due a block after it.
    headJobs.assign (2 * Q + 2, {});

    crossfadeRamp.resize (L);

    for (size_t m = 0; m < L; ++m)
        crossfadeRamp[m] = 0.5f - 0.5f * std::cos (((float) m + 0.5f) * juce::MathConstants<float>::pi / (float) L);
}

// The kernel sets were just zeroed, so nothing is designed any more: a job left over from
// other sizes would run out of its buffers, and a restart with the previous frequencies
// must design again rather than keep empty kernels.
void LinearPhaseSplit::forgetDesigns() noexcept
{
    activeSet = 0;
    pendingSet = 1;
    targetFrequencies = unset;
    designedFrequencies = unset;
    jobFrequencies = unset;
    pendingFrequencies = unset;
    activeFrequencies = unset;
    candidateFrequencies = unset;
    designStep = 0;
    designCostDone = 0;
    designClock = 0;
    stableSamples = 0;
    designBusy = false;
    newSetPending = false;
}

void LinearPhaseSplit::buildDesignSlices()
{
    using Kind = DesignSlice::Kind;
    const auto N = kernelLength;
    designSlices.clear();

    for (int q = 0; q < 3; ++q)
    {
        for (int first = 0; first <= N / 2; first += binsPerFillSlice)
        {
            const auto end = std::min (first + binsPerFillSlice, N / 2 + 1);
            designSlices.push_back ({ Kind::fill, q, first, end, 0, (end - first) * costPerTarget });
        }

        for (int stage = 0; stage < kernelOrder; ++stage)
            for (int first = 0; first < N / 2; first += butterfliesPerSlice)
            {
                const auto end = std::min (first + butterfliesPerSlice, N / 2);
                designSlices.push_back ({ Kind::stage, q, first, end, stage, (end - first) * costPerButterfly });
            }

        for (int first = 0; first < N; first += tapsPerExtractSlice)
        {
            const auto end = std::min (first + tapsPerExtractSlice, N);
            designSlices.push_back ({ Kind::extract, q, first, end, 0, (end - first) * costPerTap });
        }
    }

    for (int k = 0; k < 3; ++k)
        for (int p = 1; p < partitionCount; ++p)
            designSlices.push_back ({ Kind::tailPartition, k, p, p + 1, 0, transformCost (2 * partitionLength) });

    for (int k = 0; k < 3; ++k)
        for (int q = 0; q < headCount; ++q)
            designSlices.push_back ({ Kind::headPartition, k, q, q + 1, 0, transformCost (2 * headLength) });

    designCost = 0;

    for (const auto& slice : designSlices)
        designCost += slice.cost;
}

void LinearPhaseSplit::reset() noexcept
{
    zero (tailInputSpectra);
    zero (headInputSpectra);

    for (size_t c = 0; c < 2; ++c)
    {
        zero (inputBlocks[c]);
        zero (outputBlocks[c]);
        zero (outputBlocksOld[c]);
        zero (nextBlocks[c]);
        zero (nextBlocksOld[c]);
        zero (delayRings[c]);
    }

    blockPos = 0;
    tailSlot = 0;
    headSlot = 0;
    ringWritePos = 0;
    tailStep = 0;
    headJobCount = 0;
    blockCount = 0;
    workCredit = 0;

    // Not running: a finished set can be taken without a crossfade.
    if (newSetPending)
        activatePendingSet();

    restartAccumulation();
}

// The rest of this block is computed with the active set only. (Within a block,
// where no caller restarts, the steps already done stay as they are: the block's output
// then blends both sets, but no step is counted twice.)
void LinearPhaseSplit::restartAccumulation() noexcept
{
    crossfading = false;
    accumulatorSet = { activeSet, activeSet };
    beginBlockWork();
}

void LinearPhaseSplit::restart (float f1, float f2, float f3) noexcept
{
    const Frequencies wanted { f1, f2, f3 };

    if (! designBusy && ! newSetPending && wanted == activeFrequencies && wanted == designedFrequencies)
    {
        candidateFrequencies = unset;
        return;
    }

    // Head jobs waiting with the sets they were given finish with them.
    finishHeadJobs (false);

    targetFrequencies = wanted;
    startJob();
    finishDesign();
    activatePendingSet();
    restartAccumulation();
    candidateFrequencies = unset;
}

void LinearPhaseSplit::setTargetFrequencies (float f1, float f2, float f3) noexcept
{
    targetFrequencies = { f1, f2, f3 };
}

LinearPhaseSplit::Inspection LinearPhaseSplit::inspect() const noexcept
{
    return { kernelOrder, kernelLength, partitionOrder, partitionLength, partitionCount, binCount,
             headLength, headCount,
             tailFft.getSize(), headFft.getSize(), ringSize,
             stagesPerStep, stepsPerKernel, designBlocks,
             kernels, tailKernelSpectra, headKernelSpectra, activeSet,
             tailInputSpectra, headInputSpectra, tailAccumulators, crossfading, blockPos, tailStep,
             targetFrequencies, designedFrequencies, activeFrequencies, candidateFrequencies,
             designBusy, newSetPending, designSlices, designCost, designCostDone, designStep };
}

//==============================================================================
void LinearPhaseSplit::advance() noexcept
{
    ringWritePos = (ringWritePos + 1) & (ringSize - 1);
    ++blockPos;

    // While running, the job's time passes designBlocks / (designBlocks - 1) times as
    // fast as while idle, so that it ends after designBlocks - 1 blocks.
    if (designBusy)
        designClock = std::min (designClock + designBlocks, designClockEnd());

    if (blockPos % headLength == 0)
    {
        // A job whose output is read from the next sample on is done now; then the
        // sub-block just completed joins the queue.
        finishHeadJobs (true);

        auto& job = headJobs[(size_t) ((headJobFront + headJobCount++) % (int) headJobs.size())];
        job = { blockCount, blockPos / headLength - 1, crossfading, accumulatorSet, 0, 0 };
    }

    workCredit += workRate;
    runWork();

    // The job ends on time; at most a slice or two is left for this sample.
    if (designBusy && designClock == designClockEnd())
        finishDesign();

    if (blockPos == partitionLength)
        endBlock();
}

void LinearPhaseSplit::runWork() noexcept
{
    const auto tailSteps = tailStepCount();
    const auto slices = (int) designSlices.size();

    for (;;)
    {
        std::int64_t cost;

        if (headJobCount > 0)
            cost = headStepCost (headJobs[(size_t) headJobFront]);
        else if (tailStep < tailSteps)
            cost = tailStepCost (tailStep);
        else if (designBusy && designStep < slices)
            cost = designSlices[(size_t) designStep].cost;
        else
        {
            // Nothing left: credit is not saved up, so that work never bunches up after
            // a quiet stretch.
            workCredit = 0;
            return;
        }

        if (workCredit < cost * partitionLength)
            return;

        workCredit -= cost * partitionLength;

        if (headJobCount > 0)
        {
            runHeadStep (headJobs[(size_t) headJobFront]);
        }
        else if (tailStep < tailSteps)
        {
            runTailStep (tailStep++);
        }
        else
        {
            runSlice (designSlices[(size_t) designStep]);
            designCostDone += cost;
            ++designStep;
        }
    }
}

// The credit each sample of the coming block earns: the block's head jobs and tail,
// and the share of the design job's remaining work that falls to this block.
void LinearPhaseSplit::beginBlockWork() noexcept
{
    const auto sets = crossfading ? 2 : 1;
    workRate = (std::int64_t) channels * forwardCost
               + (std::int64_t) (partitionCount - 1) * sets * productCost
               + (std::int64_t) 3 * channels * sets * inverseCost
               + (std::int64_t) headCount * channels * (headForwardCost + 3 * sets * headProductCost);

    if (designBusy)
    {
        const auto blockTicks = (std::int64_t) designBlocks * partitionLength;
        const auto blocksLeft = std::max ((std::int64_t) 1, (designClockEnd() - designClock + blockTicks - 1) / blockTicks);
        workRate += (designCost - designCostDone + blocksLeft - 1) / blocksLeft;
    }
}

void LinearPhaseSplit::endBlock() noexcept
{
    const auto L = (size_t) partitionLength;

    // The tail comes before the design in the queue and is done long before; should it
    // not be, its output is due now.
    while (tailStep < tailStepCount())
        runTailStep (tailStep++);

    // Mix what is complete of a crossfaded block; head jobs still waiting (all of this
    // block) mix their part when they finish.
    if (crossfading)
    {
        const auto complete = headJobCount > 0 ? headJobs[(size_t) headJobFront].subBlock * headLength : partitionLength;

        for (int c = 0; c < channels; ++c)
            mixCrossfade (nextBlocks[(size_t) c], nextBlocksOld[(size_t) c], 0, complete);

        activeSet = accumulatorSet[0];
        pendingSet = accumulatorSet[1];
        activeFrequencies = pendingFrequencies;
        newSetPending = false;
    }

    for (size_t c = 0; c < (size_t) channels; ++c)
    {
        std::swap (outputBlocks[c], nextBlocks[c]);
        std::swap (outputBlocksOld[c], nextBlocksOld[c]);
        zero (nextBlocks[c]);

        auto& input = inputBlocks[c];
        std::copy (input.begin() + (std::ptrdiff_t) L, input.end(), input.begin());
    }

    ++blockCount;
    tailSlot = (tailSlot + partitionCount - 2) % (partitionCount - 1);
    blockPos = 0;

    if (! designBusy && ! newSetPending && targetFrequencies != designedFrequencies)
        startJob();

    // A finished set is crossfaded in during the next block.
    crossfading = newSetPending;
    accumulatorSet = { newSetPending ? pendingSet : activeSet, activeSet };
    tailStep = 0;

    if (crossfading)
        for (auto& old : nextBlocksOld)
            zero (old);

    beginBlockWork();
}

// Positions first..end of each band: incoming := outgoing + (incoming - outgoing) * ramp.
void LinearPhaseSplit::mixCrossfade (std::vector<float>& incoming, const std::vector<float>& outgoing, int first, int end) noexcept
{
    for (int k = 0; k < 3; ++k)
    {
        auto* in = incoming.data() + k * partitionLength;
        const auto* out = outgoing.data() + k * partitionLength;

        for (int m = first; m < end; ++m)
            in[m] = out[m] + (in[m] - out[m]) * crossfadeRamp[(size_t) m];
    }
}

//==============================================================================
// The tail's steps in one block: the transform of the input block before last for each
// channel, the products of partitions 1..P-1 (partition p with the input block p blocks
// before the current one), and the inverse transforms, for the incoming set and, while
// crossfading, the outgoing one.
int LinearPhaseSplit::tailStepCount() const noexcept
{
    return channels + (partitionCount - 1) + (crossfading ? 2 : 1) * 3 * channels;
}

std::int64_t LinearPhaseSplit::tailStepCost (int step) const noexcept
{
    const auto sets = crossfading ? 2 : 1;

    if (step < channels)
        return forwardCost;

    if (step < channels + partitionCount - 1)
        return sets * productCost;

    return inverseCost;
}

void LinearPhaseSplit::runTailStep (int step) noexcept
{
    const auto bins = binCount;
    const auto tailParts = partitionCount - 1;
    const auto spectrumSize = (size_t) bins * 2;

    auto inputSpectrum = [&] (int c, int slot) {
        return tailInputSpectra.data() + (size_t) (tailParts * c + slot) * spectrumSize;
    };

    if (step < channels)
    {
        // The input block before last, with the block before it: overlap-save.
        auto* x = inputSpectrum (step, tailSlot);
        tailFft.forward (inputBlocks[(size_t) step].data(), x, x + bins);
        return;
    }

    step -= channels;

    if (step < tailParts)
    {
        const auto p = step + 1;
        const auto slot = (tailSlot + p - 1) % tailParts;

        for (int set = 0; set < (crossfading ? 2 : 1); ++set)
        {
            const auto* kernelSet = tailKernelSpectra[(size_t) accumulatorSet[(size_t) set]].data();

            for (int c = 0; c < channels; ++c)
            {
                const auto* x = inputSpectrum (c, slot);

                for (int k = 0; k < 3; ++k)
                {
                    const auto* h = kernelSet + (size_t) (k * tailParts + p - 1) * spectrumSize;
                    auto* acc = tailAccumulators[(size_t) set].data() + (size_t) (3 * c + k) * spectrumSize;

                    if (p == 1)
                        multiply<false> (acc, acc + bins, x, x + bins, h, h + bins, bins);
                    else
                        multiply<true> (acc, acc + bins, x, x + bins, h, h + bins, bins);
                }
            }
        }

        return;
    }

    step -= tailParts;
    const auto set = step / (3 * channels);
    const auto c = (step / 3) % channels;
    const auto k = step % 3;
    const auto L = partitionLength;

    const auto* acc = tailAccumulators[(size_t) set].data() + (size_t) (3 * c + k) * spectrumSize;
    tailFft.inverse (acc, acc + bins, timeBuffer.data());

    // Overlap-save: the second half is the valid part of the circular convolution.
    auto& out = set == 0 ? nextBlocks[(size_t) c] : nextBlocksOld[(size_t) c];
    add (out.data() + k * L, timeBuffer.data() + L, L);
}

//==============================================================================
int LinearPhaseSplit::headStepCount (const HeadJob& job) const noexcept
{
    return channels + (job.crossfade ? 2 : 1) * channels * 3;
}

std::int64_t LinearPhaseSplit::headStepCost (const HeadJob& job) const noexcept
{
    return job.step < channels ? headForwardCost : headProductCost;
}

// Runs the waiting head jobs to their end: all of them, or those whose output is read
// from the next sample on.
void LinearPhaseSplit::finishHeadJobs (bool dueOnly) noexcept
{
    while (headJobCount > 0)
    {
        auto& job = headJobs[(size_t) headJobFront];

        // Read from (the job's block + 1, sub-block start) on; blockPos runs to L here.
        const auto now = (std::int64_t) (blockCount - job.block) * partitionLength + blockPos;

        if (dueOnly && now < partitionLength + job.subBlock * headLength)
            return;

        const auto front = headJobFront;

        while (headJobCount > 0 && headJobFront == front)
        {
            workCredit -= headStepCost (job) * partitionLength;
            runHeadStep (job);
        }
    }
}

// One step of the job at the front of the queue: the transform of one channel's two
// sub-blocks (overlap-save), or for one kernel set, channel and band the products of the
// last Q sub-blocks with the Q head partitions and the inverse transform into the
// output. The job's block is the one being computed (nextBlocks) until the block ends,
// and the one being read (outputBlocks) after.
void LinearPhaseSplit::runHeadStep (HeadJob& job) noexcept
{
    const auto H = headLength;
    const auto Q = headCount;
    const auto bins = headBinCount;
    const auto spectrumSize = (size_t) bins * 2;
    const auto L = partitionLength;
    const bool current = job.block == blockCount;

    auto inputSpectrum = [&] (int c, int slot) {
        return headInputSpectra.data() + (size_t) (Q * c + slot) * spectrumSize;
    };

    if (job.step < channels)
    {
        const auto c = job.step;

        if (c == 0)
        {
            headSlot = (headSlot + Q - 1) % Q;
            job.slot = headSlot;
        }

        // The input blocks have moved on by one block once the job's block has ended.
        const auto start = (current ? 2 * L : L) + (job.subBlock - 1) * H;
        auto* y = inputSpectrum (c, job.slot);
        headFft.forward (inputBlocks[(size_t) c].data() + start, y, y + bins);
    }
    else
    {
        const auto r = job.step - channels;
        const auto set = r / (3 * channels);
        const auto c = (r / 3) % channels;
        const auto k = r % 3;
        const auto* kernelSet = headKernelSpectra[(size_t) job.sets[(size_t) set]].data();
        auto* acc = headAccumulator.data();

        for (int q = 0; q < Q; ++q)
        {
            const auto* y = inputSpectrum (c, (job.slot + q) % Q);
            const auto* g = kernelSet + (size_t) (k * Q + q) * spectrumSize;

            if (q == 0)
                multiply<false> (acc, acc + bins, y, y + bins, g, g + bins, bins);
            else
                multiply<true> (acc, acc + bins, y, y + bins, g, g + bins, bins);
        }

        headFft.inverse (acc, acc + bins, timeBuffer.data());

        auto& blocks = current ? (set == 0 ? nextBlocks : nextBlocksOld) : (set == 0 ? outputBlocks : outputBlocksOld);
        add (blocks[(size_t) c].data() + k * L + job.subBlock * H, timeBuffer.data() + H, H);
    }

    if (++job.step < headStepCount (job))
        return;

    // Done. A crossfaded part that finishes after its block has ended is mixed now.
    if (job.crossfade && ! current)
        for (int c = 0; c < channels; ++c)
            mixCrossfade (outputBlocks[(size_t) c], outputBlocksOld[(size_t) c], job.subBlock * H, (job.subBlock + 1) * H);

    headJobFront = (headJobFront + 1) % (int) headJobs.size();
    --headJobCount;
}

} // namespace kavri
