// Anything of the engine that stops running and runs again later (a shelf chain after a
// slope change, the sidechain split, the filters while the effect was bypassed) starts
// from rest: what it held would otherwise come back out of silence, moved by every gain
// change made meanwhile.

#include "KavriTestHarness.h"
#include <gtest/gtest.h>
#include <functional>
#include <random>

using namespace kavritest;

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

int at (double seconds) { return (int) std::lround (seconds * rate); }

/** A tone of 0.5 at 80 Hz and 0.4 at 2.5 kHz. */
Signal twoTones (int length)
{
    auto low = sine (80.0, 0.5f, length, rate);
    const auto high = sine (2500.0, 0.4f, length, rate);
    for (size_t i = 0; i < low.size(); ++i)
        low[i] += high[i];
    return low;
}

/** Plays `input` (both main channels, and the key on the sidechain when there is one) in
    blocks, calling `atBlockStart` with each block's first sample index before it runs,
    where a host's parameter changes arrive. Returns the larger magnitude of the two
    output channels per sample. */
Signal play (Harness& h, const Signal& input, const std::function<void (int)>& atBlockStart, const Signal* key = nullptr)
{
    Signal out (input.size());
    juce::AudioBuffer<float> buffer (h.channelCount(), blockSize);

    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        atBlockStart ((int) start);
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (h.channelCount(), n, false, false, true);
        buffer.clear();

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);
        if (key != nullptr)
            for (int ch = 2; ch < h.channelCount(); ++ch)
                buffer.copyFrom (ch, 0, key->data() + start, n);

        h.processBlock (buffer);

        for (int i = 0; i < n; ++i)
            out[start + (size_t) i] = std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)));
    }

    return out;
}

/** True for the block that holds sample `sample`. */
bool blockHolds (int blockStart, int sample) { return blockStart <= sample && sample < blockStart + blockSize; }

/** The first sample from which on the output stays below `level`, or its length. */
size_t silentFrom (const Signal& out, float level)
{
    size_t from = out.size();
    while (from > 0 && out[from - 1] < level)
        --from;
    return from;
}

constexpr float minus120Db = 1.0e-6f;

void setCrossovers (Harness& h, const std::array<float, 3>& crossovers)
{
    for (int k = 0; k < 3; ++k)
        h.set (kavri::ids::xover (k + 1), crossovers[(size_t) k]);
}

/** The two tones for `seconds`, silent from `silentFrom` on. */
Signal tonesThenSilence (double seconds, double silentFrom)
{
    auto input = twoTones (at (seconds));
    std::fill (input.begin() + at (silentFrom), input.end(), 0.0f);
    return input;
}

void squeezeLowMid (Harness& h)
{
    h.set (kavri::ids::band (1, "threshold"), -60.0f);
    h.set (kavri::ids::band (1, "ratio"), 20.0f);
    h.set (kavri::ids::band (1, "attack"), 1.0f);
    h.set (kavri::ids::band (1, "release"), 2000.0f);
    h.set (kavri::ids::band (1, "gain"), -24.0f);
}

struct SlopeBack
{
    const char* name;
    int firstSlope; // "slope" index
    std::array<float, 3> crossovers;
};

std::ostream& operator<< (std::ostream& os, const SlopeBack& c) { return os << c.name; }

class SlopeSwitchedBack : public testing::TestWithParam<SlopeBack>
{};
} // namespace

TEST_P (SlopeSwitchedBack, BringsNothingBackOutOfSilence)
{
    // The tones play with one slope; the other takes over, Low Mid is squeezed, the input
    // goes silent, and the first slope returns: the chain it runs on stopped with the
    // tones in it.
    const auto c = GetParam();
    Harness h;
    setCrossovers (h, c.crossovers);
    h.set (kavri::ids::slope, (float) c.firstSlope);
    h.prepare (rate, blockSize);

    const auto input = tonesThenSilence (4.0, 2.0);

    const auto out = play (h, input, [&] (int start) {
        if (blockHolds (start, at (1.0)))
            h.set (kavri::ids::slope, (float) (1 - c.firstSlope));
        if (blockHolds (start, at (1.5)))
            squeezeLowMid (h);
        if (blockHolds (start, at (3.0)))
            h.set (kavri::ids::slope, (float) c.firstSlope);
    });

    const auto silence = silentFrom (out, minus120Db);
    EXPECT_LT (silence, (size_t) at (2.5)) << "the output stays below -120 dBFS from "
                                           << (double) silence / rate << " s; the slope came back at 3 s";
}

INSTANTIATE_TEST_SUITE_P (Slopes, SlopeSwitchedBack,
                          testing::Values (SlopeBack { "from12_lowCrossovers", 0, { 77.6f, 200.0f, 1500.0f } },
                                           SlopeBack { "from12_defaultCrossovers", 0, { 120.0f, 1000.0f, 6000.0f } },
                                           SlopeBack { "from24_lowCrossovers", 1, { 77.6f, 200.0f, 1500.0f } },
                                           SlopeBack { "from24_defaultCrossovers", 1, { 120.0f, 1000.0f, 6000.0f } }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SlopeSwitches, BackAndForthWhileASignalPlaysStayWithinTheInputPeak)
{
    // Low Mid held between -24 and -56 dB by a tone whose level steps 34 dB every 370 ms;
    // the slope switches after random dwells, from a sixteenth of a block (mid-blend) to
    // 0.7 s (long after the blend settled). Every band gain stays within -60..0 dB, where
    // the static response rises nowhere above the largest of them, 0 dB.
    for (const unsigned seed : { 1u, 2u, 3u, 4u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        Harness h;
        setCrossovers (h, { 77.6f, 200.0f, 1500.0f });
        h.set (kavri::ids::band (1, "threshold"), -40.0f);
        h.set (kavri::ids::band (1, "ratio"), 20.0f);
        h.set (kavri::ids::band (1, "attack"), 1.0f);
        h.set (kavri::ids::band (1, "release"), 200.0f);
        h.set (kavri::ids::band (1, "gain"), -24.0f);
        h.prepare (rate, blockSize);

        auto input = twoTones (at (8.0));
        for (size_t i = 0; i < input.size(); ++i)
            if ((i / (size_t) at (0.37)) % 2 == 1)
                input[i] *= 0.02f;

        std::mt19937 rng (seed);
        std::uniform_int_distribution<int> dwell (1, 80);
        int slope = 0, next = at (0.5);
        const auto out = play (h, input, [&] (int start) {
            if (start < next)
                return;
            slope = 1 - slope;
            h.set (kavri::ids::slope, (float) slope);
            const auto sixteenths = dwell (rng);
            next = start + (sixteenths > 60 ? at (0.7) : sixteenths * blockSize / 16);
        });

        const auto inputPeak = peak (input);
        EXPECT_LE (peak (out), 1.25f * inputPeak) << "input peak " << inputPeak;
    }
}

//==============================================================================
namespace
{
struct ModeCase
{
    const char* name;
    int mode; // "phaseMode" index
    std::array<float, 3> crossovers;
};

std::ostream& operator<< (std::ostream& os, const ModeCase& c) { return os << c.name; }

class BypassedWhileSilent : public testing::TestWithParam<ModeCase>
{};
} // namespace

TEST_P (BypassedWhileSilent, TheEffectBringsNothingBackWhenItReturns)
{
    // The tones play with Low Mid squeezed; the host bypasses the effect, the input goes
    // silent, and a second and a half later the effect returns. While bypassed the
    // effect does not run, and its filters still held the tones.
    const auto c = GetParam();
    Harness h;
    setCrossovers (h, c.crossovers);
    h.set (kavri::ids::phaseMode, (float) c.mode);
    squeezeLowMid (h);
    h.prepare (rate, blockSize);

    const auto input = tonesThenSilence (4.0, 1.5);

    const auto out = play (h, input, [&] (int start) {
        if (blockHolds (start, at (1.0)))
            h.set ("bypass", 1.0f);
        if (blockHolds (start, at (3.0)))
            h.set ("bypass", 0.0f);
    });

    ASSERT_GT (peak (out, 0, (size_t) at (1.0)), 0.1f);
    const auto silence = silentFrom (out, minus120Db);
    EXPECT_LT (silence, (size_t) at (2.0)) << "the output stays below -120 dBFS from "
                                           << (double) silence / rate << " s; the effect came back at 3 s";
}

INSTANTIATE_TEST_SUITE_P (Modes, BypassedWhileSilent,
                          testing::Values (ModeCase { "dynamic_lowCrossovers", 0, { 77.6f, 200.0f, 1500.0f } },
                                           ModeCase { "dynamic_defaultCrossovers", 0, { 120.0f, 1000.0f, 6000.0f } },
                                           ModeCase { "crossover_lowCrossovers", 1, { 77.6f, 200.0f, 1500.0f } },
                                           ModeCase { "linear_lowCrossovers", 2, { 77.6f, 200.0f, 1500.0f } }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
struct KeyStop
{
    const char* name;
    juce::String parameter; // switched to 1 and back to 0 while the key is silent...
    bool inverted;          // ...or to 0 and back to 1
};

std::ostream& operator<< (std::ostream& os, const KeyStop& c) { return os << c.name; }

class KeyStoppedWhileSilent : public testing::TestWithParam<KeyStop>
{};
} // namespace

TEST_P (KeyStoppedWhileSilent, TheDetectorsHearNoOldKey)
{
    // In Linear mode the key waits in the sidechain's delay for the split's latency
    // (96 ms). A loud key into Low Mid stops while its detection is stopped (the effect
    // bypassed, or the external sidechain off); when it runs again the key is silent,
    // and the detectors must measure nothing.
    const auto c = GetParam();
    Harness h;
    h.set (kavri::ids::phaseMode, 2.0f);
    h.set (kavri::ids::externalSc, 1.0f);
    h.prepare (rate, blockSize, true);

    const auto main = Signal ((size_t) at (3.0), 0.0f);
    auto key = sine (400.0, 0.9f, at (3.0), rate);
    std::fill (key.begin() + at (1.2), key.end(), 0.0f);

    const auto stopped = c.inverted ? 0.0f : 1.0f;
    std::vector<float> levelsAfter;
    const auto back = at (2.0) / blockSize * blockSize;

    const auto atBlockStart = [&] (int start) {
        if (start > back)
            levelsAfter.push_back (h.level (1));
        if (blockHolds (start, at (1.0)))
            h.set (c.parameter, stopped);
        if (start == back)
            h.set (c.parameter, 1.0f - stopped);
    };

    play (h, main, atBlockStart, &key);

    ASSERT_GE (levelsAfter.size(), 10u);
    // From the third block on, once the peak detector has forgotten what it held.
    for (size_t block = 2; block < 10; ++block)
        EXPECT_LE (levelsAfter[block], -120.0f) << "block " << block + 1 << " after the key's detection came back";
}

INSTANTIATE_TEST_SUITE_P (Stops, KeyStoppedWhileSilent,
                          testing::Values (KeyStop { "bypassed", "bypass", false },
                                           KeyStop { "sidechainSwitchedOff", kavri::ids::externalSc, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
