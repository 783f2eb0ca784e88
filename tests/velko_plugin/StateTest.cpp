/*
 * Checks how a processor's state is saved for the host and loaded again. Most tests save a source
 * processor, turn the block into a tree, alter the tree, wrap it again and load it into a second
 * processor, then compare parameter values, tree properties and the A/B slots. The stored tree
 * holds more than the live one: a version, the writer and the inactive A/B slot are added for
 * saving only. The last test saves on one thread while another edits, so code here that writes to
 * the live tree directly takes the state lock.
 */
#include <gtest/gtest.h>
#include "support/Parameters.h"
#include "support/StoredState.h"
#include "support/TestProduct.h"
#include <atomic>
#include <thread>

using namespace testsupport;

namespace
{
// Holds the state lock while writing, as a host may save from another thread. The null undo
// manager keeps the change out of the undo history.
void setProperty (velko::VelkoProcessor& p, const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (p.getStateLock());
    p.apvts.state.setProperty (name, value, nullptr);
}

/** A processor away from its defaults everywhere, with B live and A stored. */
void configure (velko::VelkoProcessor& p, juce::uint32 seed)
{
    juce::Random random ((juce::int64) seed);
    randomise (p, random);
    p.abCompare.select (1);
    randomise (p, random, false);

    editNormalised (p, "bypass", 1.0f);
    setProperty (p, "presetName", "Tight Drums");
    p.setUiScale (1.75f);
    setProperty (p, "onyxFinish", 0);
    setProperty (p, "selected", 2);
}

// Called after a save or a load, to show that what belongs only in the stored copy did not leak
// into the live tree.
void expectNoStoredOnlyProperties (const juce::ValueTree& live)
{
    EXPECT_FALSE (live.hasProperty ("stateVersion"));
    EXPECT_FALSE (live.hasProperty ("savedBy"));
    EXPECT_FALSE (live.getChildWithName ("AB_COMPARE").isValid());
}
} // namespace

TEST (State, SaveAndLoadRoundTripEverything)
{
    TestProduct source;
    configure (source, 31);

    const auto block = save (source);
    expectNoStoredOnlyProperties (source.apvts.state);

    const auto stored = storedTree (block);
    EXPECT_EQ (stored.getType().toString(), "VELKO_STATE");
    EXPECT_EQ ((int) stored["stateVersion"], 1);
    EXPECT_EQ (stored["savedBy"].toString(), "2.3.4"); // the product's version
    // Only the inactive slot is stored, as the active one is the live state itself.
    EXPECT_EQ (stored.getChildWithName ("AB_COMPARE").getNumChildren(), 1);

    TestProduct target;
    // Fills slot B of the target. After loading, B is active and its slot must be empty again, so
    // leftovers from before the load would show.
    target.abCompare.copyActiveToOther(); // something to be replaced
    load (target, block);

    for (auto& [id, value] : normalisedValues (source))
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (normalisedValues (target).at (id), value, 1.0e-6f);
    }
    EXPECT_EQ (parameter (target, "bypass").getValue(), 1.0f);

    EXPECT_EQ (target.apvts.state["presetName"].toString(), "Tight Drums");
    EXPECT_FLOAT_EQ (target.getUiScale(), 1.75f);
    EXPECT_EQ ((int) target.apvts.state["onyxFinish"], 0);
    EXPECT_EQ ((int) target.apvts.state["selected"], 2);
    expectNoStoredOnlyProperties (target.apvts.state);

    EXPECT_EQ (target.abCompare.getActive(), 1);
    ASSERT_TRUE (target.abCompare.inspect().slots[0].isValid());
    EXPECT_FALSE (target.abCompare.inspect().slots[1].isValid());

    // Switching back to A gives the same values on both instances.
    source.abCompare.select (0);
    target.abCompare.select (0);
    for (auto& [id, value] : normalisedValues (source))
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (normalisedValues (target).at (id), value, 1.0e-6f);
    }

    // The loaded state saves again as the same tree.
    source.abCompare.select (1);
    target.abCompare.select (1);
    EXPECT_TRUE (storedTree (save (target)).isEquivalentTo (storedTree (save (source))));
}

TEST (State, PropertiesNeverWrittenStayAbsentAndReadTheirDefaults)
{
    // The source never sets these properties, while the target holds values for two of them.
    // Loading must replace the target's tree and not merge into it.
    TestProduct source, target;
    setProperty (target, "presetName", "Leftover");
    target.setUiScale (2.0f);

    load (target, save (source));
    EXPECT_FALSE (target.apvts.state.hasProperty ("presetName"));
    EXPECT_FALSE (target.apvts.state.hasProperty ("onyxFinish"));
    EXPECT_FLOAT_EQ (target.getUiScale(), 1.0f);
    EXPECT_EQ (target.abCompare.getActive(), 0);
    EXPECT_FALSE (target.abCompare.inspect().slots[0].isValid());
    EXPECT_FALSE (target.abCompare.inspect().slots[1].isValid());
}

TEST (State, ParametersMissingFromAnOlderStateLoadAtTheirDefaults)
{
    TestProduct source;
    editPlain (source, "output", 9.0f);
    editPlain (source, "threshold", -44.0f);
    auto stored = storedTree (save (source));
    // Simulates a state from before "output" existed, and the next line one with a parameter that
    // has since been removed.
    stored.removeChild (velko::VelkoProcessor::paramChild (stored, "output"), nullptr);
    stored.appendChild (juce::ValueTree ("PARAM", { { "id", "retiredParameter" }, { "value", 3 } }), nullptr);

    TestProduct target;
    // -7 is neither the default of 0 nor the source's 9, so the result tells a reset from a value
    // left alone.
    editPlain (target, "output", -7.0f);
    load (target, wrap (stored));

    EXPECT_FLOAT_EQ (plainValue (target, "output"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (target, "threshold"), -44.0f);
    // The tree gets an entry for the missing parameter too, in step with the parameter's value.
    EXPECT_FLOAT_EQ ((float) velko::VelkoProcessor::paramChild (target.apvts.state, "output")["value"], 0.0f);
    // Entries the processor does not know stay in the tree, unapplied.
    EXPECT_TRUE (velko::VelkoProcessor::paramChild (target.apvts.state, "retiredParameter").isValid());
}

// A damaged stored value must not reach the parameter as 0 or NaN.
TEST (State, StoredValuesThatAreNotFiniteNumbersLoadAtTheirDefaultsAndOutOfRangeOnesClamp)
{
    TestProduct source;
    auto stored = storedTree (save (source));
    // The values are stored as text, one for each way of not being a finite number. "freq" has no
    // value at all, and "output" is a number but far too large.
    velko::VelkoProcessor::paramChild (stored, "threshold").setProperty ("value", "nan", nullptr);
    velko::VelkoProcessor::paramChild (stored, "ratio").setProperty ("value", "abc", nullptr);
    velko::VelkoProcessor::paramChild (stored, "time").setProperty ("value", "inf", nullptr);
    velko::VelkoProcessor::paramChild (stored, "freq").removeProperty ("value", nullptr);
    velko::VelkoProcessor::paramChild (stored, "output").setProperty ("value", "1e9", nullptr);
    // A second entry for a parameter is dropped, whatever it holds.
    stored.appendChild (juce::ValueTree ("PARAM", { { "id", "mix" }, { "value", "nan" } }), nullptr);

    TestProduct target;
    // Moves everything to 0.9 first, so that a parameter skipped by the load cannot pass for one
    // set to its default.
    for (auto* p : target.getParameters())
        p->setValueNotifyingHost (0.9f);
    load (target, wrap (stored));

    EXPECT_FLOAT_EQ (plainValue (target, "threshold"), -20.0f);
    EXPECT_FLOAT_EQ (plainValue (target, "ratio"), 2.5f);
    EXPECT_NEAR (plainValue (target, "time"), 200.0f, 1.0e-2f);
    EXPECT_NEAR (plainValue (target, "freq"), 1000.0f, 0.05f);
    EXPECT_FLOAT_EQ (plainValue (target, "output"), 24.0f);
    // 100 comes from the first "mix" entry. The "nan" in the second must neither replace it nor
    // reset it.
    EXPECT_FLOAT_EQ (plainValue (target, "mix"), 100.0f);
    int mixEntries = 0;
    for (const auto& child : target.apvts.state)
        mixEntries += child["id"].toString() == "mix" ? 1 : 0;
    EXPECT_EQ (mixEntries, 1);
    for (auto* p : target.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));
    // The limited value is written back to the tree as well, so the next save holds 24 and not
    // 1e9.
    EXPECT_FLOAT_EQ ((float) velko::VelkoProcessor::paramChild (target.apvts.state, "output")["value"], 24.0f);
}

TEST (State, MigrationRunsOnceForAStateWithoutVersionAndNeverForVersion1)
{
    TestProduct source;
    editPlain (source, "output", 5.0f);
    editPlain (source, "mix", 40.0f);
    auto stored = storedTree (save (source));

    // Records the migrations asked for; moves the old id to its current name, so
    // that the test sees migration run before the state is applied.
    std::vector<int> fromVersions;
    // A ValueTree is a handle to shared data, so changing "old" changes the state passed in. If
    // there is no "oldMix", only the call is recorded.
    const auto migrate = [&fromVersions] (juce::ValueTree& state, int fromVersion) {
        fromVersions.push_back (fromVersion);
        auto old = velko::VelkoProcessor::paramChild (state, "oldMix");
        if (old.isValid())
            old.setProperty ("id", "mix", nullptr);
    };

    TestProduct current;
    current.onMigrate = migrate;
    load (current, wrap (stored));
    // The saved state carries version 1, so the hook must not run.
    EXPECT_TRUE (fromVersions.empty());
    EXPECT_FLOAT_EQ (plainValue (current, "mix"), 40.0f);

    // Before versions were written, "mix" had another id.
    stored.removeProperty ("stateVersion", nullptr);
    velko::VelkoProcessor::paramChild (stored, "mix").setProperty ("id", "oldMix", nullptr);
    TestProduct old;
    old.onMigrate = migrate;
    load (old, wrap (stored));
    // A missing version counts as 0, and the hook runs once. The 40 can reach "mix" only if the id
    // was changed before the values were applied.
    EXPECT_EQ (fromVersions, std::vector<int> { 0 });
    EXPECT_FLOAT_EQ (plainValue (old, "mix"), 40.0f);
    EXPECT_FLOAT_EQ (plainValue (old, "output"), 5.0f);
    EXPECT_FALSE (velko::VelkoProcessor::paramChild (old.apvts.state, "oldMix").isValid());
}

TEST (State, DataThatIsNotOurStateChangesNothing)
{
    TestProduct processor;
    configure (processor, 5);
    const auto valid = save (processor);

    std::vector<std::pair<std::string, juce::MemoryBlock>> inputs;
    inputs.push_back ({ "empty", {} });
    inputs.push_back ({ "other root", wrap (juce::ValueTree ("OTHER_STATE", { { "presetName", "x" } })) });
    inputs.push_back ({ "snapshot root", wrap (velko::ParameterSnapshot::capture (processor.apvts)) });
    // The first 8 bytes are the header that JUCE puts before the XML text, so nothing follows it
    // here.
    inputs.push_back ({ "magic only", juce::MemoryBlock (valid.getData(), 8) });

    // Cuts just behind the header, early in the text, in the middle and three bytes before the
    // end.
    for (auto cut : { (size_t) 9, (size_t) 40, valid.getSize() / 2, valid.getSize() - 3 })
        inputs.push_back ({ "truncated to " + std::to_string (cut), juce::MemoryBlock (valid.getData(), cut) });

    // The seed is fixed and shown in the trace, so a failing block can be produced again.
    const juce::int64 seed = 0x5eed;
    juce::Random random (seed);
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt ({ 1, 3000 }));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        // Half of them behind a valid header, so that the XML reader sees them.
        if (i % 2 == 1 && noise.getSize() > 8)
            noise.copyFrom (valid.getData(), 0, 8);
        inputs.push_back ({ "random " + std::to_string (i) + " seed " + std::to_string (seed), noise });
    }

    // Taken once, before the loop, so a small change left by one input would also fail the inputs
    // after it.
    const auto liveBefore = processor.apvts.copyState();
    const auto abBefore = processor.abCompare.toState();
    const auto valuesBefore = normalisedValues (processor);

    for (const auto& [name, block] : inputs)
    {
        SCOPED_TRACE (name);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (processor.apvts.copyState().isEquivalentTo (liveBefore));
        EXPECT_TRUE (processor.abCompare.toState().isEquivalentTo (abBefore));
        EXPECT_EQ (normalisedValues (processor), valuesBefore);
    }

    // A null pointer with a positive size must be caught before the data is read.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (normalisedValues (processor), valuesBefore);
}

TEST (State, ReleaseTravelsWithAutoRelease)
{
    TestProduct source (TestProduct::createReleaseLayout(), {}, 0, "Release");
    // 10 is the minimum of "release", which stands for automatic, so the switch is saved as 1.
    // With 400 on the knob and the switch on, it is saved as 0: the knob decides.
    editPlain (source, "release", 10.0f);
    // Saved: the switch says what the knob shows, even when the two disagree live.
    EXPECT_EQ ((int) velko::VelkoProcessor::paramChild (storedTree (save (source)), "autoRelease")["value"], 1);
    editPlain (source, "release", 400.0f);
    editNormalised (source, "autoRelease", 1.0f);
    auto stored = storedTree (save (source));
    EXPECT_EQ ((int) velko::VelkoProcessor::paramChild (stored, "autoRelease")["value"], 0);

    // Loaded: an automatic release puts "release" at its minimum.
    velko::VelkoProcessor::paramChild (stored, "autoRelease").setProperty ("value", 1, nullptr);
    TestProduct target (TestProduct::createReleaseLayout(), {}, 0, "Release");
    load (target, wrap (stored));
    EXPECT_FLOAT_EQ (plainValue (target, "release"), 10.0f);
    EXPECT_EQ (parameter (target, "autoRelease").getValue(), 1.0f);
}

// Hosts save from their own threads while the editor and presets change the
// tree on the message thread.
TEST (State, ThreadedSavingWhileTheMessageThreadEditsIsSafe)
{
    TestProduct processor;
    const int numParameters = processor.getParameters().size();

    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, bad { 0 };

    // Counts failures instead of checking here, so the results are judged after the join, on the
    // test's own thread. The locals are captured by reference and must outlive the thread, which
    // the join ensures.
    std::thread host ([&] {
        while (! done.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            const auto tree = storedTree (block);
            int params = 0;
            for (const auto& child : tree)
                params += child.hasType ("PARAM") ? 1 : 0;
            // A save taken in the middle of an edit must still be complete, with one PARAM entry
            // for each parameter.
            if (! tree.hasType ("VELKO_STATE") || params != numParameters)
                ++bad;
            ++saves;
        }
    });

    juce::Random random (99);
    auto& parameters = processor.getParameters();
    // Runs at least 3000 rounds and goes on until 50 saves are done, so that the two threads
    // really overlap even if the host thread starts late.
    for (int i = 0; i < 3000 || saves.load() < 50; ++i)
    {
        auto* p = parameters[random.nextInt (numParameters)];
        p->beginChangeGesture();
        p->setValueNotifyingHost (random.nextFloat());
        p->setValueNotifyingHost (random.nextFloat());
        p->endChangeGesture();
        // Outside a gesture, as automation: the save's flush then writes the
        // value into the tree through the undo manager on the host's thread.
        parameters[random.nextInt (numParameters)]->setValueNotifyingHost (random.nextFloat());

        processor.setUiScale (0.6f + random.nextFloat());
        {
            // Both properties are written under one lock, because this code reaches into the tree
            // that the other thread may be saving.
            const juce::ScopedLock sl (processor.getStateLock());
            processor.apvts.state.setProperty ("presetName", "Preset " + juce::String (i), nullptr);
            processor.apvts.state.setProperty ("selected", i % 4, nullptr);
        }
        // Swaps A and B now and then, which replaces many values at once during the saves.
        if (i % 500 == 0)
            processor.abCompare.select (processor.abCompare.getActive() == 0 ? 1 : 0);
        if (i % 100 == 0)
            processor.apvts.copyState(); // flushes on this thread, as the tree's own timer does
        // Ends the loop if the host thread hardly gets to run, so the test cannot hang.
        if (i > 200000)
            break;
    }

    // Must be set before the join, as the host thread loops until it sees it.
    done = true;
    host.join();
    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (bad.load(), 0);
}
