// Damaged plug-in states, as hosts hand them over from broken projects, other
// versions or other plug-ins: random bytes, truncated and oversized blocks,
// other root types, values that are not numbers, unknown and duplicated ids, and
// huge trees. Each is rejected or applied as far as it is valid; nothing crashes
// and no parameter ever leaves its range, also after switching A/B afterwards.

#include "StressSupport.h"
#include <gtest/gtest.h>
#include <random>

namespace
{
// Two characters that are no number: a byte-order mark read as Latin-1.
const juce::String notText = juce::String::charToString (0xff) + juce::String::charToString (0xfe);
/** Known, non-default settings, so that a rejected state is visible as "unchanged". */
void setKnownSettings (kavri::KavriProcessor& processor)
{
    testsupport::setPlain (processor, kavri::ids::band (0, "threshold"), -30.0f);
    testsupport::setPlain (processor, kavri::ids::band (1, "ratio"), 4.0f);
    testsupport::setPlain (processor, kavri::ids::band (2, "attack"), 55.0f);
    testsupport::setPlain (processor, kavri::ids::phaseMode, 1.0f);
    testsupport::setPlain (processor, kavri::ids::output, 3.0f);
}

juce::MemoryBlock wrapXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** A state in JUCE's binary wrapper: magic, declared length, then the text. */
juce::MemoryBlock wrapRaw (const std::string& text, juce::uint32 declaredLength)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // JUCE's marker of binary-wrapped XML
    out.writeInt ((int) declaredLength);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}

juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

const juce::String threshold1 = kavri::ids::band (0, "threshold");
const juce::String ratio2 = kavri::ids::band (1, "ratio");
const juce::String attack3 = kavri::ids::band (2, "attack");
const juce::String gain4 = kavri::ids::band (3, "gain");

/** Records every value a parameter takes that is not finite or not within 0..1:
    the audio thread and the host may read a parameter at any moment, so even a
    passing bad value counts, not only the one left at the end. */
struct ValueWatch : juce::AudioProcessorParameter::Listener
{
    explicit ValueWatch (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ValueWatch() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override
    {
        if (! (std::isfinite (value) && value >= 0.0f && value <= 1.0f))
            bad += processor.getParameters()[index]->getName (100).toStdString() + " took " + std::to_string (value) + "; ";
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::string bad;
};

/** Applies the block and checks every parameter; then once more after an A/B switch,
    since a damaged A/B slot only reaches the parameters then; then that the state
    still saves and the processor still processes. */
void applyAndCheck (kavri::KavriProcessor& processor, const void* data, int size, const std::string& what)
{
    SCOPED_TRACE (what);
    ValueWatch watch (processor);
    processor.setStateInformation (data, size);
    ASSERT_EQ (stress::parameterRangeProblems (processor), "") << "after setStateInformation";

    processor.abCompare.select (1 - processor.abCompare.getActive());
    ASSERT_EQ (stress::parameterRangeProblems (processor), "") << "after the A/B switch";
    ASSERT_EQ (watch.bad, "") << "values passed on to the parameters on the way";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    juce::AudioBuffer<float> buffer (stress::bufferChannels (processor), 256);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "output after the state";
}

class StateFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = testsupport::makeTestProcessor<kavri::KavriProcessor>();
        processor->prepareToPlay (48000.0, 256);
        setKnownSettings (*processor);
        processor->getStateInformation (goodState);
    }

    std::unique_ptr<kavri::KavriProcessor> processor;
    juce::MemoryBlock goodState;
};

TEST_F (StateFuzz, RandomTruncatedAndOversizedBlocks)
{
    const std::uint32_t seed = 20261216;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 rng (seed);

    applyAndCheck (*processor, nullptr, 0, "null, size 0");
    applyAndCheck (*processor, goodState.getData(), 0, "size 0");
    applyAndCheck (*processor, goodState.getData(), -5, "negative size");

    for (int k = 0; k < 300; ++k)
    {
        const auto length = (size_t) (rng() % (k < 100 ? 16u : 6000u));
        std::string bytes (length, '\0');
        for (auto& b : bytes)
            b = (char) (rng() & 0xff);

        if (k % 2 == 1) // behind a valid header, so that the XML parser sees the garbage
        {
            const auto declared = k % 4 == 1 ? (juce::uint32) length : (juce::uint32) rng();
            const auto block = wrapRaw (bytes, declared);
            applyAndCheck (*processor, block.getData(), (int) block.getSize(),
                           "random bytes behind the header, case " + std::to_string (k));
        }
        else
        {
            applyAndCheck (*processor, bytes.data(), (int) bytes.size(), "random bytes, case " + std::to_string (k));
        }
    }

    // Every truncation of a valid state is rejected or read as far as it goes.
    const auto* good = static_cast<const char*> (goodState.getData());
    for (int length = 0; length < (int) goodState.getSize(); length += 1 + length / 8)
        applyAndCheck (*processor, good, length, "truncated to " + std::to_string (length) + " bytes");

    // Oversized: trailing garbage, and a declared length far beyond the data.
    juce::MemoryBlock padded (goodState);
    std::string tail (1 << 20, '\0');
    for (auto& b : tail)
        b = (char) (rng() & 0xff);
    padded.append (tail.data(), tail.size());
    applyAndCheck (*processor, padded.getData(), (int) padded.getSize(), "valid state with 1 MB of garbage after it");

    const std::string xmlText (good + 8, goodState.getSize() - 8);
    for (auto declared : { 0x7fffffffu, 0x80000000u, 0xffffffffu, 1u })
    {
        const auto block = wrapRaw (xmlText, declared);
        applyAndCheck (*processor, block.getData(), (int) block.getSize(),
                       "declared length " + std::to_string (declared));
    }
}

TEST_F (StateFuzz, WrongTypesAndDamagedValues)
{
    auto normalisedValues = [this] {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    };
    const auto before = normalisedValues();

    // Roots of another type are ignored: nothing changes.
    for (auto root : { "SNAPSHOT", "FOO", "velko_state", "PARAM" })
    {
        const auto block = wrapXml (juce::String ("<") + root + ">" + param (threshold1, "-50") + "</" + root + ">");
        applyAndCheck (*processor, block.getData(), (int) block.getSize(), std::string ("root ") + root);
        setKnownSettings (*processor);
        processor->abCompare.fromState ({});
        const auto after = normalisedValues();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR (after[i], before[i], 1.0e-6f) << "root " << root << ", parameter " << i;
    }

    // Values that are not finite numbers never reach a parameter; the valid ones
    // around them are applied.
    for (const juce::String& damaged : juce::StringArray { "abc", "", "nan", "NaN", "-nan", "inf", "-inf", "1e999", "-1e999", "0x10",
                                                           "1,5", " ", "--3", "1e", "12dB", notText })
    {
        const auto block = wrapXml ("<VELKO_STATE>" + param (threshold1, "-33") + param (ratio2, damaged)
                                    + param (attack3, damaged) + param (gain4, "-7.5") + "</VELKO_STATE>");
        applyAndCheck (*processor, block.getData(), (int) block.getSize(), "value \"" + damaged.toStdString() + "\"");
        EXPECT_FLOAT_EQ (testsupport::plainValue (*processor, threshold1), -33.0f) << damaged;
        EXPECT_NEAR (testsupport::plainValue (*processor, gain4), -7.5f, 1.0e-4f) << damaged;
    }

    // Out of range, unknown ids, a missing id, the common "bypass" out of range.
    {
        const auto block = wrapXml ("<VELKO_STATE>" + param (threshold1, "1e30") + param (ratio2, "-1e30")
                                    + param (attack3, "1e-45") + param ("noSuchParameter", "5")
                                    + "<PARAM value=\"3\"/>" + param ("bypass", "17") + "</VELKO_STATE>");
        applyAndCheck (*processor, block.getData(), (int) block.getSize(), "out of range and unknown ids");
    }

    // Duplicated ids: which one wins is not specified, but it is one of them.
    {
        const auto block = wrapXml ("<VELKO_STATE>" + param (threshold1, "-33") + param (threshold1, "nan")
                                    + param (threshold1, "-45") + "</VELKO_STATE>");
        applyAndCheck (*processor, block.getData(), (int) block.getSize(), "duplicated ids");
        const auto value = testsupport::plainValue (*processor, threshold1);
        EXPECT_TRUE (std::abs (value + 33.0f) < 1.0e-3f || std::abs (value + 45.0f) < 1.0e-3f) << value;
    }

    // A child of another type carrying a parameter's id and a damaged value, before
    // the real one: the parameter tree finds children by id, whatever their type.
    for (juce::String damaged : { "nan", "abc", "inf", "1e30" })
    {
        const auto block = wrapXml ("<VELKO_STATE><NOTE id=\"" + threshold1 + "\" value=\"" + damaged + "\"/>"
                                    + param (threshold1, "-33") + "</VELKO_STATE>");
        applyAndCheck (*processor, block.getData(), (int) block.getSize(),
                       "non-PARAM child with a parameter id and value " + damaged.toStdString());
        EXPECT_FLOAT_EQ (testsupport::plainValue (*processor, threshold1), -33.0f) << "beside a NOTE child with " << damaged;
    }

    // Parameters nested where they do not belong, and a damaged A/B comparison.
    for (juce::String ab : { "<AB_COMPARE active=\"1\"><SNAPSHOT>" + param (threshold1, "nan") + param (ratio2, "abc")
                                 + param (gain4, "1e30") + "</SNAPSHOT></AB_COMPARE>",
                             juce::String ("<AB_COMPARE active=\"x\"/>"),
                             juce::String ("<AB_COMPARE active=\"-7\"><A/><B/><C/></AB_COMPARE>"),
                             "<AB_COMPARE active=\"nan\"><PARAM id=\"" + threshold1 + "\" value=\"-inf\"/></AB_COMPARE>",
                             "<AB_COMPARE active=\"0\"><SNAPSHOT><SNAPSHOT>" + param (threshold1, "nan")
                                 + "</SNAPSHOT></SNAPSHOT></AB_COMPARE>" })
    {
        const auto block = wrapXml ("<VELKO_STATE stateVersion=\"abc\" savedBy=\"\" uiScale=\"nan\">"
                                    + param (threshold1, "-33") + "<PARAM id=\"" + ratio2 + "\" value=\"3\">"
                                    + param (attack3, "nan") + "</PARAM>" + ab + "</VELKO_STATE>");
        applyAndCheck (*processor, block.getData(), (int) block.getSize(), "A/B child " + ab.toStdString());
        processor->abCompare.select (1 - processor->abCompare.getActive());
        EXPECT_EQ (stress::parameterRangeProblems (*processor), "") << ab;
    }

    // Versions from the future and the past.
    for (juce::String version : { "-5", "99", "1e9", "2147483648", "" })
    {
        const auto block = wrapXml ("<VELKO_STATE stateVersion=\"" + version + "\">" + param (threshold1, "-33")
                                    + "</VELKO_STATE>");
        applyAndCheck (*processor, block.getData(), (int) block.getSize(), "stateVersion " + version.toStdString());
    }
}

TEST_F (StateFuzz, HugeStates)
{
    // 20000 unknown parameters and one 4 MB attribute. (Unknown parameters stay in the
    // tree, and JUCE builds XML children in quadratic time, so every later save of
    // such a state is slow: far more children would only measure that.)
    juce::String children;
    children.preallocateBytes (6 << 20);
    for (int i = 0; i < 20000; ++i)
        children << "<PARAM id=\"unknown" << i << "\" value=\"" << i << "\"/>";

    const auto block = wrapXml ("<VELKO_STATE presetName=\"" + juce::String::repeatedString ("x", 4 << 20) + "\">"
                                + children + param (threshold1, "-33") + "</VELKO_STATE>");
    ASSERT_GT (block.getSize(), 4u << 20);
    applyAndCheck (*processor, block.getData(), (int) block.getSize(), "huge state");
    EXPECT_FLOAT_EQ (testsupport::plainValue (*processor, threshold1), -33.0f);
}

/** Deep nesting must not exhaust the stack of the recursive XML reader. Run in a
    child process, so that a crash fails this test alone. */
TEST_F (StateFuzz, DeeplyNestedStateDoesNotCrash)
{
    for (int depth : { 1000, 100000 })
    {
        std::string text = "<VELKO_STATE>";
        for (int i = 0; i < depth; ++i)
            text += "<N>";
        for (int i = 0; i < depth; ++i)
            text += "</N>";
        text += param (threshold1, "-33").toStdString() + "</VELKO_STATE>";
        const auto block = wrapRaw (text, (juce::uint32) text.size());

        GTEST_FLAG_SET (death_test_style, "threadsafe");
        EXPECT_EXIT (
            {
                processor->setStateInformation (block.getData(), (int) block.getSize());
                std::_Exit (stress::parameterRangeProblems (*processor).empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "")
            << "nesting depth " << depth;
    }
}

} // namespace
