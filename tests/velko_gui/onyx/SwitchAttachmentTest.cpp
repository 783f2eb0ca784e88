// The segment switch bound to a product's two-state parameter: what it shows of it,
// and what the host and the undo history see of a user's change.
#include "support/TestProduct.h"
#include "velko_gui/onyx/SegmentSwitch.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

using velko::onyx::SegmentSwitch;
using velko::onyx::SwitchAttachment;

namespace
{
juce::AudioParameterBool& switchOf (testsupport::TestProduct& processor)
{
    return *dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter ("switch"));
}

struct TwoLabelSwitch : ::testing::Test
{
    TwoLabelSwitch()
    {
        // Clears whatever building the processor left behind, so that the undo steps counted later
        // are the test's own.
        processor.undoManager.clearUndoHistory();
        control.setSize (60, 22);
    }

    bool press (int keyCode) { return testsupport::pressKey (control, juce::KeyPress (keyCode)); }

    // The order matters: the attachment refers to the control, the parameter and the undo manager,
    // so it is built last and destroyed first.
    testsupport::TestProduct processor;
    juce::AudioParameterBool& parameter = switchOf (processor);
    SegmentSwitch control { { "OFF", "ON" }, false, "Switch" };
    // Held by pointer so that a test can end the binding while the control lives on.
    std::unique_ptr<SwitchAttachment> attachment = std::make_unique<SwitchAttachment> (control, parameter, &processor.undoManager);
};

TEST_F (TwoLabelSwitch, ShowsTheParameterWithHalfwayAsOn)
{
    EXPECT_EQ (0, control.getIndex());

    struct Case
    {
        float normalised;
        int shown;
    };
    // The cases alternate between on and off, so each one has to change what is shown; a control
    // that ignored the parameter would fail at once.
    for (const auto& c : { Case { 0.5f, 1 }, Case { 0.49f, 0 }, Case { 1.0f, 1 }, Case { 0.0f, 0 } })
    {
        SCOPED_TRACE (c.normalised);
        parameter.setValueNotifyingHost (c.normalised);
        EXPECT_EQ (c.shown, control.getIndex());
    }
}

TEST_F (TwoLabelSwitch, AClickIsExactlyOneGestureAndOneUndoStep)
{
    testsupport::GestureCounter host (processor);

    // x = 10 is on the OFF half of the 60-unit control, yet the click switches on, because an
    // OFF/ON switch flips wherever it is clicked.
    testsupport::MouseDriver (control).click ({ 10.0f, 11.0f });
    EXPECT_TRUE (parameter.get());
    EXPECT_EQ (1, control.getIndex());
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_EQ (1, host.changes);
    EXPECT_EQ (1, testsupport::GestureCounter::undoSteps (processor.undoManager));

    // Undo changes the parameter, and the control has to follow it without a user's action.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FALSE (parameter.get());
    EXPECT_EQ (0, control.getIndex());
}

TEST_F (TwoLabelSwitch, KeysThatLeaveTheIndexSendNothing)
{
    testsupport::GestureCounter host (processor);

    // The control reports index 0 again, and the attachment has to notice that the parameter
    // already holds it and open no gesture.
    EXPECT_TRUE (press (juce::KeyPress::leftKey)); // reported, but the value stays off
    EXPECT_EQ (0, host.begins);

    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_TRUE (parameter.get());
    EXPECT_TRUE (press (juce::KeyPress::rightKey)); // reported again at the end: still on
    EXPECT_EQ (1, host.begins);

    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_FALSE (parameter.get());
    EXPECT_EQ (2, host.begins);
    // Four keys were consumed but only two changed the value, so there are two undo steps.
    EXPECT_EQ (2, testsupport::GestureCounter::undoSteps (processor.undoManager));
}

TEST_F (TwoLabelSwitch, AGoneAttachmentTakesItsHandlerWith)
{
    attachment.reset();
    EXPECT_FALSE (control.onChange);

    // The switch still works by itself: its index moves to 1 while the parameter stays off.
    testsupport::MouseDriver (control).click ({ 10.0f, 11.0f });
    EXPECT_EQ (1, control.getIndex());
    EXPECT_FALSE (parameter.get());
}

TEST (OneLabelSwitch, IsOffBelowHalfwayAndOnFromIt)
{
    testsupport::TestProduct processor;
    auto& solo = switchOf (processor);
    SegmentSwitch control ({ "Solo" }, false, "Solo");
    control.setSize (50, 22);
    SwitchAttachment attachment (control, solo, &processor.undoManager);
    EXPECT_EQ (-1, control.getIndex());

    // Exactly halfway counts as on, which for one label is index 0, not 1.
    solo.setValueNotifyingHost (0.5f);
    EXPECT_EQ (0, control.getIndex());

    // Created after the host's change above, so it counts the click alone.
    testsupport::GestureCounter host (processor);
    testsupport::MouseDriver (control).click ({ 25.0f, 11.0f });
    EXPECT_FALSE (solo.get());
    EXPECT_EQ (-1, control.getIndex());
    EXPECT_EQ (1, host.begins);
}

} // namespace
