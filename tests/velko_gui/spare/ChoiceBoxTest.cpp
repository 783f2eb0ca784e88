/*
 * Drives a choice box on a three-choice parameter through its menu, the wheel, keys and
 * accessibility, and then checks its ideal width and its drawing. A user's action runs from the
 * box to the parameter and is seen there by a gesture counter, so the tests compare the index with
 * the number of gestures: an action that changes nothing must open none. Host changes enter by the
 * other end, straight into the parameter and without a gesture. The width test does without the
 * fixture, because it goes through several skins and sets each one itself.
 */
#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"
#include "velko_gui/spare/ChoiceBox.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::ChoiceBox;
using velko::Skin;
using velko::Theme;

namespace
{
// A choice box on the stand-in product's "mode" parameter (A, B, C). Headless there is
// no window for a menu: clicks and Return, which open one, are tested under Xvfb.
struct ChoiceBoxTest : ::testing::Test
{
    ChoiceBoxTest() { box.setSize (140, 28); }

    // The host speaks in values from 0 to 1: with three choices, index 1 becomes 0.5 and index 2
    // becomes 1.
    void setFromHost (int index) { mode.setValueNotifyingHost (mode.convertTo0to1 ((float) index)); }

    // Declared first, so the skin is set before the box is built and stays until the box is gone.
    // The counter and the mouse come last, because they refer to the processor and the box.
    const testsupport::ThemeScope scope { Skin::onyx };
    testsupport::TestProduct processor;
    juce::AudioParameterChoice& mode = *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));
    ChoiceBox box { mode, &processor.undoManager, "" };
    testsupport::GestureCounter gestures { processor };
    testsupport::MouseDriver mouse { box };
};

TEST_F (ChoiceBoxTest, MenuListsEveryChoiceWithTheCurrentOneTicked)
{
    // Moves off the first choice, so that a tick left at the default would be noticed.
    setFromHost (1);
    const auto menu = box.createMenu();

    juce::StringArray texts;
    int item = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++item)
    {
        const auto& entry = it.getItem();
        SCOPED_TRACE (entry.text);
        texts.add (entry.text);
        // Item IDs start at 1 because JUCE's menus use 0 for "nothing chosen"; the choice's index
        // is the ID less one.
        EXPECT_EQ (item + 1, entry.itemID);
        EXPECT_TRUE (entry.isEnabled);
        EXPECT_EQ (item == 1, entry.isTicked);
    }
    EXPECT_EQ (juce::StringArray ({ "A", "B", "C" }), texts);
}

TEST_F (ChoiceBoxTest, WheelStepsOnePerEventAndStopsAtTheEnds)
{
    const juce::Point<float> inside { 50.0f, 14.0f };

    mouse.wheelNotches (inside, 1); // up, already at the first choice
    EXPECT_EQ (0, gestures.begins);

    // Wheel down goes to later choices, here from 0 to 1.
    mouse.wheelNotches (inside, -1);
    EXPECT_EQ (1, mode.getIndex());

    mouse.wheel (inside, 0.0f, true, {}, 0.4f); // a horizontal-only movement moves down
    EXPECT_EQ (2, mode.getIndex());

    mouse.wheel (inside, -3.0f, true); // a big smooth movement is still one step
    EXPECT_EQ (2, mode.getIndex());

    // One step up from 2 gives 1. If the size of the movement counted, the box would land on 0.
    mouse.wheel (inside, 3.0f, true);
    EXPECT_EQ (1, mode.getIndex());
    // Only the moves 0 to 1, 1 to 2 and 2 to 1 changed the value. The two wheel events at the ends
    // opened no gesture and left no undo step.
    EXPECT_EQ (3, gestures.begins);
    EXPECT_EQ (0, gestures.open());
    EXPECT_EQ (3, testsupport::GestureCounter::undoSteps (processor.undoManager));
}

TEST_F (ChoiceBoxTest, ADisabledBoxPassesTheWheelToItsParentAndIgnoresKeys)
{
    struct WheelRecorder : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;
    parent.addChildComponent (box);

    box.setEnabled (false);
    // Two notches are two events, and both have to reach the parent.
    mouse.wheelNotches ({ 50.0f, 14.0f }, -2);
    EXPECT_EQ (2, parent.wheels);
    EXPECT_FALSE (testsupport::pressKey (box, juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (testsupport::pressKey (box, juce::KeyPress (juce::KeyPress::returnKey)));
    mouse.down ({ 50.0f, 14.0f }); // would open the menu, which headless would fail
    // On an enabled box this text would select index 2, so the disabled state has to hold on this
    // path too.
    box.createAccessibilityHandler()->getValueInterface()->setValueAsString ("C");

    EXPECT_EQ (0, mode.getIndex());
    EXPECT_EQ (0, gestures.begins);

    box.setEnabled (true);
    mouse.wheelNotches ({ 50.0f, 14.0f }, -1);
    EXPECT_EQ (2, parent.wheels) << "an enabled box keeps the wheel";
    // The box belongs to the fixture and outlives this local parent, so it is taken out before the
    // parent goes.
    parent.removeChildComponent (&box);
}

TEST_F (ChoiceBoxTest, UpAndDownAreConsumedAtTheEndsWithoutGestures)
{
    struct Step
    {
        int key, expectedIndex, expectedBegins;
    };
    // expectedBegins is a running total. The third Down finds the last choice already selected, so
    // both the index and the total stay at 2.
    const Step steps[] = {
        { juce::KeyPress::upKey, 0, 0 },
        { juce::KeyPress::downKey, 1, 1 },
        { juce::KeyPress::downKey, 2, 2 },
        { juce::KeyPress::downKey, 2, 2 },
        { juce::KeyPress::upKey, 1, 3 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE ("key " + juce::String (s.key));
        EXPECT_TRUE (testsupport::pressKey (box, juce::KeyPress (s.key)));
        EXPECT_EQ (s.expectedIndex, mode.getIndex());
        EXPECT_EQ (s.expectedBegins, gestures.begins);
    }
    // Left is not one of the box's keys and is passed on, unlike Up and Down at the ends.
    EXPECT_FALSE (testsupport::pressKey (box, juce::KeyPress (juce::KeyPress::leftKey)));

    // step holds its target to the valid choices: 1 - 5 becomes 0, and 0 + 9 becomes 2.
    box.step (-5);
    EXPECT_EQ (0, mode.getIndex());
    box.step (9);
    EXPECT_EQ (2, mode.getIndex());
}

TEST_F (ChoiceBoxTest, AccessibilityTitleValueAndMenuAction)
{
    EXPECT_EQ ("Mode", box.getTitle()) << "no label: the parameter's name";
    ChoiceBox labelled (mode, nullptr, "Detector");
    EXPECT_EQ ("Detector", labelled.getTitle());

    const auto handler = box.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::comboBox, handler->getRole());
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::showMenu));

    auto* value = handler->getValueInterface();
    ASSERT_NE (nullptr, value);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_EQ ("A", value->getCurrentValueAsString());

    // Typed text is matched without regard to case, and what is read back is the choice's own
    // spelling.
    value->setValueAsString ("c");
    EXPECT_EQ (2, mode.getIndex());
    EXPECT_EQ ("C", value->getCurrentValueAsString());

    // Text that matches no choice is ignored, and "C" is already selected, so the gesture count
    // stays at the one from "c".
    value->setValueAsString ("xyz");
    value->setValueAsString ("C");
    EXPECT_EQ (2, mode.getIndex());
    EXPECT_EQ (1, gestures.begins);
}

TEST (ChoiceBox, IdealWidthFitsTheWidestChoiceAndTheLabel)
{
    testsupport::TestProduct processor;
    auto& mode = *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));

    struct Case
    {
        Skin skin;
        float valueSize, labelSize;
    };
    // The text sizes depend on the skin, so the expected width is measured anew for each.
    for (const auto& c : { Case { Skin::onyx, 12.5f, 11.0f }, Case { Skin::dark, 12.5f, 11.0f }, Case { Skin::instrument, 13.0f, 11.5f } })
    {
        SCOPED_TRACE ("skin " + juce::String ((int) c.skin));
        const testsupport::ThemeScope scope (c.skin);
        const auto widest = [&] {
            float w = 0.0f;
            for (const auto& choice : mode.choices)
            {
                // Only the instrument skin shows its values in print case, which can change their
                // width; the label further down is measured in print case for every skin.
                const auto shown = c.skin == Skin::instrument ? velko::printCase (choice) : choice;
                w = juce::jmax (w, velko::stringBounds (Theme::font (c.valueSize, velko::Weight::semiBold), shown).getWidth());
            }
            return (int) std::ceil (w);
        }();

        // An empty label adds nothing, not even a gap: a widest choice of 20 gives 64.
        EXPECT_EQ (widest + 44, ChoiceBox (mode, nullptr, "").getIdealWidth());

        const auto label = (int) std::ceil (velko::stringBounds (Theme::font (c.labelSize, velko::Weight::medium),
                                                                 velko::printCase ("Detector Mode"))
                                                .getWidth());
        // A label adds its own width and 6 more: with a choice of 20 and a label of 80, the result
        // is 20 + 44 + 80 + 6 = 150.
        EXPECT_EQ (widest + 44 + label + 6, ChoiceBox (mode, nullptr, "Detector Mode").getIdealWidth());
    }
}

TEST_F (ChoiceBoxTest, ABoxTooNarrowForContentDrawsNoValue)
{
    // Under 22 units there is no room for content: the value text must not show,
    // so two different values paint the same.
    box.setSize (20, 28);
    const auto first = testsupport::renderComponent (box, 2.0f);
    setFromHost (2);
    EXPECT_TRUE (testsupport::identical (first, testsupport::renderComponent (box, 2.0f)));

    box.setSize (140, 28);
    // The counterpart at full width: here a change from C to A must alter the picture. Without it,
    // a box that drew no value at any size would pass the check above.
    const auto wide = testsupport::renderComponent (box, 2.0f);
    setFromHost (0);
    EXPECT_FALSE (testsupport::identical (wide, testsupport::renderComponent (box, 2.0f)));
}
} // namespace
