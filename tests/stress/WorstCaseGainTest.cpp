// The worst-case gains that the stress test's output bound is built from, measured: each
// figure in WorstCaseGain.h must cover what these measure across rates and crossovers.
//
// The worst-case gain of a filter, the most its output's peak can exceed its input's, is
// the sum of the magnitudes of its impulse response: an input of the impulse response's
// signs, reversed in time, reaches it.

#include "StressSupport.h"
#include "WorstCaseGain.h"
#include "kavri/dsp/DynamicShelves.h"
#include "velko_plugin/dsp/Crossover4.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{
using Crossovers = std::array<float, 3>;

// The figures grow with the rate (the sampled responses come nearer the analogue ones),
// so the highest rate sets them; the lowest crossover corners set them too.
const std::array<double, 2> rates { 44100.0, 192000.0 };

// The ends of each crossover's range and the defaults, spaced as the engine spaces them.
std::vector<Crossovers> crossoverSettings()
{
    std::vector<Crossovers> settings;
    for (float f1 : { 30.0f, 120.0f, 500.0f })
        for (float f2 : { 200.0f, 1000.0f, 5000.0f })
            for (float f3 : { 1500.0f, 6000.0f, 16000.0f })
            {
                const auto spaced2 = std::max (f2, 1.26f * f1);
                settings.push_back ({ f1, spaced2, std::max (f3, 1.26f * spaced2) });
            }
    return settings;
}

std::string describe (double rate, const Crossovers& c)
{
    return std::to_string ((int) rate) + " Hz, crossovers " + std::to_string ((int) c[0]) + "/" + std::to_string ((int) c[1]) + "/"
           + std::to_string ((int) c[2]);
}

/** Keeps the largest figure and where it was measured. */
struct Worst
{
    double figure = 0.0;
    std::string where;

    void offer (double candidate, const std::string& place)
    {
        if (candidate > figure)
        {
            figure = candidate;
            where = place;
        }
    }
};

/** The sum over the four bands of each band's worst-case gain, the bands being those of
    the processor in a phase mode with one band soloed, nothing compressed and every gain
    at 0 dB (Linear mode's delayed by its latency). */
double processorBandSum (int mode, double sampleRate, const Crossovers& crossovers)
{
    double sum = 0.0;

    for (int band = 0; band < 4; ++band)
    {
        auto processor = testsupport::makeTestProcessor<kavri::KavriProcessor>();
        testsupport::setPlain (*processor, kavri::ids::phaseMode, (float) mode);
        for (int j = 0; j < 3; ++j)
            testsupport::setPlain (*processor, kavri::ids::xover (j + 1), crossovers[(size_t) j]);
        for (int b = 0; b < 4; ++b)
        {
            testsupport::setPlain (*processor, kavri::ids::band (b, "ratio"), 1.0f);
            testsupport::setPlain (*processor, kavri::ids::band (b, "solo"), b == band ? 1.0f : 0.0f);
        }

        const int blockSize = 2048;
        processor->prepareToPlay (sampleRate, blockSize);

        // The latency, then the kernel's length.
        const int length = 3 * processor->getLatencySamples();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < length; start += blockSize)
        {
            buffer.clear();
            if (start == 0)
                buffer.setSample (0, 0, 1.0f);
            processor->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                sum += std::abs ((double) buffer.getSample (0, i));
        }
    }

    return sum;
}
} // namespace

// Crossover mode forms its output as a sum of the crossover's bands, each weighted by at
// most the largest gain, and so does Dynamic mode while a band is soloed: whatever the
// gains do over time, the output's peak is at most the largest gain times the input's
// peak times the sum of the bands' worst-case gains.
TEST (WorstCaseGain, CoversTheCrossoverBandSum)
{
    Worst worst;

    for (const auto rate : rates)
        for (const auto& crossovers : crossoverSettings())
        {
            velko::Crossover4 split;
            split.setSampleRate (rate);
            split.setFrequencies (crossovers[0], crossovers[1], crossovers[2]);

            std::array<double, 4> sums {};
            velko::Crossover4::Bands bands;

            for (int n = 0; n < (int) (0.5 * rate); ++n)
            {
                split.process (0, n == 0 ? 1.0f : 0.0f, bands);
                for (size_t b = 0; b < 4; ++b)
                    sums[b] += std::abs ((double) bands[b]);
            }

            worst.offer (sums[0] + sums[1] + sums[2] + sums[3], describe (rate, crossovers));
        }

    RecordProperty ("measured", std::to_string (worst.figure) + " at " + worst.where);
    EXPECT_LE (worst.figure, stress::bandSumWorstCase) << "measured at " << worst.where;
}

// Linear mode the same, with its linear-phase bands; measured through the processor, whose
// kernels are designed for the rate and the crossovers.
TEST (WorstCaseGain, CoversTheLinearBandSum)
{
    Worst worst;

    for (const auto rate : { 8000.0, 48000.0, 192000.0 })
        for (const Crossovers crossovers : { Crossovers { 30.0f, 200.0f, 1500.0f }, Crossovers { 30.0f, 1000.0f, 16000.0f },
                                             Crossovers { 120.0f, 1000.0f, 6000.0f }, Crossovers { 500.0f, 630.0f, 1500.0f } })
            worst.offer (processorBandSum (2, rate, crossovers), describe (rate, crossovers));

    RecordProperty ("measured", std::to_string (worst.figure) + " at " + worst.where);
    EXPECT_LE (worst.figure, stress::linearBandSumWorstCase) << "measured at " << worst.where;
}

// Dynamic mode's shelves with the band gains held at every pattern of the largest gain
// and a smaller one, down to the shelves' floor 80 dB below it: the worst-case gain
// relative to the largest gain. While the gains move the shelves keep within a quarter
// above their output with the gains of the moment (the processor's transient tests).
TEST (WorstCaseGain, CoversTheDynamicShelves)
{
    Worst worst;

    const double rate = rates.back();

    for (const auto& crossovers : crossoverSettings())
        for (const bool slope24 : { false, true })
            for (const float smaller : { 1.0e-4f, 1.0e-2f })
                for (int pattern = 1; pattern < 15; ++pattern) // all four bands alike is a pass-through
                {
                    std::array<float, 4> gains {};
                    for (size_t b = 0; b < 4; ++b)
                        gains[b] = (pattern >> b) & 1 ? 1.0f : smaller;

                    kavri::DynamicShelves shelves;
                    shelves.prepare (rate);
                    shelves.setFrequencies (crossovers);
                    const auto blend = slope24 ? 1.0f : 0.0f;

                    double sum = 0.0;
                    for (int n = 0; n < (int) (0.25 * rate); ++n)
                    {
                        shelves.updateGains (gains, blend, slope24);
                        sum += std::abs ((double) shelves.process (0, n == 0 ? 1.0f : 0.0f, blend, slope24));
                    }

                    worst.offer (sum, describe (rate, crossovers) + (slope24 ? ", 24 dB" : ", 12 dB") + ", bands at "
                                          + std::to_string (pattern & 1) + std::to_string ((pattern >> 1) & 1)
                                          + std::to_string ((pattern >> 2) & 1) + std::to_string ((pattern >> 3) & 1)
                                          + " of 1 and " + std::to_string (smaller));
                }

    RecordProperty ("measured", std::to_string (worst.figure) + " at " + worst.where);
    EXPECT_LE (worst.figure * stress::movingShelvesMargin, stress::shelvesWorstCase) << "measured at " << worst.where;
}
