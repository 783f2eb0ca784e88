/*
 * Checks how parameter values travel into a snapshot tree and back. Capture writes a SNAPSHOT tree
 * with one child per parameter, holding its id and plain value; apply finds parameters by id,
 * clamps what it can read and skips the rest. Bypass stays out of capture, apply and reset. Most
 * round trips here edit or randomise the processor, capture, move the values away and apply, then
 * compare. Gesture logs show that values already in place cause no host traffic, and a separate
 * layout covers the link between "release" and "autoRelease".
 */
#include <gtest/gtest.h>
#include "support/Parameters.h"
#include "support/TestProduct.h"

using namespace testsupport;
using velko::ParameterSnapshot;

namespace
{
struct Snapshot : ::testing::Test
{
    TestProduct processor;
    // Must stay below processor: members are initialised in declaration order, and this refers
    // into it.
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;
};
} // namespace

TEST_F (Snapshot, CaptureHoldsEveryParameterButBypassInOrderAsPlainValues)
{
    editPlain (processor, "threshold", -33.5f);
    editPlain (processor, "freq", 2500.0f);
    editPlain (processor, "mode", 2.0f);
    // Bypass is switched on, so its absence from the tree cannot be put down to its being off.
    editNormalised (processor, "bypass", 1.0f);

    const auto tree = ParameterSnapshot::capture (apvts);
    ASSERT_TRUE (tree.hasType ("SNAPSHOT"));
    ASSERT_EQ (tree.getNumChildren(), processor.getParameters().size() - 1);

    // Advances only for captured parameters. After the skipped bypass, each child sits one place
    // before its parameter's own index.
    int childIndex = 0;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        if (ranged->getParameterID() == "bypass")
            continue;

        const auto child = tree.getChild (childIndex++);
        SCOPED_TRACE (ranged->getParameterID());
        EXPECT_TRUE (child.hasType ("PARAM"));
        // The order of the properties is part of the check: id first, then value.
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), ranged->getParameterID());
        EXPECT_FLOAT_EQ ((float) child["value"], ranged->convertFrom0to1 (ranged->getValue()));
    }

    EXPECT_FLOAT_EQ ((float) velko::VelkoProcessor::paramChild (tree, "threshold")["value"], -33.5f);
    // The frequency passes through a normalised float and back, so 2500 may return with a small
    // rounding error.
    EXPECT_NEAR ((float) velko::VelkoProcessor::paramChild (tree, "freq")["value"], 2500.0f, 0.05f);
    EXPECT_FLOAT_EQ ((float) velko::VelkoProcessor::paramChild (tree, "mode")["value"], 2.0f);
}

TEST_F (Snapshot, ApplyRestoresEveryCapturedValueIncludingAfterXmlRoundTrip)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random (20261216);
    randomise (processor, random);

    const auto captured = normalisedValues (processor);
    // Presets travel as XML, where every value becomes text.
    const auto xml = ParameterSnapshot::capture (apvts).createXml();
    const auto fromText = juce::ValueTree::fromXml (*xml);

    // Moves the parameters off the random values first; otherwise an apply that did nothing would
    // pass.
    ParameterSnapshot::resetToDefaults (apvts);
    ParameterSnapshot::apply (apvts, fromText);

    for (auto& [id, value] : normalisedValues (processor))
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (value, captured.at (id), 1.0e-6f);
    }
}

TEST_F (Snapshot, SetValueSendsOneGestureOnlyForChangesOf1e7OrMore)
{
    struct Case
    {
        float normalisedOffset;
        int gestures;
    };
    // Offsets on both sides of the limit. 0.5f + 5.0e-8f rounds to the next float above 0.5, about
    // 6.0e-8 away, so the second case is a real difference that is still too small to send.
    const Case cases[] { { 0.0f, 0 }, { 5.0e-8f, 0 }, { 5.0e-6f, 1 }, { 0.25f, 1 } };

    auto& mix = parameter (processor, "mix");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalisedOffset);
        // Comes before the log is created, so this edit's own gesture is not counted.
        editNormalised (processor, "mix", 0.5f);
        ParameterGestureLog counter (processor);

        // setValue takes a plain value, so the normalised target is converted first.
        ParameterSnapshot::setValue (mix, mix.convertFrom0to1 (0.5f + c.normalisedOffset));

        EXPECT_EQ (counter.totalBegins(), c.gestures);
        EXPECT_EQ (counter.totalEnds(), c.gestures);
        EXPECT_EQ (counter.changes[mix.getParameterIndex()], c.gestures);
        if (c.gestures > 0)
        {
            EXPECT_NEAR (mix.getValue(), 0.5f + c.normalisedOffset, 1.0e-7f);
        }
    }
}

TEST_F (Snapshot, ApplyingTheLiveValuesSendsNoGestureAtAll)
{
    editPlain (processor, "ratio", 7.0f);
    const auto snapshot = ParameterSnapshot::capture (apvts);

    ParameterGestureLog counter (processor);
    ParameterSnapshot::apply (apvts, snapshot);
    // The same values read back from text must also count as unchanged, or loading a preset that
    // is already in place would send gestures.
    ParameterSnapshot::apply (apvts, juce::ValueTree::fromXml (*snapshot.createXml()));

    EXPECT_EQ (counter.totalBegins(), 0);
    EXPECT_TRUE (counter.changes.empty());
}

TEST_F (Snapshot, BypassIsNeverCapturedAppliedOrReset)
{
    editNormalised (processor, "bypass", 1.0f);
    EXPECT_FALSE (velko::VelkoProcessor::paramChild (ParameterSnapshot::capture (apvts), "bypass").isValid());

    juce::ValueTree snapshot ("SNAPSHOT");
    // Built by hand, since capture leaves bypass out. It stores 0 while the parameter is at 1, so
    // applying it would be visible.
    snapshot.appendChild (juce::ValueTree ("PARAM", { { "id", "bypass" }, { "value", 0 } }), nullptr);
    ParameterSnapshot::apply (apvts, snapshot);
    EXPECT_EQ (parameter (processor, "bypass").getValue(), 1.0f);

    ParameterSnapshot::resetToDefaults (apvts);
    EXPECT_EQ (parameter (processor, "bypass").getValue(), 1.0f);

    // The opposite direction, off against a stored 1, rules out code that merely forces bypass to
    // one value.
    editNormalised (processor, "bypass", 0.0f);
    snapshot.getChild (0).setProperty ("value", 1, nullptr);
    ParameterSnapshot::apply (apvts, snapshot);
    EXPECT_EQ (parameter (processor, "bypass").getValue(), 0.0f);
}

TEST_F (Snapshot, ResetToDefaultsPutsEveryOtherParameterAtItsDefault)
{
    juce::Random random (7);
    randomise (processor, random);

    ParameterSnapshot::resetToDefaults (apvts);

    // Walks the list that snapshots work on, which leaves out bypass.
    for (auto* p : ParameterSnapshot::snapshotParameters (apvts))
    {
        SCOPED_TRACE (p->getParameterID());
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f);
    }
}

// A snapshot from a damaged file or another product: whatever can be applied
// is, clamped to range; everything else leaves the parameter as it was.
TEST_F (Snapshot, ApplyTakesWhatItCanFromAForeignOrDamagedSnapshot)
{
    // A void stored value means a child without a "value" property. Where applied is false,
    // expectedPlain is not looked at; the parameters must then equal their earlier values.
    struct Case
    {
        const char* id;
        juce::var stored;
        bool applied;
        float expectedPlain;
    };
    const Case cases[] {
        { "threshold", -12.0, true, -12.0f },
        { "output", "6.5", true, 6.5f },   // text, as read from XML
        { "output", " -3 ", true, -3.0f }, // surrounding blanks
        { "output", "1e1", true, 10.0f },
        { "output", "abc", false, 0.0f },
        { "output", "", false, 0.0f },
        { "output", "-", false, 0.0f },
        { "output", "e", false, 0.0f },
        { "time", "5ms", false, 0.0f },
        { "time", std::numeric_limits<double>::quiet_NaN(), false, 0.0f },
        { "time", "nan", false, 0.0f },
        { "time", std::numeric_limits<double>::infinity(), false, 0.0f },
        { "time", juce::var(), false, 0.0f }, // no value at all
        { "time", 1.0e9, true, 2000.0f },     // clamped to the maximum
        { "time", -50.0, true, 10.0f },       // clamped to the minimum
        { "time", "-1e300", true, 10.0f },    // beyond float, still clamped
        { "freq", 1.0e300, true, 20000.0f },
        { "mode", 7, true, 2.0f }, // choice clamped to its last item
        { "switch", true, true, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.stored.toString());
        ParameterSnapshot::resetToDefaults (apvts);
        // Starts away from the default, so that a rejected value that reset the parameter would be
        // noticed.
        editNormalised (processor, c.id, 0.25f);
        const auto before = normalisedValues (processor);

        juce::ValueTree snapshot ("SNAPSHOT");
        // An unknown id and a child with no id come first, so apply must pass over both and still
        // reach the third child.
        snapshot.appendChild (juce::ValueTree ("PARAM", { { "id", "noSuchParameter" }, { "value", 1 } }), nullptr);
        snapshot.appendChild (juce::ValueTree ("PARAM", { { "value", 1 } }), nullptr);
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", c.id, nullptr);
        // Leaves the property out altogether instead of storing a void value.
        if (! c.stored.isVoid())
            child.setProperty ("value", c.stored, nullptr);
        snapshot.appendChild (child, nullptr);

        ParameterSnapshot::apply (apvts, snapshot);

        auto& p = parameter (processor, c.id);
        // Holds for applied and rejected values alike: a NaN or infinity must not reach the
        // parameter.
        EXPECT_TRUE (std::isfinite (p.getValue()));
        if (c.applied)
        {
            // The tolerance grows with the value: 20000 allows an error of 20, while anything up
            // to 1 allows 0.001.
            EXPECT_NEAR (plainValue (processor, c.id), c.expectedPlain, 1.0e-3f * std::max (1.0f, std::abs (c.expectedPlain)));
        }
        else
        {
            // Compares the whole set, so the two stray children must not have changed another
            // parameter either.
            EXPECT_EQ (normalisedValues (processor), before);
        }
    }

    // Children of any type name parameters.
    juce::ValueTree other ("SNAPSHOT");
    // The last case reset output to its default, so -4 can only come from this child.
    other.appendChild (juce::ValueTree ("OTHER", { { "id", "output" }, { "value", -4.0 } }), nullptr);
    ParameterSnapshot::apply (apvts, other);
    EXPECT_FLOAT_EQ (plainValue (processor, "output"), -4.0f);
}

TEST (SnapshotRelease, AutoReleaseFollowsReleaseAtItsMinimum)
{
    // Uses its own layout instead of the fixture's, because the test needs the "release" and
    // "autoRelease" pair.
    TestProduct processor (TestProduct::createReleaseLayout(), {}, 0, "Release");
    auto& apvts = processor.apvts;

    // Captured: "autoRelease" says whether "release" sits at its minimum,
    // whatever the switch itself holds.
    editPlain (processor, "release", 10.0f);
    // 10 is the minimum of "release", so the captured switch is 1.
    EXPECT_EQ ((int) velko::VelkoProcessor::paramChild (ParameterSnapshot::capture (apvts), "autoRelease")["value"], 1);
    editPlain (processor, "release", 300.0f);
    // The switch is on while "release" is at 300. Capture still stores 0, since it goes by the
    // release value and not by the switch.
    editNormalised (processor, "autoRelease", 1.0f);
    EXPECT_EQ ((int) velko::VelkoProcessor::paramChild (ParameterSnapshot::capture (apvts), "autoRelease")["value"], 0);

    // Applied: an automatic release moves "release" to its minimum.
    juce::ValueTree snapshot ("SNAPSHOT");
    // The two children disagree on purpose: 500 is stored, but the switch set to 1 wins and
    // "release" ends at 10.
    snapshot.appendChild (juce::ValueTree ("PARAM", { { "id", "release" }, { "value", 500.0 } }), nullptr);
    snapshot.appendChild (juce::ValueTree ("PARAM", { { "id", "autoRelease" }, { "value", 1 } }), nullptr);
    ParameterSnapshot::apply (apvts, snapshot);
    EXPECT_FLOAT_EQ (plainValue (processor, "release"), 10.0f);

    // With the switch at 0 the stored 500 counts again, so the same snapshot now moves "release"
    // from 10 to 500.
    snapshot.getChild (1).setProperty ("value", 0, nullptr);
    ParameterSnapshot::apply (apvts, snapshot);
    EXPECT_NEAR (plainValue (processor, "release"), 500.0f, 0.01f);
}
