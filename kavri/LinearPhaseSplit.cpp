/*
 * Filters one or two channels into three bands with long linear-phase kernels, using partitioned
 * overlap-save FFT convolution, and can redesign those kernels while audio runs. prepare sizes
 * everything and must come first; then advance moves on by one sample, and at a block's end
 * convolveBlock makes the output and stepDesign does one slice of a design job. While the split is
 * stopped, idleDesign paces those slices instead. The convolution reads the active kernel set
 * while the job writes the other; a finished set is crossfaded in over one block, or swapped in
 * directly when stopped. Both sides use fftBuffer, so they must take turns.
 */
#include "kavri/LinearPhaseSplit.h"

#include <algorithm>
#include <cmath>

namespace kavri
{

namespace
{
    // acc += x * h over n complex bins, all three in split layout (real parts, then
    // imaginary parts). Written out by hand so that it vectorises: std::complex's
    // product carries the NaN recovery of C's Annex G.
    void multiplyAccumulate (float* __restrict accRe, float* __restrict accIm,
                             const float* __restrict xRe, const float* __restrict xIm,
                             const float* __restrict hRe, const float* __restrict hIm,
                             int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            accRe[i] += xRe[i] * hRe[i] - xIm[i] * hIm[i];
            accIm[i] += xRe[i] * hIm[i] + xIm[i] * hRe[i];
        }
    }

    // JUCE's real-only transforms yield and take interleaved (re, im) pairs.
    void deinterleave (const float* __restrict interleaved, float* __restrict re, float* __restrict im, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            re[i] = interleaved[2 * i];
            im[i] = interleaved[2 * i + 1];
        }
    }

    void interleave (const float* __restrict re, const float* __restrict im, float* __restrict interleaved, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            interleaved[2 * i] = re[i];
            interleaved[2 * i + 1] = im[i];
        }
    }

    void zero (std::vector<float>& v) noexcept
    {
        std::fill (v.begin(), v.end(), 0.0f);
    }

    // Equal to itself but to no real crossover, so comparing against it reads as "nothing designed
    // yet".
    constexpr LinearPhaseSplit::Frequencies unset { -1.0f, -1.0f, -1.0f };
} // namespace

//==============================================================================
void LinearPhaseSplit::prepare (double newSampleRate, int channelCount)
{
    sampleRate = newSampleRate;
    channels = channelCount < 2 ? 1 : 2;

    // The kernel spans at least 0.17 s, so that a 30 Hz crossover still fits.
    kernelOrder = juce::jlimit (10, 16, (int) std::ceil (std::log2 (0.17 * sampleRate)));
    // At 48 kHz, 0.17 s is 8160 samples, whose log2 of 12.99 rounds up to 13: 8192 taps. The
    // radix-2 stages and the index mask in extractKernel need a power of two.
    kernelLength = 1 << kernelOrder;

    // Partitions of about 10.7 ms; std::round rounds halves away from zero.
    partitionOrder = juce::jlimit (6, 9, (int) std::round (std::log2 (sampleRate * 512.0 / 48000.0)));
    // 512 samples at 48 kHz, so 8192 taps make 16 partitions. The division below is exact because
    // the kernel order is at least 10 and the partition order at most 9.
    partitionLength = 1 << partitionOrder;
    partitionCount = kernelLength / partitionLength;
    binCount = partitionLength + 1;

    // Twice the partition length, since overlap-save transforms the previous and the current block
    // together. A real transform of 2L samples has L + 1 distinct bins.
    fft = std::make_unique<juce::dsp::FFT> (partitionOrder + 1);

    const auto N = (size_t) kernelLength;
    const auto L = (size_t) partitionLength;
    const auto P = (size_t) partitionCount;
    const auto bins = (size_t) binCount;

    designBuffer.assign (N, Complex {});
    twiddles.resize (N / 2);

    // The positive angle makes runStages an inverse transform; extractKernel applies its factor
    // 1/N.
    for (size_t i = 0; i < N / 2; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * (double) i / (double) N;
        twiddles[i] = { (float) std::cos (phase), (float) std::sin (phase) };
    }

    // The butterflies take bit-reversed input and give natural order, so fillSpectrum writes
    // through this table. With order 13, index 1 maps to 4096 and index 3 to 6144.
    bitReverse.resize (N);

    for (int i = 0; i < kernelLength; ++i)
    {
        int reversed = 0;

        for (int bit = 0; bit < kernelOrder; ++bit)
            reversed |= ((i >> bit) & 1) << (kernelOrder - 1 - bit);

        bitReverse[(size_t) i] = reversed;
    }

    // One design step does at most about 40000 butterflies.
    stagesPerStep = std::max (1, 40000 / (kernelLength / 2));
    // One step fills the spectrum, one extracts the kernel, and the stages between are rounded up
    // to whole steps. With 8192 taps a stage has 4096 butterflies, so 9 stages fit in a step, 13
    // stages need 2, and a kernel takes 4.
    stepsPerKernel = (kernelOrder + stagesPerStep - 1) / stagesPerStep + 2;

    for (auto& kernel : kernels)
        kernel.assign (N, 0.0f);

    // Three kernels of P partitions, each stored as all its real parts and then all its imaginary
    // parts, hence the factor 6.
    for (auto& set : kernelSpectra)
        set.assign (P * bins * 6, 0.0f);

    inputSpectra.assign ((size_t) channels * P * bins * 2, 0.0f);

    // Room for the kernel's centre delay of N/2 plus one block; 4096 + 512 + 1 rounds up to 8192.
    // advance wraps with a mask, which needs the power of two.
    ringSize = juce::nextPowerOfTwo (kernelLength / 2 + partitionLength + 1);

    for (size_t c = 0; c < 2; ++c)
    {
        const bool used = (int) c < channels;
        // The first half is the previous block, the second the current one. The output below holds
        // one block per band.
        inputBlocks[c].assign (used ? 2 * L : 0, 0.0f);
        outputBlocks[c].assign (used ? 3 * L : 0, 0.0f);
        delayRings[c].assign (used ? (size_t) ringSize : 0, 0.0f);
    }

    // JUCE's real-only transforms work in place and need twice the transform size, here 2 * 2L
    // floats.
    fftBuffer.assign (4 * L, 0.0f);

    for (auto& accumulator : accumulators)
        accumulator.assign ((size_t) channels * bins * 6, 0.0f);

    crossfadeRamp.resize (L);

    // The half-sample offset makes the ramp symmetric: crossfadeRamp[m] and crossfadeRamp[L - 1 -
    // m] add up to 1.
    for (size_t m = 0; m < L; ++m)
        crossfadeRamp[m] = 0.5f - 0.5f * std::cos (((float) m + 0.5f) * juce::MathConstants<float>::pi / (float) L);

    // The kernel sets were just zeroed, so nothing is designed any more: a job left over
    // from other sizes would run out of its buffers, and a restart with the previous
    // frequencies must design again rather than keep empty kernels.
    activeSet = 0;
    pendingSet = 1;
    targetFrequencies = unset;
    designedFrequencies = unset;
    jobFrequencies = unset;
    pendingFrequencies = unset;
    activeFrequencies = unset;
    candidateFrequencies = unset;
    designStep = 0;
    idleStepSamples = 0;
    stableSamples = 0;
    designBusy = false;
    newSetPending = false;

    reset();
}

// Clears the audio history but keeps the designed kernels; a job under way goes on from its
// current step.
void LinearPhaseSplit::reset() noexcept
{
    zero (inputSpectra);

    for (size_t c = 0; c < 2; ++c)
    {
        zero (inputBlocks[c]);
        zero (outputBlocks[c]);
        zero (delayRings[c]);
    }

    blockPos = 0;
    spectrumHead = 0;
    ringWritePos = 0;

    // Not running: a finished set can be taken without a crossfade.
    if (newSetPending)
        activatePendingSet();

    restartAccumulation();
}

// The next block accumulates from nothing, with the active set only.
void LinearPhaseSplit::restartAccumulation() noexcept
{
    crossfading = false;
    accumulatorSet = { activeSet, activeSet };

    for (auto& accumulator : accumulators)
        zero (accumulator);

    // blockPos may be in mid-block here. The next advance then catches up on all parts already
    // due, which still works because spectrumHead only moves at the block's end.
    partsDone = 0;
}

// Designs the whole job in this one call, so it costs far more than a step of advance. It returns
// early only if the active set already has these frequencies and no other set is on its way.
void LinearPhaseSplit::restart (float f1, float f2, float f3) noexcept
{
    const Frequencies wanted { f1, f2, f3 };

    if (! designBusy && ! newSetPending && wanted == activeFrequencies && wanted == designedFrequencies)
    {
        candidateFrequencies = unset;
        idleStepSamples = 0;
        return;
    }

    // Must be set before the first step, which copies it into the job. startJob also drops any
    // half-finished job by going back to step 0.
    targetFrequencies = wanted;
    startJob();

    while (designBusy)
        stepDesign (1);

    activatePendingSet();
    restartAccumulation();
    candidateFrequencies = unset;
    idleStepSamples = 0;
}

// Only records the wish. A running job keeps the frequencies it began with; the difference from
// designedFrequencies starts another job later.
void LinearPhaseSplit::setTargetFrequencies (float f1, float f2, float f3) noexcept
{
    targetFrequencies = { f1, f2, f3 };
}

//==============================================================================
void LinearPhaseSplit::advance() noexcept
{
    ringWritePos = (ringWritePos + 1) & (ringSize - 1);

    if (++blockPos < partitionLength)
    {
        // Spread the older partitions' products over the block instead of doing them
        // all at its end.
        const auto due = blockPos * (partitionCount - 1) / partitionLength;

        // With 16 partitions of 512 samples, part 1 falls due at blockPos 35 (35 * 15 / 512 = 1)
        // and part 14 by 511. convolveBlock does the last one.
        while (partsDone < due)
            accumulatePart (++partsDone);

        return;
    }

    blockPos = 0;
    // Runs before the design step: it may switch the active set, and only then is the other set
    // free to be overwritten.
    convolveBlock();

    if (designBusy)
    {
        stepDesign (1);
    }
    else if (! newSetPending && targetFrequencies != designedFrequencies)
    {
        startJob();
        stepDesign (1);
    }

    // A finished set is crossfaded in during the next block.
    crossfading = newSetPending;
    // Stays fixed for the whole block, so that all partitions of one output block come from the
    // same set. Slot 1 matters only during a crossfade.
    accumulatorSet[0] = newSetPending ? pendingSet : activeSet;
    accumulatorSet[1] = activeSet;

    for (auto& accumulator : accumulators)
        zero (accumulator);

    partsDone = 0;
}

void LinearPhaseSplit::idleDesign (int numSamples) noexcept
{
    auto count = stableSamples;

    if (targetFrequencies != candidateFrequencies)
    {
        candidateFrequencies = targetFrequencies;
        count = 0;
    }

    // The cap keeps the count from overflowing during a long stop.
    stableSamples = (int) std::min ((juce::int64) count + numSamples, (juce::int64) 1 << 30);

    // Design only once the crossover has stood still for a quarter of a second, so
    // that a moving control does not keep the design busy for nothing.
    if (stableSamples < (int) (0.25 * sampleRate))
        return;

    idleStepSamples += numSamples;

    if (idleStepSamples < partitionLength)
        return;

    // A call runs at most one step, and the remainder is capped so that large calls build up no
    // backlog: with 512-sample partitions, a call of 2048 leaves 512, not 1536.
    idleStepSamples = std::min (idleStepSamples - partitionLength, partitionLength);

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

    stepDesign (1);

    // No crossfade is needed while stopped, so the finished set becomes active at once.
    if (! designBusy)
        activatePendingSet();
}

//==============================================================================
void LinearPhaseSplit::startJob() noexcept
{
    designBusy = true;
    designStep = 0;
}

// Leaves accumulatorSet and the partial sums alone; they follow at restartAccumulation or at the
// next block's end.
void LinearPhaseSplit::activatePendingSet() noexcept
{
    activeSet = pendingSet;
    activeFrequencies = pendingFrequencies;
    newSetPending = false;
}

void LinearPhaseSplit::stepDesign (int steps) noexcept
{
    const auto B = stepsPerKernel;
    const auto a = activeSet;
    // Three kernels of B steps, then all partitions at 16 per step, rounded up. With B = 4 and 16
    // partitions that is 12 + 3 = 15 steps, or 15 blocks when running.
    const auto jobLength = 3 * B + (3 * partitionCount + 15) / 16;

    for (int i = 0; i < steps && designBusy; ++i)
    {
        const auto s = designStep;

        // Latched once, so that a control moved during the job cannot mix two settings in one
        // kernel set.
        if (s == 0)
            jobFrequencies = targetFrequencies;

        if (s < 3 * B)
        {
            // The kernels go one after another because they share designBuffer: each must be
            // extracted before the next is filled.
            const auto q = s / B;
            const auto r = s % B;

            if (r == 0)
                fillSpectrum (q);
            else if (r == B - 1)
                extractKernel (q);
            else
                runStages (stagesPerStep * (r - 1), std::min (stagesPerStep * r, kernelOrder));
        }
        else
        {
            const auto first = (s - 3 * B) * 16;
            transformPartitions (1 - a, first, std::min (first + 16, 3 * partitionCount));
        }

        if (++designStep >= jobLength)
        {
            designBusy = false;
            // Records what was designed, not the current target, so a target that moved meanwhile
            // still triggers a new job.
            designedFrequencies = jobFrequencies;
            pendingSet = 1 - a;
            pendingFrequencies = jobFrequencies;
            newSetPending = true;
        }
    }
}

// Crossover frequencies must be above zero: at j = 0 a zero fc would give 0/0, and the NaN would
// spread over the whole kernel.
void LinearPhaseSplit::fillSpectrum (int kernel) noexcept
{
    const auto N = kernelLength;
    const auto [F1, F2, F3] = jobFrequencies;

    for (int j = 0; j <= N / 2; ++j)
    {
        const auto f = (float) ((double) j * sampleRate / (double) N);

        // Magnitude of a fourth-order Linkwitz-Riley low-pass at f.
        const auto lowPass = [f] (float fc)
        {
            const auto ratio = f / fc;
            const auto square = ratio * ratio;
            return 1.0f / (1.0f + square * square);
        };

        // Each band takes its low-pass share of what the lower bands left, so the three never add
        // up to more than 1. A low-pass is 0.5 at its own crossover and 1/17 an octave above.
        const auto l1 = lowPass (F1);
        float target = l1;

        if (kernel == 1)
            target = (1.0f - l1) * lowPass (F2);
        else if (kernel == 2)
            target = (1.0f - l1) * (1.0f - lowPass (F2)) * lowPass (F3);

        designBuffer[(size_t) bitReverse[(size_t) j]] = { target, 0.0f };

        // Mirroring the real value makes the transform real. Bins 0 and N/2 are their own mirrors;
        // with them all N entries are written, so the buffer needs no clearing.
        if (j > 0 && j < N / 2)
            designBuffer[(size_t) bitReverse[(size_t) (N - j)]] = { target, 0.0f };
    }
}

// Runs part of a decimation-in-time transform in place. Stages must run in ascending order, each
// exactly once, as each builds on the results of the one before.
void LinearPhaseSplit::runStages (int firstStage, int endStage) noexcept
{
    const auto N = kernelLength;
    auto* data = reinterpret_cast<float*> (designBuffer.data());
    const auto* w = reinterpret_cast<const float*> (twiddles.data());

    for (int t = firstStage; t < endStage; ++t)
    {
        // Stage t joins pairs of h-point transforms into 2h points. For N = 8192, stage 0 has h =
        // 1 and stride 4096; stage 12 has h = 4096 and stride 1.
        const auto h = 1 << t;
        const auto twiddleStride = N >> (t + 1);

        for (int g = 0; g < N; g += 2 * h)
        {
            auto* __restrict upper = data + 2 * g;
            auto* __restrict lower = data + 2 * (g + h);

            for (int j = 0; j < h; ++j)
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
        }
    }
}

void LinearPhaseSplit::extractKernel (int kernel) noexcept
{
    const auto N = kernelLength;
    const auto taperLength = N / 8;
    const auto scale = 1.0f / (float) N;
    auto& taps = kernels[(size_t) kernel];

    // The transform gives the zero-phase response; rotating it by N/2 centres the
    // linear-phase kernel on tap N/2, and a raised-cosine taper softens its ends.
    for (int i = 0; i < N; ++i)
    {
        // Distance to the nearer end. With 8192 taps the taper covers 1024 at each end: 0 at the
        // outermost tap, 0.5 at d = 512.
        const auto d = std::min (i, N - 1 - i);
        auto taper = 1.0f;

        if (d < taperLength)
            taper = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) d / (float) taperLength);

        taps[(size_t) i] = taper * designBuffer[(size_t) ((N / 2 + i) & (N - 1))].real() * scale;
    }
}

// Needs all requested taps extracted already. x counts through the partitions of kernel 0, then 1,
// then 2.
void LinearPhaseSplit::transformPartitions (int set, int first, int end) noexcept
{
    const auto L = partitionLength;
    const auto P = partitionCount;
    const auto bins = binCount;

    for (int x = first; x < end; ++x)
    {
        const auto kernel = x / P;
        const auto partition = x % P;
        const auto* taps = kernels[(size_t) kernel].data() + partition * L;

        // Clears what the last transform left; the zeros after the L taps are the padding that
        // overlap-save relies on.
        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        std::copy (taps, taps + L, fftBuffer.begin());
        fft->performRealOnlyForwardTransform (fftBuffer.data(), true);

        auto* re = kernelSpectra[(size_t) set].data() + (partition + kernel * P) * bins * 2;
        deinterleave (fftBuffer.data(), re, re + bins, bins);
    }
}

//==============================================================================
void LinearPhaseSplit::accumulatePart (int partition) noexcept
{
    const auto P = partitionCount;
    const auto bins = binCount;
    // Looks ahead to the head's move at the block's end, after which partition p needs the block p
    // back. With P = 16 and head 0, partition 1 reads slot 0, the newest, and partition 15 slot
    // 14; slot 15 awaits the coming block.
    const auto slot = (partition + spectrumHead + P - 1) % P;

    for (int c = 0; c < channels; ++c)
    {
        const auto* xRe = inputSpectra.data() + (P * c + slot) * bins * 2;
        const auto* xIm = xRe + bins;

        for (int k = 0; k < 3; ++k)
        {
            const auto kernelOffset = (partition + k * P) * bins * 2;
            const auto accumulatorOffset = (6 * c + 2 * k) * bins;

            const auto* h = kernelSpectra[(size_t) accumulatorSet[0]].data() + kernelOffset;
            auto* acc = accumulators[0].data() + accumulatorOffset;
            multiplyAccumulate (acc, acc + bins, xRe, xIm, h, h + bins, bins);

            if (crossfading)
            {
                const auto* hOld = kernelSpectra[(size_t) accumulatorSet[1]].data() + kernelOffset;
                auto* accOld = accumulators[1].data() + accumulatorOffset;
                multiplyAccumulate (accOld, accOld + bins, xRe, xIm, hOld, hOld + bins, bins);
            }
        }
    }
}

void LinearPhaseSplit::convolveBlock() noexcept
{
    const auto L = partitionLength;
    const auto P = partitionCount;
    const auto bins = binCount;

    // Must finish before spectrumHead moves, since accumulatePart derives its slots from the old
    // value. Partition 0 has to wait for the current block's spectrum below.
    while (partsDone < P - 1)
        accumulatePart (++partsDone);

    if (crossfading)
    {
        // The switch is made here, but the loops below go on reading accumulatorSet, which still
        // names the new and the old set for the fade.
        activeSet = accumulatorSet[0];
        pendingSet = accumulatorSet[1];
        activeFrequencies = pendingFrequencies;
        newSetPending = false;
    }

    // The head steps backwards onto the oldest spectrum, which no partition needs any more.
    spectrumHead = (spectrumHead + P - 1) % P;

    auto* buffer = fftBuffer.data();

    for (int c = 0; c < channels; ++c)
    {
        auto& input = inputBlocks[(size_t) c];
        auto* xRe = inputSpectra.data() + (P * c + spectrumHead) * bins * 2;
        auto* xIm = xRe + bins;

        std::copy (input.begin(), input.end(), fftBuffer.begin());
        std::fill (fftBuffer.begin() + 2 * L, fftBuffer.end(), 0.0f);
        fft->performRealOnlyForwardTransform (buffer, true);
        deinterleave (buffer, xRe, xIm, bins);

        // The current block becomes the previous one, and only after both have been transformed.
        std::copy (input.begin() + L, input.end(), input.begin());

        auto* output = outputBlocks[(size_t) c].data();

        for (int k = 0; k < 3; ++k)
        {
            const auto kernelOffset = k * P * bins * 2;
            const auto accumulatorOffset = (6 * c + 2 * k) * bins;
            auto* bandOut = output + k * L;

            const auto* h = kernelSpectra[(size_t) accumulatorSet[0]].data() + kernelOffset;
            auto* acc = accumulators[0].data() + accumulatorOffset;
            multiplyAccumulate (acc, acc + bins, xRe, xIm, h, h + bins, bins);
            interleave (acc, acc + bins, buffer, bins);
            fft->performRealOnlyInverseTransform (buffer);

            // Overlap-save: the second half is the valid part of the circular convolution.
            std::copy (buffer + L, buffer + 2 * L, bandOut);

            if (crossfading)
            {
                const auto* hOld = kernelSpectra[(size_t) accumulatorSet[1]].data() + kernelOffset;
                auto* accOld = accumulators[1].data() + accumulatorOffset;
                multiplyAccumulate (accOld, accOld + bins, xRe, xIm, hOld, hOld + bins, bins);
                interleave (accOld, accOld + bins, buffer, bins);
                fft->performRealOnlyInverseTransform (buffer);

                for (int m = 0; m < L; ++m)
                {
                    const auto oldSample = buffer[L + m];
                    // Both outputs come from the same input, so weights that add up to 1 keep the
                    // level steady where the two sets agree.
                    bandOut[m] = oldSample + (bandOut[m] - oldSample) * crossfadeRamp[(size_t) m];
                }
            }
        }
    }
}

} // namespace kavri
