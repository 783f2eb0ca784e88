/*
 * Checks a SegmentedChoice that edits a three-way parameter by mouse, by keys and through its
 * accessibility interface, and that follows the parameter when the host or an undo changes it. The
 * fixture ties the control to the product's "mode" parameter, with a gesture counter and a mouse
 * driver beside it, so a test can act on one side and read the result on the other. A change made
 * through the control has to be one closed gesture with one undo step, and input that changes
 * nothing has to send nothing. The highlight moves separately from the selection, by display
 * frames with made-up times. The last tests read pixels to see that the drawing agrees.
 */
#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/spare/SegmentedChoice.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using testsupport::coloursNear;
using velko::SegmentedChoice;
using velko::Skin;
using velko::Theme;

namespace
{
// A segmented choice on the stand-in product's "mode" parameter (A, B, C), labelled
// as a detector switch would be.
struct SegmentedChoiceTest : ::testing::Test
{
    // The skin comes in as an argument because scope is the first member: the theme is in place
    // before the control below is built. The width of 306 gives three hit areas of 102.
    explicit SegmentedChoiceTest (Skin skin = Skin::onyx) : scope (skin)
    {
        choice.setSize (306, 30);
    }

    int undoSteps() const { return testsupport::GestureCounter::undoSteps (processor.undoManager); }

    // Changes the parameter directly, past the control, as automation would. With three choices
    // the indexes 0, 1 and 2 become 0, 0.5 and 1.
    void setFromHost (int index)
    {
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) index));
    }

    const testsupport::ThemeScope scope;
    testsupport::TestProduct processor;
    // The parameter has to exist and be a choice, since the result of the cast is dereferenced at
    // once.
    juce::AudioParameterChoice& mode = *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));
    // The labels stand for A, B and C by position, so their order and number must match the
    // parameter's choices.
    SegmentedChoice choice { mode, &processor.undoManager, { "Peak", "RMS", "Sum" } };
    testsupport::GestureCounter gestures { processor };
    testsupport::MouseDriver mouse { choice };
};

// Runs the same fixture in the instrument skin. The skin goes through the base constructor because
// setting it in this body would come after the control is built.
struct LightSegmentedChoiceTest : SegmentedChoiceTest
{
    LightSegmentedChoiceTest() : SegmentedChoiceTest (Skin::instrument) {}
};

// Three segments of 102 units each; in the light skin at most 236 each.
TEST_F (SegmentedChoiceTest, HitTestCoversTheFullWidthWhileSegmentsSitInsideTheFrame)
{
    struct Case
    {
        float x;
        int index;
    };
    // A border belongs to the segment on its right, so 101.9 is still 0 and 102 is 1. The right
    // end is outside: 305.9 is 2 and 306 is -1. To the left there is no such limit, and -5 still
    // gives the first segment.
    for (const auto& c : { Case { -5.0f, 0 }, Case { 1.0f, 0 }, Case { 101.9f, 0 }, Case { 102.0f, 1 },
                           Case { 305.9f, 2 }, Case { 306.0f, -1 }, Case { 400.0f, -1 } })
    {
        SCOPED_TRACE ("x " + juce::String (c.x));
        EXPECT_EQ (c.index, choice.indexAt ({ c.x, 15.0f }));
    }

    EXPECT_EQ (102.0f, choice.segmentWidth());
    // What is drawn is inset by 3 on each side: (306 - 6) / 3 = 100 wide, against 102 for the hit
    // test. The index may be a fraction, as the gliding highlight needs: 1.5 starts at 3 + 150 =
    // 153.
    EXPECT_EQ (juce::Rectangle<float> (3.0f, 3.0f, 100.0f, 24.0f), choice.segmentBounds (0.0f));
    EXPECT_EQ (juce::Rectangle<float> (153.0f, 3.0f, 100.0f, 24.0f), choice.segmentBounds (1.5f));

    choice.setSize (4, 4);
    // Four units less the two insets would be negative, so width and height are held at zero.
    EXPECT_EQ (juce::Rectangle<float> (3.0f, 3.0f, 0.0f, 0.0f), choice.segmentBounds (0.0f));
    choice.setSize (0, 4);
    EXPECT_EQ (-1, choice.indexAt ({ 0.0f, 2.0f })) << "no width, no segment";
}

TEST_F (LightSegmentedChoiceTest, SegmentsStopAt236UnitsAndThePointerBeyondThemFindsNothing)
{
    choice.setSize (900, 40);
    // A third of 900 would be 300, which is cut to 236. The segments then end at 3 * 236 = 708,
    // and the rest of the control is empty space that answers neither hover nor click.
    EXPECT_EQ (236.0f, choice.segmentWidth());
    EXPECT_EQ (juce::Rectangle<float> (472.0f, 0.0f, 236.0f, 40.0f), choice.segmentBounds (2.0f));
    EXPECT_EQ (2, choice.indexAt ({ 707.0f, 20.0f }));
    EXPECT_EQ (-1, choice.indexAt ({ 708.0f, 20.0f }));

    mouse.move ({ 100.0f, 20.0f });
    EXPECT_EQ (0, choice.getHoverIndex());
    EXPECT_TRUE (choice.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    mouse.move ({ 800.0f, 20.0f });
    EXPECT_EQ (-1, choice.getHoverIndex());
    EXPECT_TRUE (choice.getMouseCursor() == juce::MouseCursor::NormalCursor);

    mouse.click ({ 800.0f, 20.0f });
    EXPECT_EQ (0, gestures.begins);
    EXPECT_EQ (0, mode.getIndex());
}

TEST_F (SegmentedChoiceTest, ClicksSelectWithOneUndoableGestureOnlyWhenTheValueChanges)
{
    // 250 / 102 is 2.45, so this lands in the third segment.
    mouse.click ({ 250.0f, 15.0f });
    EXPECT_EQ (2, mode.getIndex());
    EXPECT_EQ (2, choice.getSelectedIndex());
    EXPECT_EQ (1, gestures.begins);
    EXPECT_EQ (0, gestures.open());
    EXPECT_EQ (1, undoSteps());

    // The selected segment again: no touch for the host, no undo step.
    mouse.click ({ 250.0f, 15.0f });
    EXPECT_EQ (1, gestures.begins);
    EXPECT_EQ (1, undoSteps());

    // Released outside the control: nothing.
    mouse.down ({ 20.0f, 15.0f });
    // The control is 30 high, so y = 40 is below it. The choice is made on release, which is why
    // the press alone changed nothing.
    mouse.up ({ 20.0f, 40.0f });
    EXPECT_EQ (2, mode.getIndex());

    // The two idle clicks since left no undo step, so a single undo goes straight from 2 back to
    // 0.
    processor.undoManager.undo();
    EXPECT_EQ (0, mode.getIndex());
    EXPECT_EQ (0, choice.getSelectedIndex()) << "undo moves the control";

    choice.setEnabled (false);
    mouse.click ({ 150.0f, 15.0f });
    EXPECT_EQ (0, mode.getIndex()) << "a disabled control took a click";
}

TEST_F (SegmentedChoiceTest, ArrowKeysStepAndStopAtTheEndsWithoutEmptyGestures)
{
    struct Step
    {
        int key, expectedIndex, expectedBegins;
    };
    const Step steps[] = {
        { juce::KeyPress::leftKey, 0, 0 }, // already first: consumed, nothing sent
        { juce::KeyPress::rightKey, 1, 1 },
        { juce::KeyPress::downKey, 2, 2 },
        { juce::KeyPress::rightKey, 2, 2 }, // already last
        { juce::KeyPress::upKey, 1, 3 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE ("key " + juce::String (s.key));
        // The key counts as used even at the ends, where nothing changes. That keeps it from
        // travelling on to a parent.
        EXPECT_TRUE (testsupport::pressKey (choice, juce::KeyPress (s.key)));
        EXPECT_EQ (s.expectedIndex, mode.getIndex());
        EXPECT_EQ (s.expectedBegins, gestures.begins);
    }

    EXPECT_EQ (3, undoSteps());
    // Return has no meaning here and is passed on. Below, a disabled control passes on the arrow
    // keys as well.
    EXPECT_FALSE (testsupport::pressKey (choice, juce::KeyPress (juce::KeyPress::returnKey)));

    choice.setEnabled (false);
    EXPECT_FALSE (testsupport::pressKey (choice, juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (1, mode.getIndex());
}

TEST_F (SegmentedChoiceTest, HelpFollowsTheHoverElseTheSelectionOnlyWhenTheCountsMatch)
{
    const auto help = [this] { return choice.getProperties()[velko::helpProperty].toString(); };

    // Two texts for three segments do not fit, so none is used, not even for the hovered segment
    // that has one.
    choice.setSegmentHelp ({ "peak help", "rms help" });
    mouse.move ({ 150.0f, 15.0f });
    EXPECT_TRUE (help().isEmpty());
    EXPECT_TRUE (choice.getDescription().isEmpty());

    // The pointer has not moved since, so setting the texts must refresh the help for the segment
    // already hovered.
    choice.setSegmentHelp ({ "peak help", "rms help", "sum help" });
    EXPECT_EQ ("rms help", help()) << "the hovered segment";
    EXPECT_EQ ("rms help", choice.getDescription());

    mouse.exit ({ 150.0f, 40.0f });
    EXPECT_EQ ("peak help", help()) << "the selected segment once the mouse leaves";

    setFromHost (2);
    // Called by hand so that the check does not depend on when the control would next refresh its
    // help.
    choice.updateHelp();
    EXPECT_EQ ("sum help", help());

    // A disabled control shows no hover.
    choice.setEnabled (false);
    mouse.move ({ 20.0f, 15.0f });
    EXPECT_EQ (-1, choice.getHoverIndex());
    EXPECT_EQ ("sum help", help());
}

TEST_F (SegmentedChoiceTest, AssistiveTechnologyReadsAndPicksLabelsIgnoringCase)
{
    const auto handler = choice.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::comboBox, handler->getRole());
    EXPECT_EQ ("Mode", choice.getTitle());
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));

    // The pointer belongs to the handler, which has to live as long as value is used.
    auto* value = handler->getValueInterface();
    ASSERT_NE (nullptr, value);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_EQ ("Peak", value->getCurrentValueAsString());

    value->setValueAsString ("RMS");
    EXPECT_EQ (1, mode.getIndex());
    EXPECT_EQ ("RMS", value->getCurrentValueAsString());

    value->setValueAsString ("sum");
    EXPECT_EQ (2, mode.getIndex());

    // The first text matches no label, and the second names the segment that is already selected.
    value->setValueAsString ("xyz");
    value->setValueAsString ("Sum");
    EXPECT_EQ (2, mode.getIndex());
    EXPECT_EQ (2, gestures.begins) << "no match and no change send nothing";

    choice.setEnabled (false);
    value->setValueAsString ("Peak");
    EXPECT_EQ (2, mode.getIndex()) << "a disabled control was set";
}

TEST_F (SegmentedChoiceTest, TheHighlightGlidesToANewValueOnMadeUpFrameTimes)
{
    EXPECT_EQ (0.0f, choice.getHighlightPosition());

    setFromHost (2);
    EXPECT_EQ (2, choice.getSelectedIndex());
    EXPECT_EQ (0.0f, choice.getHighlightPosition()) << "it moves only with the frames";

    // The first frame counts as 1/60 s whatever time it carries.
    velko::FrameCallback::frameAll (choice, 500.0);
    // Each frame covers the share 1 - exp (-dt / 0.07) of the remaining way. For 1/60 s that is
    // 0.212, so of the two segments to go the highlight has moved 0.424.
    const auto first = 2.0f * (1.0f - (float) std::exp (-(1.0 / 60.0) / 0.07));
    EXPECT_NEAR (first, choice.getHighlightPosition(), 1.0e-5f);

    // Three time constants later it is 95 % of the way.
    const auto t = testsupport::runFrames (choice, 500.0 + 1.0 / 60.0, 12, 1.0 / 60.0);
    // The first frame and these twelve make 13/60 s. The exponentials multiply, so the result
    // depends on the time passed and not on the number of frames: 2 - 2 * exp (-3.095) is about
    // 1.909.
    EXPECT_NEAR (2.0f - 2.0f * (float) std::exp (-(13.0 / 60.0) / 0.07), choice.getHighlightPosition(), 1.0e-4f);
    EXPECT_GT (choice.getHighlightPosition(), 1.9f);

    testsupport::runFrames (choice, t + 1.0 / 60.0, 60);
    EXPECT_EQ (2.0f, choice.getHighlightPosition()) << "it lands on the segment";

    // Drawn there: the highlight tints the third segment, not the first.
    const auto image = testsupport::renderComponent (choice);
    const auto& theme = Theme::get();
    // What an unselected segment should look like: the theme's base colour at 60 % over nothing.
    const auto unlit = juce::Colours::transparentBlack.overlaidWith (theme.base.withAlpha (0.6f));
    // The points lie in the first segment, 3 to 103, and in the third, 203 to 303. Both sit near
    // the lower edge, away from the middle where the text is.
    EXPECT_TRUE (coloursNear (image.getPixelAt (20, 24), unlit, 2));
    EXPECT_FALSE (coloursNear (image.getPixelAt (224, 24), unlit, 6));
}

TEST_F (LightSegmentedChoiceTest, KeysLightTheSelectedSegmentsLed)
{
    choice.setSize (360, 34);
    setFromHost (1);

    const auto image = testsupport::renderComponent (choice, 2.0f);
    // Finds the light 8.5 units in from the right and the top of a key's face, where the selected
    // key sits 2.1 units lower. At 360 wide the middle key ends at 240, so its light is at 240 - 4
    // - 8.5 = 227.5 and 10.6, which is pixel 455, 21 at scale 2.
    const auto ledAt = [&] (int i) {
        const auto s = choice.segmentBounds ((float) i);
        const auto bodyRight = s.getRight() - 4.0f;
        const auto faceTop = i == 1 ? 2.1f : 0.0f;
        return image.getPixelAt (juce::roundToInt (2.0f * (bodyRight - 8.5f)), juce::roundToInt (2.0f * (faceTop + 8.5f)));
    };

    // The lit key has to come close to this colour. The other two must miss it even with the much
    // wider tolerance of 40, so a faint glow does not pass for lit.
    const auto lit = velko::draw::ledOnColour (velko::draw::accent());
    EXPECT_TRUE (coloursNear (ledAt (1), lit, 12));
    EXPECT_FALSE (coloursNear (ledAt (0), lit, 40));
    EXPECT_FALSE (coloursNear (ledAt (2), lit, 40));
}
} // namespace
