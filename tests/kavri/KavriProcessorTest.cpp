/*
 * Runs the complete processor through the test harness and compares its output, meters and
 * reported latency with values worked out independently. The tests cover the three phase modes and
 * the switch between them, parameter ramps, crossover glides, solo, band bypass, the external
 * sidechain, reset and re-preparation. Many depend on whether a block is fresh: the first one
 * after prepare() or reset() takes new settings at once, while later ones fade, ramp or glide to
 * them. The order of set(), prepare(), reset() and run() is therefore part of what each test
 * checks, as is the test clock that is moved forward after a reset.
 */
#include <gtest/gtest.h>
#include "KavriTestHarness.h"
#include "support/RealtimeProbe.h"
#include "support/Spectrum.h"

using namespace kavritest;

namespace
{
// Indices of the phaseMode parameter's choices; the harness takes parameter values as floats,
// hence the casts where they are used.
constexpr int phaseDynamic = 0, phaseCrossover = 1, phaseLinear = 2;
const char* modeName (int mode) { return mode == 0 ? "Dynamic" : (mode == 1 ? "Crossover" : "Linear"); }
} // namespace

//==============================================================================
// Without compression every mode is transparent in its own way.
TEST (Modes, WithoutCompressionDynamicPassesCrossoverIsAllPassLinearIsDelay)
{
    // Two separate ways to have no compression: a threshold that the signal stays below, with the
    // ratios left alone, or the harness's pass-through settings.
    for (const char* neutral : { "threshold", "ratio" })
    {
        for (int mode : { phaseDynamic, phaseCrossover, phaseLinear })
        {
            SCOPED_TRACE (std::string (modeName (mode)) + " with neutral " + neutral);
            Harness h;
            h.set (kavri::ids::phaseMode, (float) mode);
            if (std::string (neutral) == "threshold")
                h.setAllBands ("threshold", 0.0f);
            else
                h.passThroughSettings();
            h.prepare (48000.0, 256);

            const int latency = h.processor->getLatencySamples();
            EXPECT_EQ (latency, mode == phaseLinear ? 4608 : 0);

            if (mode == phaseCrossover)
            {
                // A quarter-scale impulse stays below the knee of a 0 dB threshold.
                auto response = h.run (scaled (impulse (16384), 0.25f), 256);
                // Scaling by 4 undoes the quarter-scale impulse, so a flat response reads 0 dB.
                // The 16384 samples of the run are 2^14, matching the order given here. Only the
                // magnitude is checked, since an all-pass changes the phase.
                for (auto db : magnitudeDb (scaled (response, 4.0f), 14))
                    ASSERT_NEAR (db, 0.0, 0.01);
                continue;
            }

            const auto input = scaled (modulatedNoise (16384, 11), 0.3f); // well below the knee of a 0 dB threshold
            const auto output = h.run (input, 256);

            float worst = 0.0f;
            for (size_t i = 0; i < input.size(); ++i)
            {
                // Covers both remaining modes: with a latency of 0 the output must equal the
                // input, with 4608 it must be silent first and then the input that many samples
                // late.
                const auto expected = i >= (size_t) latency ? input[i - (size_t) latency] : 0.0f;
                worst = std::max (worst, std::abs (output[i] - expected));
            }

            EXPECT_LT (worst, 1.0e-5f);
        }
    }
}

//==============================================================================
// Phase-mode switch during playback: fade out, report, stay silent for the latency, fade in.
namespace
{
// What traceSwitch() measures on the output for a constant input; fadeOutEnd is an index, the
// other two are lengths in samples.
struct SwitchTrace
{
    int fadeOutEnd = -1;  // first silent sample
    int silentLength = 0; // silent samples from there on
    int fadeInLength = 0; // samples until full level again
};

// Walks once through the output: to the first exact zero, over the zeros, then to the first sample
// back at the level. It needs a constant non-zero input, as a signal with zero crossings would end
// the first search early. Each search also stops at the end of the output, so a switch that does
// not happen gives fadeOutEnd equal to the output's size.
SwitchTrace traceSwitch (const Signal& out, int from, float level)
{
    SwitchTrace t;
    int i = from;
    while (i < (int) out.size() && out[(size_t) i] != 0.0f)
        ++i;
    t.fadeOutEnd = i;
    while (i < (int) out.size() && out[(size_t) i] == 0.0f)
        ++i;
    t.silentLength = i - t.fadeOutEnd;
    const int fadeStart = i;
    while (i < (int) out.size() && std::abs (out[(size_t) i] - level) > 1.0e-5f)
        ++i;
    // The +1 counts the first sample at full level as part of the fade: a ramp of 1/480, 2/480 up
    // to 480/480 measures 480.
    t.fadeInLength = i - fadeStart + 1;
    return t;
}
} // namespace

TEST (PhaseSwitch, DynamicToLinearFadesReportsLatencyMutesAndFadesIn)
{
    Harness h;
    h.passThroughSettings();
    h.prepare (48000.0, 256);
    const float level = 0.5f;

    // These blocks use up the fresh state. Without them the mode change below would take effect at
    // once, with no fade.
    h.run (constant (level, 2560), 256);
    EXPECT_EQ (h.processor->getLatencySamples(), 0);

    h.set (kavri::ids::phaseMode, (float) phaseLinear);
    EXPECT_EQ (h.processor->getLatencySamples(), 4608); // at once, before the audio thread switched
    EXPECT_EQ (h.processor->latencyForCurrentParameters(), 4608);
    // The engine still runs the old mode, because the switch itself waits for the fade-out in the
    // blocks that follow.
    EXPECT_EQ (h.processor->inspect().effectLatency, 0);

    // The whole sequence takes about 480 + 4608 + 480 = 5568 samples, so 12800 leave room for
    // steady output after it.
    const auto out = h.run (constant (level, 12800), 256);
    const auto t = traceSwitch (out, 0, level);

    // 480 samples of fade (the last one silent), 4608 of silence, 480 of fade-in.
    EXPECT_NEAR (out[0], level * (1.0f - 1.0f / 480.0f), 1.0e-5f);
    // Sample n has a gain of 1 - (n + 1) / 480; at n = 240 that is 239/480, the same as 0.5 * (1 -
    // 1/240).
    EXPECT_NEAR (out[240], level * 0.5f * (1.0f - 1.0f / 240.0f), 1.0e-3f);
    EXPECT_NEAR (t.fadeOutEnd, 479, 1);
    EXPECT_EQ (t.silentLength, 4609); // the switch sample, then 4608 muted samples
    EXPECT_NEAR (t.fadeInLength, 480, 1);
    EXPECT_EQ (h.processor->inspect().effectLatency, 4608);
    EXPECT_EQ (h.processor->getLatencySamples(), 4608);
    // The 240th sample of the fade-in, with a gain of 240/480.
    EXPECT_NEAR (out[(size_t) (t.fadeOutEnd + t.silentLength + 239)], level * 0.5f, 1.0e-3f);

    // Back to Dynamic: the latency goes to 0 and the output fades in right after the fade-out.
    h.set (kavri::ids::phaseMode, (float) phaseDynamic);
    const auto back = h.run (constant (level, 2560), 256);
    const auto b = traceSwitch (back, 0, level);
    EXPECT_NEAR (b.fadeOutEnd, 479, 1);
    // With no latency to wait out, the only silent sample is the last one of the fade-out.
    EXPECT_EQ (b.silentLength, 1);
    EXPECT_NEAR (b.fadeInLength, 480, 1);
    EXPECT_EQ (h.processor->inspect().effectLatency, 0);
    EXPECT_EQ (h.processor->getLatencySamples(), 0);
}

TEST (PhaseSwitch, AFreshBlockSwitchesAtOnceAtFullLevel)
{
    // After preparation, and after a host reset.
    for (bool viaReset : { false, true })
    {
        SCOPED_TRACE (viaReset ? "after reset" : "after prepare");
        Harness h;
        h.passThroughSettings();
        h.prepare (48000.0, 256);

        if (viaReset)
        {
            // Plays in the old mode first, so that the reset has a running state to clear and the
            // next block counts as fresh only because of it.
            h.run (constant (0.5f, 2560), 256);
            h.processor->reset();
            TestClock::nowMs += 150; // long enough after the last block that the wrapper arms no declick
        }

        h.set (kavri::ids::phaseMode, (float) phaseLinear);
        const auto out = h.run (constant (0.5f, 6400), 256);

        EXPECT_EQ (h.processor->inspect().effectLatency, 4608);
        // Not exactly zero, as the split's filtering may leave rounding residue ahead of the
        // delayed step.
        EXPECT_LT (peak (out, 0, 4608), 1.0e-6f); // the split's own delay
        EXPECT_NEAR (out[4608], 0.5f, 1.0e-5f);   // then full level, no fade
        EXPECT_NEAR (peak (out, 4608), 0.5f, 1.0e-5f);
    }
}

//==============================================================================
TEST (Ramps, FreshBlockSnapsThenOutputChangeRampsMultiplicativelyOver50Ms)
{
    Harness h;
    h.passThroughSettings();
    h.prepare (48000.0, 480);
    h.set (kavri::ids::output, 6.0f); // before the first (fresh) block: no ramp

    const float input = 0.25f;
    const auto first = h.run (constant (input, 960), 480);
    const float g6 = std::pow (10.0f, 6.0f / 20.0f);
    // Both the first and the last sample must already have the full 6 dB, a gain of about 1.995,
    // so a ramp at either end of the run would show.
    EXPECT_NEAR (first[0], input * g6, 1.0e-6f);
    EXPECT_NEAR (first[959], input * g6, 1.0e-6f);

    h.set (kavri::ids::output, 12.0f);
    const auto ramp = h.run (constant (input, 4800), 480);
    const double steps = 2400.0; // 50 ms at 48 kHz
    for (int n : { 1, 600, 1200, 1800, 2399, 2400, 3000, 4799 })
    {
        // A multiplicative ramp is a straight line in dB. n counts samples from 1: 600 gives 6 + 6
        // * 600 / 2400 = 7.5 dB, 1200 gives 9 dB, and from 2400 on it stays at 12 dB.
        const double expectedDb = 6.0 + 6.0 * std::min (n, 2400) / steps;
        EXPECT_NEAR (toDb (ramp[(size_t) n - 1] / input), expectedDb, 1.0e-3) << "sample " << n;
    }
}

TEST (Crossovers, TooCloseNeighboursKeepARatioOf126)
{
    // xover1 400 Hz and xover2 450 Hz: the middle crossover runs at 504 Hz. Measured
    // through band 3 alone (solo, Crossover mode): at 504 Hz it is the LR4 high-pass
    // at 400 Hz times the LR4 high-pass at its own lower crossover (-6.02 dB there).
    Harness h;
    h.passThroughSettings();
    h.set (kavri::ids::phaseMode, (float) phaseCrossover);
    h.set (kavri::ids::xover (1), 400.0f);
    h.set (kavri::ids::xover (2), 450.0f);
    h.set (kavri::ids::xover (3), 16000.0f);
    h.set (kavri::ids::band (2, "solo"), 1.0f);
    h.prepare (48000.0, 512);

    // The sine sits exactly on the expected crossover, where a shift of that frequency changes the
    // band's level clearly.
    const auto out = h.run (sine (504.0, 1.0f, 48000), 512);
    EXPECT_FLOAT_EQ (h.processor->inspectEngine().glideFrequencies[1], 504.0f);

    const auto lr4High = [] (double f, double corner) { const auto r = std::pow (f / corner, 4.0); return r / (1.0 + r); };
    const auto lr4Low = [] (double f, double corner) { return 1.0 / (1.0 + std::pow (f / corner, 4.0)); };
    // 504 / 400 = 1.26 gives a high-pass gain of about 0.716, the crossover's own high-pass gives
    // 0.5, and the low-pass at 16 kHz is practically 1: about -8.9 dB in all. With the crossover
    // at 450 Hz it would be about -7.2 dB, which the last check keeps well apart from it.
    const auto expectedDb = toDb (lr4High (504.0, 400.0) * lr4High (504.0, 504.0) * lr4Low (504.0, 16000.0));
    // The first 24000 samples are left out, so that the filters' onset does not count towards the
    // peak.
    EXPECT_NEAR (toDb (peak (out, 24000)), expectedDb, 0.05);
    EXPECT_GT (std::abs (expectedDb - toDb (lr4High (504.0, 400.0) * lr4High (504.0, 450.0))), 1.0); // 450 Hz would differ
}

TEST (Crossovers, AJumpGlidesWithA15MsTimeConstantEvery16SamplesThenSnaps)
{
    Harness h;
    h.set (kavri::ids::xover (2), 1000.0f);
    // With blocks of 16 samples each run() makes exactly one glide step, so the frequency can be
    // read after every step.
    h.prepare (48000.0, 16);
    const auto input = modulatedNoise (16, 3);

    h.run (input, 16);
    EXPECT_EQ (h.processor->inspectEngine().glideFrequencies[1], 1000.0f); // fresh: at the target at once

    h.set (kavri::ids::xover (2), 2000.0f);
    // The share of the remaining distance, on a logarithmic scale, that is left after one step:
    // exp(-16 / 720), about 0.978. The first step therefore goes from 1000 to about 1015.4 Hz.
    const double glideFactor = std::exp (-16.0 / (0.015 * 48000.0));
    double expected = 1000.0;
    int steps = 0;

    // The cap ends the loop if the glide does not arrive; the step count checked below then fails.
    while (h.processor->inspectEngine().glideFrequencies[1] != 2000.0f && steps < 1000)
    {
        h.run (input, 16); // the glide steps once per 16 samples
        ++steps;
        expected *= std::pow (2000.0 / expected, 1.0 - glideFactor);
        if (h.processor->inspectEngine().glideFrequencies[1] != 2000.0f)
        {
            ASSERT_NEAR (h.processor->inspectEngine().glideFrequencies[1], expected, expected * 1.0e-4) << "step " << steps;
            // While the engine has not snapped, the ideal glide must still be about 0.1 % or more
            // away, so a snap that comes too late fails.
            ASSERT_GT (std::abs (expected / 2000.0 - 1.0), 0.0009);
        }
    }

    // The step count of an exact multiplicative glide that stops within 0.1 %.
    const int expectedSteps = (int) std::ceil (std::log (std::log (1.001) / std::log (2.0)) / std::log (glideFactor));
    // The jump is one octave, so the glide needs the number of steps that shrinks ln 2 to ln
    // 1.001: about 294.4, rounded up to 295. That is 4720 samples, or roughly 98 ms.
    EXPECT_NEAR (steps, expectedSteps, 1);
    EXPECT_LE (std::abs (expected / 2000.0 - 1.0), 0.0011);

    // A fresh block (here after a host reset) takes a new crossover at once.
    h.set (kavri::ids::xover (2), 3000.0f);
    h.processor->reset();
    h.run (input, 16);
    // Compared exactly with the parameter's own value, because 3000 may come back slightly changed
    // from the normalised range; the next check allows for that.
    EXPECT_EQ (h.processor->inspectEngine().glideFrequencies[1], h.processor->crossoverParams[1]->get());
    EXPECT_NEAR (h.processor->inspectEngine().glideFrequencies[1], 3000.0f, 0.01f);
}

//==============================================================================
TEST (Solo, SoloInDynamicBlendsToTheSoloedBandOver20Ms)
{
    Harness h;
    h.passThroughSettings();
    h.prepare (48000.0, 480);

    // A separate crossover at 120, 1000 and 6000 Hz gives the band signals that the solo blend is
    // worked out from.
    velko::Crossover4 reference;
    reference.setSampleRate (48000.0);
    reference.setFrequencies (120.0f, 1000.0f, 6000.0f);

    const auto input = modulatedNoise (9600, 21);
    Signal band2 (input.size()), others (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The reference gets the input from its first sample, not from the solo on, so that its
        // filter states match those of the processor's split when the solo begins.
        std::array<float, 4> bands;
        reference.process (0, input[i], bands);
        band2[i] = bands[1];
        others[i] = bands[0] + bands[2] + bands[3];
    }

    Signal firstHalf (input.begin(), input.begin() + 4800), secondHalf (input.begin() + 4800, input.end());
    const auto before = h.run (firstHalf, 480);
    EXPECT_LT (maxAbsDifference (before, firstHalf), 1.0e-5f); // Dynamic and uncompressed: the input

    h.set (kavri::ids::band (1, "solo"), 1.0f);
    const auto after = h.run (secondHalf, 480);

    for (size_t n = 0; n < after.size(); ++n)
    {
        // Shelf path weight and the other bands' audibility both fall linearly over 960 samples.
        const float w = std::max (0.0f, 1.0f - (float) (n + 1) / 960.0f);
        // Solo begins 4800 samples into the input, while after[] counts from there.
        const auto i = n + 4800;
        const auto sum = band2[i] + w * others[i];
        // Two blends overlap. At n = 479, w is 0.5, so the result is half the input plus half of
        // (band 2 + 0.5 * the others). At w = 1 this is the plain input, at w = 0 band 2 alone.
        const auto expected = w * input[i] + (1.0f - w) * sum;
        ASSERT_NEAR (after[n], expected, 1.0e-4f) << "sample " << n;
    }

    EXPECT_LT (maxAbsDifference (Signal (after.begin() + 960, after.end()),
                                 Signal (band2.begin() + 4800 + 960, band2.end())),
               1.0e-5f);
}

TEST (BandBypass, ReductionReleasesWithTheBandsReleaseWhileItsGainStays)
{
    Harness h;
    h.set (kavri::ids::phaseMode, (float) phaseCrossover);
    h.set (kavri::ids::xover (1), 30.0f);
    h.set (kavri::ids::xover (2), 5000.0f);
    h.set (kavri::ids::xover (3), 16000.0f);
    h.setAllBands ("ratio", 4.0f);
    h.setAllBands ("threshold", -20.0f);
    h.set (kavri::ids::band (1, "release"), 100.0f);
    h.set (kavri::ids::band (1, "gain"), 6.0f);
    h.set (kavri::ids::detection, 1.0f);
    h.prepare (48000.0, 48);

    // A sine at -10 dB is 10 dB over the threshold, past the knee, so at 4:1 it is reduced by 0.75
    // * 10 = 7.5 dB.
    const float amplitude = std::pow (10.0f, -10.0f / 20.0f);
    auto tone = sine (1000.0, amplitude, 96000);
    h.run (Signal (tone.begin(), tone.begin() + 48000), 48);
    EXPECT_NEAR (h.reduction (1), -7.5f, 0.1f);

    h.set (kavri::ids::band (1, "bypass"), 1.0f);
    Signal rest (tone.begin() + 48000, tone.end());

    // Block by block: the block's deepest reduction is its first sample's,
    // 7.5 dB released with a 100 ms time constant.
    juce::AudioBuffer<float> buffer (2, 48);
    // Blocks are fed one at a time because the meter has to be read after each. 200 blocks of 48
    // samples are 200 ms, two time constants, and end near -1 dB.
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 48; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, rest[(size_t) (block * 48 + i)]);
        h.processBlock (buffer);

        // The time constant is 4800 samples, so block 100 expects -7.5 * exp(-4801 / 4800), about
        // -2.76 dB. The tolerance is a fixed 0.1 dB plus 2 % of the expected value.
        const auto expected = -7.5 * std::exp (-(block * 48 + 1) / (0.1 * 48000.0));
        ASSERT_NEAR (h.reduction (1), expected, 0.1 + 0.02 * std::abs (expected)) << "block " << block;
    }

    // Released: band 2 keeps its +6 dB.
    const auto out = h.run (Signal (rest.begin() + 9600, rest.end()), 48);
    // Measured 33600 samples after the bypass, seven time constants, when less than 0.01 dB of the
    // reduction is left and only the make-up gain remains.
    EXPECT_NEAR (toDb (peak (out, 24000) / amplitude), 6.0, 0.05);
}

//==============================================================================
TEST (Sidechain, OnWithTheBusDisabledCompressesNothing)
{
    Harness h;
    h.setAllBands ("ratio", 8.0f);
    h.setAllBands ("threshold", -40.0f);
    h.set (kavri::ids::externalSc, 1.0f);
    // Prepared without the sidechain bus, although the parameter asks for an external key. The
    // detectors must then see silence and not fall back to the main input, which would be
    // compressed heavily at these settings.
    h.prepare (48000.0, 512);

    const auto input = modulatedNoise (24000, 5);
    const auto out = h.run (input, 512);

    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (h.reduction (b), 0.0f);
        EXPECT_EQ (h.level (b), -120.0f);
    }
    EXPECT_LT (maxAbsDifference (out, input), 1.0e-5f);
}

TEST (Sidechain, ALoudKeyCompressesTheMatchingBandOfTheMainSignal)
{
    for (int mode : { phaseDynamic, phaseCrossover, phaseLinear })
    {
        SCOPED_TRACE (modeName (mode));
        Harness h;
        h.set (kavri::ids::phaseMode, (float) mode);
        h.setAllBands ("ratio", 4.0f);
        h.setAllBands ("threshold", -30.0f);
        h.set (kavri::ids::externalSc, 1.0f);
        h.prepare (48000.0, 512, true);

        const auto main = sine (2500.0, 0.01f, 48000); // -40 dB in band 3: below threshold
        const auto key = sine (2500.0, 0.5f, 48000);   // -6 dB in band 3
        const auto out = h.run (main, 512, &key);

        EXPECT_NEAR (h.level (2), -6.0f, 0.5f);
        EXPECT_LT (h.reduction (2), -10.0f);
        // The key at 2.5 kHz lies far above band 1, so a reduction there would mean that the key
        // is not split into bands like the main signal.
        EXPECT_GT (h.reduction (0), -0.5f);

        // The main signal is turned down with the key's reduction (-18 dB above the knee).
        EXPECT_LT (toDb (peak (out, 36000) / 0.01), -12.0);
    }
}

TEST (Sidechain, InLinearModeTheKeyReachesTheDetectorsAfterTheSplitsLatency)
{
    for (int mode : { phaseCrossover, phaseLinear })
    {
        SCOPED_TRACE (modeName (mode));
        Harness h;
        h.set (kavri::ids::phaseMode, (float) mode);
        h.set (kavri::ids::externalSc, 1.0f);
        // Short blocks locate the onset to within 32 samples, as the level meter is read once per
        // block.
        h.prepare (48000.0, 32, true);

        const int onset = 3000 + 7;
        Signal key (12000, 0.0f);
        for (size_t i = (size_t) onset; i < key.size(); ++i)
            key[i] = 0.5f; // a step: the high band's detector sees its first sample at once

        const Signal silence (key.size(), 0.0f);
        juce::AudioBuffer<float> buffer (4, 32);
        int firstBlock = -1;

        for (int block = 0; block * 32 < (int) key.size() && firstBlock < 0; ++block)
        {
            // processBlock writes its output into the same buffer, so it is cleared before each
            // block. Channels 0 and 1 are the main input, kept silent; 2 and 3 carry the key.
            buffer.clear();
            for (int i = 0; i < 32; ++i)
            {
                buffer.setSample (2, i, key[(size_t) (block * 32 + i)]);
                buffer.setSample (3, i, key[(size_t) (block * 32 + i)]);
            }
            h.processBlock (buffer);
            // 10 dB above the meter's floor of -120 dB, so the first block in which the detector
            // sees the key counts.
            if (h.level (3) > -110.0f)
                firstBlock = block;
        }

        // The step starts at sample 3007, in block 93 (samples 2976 to 3007). In Linear mode it
        // arrives at 3007 + 4608 = 7615, in block 237. Were the key not delayed there, it would
        // act on the main signal 4608 samples too early.
        const int expectedSample = onset + (mode == phaseLinear ? 4608 : 0);
        EXPECT_EQ (firstBlock, expectedSample / 32);
    }
}

//==============================================================================
namespace
{
struct LatencyCase
{
    double rate;
    int mode;
    int expected;
};
class Latency : public ::testing::TestWithParam<LatencyCase>
{};
} // namespace

TEST_P (Latency, ReportedFromPrepareParametersAndToTheHost)
{
    const auto c = GetParam();
    Harness h;
    h.set (kavri::ids::phaseMode, (float) c.mode);
    // Before any preparation the latency is that of the 48 kHz design, even for the 96 kHz case,
    // where it becomes 8704 once prepared.
    EXPECT_EQ (h.processor->latencyForCurrentParameters(), c.mode == phaseLinear ? 4608 : 0); // unprepared defaults

    h.prepare (c.rate, 512);
    EXPECT_EQ (h.processor->inspect().effectLatency, c.expected);
    EXPECT_EQ (h.processor->latencyForCurrentParameters(), c.expected);
    EXPECT_EQ (h.processor->getLatencySamples(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (RatesAndModes, Latency,
                          ::testing::Values (LatencyCase { 48000.0, phaseLinear, 4608 },
                                             LatencyCase { 44100.0, phaseLinear, 4608 },
                                             LatencyCase { 96000.0, phaseLinear, 8704 },
                                             LatencyCase { 48000.0, phaseDynamic, 0 },
                                             LatencyCase { 96000.0, phaseCrossover, 0 }));

// An editor opened before any audio has played reads the meters as they start: they
// must say silence (no band at full scale, no reduction), as bypassed blocks do.
TEST (Bypass, AFreshProcessorsMetersRestLikeBypassedOnes)
{
    Harness h;
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (h.reduction (b), 0.0f);
        EXPECT_EQ (h.level (b), -120.0f);
    }
}

TEST (Bypass, BypassedBlocksPublishRestingMeters)
{
    Harness h;
    h.setAllBands ("threshold", -40.0f);
    h.prepare (48000.0, 512);
    h.run (modulatedNoise (9600, 2), 512);
    // Shows that the meters have moved, so the resting values below must come from the bypass.
    EXPECT_LT (h.reduction (1), -1.0f);

    h.set ("bypass", 1.0f);
    // The ramp is 1440 samples, so it ends within the third of these blocks; the later ones are
    // fully bypassed and set the meters.
    h.run (modulatedNoise (4800, 2), 512); // 30 ms ramp, then bypassed blocks

    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (h.reduction (b), 0.0f);
        EXPECT_EQ (h.level (b), -120.0f);
    }
}

//==============================================================================
namespace
{
/** Four bands compressing 4:1 on level-modulated noise, mix and make-up away from neutral. */
void compressingSettings (Harness& h, int mode)
{
    h.set (kavri::ids::phaseMode, (float) mode);
    h.setAllBands ("ratio", 4.0f);
    h.setAllBands ("threshold", -24.0f);
    h.setAllBands ("attack", 5.0f);
    h.setAllBands ("release", 80.0f);
    h.set (kavri::ids::band (2, "gain"), 3.0f);
    h.set (kavri::ids::mix, 80.0f);
    h.set (kavri::ids::output, -2.0f);
}
} // namespace

TEST (BlockSize, OutputDoesNotDependOnTheBlockSize)
{
    const auto left = modulatedNoise (14000, 31), right = modulatedNoise (14000, 32);

    for (int mode : { phaseDynamic, phaseCrossover, phaseLinear })
    {
        SCOPED_TRACE (modeName (mode));
        std::vector<Signal> outputs;

        // The first size gives the reference for the others. Sizes 1 and 17 put block boundaries
        // in the middle of the engine's 16-sample steps, so a step counted from the start of a
        // block instead of across blocks would show.
        for (int blockSize : { 4096, 1, 17, 64, 512 })
        {
            Harness h;
            compressingSettings (h, mode);
            h.prepare (48000.0, blockSize);
            Signal rightOut;
            auto out = h.run (left, right, blockSize, nullptr, &rightOut);
            // Appends the right channel to the left, so that one comparison covers both.
            out.insert (out.end(), rightOut.begin(), rightOut.end());
            outputs.push_back (std::move (out));
        }

        const auto reference = peak (outputs[0]);
        // Guards against a nearly silent output, with which the comparison below would mean
        // nothing.
        ASSERT_GT (reference, 0.05f);

        for (size_t k = 1; k < outputs.size(); ++k)
            EXPECT_LT (toDb (maxAbsDifference (outputs[k], outputs[0]) / reference), -90.0) << "case " << k;
    }
}

TEST (Allocation, NoAllocationWhileProcessingInAnyModeOrDuringSwitches)
{
    Harness h;
    compressingSettings (h, phaseDynamic);
    h.prepare (48000.0, 512, true);

    juce::AudioBuffer<float> buffer (4, 512);
    const auto noise = modulatedNoise (512, 9);
    // Adds up the counts of all blocks, so a single check at the end covers the whole sequence.
    testsupport::RealtimeCounts audioThread;

    const auto runBlocks = [&] (int count) {
        for (int block = 0; block < count; ++block)
        {
            // Refilled for each block, since the block before left its output here. Channels 2 and
            // 3 feed the sidechain.
            for (int ch = 0; ch < 4; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), 512);

            // Only processBlock is counted. Setting parameters and reset() happen outside and may
            // allocate.
            audioThread += testsupport::realtimeCountsOf ([&] { h.processBlock (buffer); });
        }
    };

    runBlocks (20);
    for (auto [id, value] : std::initializer_list<std::pair<juce::String, float>> {
             { kavri::ids::phaseMode, 1.0f },
             { kavri::ids::phaseMode, 2.0f },
             { kavri::ids::xover (2), 2000.0f },
             { kavri::ids::externalSc, 1.0f },
             { kavri::ids::slope, 1.0f },
             { kavri::ids::detection, 1.0f },
             { kavri::ids::band (1, "solo"), 1.0f },
             { kavri::ids::phaseMode, 0.0f },
             { kavri::ids::slope, 0.0f } })
    {
        h.set (id, value);
        // 30 blocks are 15360 samples, enough for a phase-mode switch to finish its fades and
        // latency before the next change.
        runBlocks (30);
    }

    h.processor->reset();
    runBlocks (5);
    EXPECT_TRUE (audioThread.clean()) << audioThread.describe();
}

TEST (Reset, AfterResetTheOutputEqualsAFreshProcessors)
{
    const auto input = modulatedNoise (12000, 41);

    for (int mode : { phaseDynamic, phaseCrossover, phaseLinear })
    {
        SCOPED_TRACE (modeName (mode));
        Harness used, fresh;
        for (auto* h : { &used, &fresh })
        {
            compressingSettings (*h, mode);
            h->set (kavri::ids::externalSc, 1.0f);
            h->prepare (48000.0, 256, true);
        }

        // At this level, anything left over in a filter, delay line or detector would stand far
        // above the tolerance of 1e-6. It goes into the sidechain as well, to fill the key's path.
        const auto loud = constant (1.0e10f, 4096);
        used.run (loud, 256, &loud);
        used.processor->reset();

        TestClock::nowMs += 150; // a reset well after the last block: no declick from the wrapper
        // Both processors are run only after the clock has moved, and on the same input and key,
        // so the reset is the one difference between them.
        const auto afterReset = used.run (input, 256, &input);
        const auto reference = fresh.run (input, 256, &input);
        EXPECT_LT (maxAbsDifference (afterReset, reference), 1.0e-6f);
    }
}

TEST (Prepare, APreparationAtANewRateOrLayoutRedesignsTheLinearSplit)
{
    // Linear without compression is a pure delay of the reported latency, also after the
    // processor was prepared before at another rate, and on a mono bus.
    for (bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        Harness h;
        h.passThroughSettings();
        h.set (kavri::ids::phaseMode, (float) phaseLinear);
        h.prepare (44100.0, 256);
        // Leaves audio and a split designed for 44.1 kHz behind, which the second preparation has
        // to replace.
        h.run (modulatedNoise (4096, 1), 256);

        if (mono)
        {
            // Starts from the present layout and changes only the main input and output, so the
            // remaining buses stay as they are.
            auto layout = h.processor->getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE (h.processor->setBusesLayout (layout));
        }

        h.prepare (96000.0, 256);
        EXPECT_EQ (h.processor->getLatencySamples(), 8704);

        const auto input = scaled (modulatedNoise (20000, 4), 0.5f);
        juce::AudioBuffer<float> buffer (mono ? 1 : 2, 256);
        Signal out;

        for (size_t start = 0; start < input.size(); start += 256)
        {
            const auto n = std::min<size_t> (256, input.size() - start);
            // 20000 samples are 78 full blocks and one of 32, so the buffer shrinks for the last
            // one; the final argument keeps its memory.
            buffer.setSize (buffer.getNumChannels(), (int) n, false, false, true);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, input.data() + start, (int) n);
            h.processBlock (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }

        float worst = 0.0f;
        // The first 8704 outputs must be silent, and output 8704 must be the first input sample.
        // Only the left or mono channel is collected.
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - (i >= 8704 ? input[i - 8704] : 0.0f)));
        EXPECT_LT (worst, 1.0e-5f);
    }
}

TEST (Mix, AtZeroTheOutputIsThePhaseMatchedDrySignalWhateverTheCompression)
{
    // Mix 0 with heavy compression and make-up gives what the same mode gives without
    // compression: the input (Dynamic), the all-passed band sum (Crossover), the delayed
    // input (Linear).
    const auto input = modulatedNoise (14000, 51);

    for (int mode : { phaseDynamic, phaseCrossover, phaseLinear })
    {
        SCOPED_TRACE (modeName (mode));
        Harness compressed, neutral;
        compressingSettings (compressed, mode);
        compressed.setAllBands ("threshold", -40.0f);
        compressed.setAllBands ("gain", 9.0f);
        compressed.set (kavri::ids::mix, 0.0f);
        compressed.set (kavri::ids::output, 0.0f);
        neutral.set (kavri::ids::phaseMode, (float) mode);
        neutral.passThroughSettings();

        compressed.prepare (48000.0, 512);
        neutral.prepare (48000.0, 512);
        const auto a = compressed.run (input, 512);
        const auto b = neutral.run (input, 512);

        // The compressor must really be working, or the two outputs would agree even if mix had no
        // effect.
        EXPECT_LT (compressed.reduction (1), -6.0f);
        EXPECT_LT (maxAbsDifference (a, b), 1.0e-5f);
        // Rules out agreement between two silent outputs; it looks past sample 5000 because Linear
        // mode stays silent for the first 4608.
        EXPECT_GT (peak (b, 5000), 0.3f);
    }
}
