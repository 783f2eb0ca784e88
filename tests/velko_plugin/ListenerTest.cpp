/*
 * Drives parameters of a TestProduct the way an editor or a host does and checks what the
 * processor makes of it: undo history, value tree and reported latency. A change inside an open
 * gesture on the message thread goes into the tree as an undoable action, and overlapping gestures
 * share a transaction. Changes from another thread record nothing, and their latency is reported
 * once the pending messages run. The tests build on a fixture that clears the undo history first,
 * so transaction counts are absolute. The bypass compare toggle is tested last, through the
 * gestures it sends.
 */
#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "support/Parameters.h"
#include "support/TestProduct.h"
#include <thread>

using namespace testsupport;

namespace
{
struct Listener : ::testing::Test
{
    Listener()
    {
        // A latency that follows "mode", as a product with a linear-phase mode has.
        processor.latencyFromParameters = [this] { return processor.modeIndex() == 2 ? 4096 : 0; };
        // Drops anything recorded during construction, so that transactions() counts the test's
        // own edits.
        processor.undoManager.clearUndoHistory();
    }

    juce::RangedAudioParameter& threshold() { return parameter (processor, "threshold"); }
    juce::RangedAudioParameter& output() { return parameter (processor, "output"); }
    // Reads the tree, not the parameter, so a change that reached just the parameter shows as a
    // difference.
    float treeValue (const juce::String& id) { return (float) velko::VelkoProcessor::paramChild (processor.apvts.state, id)["value"]; }
    // One description per transaction that can still be undone; an undone one no longer counts.
    int transactions() { return processor.undoManager.getUndoDescriptions().size(); }

    TestProduct processor;
};
} // namespace

TEST_F (Listener, TwoKnobsDraggedAtOnceShareOneUndoTransaction)
{
    threshold().beginChangeGesture();
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
    // The threshold gesture is still open here, so this one joins its transaction instead of
    // starting another.
    output().beginChangeGesture();
    output().setValueNotifyingHost (output().convertTo0to1 (6.0f));
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-45.0f));
    threshold().endChangeGesture();
    // With threshold's gesture closed, output's own still holds the transaction open, so 8 dB
    // lands in it too.
    output().setValueNotifyingHost (output().convertTo0to1 (8.0f));
    output().endChangeGesture();

    // Recorded into the tree as the plain values.
    EXPECT_FLOAT_EQ (treeValue ("threshold"), -45.0f);
    EXPECT_FLOAT_EQ (treeValue ("output"), 8.0f);
    EXPECT_EQ (transactions(), 1);

    // One step takes both knobs back to where they started, past the intermediate -40 and 6.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -20.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "output"), 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // A later gesture, with none open, starts its own transaction.
    ASSERT_TRUE (processor.undoManager.redo());
    // The redo left one transaction, so this edit makes two; undoing it moves threshold from -10
    // back to -45 and leaves output at 8.
    editPlain (processor, "threshold", -10.0f);
    EXPECT_EQ (transactions(), 2);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -45.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "output"), 8.0f);
}

TEST_F (Listener, AGestureBeginningAgainOnAnOpenParameterStartsANewTransaction)
{
    // A control that lost its gesture end (or a host that repeats the begin).
    threshold().beginChangeGesture();
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
    // The second begin separates -40 from -50, which is why a single undo stops at -40.
    threshold().beginChangeGesture();
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-50.0f));
    threshold().endChangeGesture();

    EXPECT_EQ (transactions(), 2);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -40.0f);
    // Open gestures are a set of parameter indices, so one end is enough after two begins.
    EXPECT_TRUE (processor.inspect().openGestures.empty());
}

TEST_F (Listener, ChangesOutsideAGestureAreNotRecordedByTheListener)
{
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (Listener, ThreadedChangesRecordNothingAndTheMessageThreadReportsTheirLatency)
{
    // Latency follows the mode only while the processor is prepared, as the end of this test
    // shows.
    processor.prepareToPlay (48000.0, 256);
    auto& mode = parameter (processor, "mode");

    // A gesture open on the message thread, so that only the thread decides.
    threshold().beginChangeGesture();
    const auto actionsBefore = processor.undoManager.getNumActionsInCurrentTransaction();

    std::thread host ([&] {
        threshold().beginChangeGesture();
        threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
        threshold().endChangeGesture();
        // Normalised 1.0 is the last mode, index 2, for which the fixture's latency is 4096.
        mode.setValueNotifyingHost (1.0f);
    });
    // Joining runs no messages, so the checks below see the state between the host's change and
    // the message thread's reaction.
    host.join();

    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), actionsBefore);
    EXPECT_FLOAT_EQ (treeValue ("threshold"), -20.0f);
    // The thread's begin and end on the same parameter neither closed nor replaced the gesture
    // opened here.
    EXPECT_EQ (processor.inspect().openGestures, std::set<int> { threshold().getParameterIndex() });
    EXPECT_EQ (processor.getLatencySamples(), 0) << "not reported from the host's thread";

    dispatchPendingMessages();

    EXPECT_EQ (processor.getLatencySamples(), 4096) << "but by the message thread";
    threshold().endChangeGesture();

    // The same change on the message thread refreshes the latency, but not
    // while preparing (the effect reports its own then) or after the processor
    // was released.
    mode.setValueNotifyingHost (0.0f);
    // Runs inside prepareToPlay. The mode ends at index 2, worth 4096, yet the latency stays 0,
    // which shows that the change was not reported.
    processor.onPrepareEffect = [&] { mode.setValueNotifyingHost (1.0f); };
    processor.prepareToPlay (48000.0, 256);
    processor.onPrepareEffect = nullptr;
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // Moves away and back, so that the processor sees a change to index 2 after preparing has
    // finished.
    mode.setValueNotifyingHost (0.0f);
    mode.setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.getLatencySamples(), 4096);
    processor.releaseResources();
    mode.setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor.getLatencySamples(), 4096);
}

TEST_F (Listener, BypassCompareTwiceRestoresMatchAndLeavesBypassOff)
{
    // Starts from both states, because the second toggle must bring back the earlier value and not
    // simply switch match off.
    for (const bool matchBefore : { false, true })
    {
        SCOPED_TRACE (matchBefore);
        processor.matchEnabled = matchBefore;
        juce::AudioProcessorParameter& bypass = *processor.getBypassParameter();
        const int index = bypass.getParameterIndex();

        // A new log for each pass, so the counts start at zero.
        ParameterGestureLog counter (processor);
        EXPECT_TRUE (processor.toggleBypassCompare());
        EXPECT_TRUE (processor.matchEnabled.load());
        EXPECT_EQ (bypass.getValue(), 1.0f);
        EXPECT_EQ (counter.begins[index], 1);
        EXPECT_EQ (counter.ends[index], 1);
        EXPECT_EQ (counter.changes[index], 1);

        EXPECT_FALSE (processor.toggleBypassCompare());
        EXPECT_EQ (processor.matchEnabled.load(), matchBefore);
        EXPECT_EQ (bypass.getValue(), 0.0f);
        EXPECT_FALSE (processor.bypassCompareActive);
        EXPECT_EQ (counter.begins[index], 2);
        EXPECT_EQ (counter.ends[index], 2);
        // The total equals bypass's own two gestures, so no other parameter received one.
        EXPECT_EQ (counter.totalBegins(), 2);
    }
}
