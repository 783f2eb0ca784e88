#include "support/TestProduct.h"
#include "velko_plugin/Params.h"
#include "velko_gui/ToggleChip.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The footer's "Bypass" chip on a product's bypass parameter, the one the framework adds: what the host
// and the undo history see of a click.
struct BypassChip : ::testing::Test
{
    BypassChip()
    {
        processor.undoManager.clearUndoHistory();
        chip.setSize (90, 24);
        chip.onToggle = [this] (bool isOn) { toggles.push_back (isOn); };
    }

    testsupport::TestProduct processor;
    juce::RangedAudioParameter& bypass = *processor.apvts.getParameter (velko::params::ids::bypass);
    velko::ToggleChip chip { "Bypass", &bypass, &processor.undoManager };
    testsupport::MouseDriver mouse { chip };
    std::vector<bool> toggles;
};

TEST_F (BypassChip, AClickIsOneGestureAndOneUndoStep)
{
    testsupport::GestureCounter host (processor);

    mouse.click ({ 45.0f, 12.0f });
    EXPECT_EQ (1.0f, bypass.getValue());
    EXPECT_TRUE (chip.isOn());
    EXPECT_EQ ((std::vector<bool> { true }), toggles);
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_EQ (1, testsupport::GestureCounter::undoSteps (processor.undoManager));

    testsupport::pressKey (chip, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (0.0f, bypass.getValue());
    EXPECT_FALSE (chip.isOn());
    EXPECT_EQ ((std::vector<bool> { true, false }), toggles);
    EXPECT_EQ (2, host.begins);
    EXPECT_EQ (2, host.ends);
    EXPECT_EQ (2, testsupport::GestureCounter::undoSteps (processor.undoManager));

    // Undo walks back one click at a time, and the chip follows its parameter.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (1.0f, bypass.getValue());
    EXPECT_TRUE (chip.isOn());
    EXPECT_EQ (2u, toggles.size()) << "a change from elsewhere is not a toggle";
}

TEST_F (BypassChip, FollowsTheHostAndStartsLitWithoutAnimating)
{
    bypass.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (chip.isOn());

    // A chip made while the effect is bypassed shows it from its first frame.
    velko::ToggleChip second ("Bypass", &bypass, &processor.undoManager);
    EXPECT_TRUE (second.isOn());
    EXPECT_EQ (1.0f, second.getOnAmount());

    bypass.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (second.isOn());
    EXPECT_EQ (1.0f, second.getOnAmount()) << "then it animates off";
    testsupport::runFrames (second, 0.0, 120);
    EXPECT_EQ (0.0f, second.getOnAmount());
    EXPECT_TRUE (toggles.empty());
}

} // namespace
