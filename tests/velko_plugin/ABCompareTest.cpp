/*
 * Checks how two sets of settings, A (index 0) and B (index 1), take turns as a processor's live
 * parameters. Leaving a side stores the live values in its slot, then the other slot is applied;
 * if that one is empty, it gets a copy and nothing changes. The tests edit parameters, switch or
 * copy, then compare live values, stored slots and gesture counts. Saved state follows the same
 * split: the active side lives in the parameters, so only the other one is written.
 */
#include <gtest/gtest.h>
#include "support/Parameters.h"
#include "support/StoredState.h"
#include "support/TestProduct.h"

using namespace testsupport;

namespace
{
struct AB : ::testing::Test
{
    AB()
    {
        // These are A's values at the start of each test; the -30 and 70 expected further down
        // come from here.
        editPlain (processor, "threshold", -30.0f);
        editPlain (processor, "mix", 70.0f);
        editNormalised (processor, "bypass", 1.0f);
    }

    float slotValue (int slot, const juce::String& id)
    {
        // Reads the stored slot, not the live parameter; the two differ once the active side is
        // edited.
        return (float) velko::VelkoProcessor::paramChild (ab.inspect().slots[slot], id)["value"];
    }

    TestProduct processor;
    // Refers into `processor`, so it has to be declared after it.
    velko::ABCompare& ab = processor.abCompare;
};
} // namespace

TEST_F (AB, FirstSwitchToBCopiesAWithoutChangingAnythingAndASecondDoesNothing)
{
    ASSERT_EQ (ab.getActive(), 0);
    const auto before = normalisedValues (processor);
    ParameterGestureLog counter (processor);

    ab.select (1);
    EXPECT_EQ (ab.getActive(), 1);
    EXPECT_EQ (normalisedValues (processor), before);
    EXPECT_EQ (counter.totalBegins(), 0);
    ASSERT_TRUE (ab.inspect().slots[0].isValid());
    ASSERT_TRUE (ab.inspect().slots[1].isValid());
    EXPECT_TRUE (ab.inspect().slots[0].isEquivalentTo (ab.inspect().slots[1]));
    EXPECT_NE (ab.inspect().slots[0], ab.inspect().slots[1]); // copies, not one shared tree

    // Selecting B again neither captures nor applies: a change made since stays
    // live and the stored A is untouched.
    editPlain (processor, "threshold", -10.0f);
    // A ValueTree is a handle to shared data: without createCopy() this would follow later changes
    // to the slot and the comparison would prove nothing.
    const auto storedA = ab.inspect().slots[0].createCopy();
    ab.select (1);
    ab.select (5); // any index above 0 means B
    EXPECT_EQ (ab.getActive(), 1);
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -10.0f);
    EXPECT_TRUE (ab.inspect().slots[0].isEquivalentTo (storedA));
}

TEST_F (AB, SwitchingBackRestoresAAndKeepsBsChangeInB)
{
    ab.select (1);
    editPlain (processor, "threshold", -12.0f);
    editPlain (processor, "output", 3.0f);

    // Made after the edits, so that it counts only the gestures of the switch.
    ParameterGestureLog counter (processor);
    ab.select (0);
    EXPECT_EQ (ab.getActive(), 0);
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -30.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "output"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 70.0f);
    EXPECT_EQ (parameter (processor, "bypass").getValue(), 1.0f);
    // Only the two parameters that differ move, each as one gesture.
    EXPECT_EQ (counter.totalBegins(), 2);
    EXPECT_EQ (counter.totalEnds(), 2);
    EXPECT_FLOAT_EQ (slotValue (1, "threshold"), -12.0f);
    EXPECT_FLOAT_EQ (slotValue (1, "output"), 3.0f);

    ab.select (-1); // any index up to 0 means A: nothing to do
    EXPECT_EQ (ab.getActive(), 0);

    ab.select (1);
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -12.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "output"), 3.0f);
}

TEST_F (AB, CopyWhileBIsLiveOverwritesA)
{
    ab.select (1);
    editPlain (processor, "ratio", 8.0f);
    ab.copyActiveToOther();
    EXPECT_EQ (ab.getActive(), 1);
    EXPECT_FLOAT_EQ (slotValue (0, "ratio"), 8.0f);

    ParameterGestureLog counter (processor);
    ab.select (0);
    // The copy made A equal to the live B, so the switch finds no parameter to move.
    EXPECT_EQ (counter.totalBegins(), 0);
    EXPECT_FLOAT_EQ (plainValue (processor, "ratio"), 8.0f);
}

TEST_F (AB, CopyBeforeAnySwitchFillsB)
{
    // B takes threshold -30 here. The edit to -50 then belongs to A alone, and the switch stores
    // it in slot 0 while -30 comes back live.
    ab.copyActiveToOther();
    editPlain (processor, "threshold", -50.0f);
    ab.select (1);
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -30.0f);
    EXPECT_FLOAT_EQ (slotValue (0, "threshold"), -50.0f);
}

TEST_F (AB, StateHoldsTheActiveIndexAndOnlyTheInactiveSlot)
{
    auto state = ab.toState();
    EXPECT_TRUE (state.hasType ("AB_COMPARE"));
    EXPECT_EQ ((int) state["active"], 0);
    // A is active and B has not been filled yet, so there is no inactive slot to write.
    EXPECT_EQ (state.getNumChildren(), 0);

    ab.select (1);
    editPlain (processor, "mix", 20.0f);
    state = ab.toState();
    EXPECT_EQ ((int) state["active"], 1);
    ASSERT_EQ (state.getNumChildren(), 1);
    EXPECT_TRUE (state.getChild (0).isEquivalentTo (ab.inspect().slots[0]));
    // Comparing ValueTrees with == or != asks whether they are the same tree, not whether their
    // contents match: the state must carry a copy.
    EXPECT_NE (state.getChild (0), ab.inspect().slots[0]);

    // Restored elsewhere: B live, A in the other slot, switching back works.
    TestProduct other;
    // Going through XML turns properties into text, so this also shows that "active" is read back
    // from a string.
    other.abCompare.fromState (juce::ValueTree::fromXml (*state.createXml()));
    EXPECT_EQ (other.abCompare.getActive(), 1);
    EXPECT_FALSE (other.abCompare.inspect().slots[1].isValid());
    other.abCompare.select (0);
    // `other` was never edited, so these values can only come from the stored A; B's mix was 20.
    EXPECT_FLOAT_EQ (plainValue (other, "mix"), 70.0f);
    EXPECT_FLOAT_EQ (plainValue (other, "threshold"), -30.0f);
}

TEST_F (AB, FromStateOfAnythingElseEmptiesBothSlotsWithALive)
{
    // Fills both slots first, so that there is something to empty.
    ab.select (1);
    ab.copyActiveToOther();

    // An invalid tree, a tree of another type, and the right type with an index that is no number,
    // which reads as 0.
    const juce::ValueTree others[] { juce::ValueTree(), juce::ValueTree ("SNAPSHOT"),
                                     juce::ValueTree ("AB_COMPARE", { { "active", "junk" } }) };
    for (const auto& tree : others)
    {
        SCOPED_TRACE (tree.getType().toString());
        ab.fromState (tree);
        EXPECT_EQ (ab.getActive(), 0);
        EXPECT_FALSE (ab.inspect().slots[0].isValid());
        EXPECT_FALSE (ab.inspect().slots[1].isValid());
    }

    // "active" without a stored slot: B is live and the first switch to A copies it.
    ab.fromState (juce::ValueTree ("AB_COMPARE", { { "active", 1 } }));
    EXPECT_EQ (ab.getActive(), 1);
    const auto before = normalisedValues (processor);
    ab.select (0);
    EXPECT_EQ (normalisedValues (processor), before);
}
