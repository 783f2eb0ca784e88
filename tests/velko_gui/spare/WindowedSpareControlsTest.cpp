/*
 * Works a choice box, a segmented control and a range switch in a real window and checks what
 * reaches the parameter, the undo history and the pixels. A test builds its controls, passes them
 * to show() for placing and focus, opens a menu by key or click and steers it with key presses
 * sent to the modal component. Menus and focus settle through the message loop, so the tests pump
 * it before they read a result. Gesture and undo counts show that a choice arrives once, or not at
 * all.
 */
#include "velko_gui/spare/ChoiceBox.h"
#include "velko_gui/spare/GrRangeSwitch.h"
#include "velko_gui/spare/SegmentedChoice.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"
#include "support/gui/WindowTest.h"

#include <gtest/gtest.h>

using testsupport::coloursNear;
using velko::Skin;

namespace
{
// Menus need a real window: these run under scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1.
struct WindowedSpareControls : testsupport::WindowTest
{
    void show (juce::Component& control)
    {
        control.setTopLeftPosition (10, 10);
        window.addAndMakeVisible (control);
        // Leaves a margin of 10 on each side: a 160 x 28 box at (10, 10) ends at (170, 38), so the
        // window becomes 180 x 48.
        showWindow ({ 0, 0, control.getRight() + 10, control.getBottom() + 10 });
        // A menu closes itself while no window of ours has the focus.
        control.grabKeyboardFocus();
        testsupport::pumpMessages (20);
    }

    // The menu a key opened on `control`, once it is on screen.
    static juce::Component* openMenuWithKey (juce::Component& control, int keyCode)
    {
        // A pointer resting over the menu could highlight an item, and pick() counts its steps
        // from a menu with nothing highlighted.
        movePointerAway();
        EXPECT_TRUE (testsupport::pressKey (control, juce::KeyPress (keyCode)));
        testsupport::pumpMessages (50);
        // Null when no menu opened, so callers assert on the result before they use it.
        return juce::Component::getCurrentlyModalComponent();
    }

    // Picks the menu's `itemNumber`th selectable item (from 1) with the keyboard.
    static void pick (juce::Component& menu, int itemNumber)
    {
        // The first press of Down lands on item 1, so `itemNumber` presses land on the wanted one.
        // Headers are skipped and don't count.
        for (int i = 0; i < itemNumber; ++i)
            menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        testsupport::pumpMessages (50);
    }

    // A fixture member, so that the skin is set before a test body makes its controls and stays
    // until they are gone.
    const testsupport::ThemeScope scope { Skin::onyx };
};

TEST_F (WindowedSpareControls, ChoiceBoxMenuChoosesWithOneUndoStepAndIgnoresTheCurrentChoice)
{
    testsupport::TestProduct processor;
    auto& mode = *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));
    testsupport::GestureCounter gestures (processor);
    velko::ChoiceBox box (mode, &processor.undoManager, "Mode");
    box.setSize (160, 28);
    show (box);

    auto* menu = openMenuWithKey (box, juce::KeyPress::returnKey);
    ASSERT_NE (nullptr, menu) << "Return opened no menu";
    EXPECT_GE (menu->getWidth(), box.getWidth());
    // Items count from 1 and choice indices from 0: item 2 is index 1.
    pick (*menu, 2);
    EXPECT_EQ (1, mode.getIndex());
    EXPECT_EQ (1, gestures.begins);
    EXPECT_EQ (1, testsupport::GestureCounter::undoSteps (processor.undoManager));

    // The current choice again, and a dismissed menu: nothing.
    menu = openMenuWithKey (box, juce::KeyPress::returnKey);
    ASSERT_NE (nullptr, menu);
    pick (*menu, 2);
    menu = openMenuWithKey (box, juce::KeyPress::returnKey);
    ASSERT_NE (nullptr, menu);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    testsupport::pumpMessages (50);
    EXPECT_EQ (nullptr, juce::Component::getCurrentlyModalComponent());
    EXPECT_EQ (1, mode.getIndex());
    // Still the one gesture of the first pick: neither the repeated choice nor Escape began
    // another.
    EXPECT_EQ (1, gestures.begins);
}

TEST_F (WindowedSpareControls, ChoiceBoxMenuLeftOpenCompletesWithoutEffectOnceTheBoxIsGone)
{
    testsupport::TestProduct processor;
    auto& mode = *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));
    testsupport::GestureCounter gestures (processor);
    auto box = std::make_unique<velko::ChoiceBox> (mode, &processor.undoManager, "");
    box->setSize (160, 28);
    show (*box);

    // A SafePointer turns null if the menu is deleted, so the test can tell whether it outlived
    // the box.
    juce::Component::SafePointer<juce::Component> menu (openMenuWithKey (*box, juce::KeyPress::returnKey));
    ASSERT_NE (nullptr, menu.getComponent());
    box.reset();

    // The menu may close with its box or stay open; both are accepted. If it stays, choosing item
    // 3 must not reach the parameter, which would otherwise move from index 0 to 2.
    if (menu != nullptr)
        pick (*menu, 3);
    testsupport::pumpMessages (50);
    EXPECT_EQ (0, mode.getIndex());
    EXPECT_EQ (0, gestures.begins);
}

TEST_F (WindowedSpareControls, RangeSwitchOpensItsMenuOnAClickAndReportsTheChoice)
{
    velko::onyx::GrRangeSwitch rangeSwitch;
    float span = 12.0f;
    // Both callbacks work on `span`, so the test reads the menu's choice there.
    rangeSwitch.getRange = [&span] { return span; };
    rangeSwitch.setRange = [&span] (float dB) { span = dB; };
    rangeSwitch.setSize (48, 22);
    show (rangeSwitch);

    movePointerAway();
    testsupport::MouseDriver (rangeSwitch).click ({ 20.0f, 10.0f });
    testsupport::pumpMessages (50);
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (nullptr, menu) << "a click opened no menu";
    pick (*menu, 4); // the header is not selectable: the fourth span
    EXPECT_EQ (48.0f, span);

    // The keyboard and assistive technology open it too, but not while disabled.
    menu = openMenuWithKey (rangeSwitch, juce::KeyPress::spaceKey);
    ASSERT_NE (nullptr, menu);
    pick (*menu, 1);
    EXPECT_EQ (6.0f, span);

    rangeSwitch.setEnabled (false);
    testsupport::MouseDriver (rangeSwitch).click ({ 20.0f, 10.0f });
    if (auto* handler = rangeSwitch.getAccessibilityHandler())
        handler->getActions().invoke (juce::AccessibilityActionType::press);
    // Gives a menu time to appear; without the wait the null check could pass too early.
    testsupport::pumpMessages (50);
    EXPECT_EQ (nullptr, juce::Component::getCurrentlyModalComponent()) << "a disabled switch opened its menu";
}

TEST_F (WindowedSpareControls, FocusShowsOnTheEdgeOfEachControl)
{
    testsupport::TestProduct processor;
    auto& mode = *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));
    velko::ChoiceBox box (mode, nullptr, "");
    box.setSize (120, 28);
    velko::SegmentedChoice segments (mode, nullptr);
    segments.setSize (150, 30);
    velko::onyx::GrRangeSwitch rangeSwitch;
    rangeSwitch.setSize (48, 22);

    juce::Component row;
    row.setSize (360, 40);
    box.setTopLeftPosition (0, 0);
    segments.setTopLeftPosition (130, 0);
    rangeSwitch.setTopLeftPosition (290, 0);
    for (auto* c : std::initializer_list<juce::Component*> { &box, &segments, &rangeSwitch })
        row.addAndMakeVisible (c);
    show (row);

    // At 2x the second pixel row from the top lies inside each control's focus outline.
    const auto accent = velko::Theme::get().accent.main;
    // The middle of the top edge: at 2x a control 120 wide renders 240 pixels across, so x = 120
    // is its centre, and y = 1 is the second row.
    const auto topMiddle = [] (juce::Component& c) { return testsupport::renderComponent (c, 2.0f).getPixelAt (c.getWidth(), 1); };
    struct Case
    {
        juce::Component& control;
        juce::Colour ring;
    };
    // The range switch must stay last: the loop leaves the focus on the last case, and the check
    // after it expects the first two to have lost theirs.
    const Case cases[] = { { box, accent }, { segments, accent }, { rangeSwitch, velko::onyx::colours::pearlBright } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control.getTitle());
        c.control.grabKeyboardFocus();
        testsupport::pumpMessages (20);
        ASSERT_TRUE (c.control.hasKeyboardFocus (false));
        EXPECT_TRUE (coloursNear (topMiddle (c.control), c.ring, 8)) << "focused";
    }

    // The range switch has the focus now: the others show none.
    for (const auto& c : { cases[0], cases[1] })
        EXPECT_FALSE (coloursNear (topMiddle (c.control), c.ring, 30)) << c.control.getTitle();
}
} // namespace
