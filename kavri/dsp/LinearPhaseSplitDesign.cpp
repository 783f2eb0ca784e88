#include "kavri/dsp/LinearPhaseSplit.h"

#include <algorithm>
#include <cmath>

namespace kavri
{

// The split's kernel design: a job of slices that runs a few at a time while the split
// runs, or idle once the crossovers have stood still, or at once.

// The design transform's work array and tables, the job's pacing for the kernel length,
// the kernels and both kernel sets.
void LinearPhaseSplit::prepareDesignTables()
{
    const auto N = (size_t) kernelLength;
    const auto tailParts = (size_t) partitionCount - 1;
    const auto Q = (size_t) headCount;

    designBuffer.assign (N, Complex {});
    twiddles.resize (N / 2);

    for (size_t i = 0; i < N / 2; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * (double) i / (double) N;
        twiddles[i] = { (float) std::cos (phase), (float) std::sin (phase) };
    }

    bitReverse.resize (N);

    for (int i = 0; i < kernelLength; ++i)
    {
        int reversed = 0;

        for (int bit = 0; bit < kernelOrder; ++bit)
            reversed |= ((i >> bit) & 1) << (kernelOrder - 1 - bit);

        bitReverse[(size_t) i] = reversed;
    }

    const auto taperLength = kernelLength / 8;
    taper.resize ((size_t) taperLength);

    for (int d = 0; d < taperLength; ++d)
        taper[(size_t) d] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) d / (float) taperLength);

    // The job's length: about 40000 butterflies per block, and 16 partition transforms.
    stagesPerStep = std::max (1, 40000 / (kernelLength / 2));
    stepsPerKernel = (kernelOrder + stagesPerStep - 1) / stagesPerStep + 2;
    designBlocks = 3 * stepsPerKernel + (3 * partitionCount + 15) / 16;

    for (auto& kernel : kernels)
        kernel.assign (N, 0.0f);

    for (size_t set = 0; set < 2; ++set)
    {
        tailKernelSpectra[set].assign (3 * tailParts * (size_t) binCount * 2, 0.0f);
        headKernelSpectra[set].assign (3 * Q * (size_t) headBinCount * 2, 0.0f);
    }
}

void LinearPhaseSplit::idleDesign (int numSamples) noexcept
{
    auto count = stableSamples;

    if (targetFrequencies != candidateFrequencies)
    {
        candidateFrequencies = targetFrequencies;
        count = 0;
    }

    stableSamples = (int) std::min ((juce::int64) count + numSamples, (juce::int64) 1 << 30);

    // Design only once the crossover has stood still for a quarter of a second, so
    // that a moving control does not keep the design busy for nothing.
    if (stableSamples < (int) (0.25 * sampleRate))
        return;

    if (! designBusy)
    {
        if (targetFrequencies == designedFrequencies)
            return;

        // A set that finished while running but was never crossfaded in would be
        // overwritten by the new job; take it now, the split is not running.
        if (newSetPending)
            activatePendingSet();

        startJob();
    }

    progressDesign ((std::int64_t) numSamples * (designBlocks - 1));

    if (! designBusy)
        activatePendingSet();
}

//==============================================================================
void LinearPhaseSplit::startJob() noexcept
{
    designBusy = true;
    designStep = 0;
    designCostDone = 0;
    designClock = 0;
}

void LinearPhaseSplit::activatePendingSet() noexcept
{
    activeSet = pendingSet;
    activeFrequencies = pendingFrequencies;
    newSetPending = false;
}

// Idle design: each slice runs once the job's clock has earned its share of the job's
// work, so the work is spread evenly over the job's time, and the last slice runs
// exactly at its end.
void LinearPhaseSplit::progressDesign (std::int64_t ticks) noexcept
{
    const auto clockEnd = designClockEnd();
    designClock = std::min (designClock + ticks, clockEnd);
    const auto earned = designCost * designClock;
    const auto count = (int) designSlices.size();

    while (designStep < count)
    {
        const auto& slice = designSlices[(size_t) designStep];

        if ((designCostDone + slice.cost) * clockEnd > earned)
            return;

        runSlice (slice);
        designCostDone += slice.cost;
        ++designStep;
    }

    endJob();
}

void LinearPhaseSplit::finishDesign() noexcept
{
    if (! designBusy)
        return;

    for (const auto count = (int) designSlices.size(); designStep < count; ++designStep)
        runSlice (designSlices[(size_t) designStep]);

    endJob();
}

void LinearPhaseSplit::endJob() noexcept
{
    designBusy = false;
    designedFrequencies = jobFrequencies;
    pendingSet = 1 - activeSet;
    pendingFrequencies = jobFrequencies;
    newSetPending = true;
}

void LinearPhaseSplit::runSlice (const DesignSlice& slice) noexcept
{
    using Kind = DesignSlice::Kind;

    if (designStep == 0)
        jobFrequencies = targetFrequencies;

    switch (slice.kind)
    {
        case Kind::fill: fillTargetSpectrum (slice); break;
        case Kind::stage: runButterflies (slice); break;
        case Kind::extract: extractKernelTaps (slice); break;
        case Kind::tailPartition:
        case Kind::headPartition: transformKernelPartition (slice); break;
    }
}

// The target magnitudes, as zero-phase spectra in bit-reversed order.
void LinearPhaseSplit::fillTargetSpectrum (const DesignSlice& slice) noexcept
{
    const auto N = kernelLength;
    const auto [F1, F2, F3] = jobFrequencies;

    for (int j = slice.first; j < slice.end; ++j)
    {
        const auto f = (float) ((double) j * sampleRate / (double) N);

        // Magnitude of a fourth-order Linkwitz-Riley low-pass at f.
        const auto lowPass = [f] (float fc) {
            const auto ratio = f / fc;
            const auto square = ratio * ratio;
            return 1.0f / (1.0f + square * square);
        };

        const auto l1 = lowPass (F1);
        float target = l1;

        if (slice.kernel == 1)
            target = (1.0f - l1) * lowPass (F2);
        else if (slice.kernel == 2)
            target = (1.0f - l1) * (1.0f - lowPass (F2)) * lowPass (F3);

        designBuffer[(size_t) bitReverse[(size_t) j]] = { target, 0.0f };

        if (j > 0 && j < N / 2)
            designBuffer[(size_t) bitReverse[(size_t) (N - j)]] = { target, 0.0f };
    }
}

// Butterflies first..end of one radix-2 stage (half-size h = 2^t), in the order group by
// group; together the stages form the inverse transform.
void LinearPhaseSplit::runButterflies (const DesignSlice& slice) noexcept
{
    const auto N = kernelLength;
    auto* data = reinterpret_cast<float*> (designBuffer.data());
    const auto* w = reinterpret_cast<const float*> (twiddles.data());
    const auto t = slice.stage;
    const auto h = 1 << t;
    const auto twiddleStride = N >> (t + 1);

    if (h < 8)
    {
        // Short groups: twiddle by twiddle through the slice's groups, which keeps the
        // loop overhead off each butterfly.
        for (int j = 0; j < h; ++j)
        {
            const auto wr = w[2 * j * twiddleStride];
            const auto wi = w[2 * j * twiddleStride + 1];

            for (int g = (slice.first >> t) << (t + 1); g < (slice.end >> t) << (t + 1); g += 2 * h)
            {
                auto* upper = data + 2 * (g + j);
                auto* lower = upper + 2 * h;
                const auto ur = upper[0];
                const auto ui = upper[1];
                const auto br = lower[0];
                const auto bi = lower[1];
                const auto vr = br * wr - bi * wi;
                const auto vi = br * wi + bi * wr;
                upper[0] = ur + vr;
                upper[1] = ui + vi;
                lower[0] = ur - vr;
                lower[1] = ui - vi;
            }
        }

        return;
    }

    for (int b = slice.first; b < slice.end;)
    {
        const auto g = (b >> t) << (t + 1);
        const auto firstJ = b & (h - 1);
        const auto endJ = std::min (h, firstJ + slice.end - b);
        auto* __restrict upper = data + 2 * g;
        auto* __restrict lower = data + 2 * (g + h);

        for (int j = firstJ; j < endJ; ++j)
        {
            const auto wr = w[2 * j * twiddleStride];
            const auto wi = w[2 * j * twiddleStride + 1];
            const auto ur = upper[2 * j];
            const auto ui = upper[2 * j + 1];
            const auto br = lower[2 * j];
            const auto bi = lower[2 * j + 1];
            const auto vr = br * wr - bi * wi;
            const auto vi = br * wi + bi * wr;
            upper[2 * j] = ur + vr;
            upper[2 * j + 1] = ui + vi;
            lower[2 * j] = ur - vr;
            lower[2 * j + 1] = ui - vi;
        }

        b += endJ - firstJ;
    }
}

// The transform gives the zero-phase response; rotating it by N/2 centres the
// linear-phase kernel on tap N/2, and a raised-cosine taper softens its ends.
void LinearPhaseSplit::extractKernelTaps (const DesignSlice& slice) noexcept
{
    const auto N = kernelLength;
    const auto taperLength = N / 8;
    const auto scale = 1.0f / (float) N;
    auto& taps = kernels[(size_t) slice.kernel];

    for (int i = slice.first; i < slice.end; ++i)
    {
        const auto d = std::min (i, N - 1 - i);
        const auto weight = d < taperLength ? taper[(size_t) d] : 1.0f;
        taps[(size_t) i] = weight * designBuffer[(size_t) ((N / 2 + i) & (N - 1))].real() * scale;
    }
}

// One partition of a kernel into the set being designed: its taps, zero-padded to twice
// the partition's length, transformed.
void LinearPhaseSplit::transformKernelPartition (const DesignSlice& slice) noexcept
{
    const bool tail = slice.kind == DesignSlice::Kind::tailPartition;
    const auto length = tail ? partitionLength : headLength;
    const auto bins = tail ? binCount : headBinCount;
    const auto index = tail ? slice.kernel * (partitionCount - 1) + slice.first - 1
                            : slice.kernel * headCount + slice.first;
    const auto* taps = kernels[(size_t) slice.kernel].data() + slice.first * length;

    std::fill (timeBuffer.begin(), timeBuffer.begin() + 2 * length, 0.0f);
    std::copy (taps, taps + length, timeBuffer.begin());

    auto& sets = tail ? tailKernelSpectra : headKernelSpectra;
    auto* re = sets[(size_t) (1 - activeSet)].data() + (size_t) index * (size_t) bins * 2;
    (tail ? tailFft : headFft).forward (timeBuffer.data(), re, re + bins);
}

} // namespace kavri
