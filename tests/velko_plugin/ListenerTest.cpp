#include "StateTestSupport.h"
#include <thread>

using namespace statetest;

namespace
{
/** Asks for a latency that follows "phaseMode", as a product with a
    linear-phase mode would. */
class LatencyProcessor : public kavri::KavriProcessor
{
public:
    int latencyForCurrentParameters() const override
    {
        return phaseModeParam->getIndex() == 2 ? 4096 : 0;
    }
};

struct Listener : ::testing::Test
{
    Listener() { processor.undoManager.clearUndoHistory(); }

    juce::RangedAudioParameter& threshold() { return param (processor, "b1_threshold"); }
    juce::RangedAudioParameter& gain() { return param (processor, "b2_gain"); }
    float treeValue (const juce::String& id) { return (float) velko::VelkoProcessor::paramChild (processor.apvts.state, id)["value"]; }
    int transactions() { return processor.undoManager.getUndoDescriptions().size(); }

    LatencyProcessor processor;
};
} // namespace

TEST_F (Listener, TwoKnobsDraggedAtOnceShareOneUndoTransaction)
{
    threshold().beginChangeGesture();
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
    gain().beginChangeGesture();
    gain().setValueNotifyingHost (gain().convertTo0to1 (6.0f));
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-45.0f));
    threshold().endChangeGesture();
    gain().setValueNotifyingHost (gain().convertTo0to1 (8.0f));
    gain().endChangeGesture();

    // Recorded into the tree as the plain values.
    EXPECT_FLOAT_EQ (treeValue ("b1_threshold"), -45.0f);
    EXPECT_FLOAT_EQ (treeValue ("b2_gain"), 8.0f);
    EXPECT_EQ (transactions(), 1);

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plain (processor, "b1_threshold"), -20.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b2_gain"), 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // A later gesture, with none open, starts its own transaction.
    ASSERT_TRUE (processor.undoManager.redo());
    setPlain (processor, "b1_threshold", -10.0f);
    EXPECT_EQ (transactions(), 2);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plain (processor, "b1_threshold"), -45.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b2_gain"), 8.0f);
}

TEST_F (Listener, AGestureBeginningAgainOnAnOpenParameterStartsANewTransaction)
{
    // A control that lost its gesture end (or a host that repeats the begin).
    threshold().beginChangeGesture();
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
    threshold().beginChangeGesture();
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-50.0f));
    threshold().endChangeGesture();

    EXPECT_EQ (transactions(), 2);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (plain (processor, "b1_threshold"), -40.0f);
    EXPECT_TRUE (processor.openGestures.empty());
}

TEST_F (Listener, ChangesOutsideAGestureAreNotRecordedByTheListener)
{
    threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (Listener, ThreadedAutomationRecordsNothingAndLeavesLatencyAlone)
{
    processor.prepared = true;
    auto& phaseMode = param (processor, "phaseMode");

    // A gesture open on the message thread, so that only the thread decides.
    threshold().beginChangeGesture();
    const auto actionsBefore = processor.undoManager.getNumActionsInCurrentTransaction();

    std::thread audio ([&]
    {
        threshold().beginChangeGesture();
        threshold().setValueNotifyingHost (threshold().convertTo0to1 (-40.0f));
        threshold().endChangeGesture();
        phaseMode.setValueNotifyingHost (1.0f);
    });
    audio.join();

    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), actionsBefore);
    EXPECT_FLOAT_EQ (treeValue ("b1_threshold"), -20.0f);
    EXPECT_EQ (processor.openGestures, std::set<int> { threshold().getParameterIndex() });
    EXPECT_EQ (processor.getLatencySamples(), 0);
    threshold().endChangeGesture();

    // The same change on the message thread refreshes the latency, but not
    // while preparing or before the processor is prepared.
    phaseMode.setValueNotifyingHost (0.0f);
    processor.preparing = true;
    phaseMode.setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.preparing = false;
    phaseMode.setValueNotifyingHost (0.0f);
    phaseMode.setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.getLatencySamples(), 4096);
    processor.prepared = false;
    phaseMode.setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor.getLatencySamples(), 4096);
}

TEST_F (Listener, BypassCompareTwiceRestoresMatchAndLeavesBypassOff)
{
    for (const bool matchBefore : { false, true })
    {
        SCOPED_TRACE (matchBefore);
        processor.matchEnabled = matchBefore;
        juce::AudioProcessorParameter& bypass = *processor.bypassParameter;
        const int index = bypass.getParameterIndex();

        GestureCounter counter (processor);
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
        EXPECT_EQ (counter.totalBegins(), 2);
    }
}
