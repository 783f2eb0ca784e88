// End-to-end tests through the velko_host executable: what a user of the host sees when
// it loads the bundle that was just built.

#include <gtest/gtest.h>
#include "tools/HostCommands.h"
#include "tools/VelkoHost.h"
#include "tools/Vst3Factory.h"
#include "HostRun.h"
#include <cmath>
#include <cstring>
#include <map>

namespace
{

using hostrun::bundlePath;
using hostrun::HostRun;
using hostrun::Record;
using hostrun::runHost;

/** The report of "info" on the default instance, made once per test process. */
const HostRun& defaultInfo()
{
    // A function-local static, so the host runs on the first call and later callers read the same
    // report. A test that needs other options has to start a run of its own. If the run fails,
    // each test that uses it reports that through its own exit code check.
    static const HostRun run = runHost ({ "info", bundlePath });
    return run;
}

// Packs four characters into one word, the first in the highest byte: "Vlko" gives 0x566C6B6F. The
// code must have at least four characters. Each goes through uint8 first, because a negative char
// would otherwise be sign-extended and overwrite the bytes above it.
juce::uint32 fourCharCode (const char* code)
{
    return ((juce::uint32) (juce::uint8) code[0] << 24) | ((juce::uint32) (juce::uint8) code[1] << 16)
           | ((juce::uint32) (juce::uint8) code[2] << 8) | (juce::uint32) (juce::uint8) code[3];
}

//==============================================================================
TEST (HostIdentity, DescriptionAndFactoryClasses)
{
    const auto& info = defaultInfo();
    ASSERT_EQ (info.exitCode, 0) << info.output;

    const auto plugin = info.first ("plugin");
    EXPECT_EQ (plugin.fields["name"], "Orvena Multiband Compressor");
    EXPECT_EQ (plugin.fields["vendor"], "Morrick Engineering");
    EXPECT_EQ (plugin.fields["version"], "1.0.12");
    EXPECT_EQ (plugin.fields["category"], "Fx|Fx|Dynamics");
    EXPECT_EQ (plugin.fields["format"], "VST3");

    EXPECT_EQ (info.first ("factory").fields["vendor"], "Morrick Engineering");

    // JUCE's class-id scheme: two fixed words, then the manufacturer and plug-in codes.
    const auto manufacturer = fourCharCode ("Vlko");
    const auto code = fourCharCode ("Vkvr");
    // Keyed by class kind, so the order in which the factory lists its classes does not matter.
    // The two ids differ in their second word alone.
    const std::map<juce::String, juce::String> expectedIds {
        { "Audio Module Class", velko::host::classIdFromWords (0xABCDEF01, 0x9182FAEB, manufacturer, code) },
        { "Component Controller Class", velko::host::classIdFromWords (0xABCDEF01, 0x1234ABCD, manufacturer, code) },
    };

    const auto classes = info.all ("class");
    ASSERT_EQ (classes.size(), 2u) << info.output;

    for (const auto& entry : classes)
    {
        SCOPED_TRACE (entry.fields["kind"].toStdString());
        // Has to stop the test here: at() below would throw for a kind that is not in the map.
        ASSERT_EQ (expectedIds.count (entry.fields["kind"]), 1u);
        EXPECT_EQ (entry.fields["id"], expectedIds.at (entry.fields["kind"]));
        EXPECT_EQ (entry.fields["name"], "Orvena Multiband Compressor");
        EXPECT_EQ (entry.fields["subCategories"], "Fx|Fx|Dynamics");
        EXPECT_EQ (entry.fields["vendor"], "Morrick Engineering");
        EXPECT_EQ (entry.fields["version"], "1.0.12");
        // The SDK string is the one of the VST3 SDK that ships with the JUCE we build on.
        EXPECT_TRUE (entry.fields["sdk"].startsWith ("VST 3.")) << entry.fields["sdk"];
    }
}

TEST (HostBuses, MainStereoAndSidechainOffUntilEnabled)
{
    const auto& info = defaultInfo();
    ASSERT_EQ (info.exitCode, 0) << info.output;

    const auto buses = info.all ("bus");
    // The loop below indexes the expected table by the report's position, so the count must be
    // right before it runs. The order of the buses is part of what is tested.
    ASSERT_EQ (buses.size(), 3u) << info.output;

    // All text, numbers included, because the fields are compared as the host printed them.
    struct ExpectedBus
    {
        const char* direction;
        const char* index;
        const char* name;
        const char* enabled;
    };
    const ExpectedBus expected[] {
        { "input", "0", "Input", "1" },
        { "input", "1", "Sidechain", "0" },
        { "output", "0", "Output", "1" },
    };

    for (size_t i = 0; i < buses.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (buses[i].fields["direction"], expected[i].direction);
        EXPECT_EQ (buses[i].fields["index"], expected[i].index);
        EXPECT_EQ (buses[i].fields["name"], expected[i].name);
        EXPECT_EQ (buses[i].fields["default"], "Stereo");
        EXPECT_EQ (buses[i].fields["channels"], "2");
        EXPECT_EQ (buses[i].fields["enabled"], expected[i].enabled);
    }

    // This record is separate from the bus list: the list shows the sidechain off in a fresh
    // instance, while this one says whether the plug-in accepted it.
    const auto sidechain = info.first ("sidechain");
    EXPECT_EQ (sidechain.fields["bus"], "Sidechain");
    EXPECT_EQ (sidechain.fields["accepted"], "1");
}

TEST (HostProgramsAndTiming, OneDefaultProgramNoLatencyNoTail)
{
    const auto& info = defaultInfo();
    ASSERT_EQ (info.exitCode, 0) << info.output;

    const auto programs = info.all ("program");
    ASSERT_EQ (programs.size(), 1u) << info.output;
    EXPECT_EQ (programs[0].fields["name"], "Default");

    EXPECT_EQ (info.first ("latency").fields["samples"], "0");
    // Compared as a number, so that it does not matter with how many decimals the host prints
    // zero.
    EXPECT_EQ (info.first ("tail").fields["seconds"].getDoubleValue(), 0.0);
}

//==============================================================================
// The parameters as the host sees them, in order: name, group, texts at both ends of the
// range and at the default, the normalised default and the VST3 step count.
struct ParameterRow
{
    std::string name;
    // Empty for the parameters that belong to no band.
    std::string group;
    std::string minText;
    std::string maxText;
    std::string defaultText;
    // Position in the range from 0 to 1, as the host stores it, after any logarithmic mapping.
    double defaultNormalised = 0.0;
    // 0 for a continuous parameter, otherwise the number of choices less one: 1 for an Off/On
    // switch, 2 for the three phase modes.
    int steps = 0;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo (const ParameterRow& row, std::ostream* os) { *os << row.name; }

// The inverse of value = start * (end / start) ^ n, for ranges where equal ratios take equal
// travel. Both ends must be above zero and differ. 1000 Hz in 200 to 5000 Hz gives log 5 / log 25
// = 0.5.
double logNormalised (double value, double start, double end)
{
    return std::log (value / start) / std::log (end / start);
}

// The one list both parameter tests work from: seven rows for each of the four bands, then ten
// global ones, 38 in all. The order is the order the host must report, so a new parameter belongs
// at its real position here, and the count in the state test below changes with it.
std::vector<ParameterRow> expectedParameters()
{
    std::vector<ParameterRow> rows;
    const char* bands[] { "Low", "Low Mid", "High Mid", "High" };

    for (int b = 0; b < 4; ++b)
    {
        const std::string band = bands[b];
        // Only the low band has defaults of its own, a slower attack and release; the other three
        // share theirs.
        const bool low = b == 0;

        // Decibel ranges map linearly: -20 dB lies 40 dB above the bottom of a 60 dB range, which
        // gives 0.667.
        rows.push_back ({ band + " Threshold", band, "-60.0 dB", "0.0 dB", "-20.0 dB", 40.0 / 60.0, 0 });
        rows.push_back ({ band + " Ratio", band, "1 : 1", "20 : 1", "2.5 : 1", logNormalised (2.5, 1.0, 20.0), 0 });
        // The default of 30 ms in the low band gives log 300 / log 2000, about 0.750; 10 ms in the
        // others gives log 100 / log 2000, about 0.606.
        rows.push_back ({ band + " Attack", band, "0.10 ms", "200 ms", low ? "30.0 ms" : "10.0 ms",
                          logNormalised (low ? 30.0 : 10.0, 0.1, 200.0), 0 });
        // The texts change unit within the range: 200 ms at the default, but 2.00 s at the top.
        rows.push_back ({ band + " Release", band, "10.0 ms", "2.00 s", low ? "200 ms" : "120 ms",
                          logNormalised (low ? 200.0 : 120.0, 10.0, 2000.0), 0 });
        rows.push_back ({ band + " Gain", band, "-24.0 dB", "+24.0 dB", "0.0 dB", 0.5, 0 });
        rows.push_back ({ band + " Solo", band, "Off", "On", "Off", 0.0, 1 });
        rows.push_back ({ band + " Bypass", band, "Off", "On", "Off", 0.0, 1 });
    }

    // Neighbouring crossover ranges overlap, here from 200 to 500 Hz with the second and from 1.5
    // to 5 kHz between the second and third; the defaults are in rising order.
    rows.push_back ({ "Crossover 1", "", "30.0 Hz", "500 Hz", "120 Hz", logNormalised (120.0, 30.0, 500.0), 0 });
    rows.push_back ({ "Crossover 2", "", "200 Hz", "5.00 kHz", "1.00 kHz", logNormalised (1000.0, 200.0, 5000.0), 0 });
    rows.push_back ({ "Crossover 3", "", "1.50 kHz", "16.0 kHz", "6.00 kHz", logNormalised (6000.0, 1500.0, 16000.0), 0 });
    // The row shows only the two ends; the choice between them is "Crossover", which the render
    // and latency cases below select by name.
    rows.push_back ({ "Phase Mode", "", "Dynamic", "Linear", "Dynamic", 0.0, 2 });
    rows.push_back ({ "Mix", "", "0%", "100%", "100%", 1.0, 0 });
    rows.push_back ({ "Output", "", "-24.0 dB", "+24.0 dB", "0.0 dB", 0.5, 0 });
    rows.push_back ({ "Shelf Slope", "", "12 dB", "24 dB", "12 dB", 0.0, 1 });
    rows.push_back ({ "Detection", "", "Peak", "RMS", "Peak", 0.0, 1 });
    rows.push_back ({ "External Sidechain", "", "Off", "On", "Off", 0.0, 1 });
    rows.push_back ({ "Bypass", "", "Off", "On", "Off", 0.0, 1 });
    return rows;
}

// Checks names by position, which the table test below cannot do because it looks its parameters
// up by name.
TEST (HostParameters, AllParametersInOrder)
{
    const auto& info = defaultInfo();
    ASSERT_EQ (info.exitCode, 0) << info.output;

    const auto parameters = info.all ("parameter");
    const auto expected = expectedParameters();
    ASSERT_EQ (parameters.size(), expected.size()) << info.output;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (parameters[i].fields["name"].toStdString(), expected[i].name) << "at index " << i;
        EXPECT_EQ (parameters[i].fields["automatable"], "1") << expected[i].name;
    }
}

// Gives each parameter a test of its own, so that one wrong row fails under its name and the
// others still run.
class HostParameterTable : public ::testing::TestWithParam<ParameterRow>
{};

TEST_P (HostParameterTable, GroupRangeDefaultAndTexts)
{
    const auto& row = GetParam();
    const auto& info = defaultInfo();
    ASSERT_EQ (info.exitCode, 0) << info.output;

    const auto byName = info.parametersByName();
    const auto found = byName.find (juce::String (row.name));
    // Stops before the iterator is dereferenced when the plug-in has no such parameter.
    ASSERT_NE (found, byName.end()) << "no parameter named " << row.name;
    const auto& fields = found->second.fields;

    EXPECT_EQ (fields["group"].toStdString(), row.group);
    EXPECT_EQ (fields["steps"].getIntValue(), row.steps);
    // The tolerance leaves room for single-precision storage and printed decimals; the texts below
    // have to match exactly.
    EXPECT_NEAR (fields["default"].getDoubleValue(), row.defaultNormalised, 1.0e-6);
    EXPECT_NEAR (fields["value"].getDoubleValue(), row.defaultNormalised, 1.0e-6) << "a fresh instance sits at its default";
    EXPECT_EQ (fields["defaultText"].toStdString(), row.defaultText);
    EXPECT_EQ (fields["min"].toStdString(), row.minText);
    EXPECT_EQ (fields["max"].toStdString(), row.maxText);
}

// Test names may not contain spaces, so "Low Mid Ratio" becomes "LowMidRatio". They must also stay
// unique after the spaces are gone.
INSTANTIATE_TEST_SUITE_P (Kavri, HostParameterTable, ::testing::ValuesIn (expectedParameters()),
                          [] (const ::testing::TestParamInfo<ParameterRow>& row) {
                              auto name = row.param.name;
                              name.erase (std::remove (name.begin(), name.end(), ' '), name.end());
                              return name;
                          });

// Values typed as a user would, parsed by the plug-in, read back as the plug-in prints them.
TEST (HostParameters, TypedValuesReadBackAsFormatted)
{
    struct Case
    {
        const char* assignment;
        const char* text;
    };
    // Covers units (1.2k is 1200 Hz, 1.5 s is 1500 ms), a decimal comma, values with and without a
    // unit, and the rounding of the printed text: 1.96 reads "2 : 1" without a decimal while 2.5
    // keeps its own, 49.6 reads "50%", and -0.04 reads "0.0 dB" with no minus sign left.
    const Case cases[] {
        { "Crossover 1=30", "30.0 Hz" },
        { "Crossover 2=1.2k", "1.20 kHz" },
        { "Crossover 3=12000", "12.0 kHz" },
        { "Low Attack=15 ms", "15.0 ms" },
        { "High Attack=0.1", "0.10 ms" },
        { "Low Release=1.5 s", "1.50 s" },
        { "Low Ratio=\xe2\x88\x9e : 1", "20 : 1" }, // "∞ : 1", clamped to the top of the range
        { "Low Mid Ratio=1.96", "2 : 1" },
        { "High Mid Ratio=2.5 : 1", "2.5 : 1" },
        { "Low Threshold=-12,5 dB", "-12.5 dB" },
        { "High Gain=1.5", "+1.5 dB" },
        { "Output=-0.04", "0.0 dB" },
        { "Mix=49.6", "50%" },
        { "Phase Mode=Linear", "Linear" },
        { "Shelf Slope=24 dB", "24 dB" },
        { "Detection=RMS", "RMS" },
        { "External Sidechain=On", "On" },
    };

    // All the assignments go into one run, so that the bundle is loaded once; each names a
    // different parameter and none overwrites another.
    juce::StringArray args { "info", bundlePath };

    for (const auto& c : cases)
        args.addArray (juce::StringArray { "--set", juce::String::fromUTF8 (c.assignment) });

    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto sets = run.all ("set");
    // The host reports one record for each assignment, in the order given, which is what lets the
    // loop pair them by index.
    ASSERT_EQ (sets.size(), std::size (cases)) << run.output;

    for (size_t i = 0; i < sets.size(); ++i)
    {
        const auto assignment = juce::String::fromUTF8 (cases[i].assignment);
        SCOPED_TRACE (assignment.toStdString());
        // The name is what stands before the first equals sign: "Low Attack=15 ms" gives "Low
        // Attack".
        EXPECT_EQ (sets[i].fields["name"], assignment.upToFirstOccurrenceOf ("=", false, false));
        EXPECT_EQ (sets[i].fields["text"], juce::String::fromUTF8 (cases[i].text));
    }
}

//==============================================================================
// A quiet signal: a -40 dBFS sine plus noise, different on every channel.
juce::AudioBuffer<float> quietSignal (int channels, int samples, double sampleRate, juce::int64 seed)
{
    // The sine peaks at 0.01 and the noise adds at most 0.001, so no sample exceeds 0.011, about
    // -39 dBFS. That lies well under the default threshold of -20 dB in each band. Adding c to the
    // phase shifts each channel by one radian, and the noise runs on from one channel to the next.
    // The same seed gives the same signal.
    juce::AudioBuffer<float> signal (channels, samples);
    juce::Random random (seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            signal.setSample (c, i, 0.01f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / sampleRate + c) + 0.001f * (random.nextFloat() * 2.0f - 1.0f));

    return signal;
}

struct RenderCase
{
    int channels;
    int blockSize;
};

class HostRender : public ::testing::TestWithParam<RenderCase>
{};

// With the default settings the signal stays under the thresholds, the gains are 0 dB and the
// bands must add up to the input again, so the whole path through the bundle has to be
// transparent.
TEST_P (HostRender, DefaultSettingsPassQuietAudioThroughUnchanged)
{
    const auto [channels, blockSize] = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr juce::int64 seed = 20261216;
    // Shown with a failure, so that the same noise can be made again.
    SCOPED_TRACE ("noise seed " + std::to_string (seed));

    // The files are deleted when these objects go out of scope, also when an assertion ends the
    // test early.
    const juce::TemporaryFile inFile (".wav"), outFile (".wav");
    const auto input = quietSignal (channels, 24000, sampleRate, seed);
    juce::String error;
    ASSERT_TRUE (velko::host::writeWav (inFile.getFile(), input, sampleRate, error)) << error;

    const auto run = runHost ({ "render", bundlePath, inFile.getFile().getFullPathName(),
                                outFile.getFile().getFullPathName(), "--block", juce::String (blockSize) });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto report = run.first ("render");
    // With no latency the output lines up with the input, which the comparison at equal indices
    // below depends on.
    EXPECT_EQ (report.fields["latency"], "0");
    EXPECT_EQ (report.fields["samples"], juce::String (input.getNumSamples()));

    juce::AudioBuffer<float> output;
    double outputRate = 0.0;
    ASSERT_TRUE (velko::host::readWav (outFile.getFile(), output, outputRate, error)) << error;
    EXPECT_EQ (outputRate, sampleRate);
    ASSERT_EQ (output.getNumChannels(), channels);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    for (int c = 0; c < channels; ++c)
    {
        // Keeps the largest deviation and its place, so that a failing channel gives one message
        // instead of one for each of its 24000 samples.
        float worst = 0.0f;
        int worstAt = 0;

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto difference = std::abs (output.getSample (c, i) - input.getSample (c, i));

            if (difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        }

        // About -120 dBFS. A 16-bit sample step is near 3e-5, so the check only holds while the
        // WAV files keep finer steps than that.
        EXPECT_LE (worst, 1.0e-6f) << "channel " << c << ", sample " << worstAt;
    }
}

// 24000 samples are not a whole number of blocks of 512 or 333: 448 and 24 samples are left over,
// so these cases also cover a short end. The mono case divides evenly into 375 blocks of 64.
INSTANTIATE_TEST_SUITE_P (Kavri, HostRender,
                          ::testing::Values (RenderCase { 2, 512 }, RenderCase { 2, 333 }, RenderCase { 1, 64 }),
                          [] (const ::testing::TestParamInfo<RenderCase>& render) {
                              return std::to_string (render.param.channels) + "ch_block" + std::to_string (render.param.blockSize);
                          });

//==============================================================================
// A host's export that the machine pauses now and then, rendered through the bundle and
// compared with an offline render without pauses: offline the pauses change nothing, bit
// for bit; in real time a pause is a gap in the stream after which the effect restarts.
struct PausedRenderCase
{
    // Set by its text, as a user would type it.
    const char* phaseMode;
    // Applies to the paused render alone; the one it is compared with always runs offline.
    const char* process;
    // True asks for identical bits; false asks for the first difference exactly where the first
    // pause falls.
    bool sameAsUnpaused;
};

void PrintTo (const PausedRenderCase& c, std::ostream* os) { *os << c.phaseMode << ", " << c.process; }

class HostPausedRender : public ::testing::TestWithParam<PausedRenderCase>
{};

TEST_P (HostPausedRender, PausesBetweenBlocksChangeAnOfflineRenderNotAtAll)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 48000.0;
    // The first pause falls after 30 * 512 = 15360 samples, well inside the 48000 samples of
    // input, so there is audio on both sides of it.
    constexpr int blockSize = 512, pauseEvery = 30;
    constexpr juce::int64 seed = 20260425;
    SCOPED_TRACE ("noise seed " + std::to_string (seed));

    // Loud enough that every band compresses.
    auto input = quietSignal (2, 48000, sampleRate, seed);
    // Raises the largest possible sample from 0.011 to 0.33, still under full scale, while the
    // thresholds go down to -40 dB below.
    input.applyGain (30.0f);

    const juce::TemporaryFile inFile (".wav"), plainFile (".wav"), pausedFile (".wav");
    juce::String error;
    ASSERT_TRUE (velko::host::writeWav (inFile.getFile(), input, sampleRate, error)) << error;

    // Uses EXPECT and not ASSERT, because a fatal assertion can only return from a function
    // without a result. After a failure the buffer may therefore be empty, and the channel and
    // length checks after both renders stop the test before its samples are read.
    const auto render = [&] (const juce::TemporaryFile& out, const char* process, const juce::StringArray& extra) {
        juce::StringArray args { "render", bundlePath, inFile.getFile().getFullPathName(), out.getFile().getFullPathName(),
                                 "--block", juce::String (blockSize), "--process", process,
                                 "--set", juce::String ("Phase Mode=") + c.phaseMode };
        for (const auto* band : { "Low", "Low Mid", "High Mid", "High" })
            args.addArray ({ "--set", juce::String (band) + " Threshold=-40", "--set", juce::String (band) + " Ratio=4" });
        args.addArray (extra);

        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        // Makes sure the host really ran in the mode asked for; otherwise a realtime case could be
        // an offline render unnoticed.
        EXPECT_EQ (run.first ("render").fields["process"], process);

        juce::AudioBuffer<float> output;
        double rate = 0.0;
        EXPECT_TRUE (velko::host::readWav (out.getFile(), output, rate, error)) << error;
        return output;
    };

    const auto plain = render (plainFile, "offline", {});
    const auto paused = render (pausedFile, c.process, { "--pause", "300", "--pause-every", juce::String (pauseEvery) });
    ASSERT_EQ (plain.getNumChannels(), 2);
    ASSERT_EQ (paused.getNumChannels(), 2);
    // The comparison walks both buffers over the length of the plain one, so a shorter paused
    // render would be read past its end.
    ASSERT_EQ (paused.getNumSamples(), plain.getNumSamples());
    // Two silent renders would match as well, so the result has to contain a signal.
    ASSERT_GT (plain.getMagnitude (0, plain.getNumSamples()), 0.05f);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const auto* a = plain.getReadPointer (ch);
        const auto* b = paused.getReadPointer (ch);
        const auto length = (size_t) plain.getNumSamples();
        // Index of the first unequal sample, or the full length when there is none.
        const auto differsAt = std::mismatch (a, a + length, b).first - a;

        if (c.sameAsUnpaused)
        {
            // Compares the bytes, which is stricter than comparing values: 0.0 and -0.0 would
            // count as different.
            EXPECT_EQ (std::memcmp (a, b, sizeof (float) * length), 0) << "first difference at sample " << differsAt;
        }
        else
        {
            // The first pause comes before block 30: from there the restarted effect differs.
            EXPECT_EQ (differsAt, pauseEvery * blockSize);
        }
    }
}

// Each phase mode is rendered offline, where pauses must leave no trace; the realtime case shows
// that the pauses do take place and can be heard in the result.
INSTANTIATE_TEST_SUITE_P (Kavri, HostPausedRender, ::testing::Values (PausedRenderCase { "Linear", "offline", true }, PausedRenderCase { "Dynamic", "offline", true }, PausedRenderCase { "Crossover", "offline", true }, PausedRenderCase { "Linear", "realtime", false }),
                          [] (const ::testing::TestParamInfo<PausedRenderCase>& param) {
                              return std::string (param.param.phaseMode) + "_" + param.param.process;
                          });

//==============================================================================
TEST (HostState, SavedStateRestoresIntoAFreshInstance)
{
    // Normalised assignments, so that the state round trip does not depend on text parsing.
    const char* assignments[] {
        "Low Threshold=0.25n",
        "Low Mid Release=0.123n",
        "High Mid Ratio=0.8n",
        "High Gain=0.9n",
        "High Solo=1n",
        "Crossover 2=0.3n",
        "Phase Mode=1n",
        "Mix=0.4n",
        "Detection=1n",
        "External Sidechain=1n",
        "Bypass=1n",
    };

    const juce::TemporaryFile stateFile (".state");
    // The state is saved in the same run that makes the assignments, so the report and the file
    // describe the same instance.
    juce::StringArray saveArgs { "info", bundlePath, "--save-state", stateFile.getFile().getFullPathName() };

    for (auto* assignment : assignments)
        saveArgs.addArray (juce::StringArray { "--set", assignment });

    const auto saved = runHost (saveArgs);
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    ASSERT_TRUE (stateFile.getFile().existsAsFile());

    // A second process without any assignments: whatever differs from the defaults can only come
    // from the state file.
    const auto restored = runHost ({ "info", bundlePath, "--load-state", stateFile.getFile().getFullPathName() });
    ASSERT_EQ (restored.exitCode, 0) << restored.output;

    const auto before = saved.parametersByName();
    const auto after = restored.parametersByName();
    // Four bands of seven parameters plus ten global ones. Checking both counts means that no
    // parameter can be missing from either report.
    ASSERT_EQ (before.size(), 38u);
    ASSERT_EQ (after.size(), 38u);

    for (const auto& [name, record] : before)
    {
        SCOPED_TRACE (name.toStdString());
        ASSERT_EQ (after.count (name), 1u);
        EXPECT_NEAR (after.at (name).fields["value"].getDoubleValue(), record.fields["value"].getDoubleValue(), 1.0e-6);
    }

    // The restored instance really carries the changes, not just its defaults.
    for (auto* assignment : assignments)
    {
        const auto name = juce::String (assignment).upToFirstOccurrenceOf ("=", false, false);
        // Takes the number between the equals sign and the closing n: "Low Threshold=0.25n" gives
        // 0.25.
        const auto expected = juce::String (assignment).fromFirstOccurrenceOf ("=", false, false).dropLastCharacters (1);
        SCOPED_TRACE (name.toStdString());
        // Wider than the tolerance above, since this compares with the number as typed and not
        // with what the first instance reported.
        EXPECT_NEAR (after.at (name).fields["value"].getDoubleValue(), expected.getDoubleValue(), 1.0e-5);
    }
}

//==============================================================================
TEST (HostCommandLine, HelpUsageAndFailures)
{
    const auto help = runHost ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("velko_host info <bundle>"));

    const auto missingBundle = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no such plug-in.vst3");
    // Only reserves a name: the file does not exist until something writes it, which the last
    // check of this test relies on.
    const juce::TemporaryFile unwritten (".wav");

    struct Case
    {
        juce::StringArray args;
        // 2 when the command line itself is refused, 1 when it is well formed but the command then
        // fails, as with a missing bundle or an unknown parameter name.
        int exitCode;
        // Only a part of the output, so the wording around it may change.
        const char* message;
    };
    // Several render cases name in.wav and out.wav and still expect exit code 2: the options have
    // to be checked before the host tries to open the files. In a list of editor steps the message
    // must point at the wrong one, as with "wait 10; jump 3", where the first step is valid.
    // Values such as -5 and 10001 for the pause test both sides of an allowed range.
    const Case cases[] {
        { {}, 2, "usage" },
        { { "frobnicate" }, 2, "unknown command" },
        { { "info" }, 2, "usage" },
        { { "info", bundlePath, "--block", "0" }, 2, "block size" },
        { { "info", bundlePath, "--rate", "fast" }, 2, "sample rate" },
        { { "info", bundlePath, "--colour", "red" }, 2, "unknown option" },
        { { "info", bundlePath, "--set" }, 2, "missing value" },
        { { "info", missingBundle.getFullPathName() }, 1, "error" },
        { { "info", bundlePath, "--set", "Loudness=3" }, 1, "no parameter named \"Loudness\"" },
        { { "info", bundlePath, "--set", "Mix" }, 1, "expected Name=value" },
        { { "info", bundlePath, "--set", "Mix=1.5n" }, 1, "out of 0..1" },
        { { "info", bundlePath, "--load-state", missingBundle.getFullPathName() }, 1, "cannot read state" },
        { { "render", bundlePath, missingBundle.getFullPathName(), unwritten.getFile().getFullPathName() }, 1, "cannot read audio file" },
        { { "render", bundlePath, "in.wav", "out.wav", "--process", "fast" }, 2, "process mode" },
        { { "render", bundlePath, "in.wav", "out.wav", "--pause", "-5" }, 2, "pause must be" },
        { { "render", bundlePath, "in.wav", "out.wav", "--pause", "10001" }, 2, "pause must be" },
        { { "render", bundlePath, "in.wav", "out.wav", "--pause-every", "0" }, 2, "pause interval" },
        { { "editor", bundlePath, "--steps", "wait 10; jump 3" }, 2, "unknown editor step: jump 3" },
        { { "editor", bundlePath, "--steps", "shot ../../outside" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "click 10" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "cpu 0" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "automate 0 Mix" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "automate 200" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "key --window" }, 2, "bad editor step" }, // never an xdotool option
        { { "editor", bundlePath, "--steps", "hide; paints 0" }, 2, "bad editor step: paints 0" },
        { { "editor", bundlePath, "--steps", "show now" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--scale", "8" }, 2, "display scale" },
        { { "editor", bundlePath, "--window", "shrink" }, 2, "window must be" },
        { { "editor", bundlePath, "--host-bar", "-34" }, 2, "host bar must be" },
        { { "editor", bundlePath, "--host-bar", "2001" }, 2, "host bar must be" },
        { { "editor", bundlePath, "--window-at", "1005" }, 2, "window place must be" },
        { { "editor", bundlePath, "--window-at", "10,--3" }, 2, "window place must be" },
        { { "editor", bundlePath, "--steps", "at -5 10" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "bar 2001" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "sized 960" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "drawn 10 10 5a577g 12" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "drawn 10 10 5a577a 256" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "shared 20 MB" }, 2, "bad editor step" },
        { { "editor", bundlePath, "--steps", "noticed 500" }, 2, "bad editor step: noticed 500" },
        { { "editor", bundlePath, "--steps", "settled now" }, 2, "bad editor step: settled now" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        // Captures both streams, so that a message is found whether the host prints it as output
        // or as an error.
        const auto run = runHost (c.args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }

    EXPECT_FALSE (unwritten.getFile().existsAsFile()) << "a failed render writes no output";
}

//==============================================================================
// The latency a host reads from the built bundle in each phase mode: half the
// linear-phase kernel plus one partition in "Linear", none otherwise.
struct LatencyCase
{
    const char* phaseMode;
    int sampleRate;
    // In samples at the case's own rate, not in time.
    int expectedLatency;
};

// Names the case in failures and test listings; the suite below has no name generator, so its
// tests are only numbered.
void PrintTo (const LatencyCase& c, std::ostream* os) { *os << c.phaseMode << " at " << c.sampleRate << " Hz"; }

class HostLatency : public ::testing::TestWithParam<LatencyCase>
{};

TEST_P (HostLatency, HostReadsTheLatencyOfThePhaseMode)
{
    const auto& c = GetParam();
    const auto run = runHost ({ "info", bundlePath, "--rate", juce::String (c.sampleRate),
                                "--set", juce::String ("Phase Mode=") + c.phaseMode });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto latency = run.all ("latency");
    ASSERT_EQ (latency.size(), 1u) << run.output;
    EXPECT_EQ (latency[0].fields["samples"].getIntValue(), c.expectedLatency);

    const auto tail = run.all ("tail");
    ASSERT_EQ (tail.size(), 1u);
    // The tail must equal the latency in seconds: 4608 samples at 48000 Hz are 0.096 s, and the
    // modes without latency have no tail.
    EXPECT_NEAR (tail[0].fields["seconds"].getDoubleValue(), (double) c.expectedLatency / c.sampleRate, 1e-6);
}

// The latency does not follow the rate in proportion: 4608 samples serve both 44100 and 48000 Hz,
// about 104.5 and 96 ms, while 96000 Hz takes 8704 samples, about 90.7 ms, and 32000 Hz takes
// 4352, which is 136 ms. Each expected value therefore has to be listed and cannot be scaled from
// another.
INSTANTIATE_TEST_SUITE_P (Kavri, HostLatency, ::testing::Values (LatencyCase { "Dynamic", 48000, 0 }, LatencyCase { "Crossover", 48000, 0 }, LatencyCase { "Linear", 44100, 4608 }, LatencyCase { "Linear", 48000, 4608 }, LatencyCase { "Linear", 96000, 8704 }, LatencyCase { "Linear", 32000, 4352 }));

} // namespace
