#include "velko_gui/spare/AutoReleaseLink.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::AutoReleaseLink;
using velko::Knob;

namespace
{
// What the host sees of one parameter: gestures and values.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

// A release knob linked to its auto-release switch on the stand-in product's release
// pair ("release" 10..1000 ms, "autoRelease").
struct AutoReleaseLinkTest : ::testing::Test
{
    AutoReleaseLinkTest()
    {
        knob->setSize (60, 86);
        processor.undoManager.clearUndoHistory();
    }

    bool autoOn() const { return autoRelease.get(); }
    int undoSteps() const { return testsupport::GestureCounter::undoSteps (processor.undoManager); }

    const testsupport::ThemeScope scope { velko::Skin::onyx };
    testsupport::TestProduct processor { testsupport::TestProduct::createReleaseLayout(), {}, 0, "Testee" };
    juce::RangedAudioParameter& release = *processor.apvts.getParameter ("release");
    juce::AudioParameterBool& autoRelease = *dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter ("autoRelease"));
    std::unique_ptr<Knob> knob = std::make_unique<Knob> (release, &processor.undoManager, "Release");
    std::unique_ptr<AutoReleaseLink> link = std::make_unique<AutoReleaseLink> (*knob, release, autoRelease, &processor.undoManager);
    ParameterWatch autoWatch { autoRelease };
    testsupport::GestureCounter host { processor };
    testsupport::MouseDriver mouse { *knob };
    const juce::Point<float> centre { 30.0f, 40.0f };
};

TEST_F (AutoReleaseLinkTest, DraggingToTheMinimumSwitchesAutoOnOnceInsideTheKnobsEdit)
{
    auto at = centre;
    mouse.down (at);
    for (int i = 0; i < 6; ++i)
        mouse.drag (at += juce::Point<float> (0.0f, 20.0f)); // 120 pixels down: not yet the minimum
    EXPECT_FALSE (autoOn());
    EXPECT_EQ (0, autoWatch.begins);

    for (int i = 0; i < 10; ++i)
        mouse.drag (at += juce::Point<float> (0.0f, 20.0f)); // on down, and on at the minimum
    EXPECT_EQ (0.0f, release.getValue());
    EXPECT_TRUE (autoOn());
    EXPECT_EQ (1, autoWatch.begins) << "switched once, however long the drag stays at the minimum";
    EXPECT_EQ (1, autoWatch.ends);
    EXPECT_EQ (2, host.begins);
    EXPECT_EQ (1, host.open()) << "the switch is complete inside the knob's gesture, still open";
    EXPECT_EQ ("Auto", knob->displayText());

    mouse.up (at);
    EXPECT_EQ (0, host.open());
    EXPECT_EQ (1, undoSteps()) << "the drag and the switch are one undo step";

    processor.undoManager.undo();
    EXPECT_FALSE (autoOn());
    EXPECT_NEAR (release.convertTo0to1 (100.0f), release.getValue(), 1.0e-6f);
    EXPECT_EQ (release.getCurrentValueAsText(), knob->displayText());
}

TEST_F (AutoReleaseLinkTest, MovingUpFromTheMinimumSwitchesAutoOffOnce)
{
    knob->setNormalised (0.0f, false);
    ASSERT_TRUE (autoOn());
    autoWatch.begins = 0;

    // One key step up leaves the minimum: the time shows again and auto goes off.
    EXPECT_TRUE (testsupport::pressKey (*knob, juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (release.getValue(), AutoReleaseLink::minimumThreshold);
    EXPECT_FALSE (autoOn());
    EXPECT_EQ (1, autoWatch.begins);
    EXPECT_EQ (release.getCurrentValueAsText(), knob->displayText());
    EXPECT_NE ("Auto", knob->displayText());

    // Further up: nothing more to switch.
    EXPECT_TRUE (testsupport::pressKey (*knob, juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (1, autoWatch.begins);
}

TEST_F (AutoReleaseLinkTest, HostChangesNeitherMoveTheKnobNorSwitchAuto)
{
    const auto shownBefore = knob->getShownValue();

    autoRelease.setValueNotifyingHost (1.0f);
    EXPECT_EQ (shownBefore, knob->getShownValue());
    testsupport::runFrames (*knob, 1.0, 30);
    EXPECT_NEAR (release.convertTo0to1 (100.0f), knob->getShownValue(), 1.0e-6f) << "the knob stayed where it was";

    // The release set to its minimum by the host reads "Auto" but switches nothing.
    autoRelease.setValueNotifyingHost (0.0f);
    release.setValueNotifyingHost (0.0f);
    EXPECT_EQ ("Auto", knob->displayText());
    EXPECT_FALSE (autoOn());
    EXPECT_EQ (0, host.begins);
}

TEST_F (AutoReleaseLinkTest, KnobAndLinkMayGoInEitherOrder)
{
    // The link first: the knob keeps working without its hooks.
    link.reset();
    knob->setNormalised (0.0f, false);
    EXPECT_FALSE (autoOn());
    EXPECT_EQ (release.getCurrentValueAsText(), knob->displayText());

    // The knob first: parameter changes no longer reach it.
    link = std::make_unique<AutoReleaseLink> (*knob, release, autoRelease, &processor.undoManager);
    knob.reset();
    autoRelease.setValueNotifyingHost (1.0f);
    release.setValueNotifyingHost (0.5f);
    link.reset();
    SUCCEED();
}
} // namespace
