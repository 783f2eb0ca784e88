/*
 * Checks a switch that steps through gain reduction spans of 6, 12, 24 and 48 dB by key or menu.
 * The switch reads the span through getRange and reports a choice through setRange; the fixture
 * stands in for the owner, keeping `span` and logging each report in `chosen`. Tests set `span`
 * directly, then look at the index, the picture, the menu items or the accessibility handler.
 * Either callback may be null, and the tests clear them to see that the switch copes.
 */
#include "velko_gui/Accessibility.h"
#include "velko_gui/spare/GrRangeSwitch.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::onyx::GrRangeSwitch;

namespace
{
// A switch whose owner keeps the span, as a display's settings would. Headless there
// is no window for a menu: the menu's opening is tested under Xvfb.
struct GrRangeSwitchTest : ::testing::Test
{
    GrRangeSwitchTest()
    {
        rangeSwitch.setSize (48, 22);
        rangeSwitch.getRange = [this] { return span; };
        rangeSwitch.setRange = [this] (float dB) { span = dB; chosen.push_back (dB); };
    }

    // Declared first, so the skin is set before the switch is built.
    const testsupport::ThemeScope scope { velko::Skin::onyx };
    float span = 12.0f;
    std::vector<float> chosen;
    // Declared last and so destroyed first, while the span and the list its callbacks use still
    // exist.
    GrRangeSwitch rangeSwitch;
};

TEST_F (GrRangeSwitchTest, ShowsTheNearestSpanWithTiesToTheEarlierEntry)
{
    struct Case
    {
        float span;
        int index;
    };
    // The ties are the midpoints 9, 18 and 36, which go to the smaller span; 36.5 is already
    // nearer to 48. Values beyond either end, -5 and 480, take the first and the last entry.
    for (const auto& c : { Case { 6.0f, 0 }, Case { -5.0f, 0 }, Case { 9.0f, 0 }, Case { 9.5f, 1 }, Case { 18.0f, 1 },
                           Case { 30.0f, 2 }, Case { 36.0f, 2 }, Case { 36.5f, 3 }, Case { 480.0f, 3 } })
    {
        SCOPED_TRACE ("span " + juce::String (c.span));
        span = c.span;
        EXPECT_EQ (c.index, rangeSwitch.currentIndex());
    }

    // What is drawn is the entry: 30 and 36 dB look exactly like 24 dB.
    span = 24.0f;
    const auto at24 = testsupport::renderComponent (rangeSwitch, 2.0f);
    for (const auto shown : { 30.0f, 36.0f })
    {
        span = shown;
        EXPECT_TRUE (testsupport::identical (at24, testsupport::renderComponent (rangeSwitch, 2.0f))) << shown;
    }
    // A span with another entry must look different, or the comparisons above would also pass for
    // a switch that draws no value.
    span = 48.0f;
    EXPECT_FALSE (testsupport::identical (at24, testsupport::renderComponent (rangeSwitch, 2.0f)));

    // Without a reader it shows 12 dB.
    span = 12.0f;
    const auto at12 = testsupport::renderComponent (rangeSwitch, 2.0f);
    rangeSwitch.getRange = nullptr;
    EXPECT_EQ (1, rangeSwitch.currentIndex());
    EXPECT_TRUE (testsupport::identical (at12, testsupport::renderComponent (rangeSwitch, 2.0f)));
}

TEST_F (GrRangeSwitchTest, ArrowKeysStepAndWrapAroundTheSpans)
{
    struct Step
    {
        int key;
        float expected;
    };
    span = 48.0f;
    // Each step starts where the one before ended: 48 wraps to 6, back to 48, down to 24, up to
    // 48, wraps to 6 and back to 48.
    for (const auto& s : { Step { juce::KeyPress::rightKey, 6.0f }, Step { juce::KeyPress::leftKey, 48.0f },
                           Step { juce::KeyPress::downKey, 24.0f }, Step { juce::KeyPress::upKey, 48.0f },
                           Step { juce::KeyPress::upKey, 6.0f }, Step { juce::KeyPress::downKey, 48.0f } })
    {
        SCOPED_TRACE ("key " + juce::String (s.key));
        EXPECT_TRUE (testsupport::pressKey (rangeSwitch, juce::KeyPress (s.key)));
        EXPECT_EQ (s.expected, span);
    }
    // A letter is not taken and the span stays at 48, from where the shifted key below wraps to 6.
    EXPECT_FALSE (testsupport::pressKey (rangeSwitch, juce::KeyPress ('a')));

    // Modifiers do not matter.
    EXPECT_TRUE (testsupport::pressKey (rangeSwitch, juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (6.0f, span);

    // From a span off the table, a step starts at its nearest entry.
    span = 30.0f;
    // 30 is nearest to 24, index 2, so one step gives 48.
    rangeSwitch.step (1);
    EXPECT_EQ (48.0f, span);
    // Index 3 - 6 = -3 wraps to 1, which is 12 dB. C++'s % alone would leave -3, so steps longer
    // than the table need a wrap that handles negatives.
    rangeSwitch.step (-6);
    EXPECT_EQ (12.0f, span);

    // Without a writer the keys are still taken, and change nothing.
    rangeSwitch.setRange = nullptr;
    EXPECT_TRUE (testsupport::pressKey (rangeSwitch, juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (12.0f, span);
}

TEST_F (GrRangeSwitchTest, ADisabledSwitchTakesNoKeysClicksOrAccessibilityPresses)
{
    rangeSwitch.setEnabled (false);
    for (const auto key : { juce::KeyPress::rightKey, juce::KeyPress::leftKey, juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
        EXPECT_FALSE (testsupport::pressKey (rangeSwitch, juce::KeyPress (key))) << key;

    // Either would open a menu, which headless would fail.
    testsupport::MouseDriver (rangeSwitch).click ({ 10.0f, 10.0f });
    rangeSwitch.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);

    EXPECT_TRUE (chosen.empty());
    // An open menu would be the current modal component.
    EXPECT_EQ (nullptr, juce::Component::getCurrentlyModalComponent());

    // Nor does it light up under the mouse.
    const auto idle = testsupport::renderComponent (rangeSwitch, 2.0f);
    testsupport::mouseEnter (rangeSwitch);
    EXPECT_TRUE (testsupport::identical (idle, testsupport::renderComponent (rangeSwitch, 2.0f)));
}

TEST_F (GrRangeSwitchTest, MenuOffersTheSpansWithTheCurrentOneTicked)
{
    span = 24.0f;
    // The menu is built without being shown, so its items can be examined headless.
    auto menu = rangeSwitch.createMenu();

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSectionHeader);
    EXPECT_EQ ("GR range", it.getItem().text);

    juce::StringArray texts;
    // Copied out of the items, to be run later and in any order.
    std::vector<std::function<void()>> actions;
    while (it.next())
    {
        texts.add (it.getItem().text);
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_EQ (it.getItem().text == "24 dB", it.getItem().isTicked) << it.getItem().text;
        actions.push_back (it.getItem().action);
    }
    EXPECT_EQ (juce::StringArray ({ "6 dB", "12 dB", "24 dB", "48 dB" }), texts);

    ASSERT_EQ (4u, actions.size());
    // Run directly, as choosing the item would. The second call leaves the span at 24, which the
    // last check of this test counts on.
    actions[3]();
    actions[2]();
    EXPECT_EQ ((std::vector<float> { 48.0f, 24.0f }), chosen) << "the current span is reported again";

    // Without a writer, and once the switch is gone, a choice does nothing.
    auto* owner = new GrRangeSwitch();
    // On the heap, so that it can be deleted while its menu lives on.
    int calls = 0;
    owner->setRange = [&calls] (float) { ++calls; };
    const auto orphan = owner->createMenu();
    delete owner;
    juce::PopupMenu::MenuItemIterator orphanItems (orphan);
    orphanItems.next();
    // The first next() reaches the header, the second the 6 dB item.
    orphanItems.next();
    // The action must notice that its switch is gone; using it would be an access to freed memory.
    orphanItems.getItem().action();
    EXPECT_EQ (0, calls);

    rangeSwitch.setRange = nullptr;
    // The writer was removed after this menu was built, so the action has to look for it when it
    // runs, not keep the one from then.
    actions[0]();
    EXPECT_EQ (24.0f, span);
}

TEST_F (GrRangeSwitchTest, DescribesItselfToTheFooterAndAssistiveTechnology)
{
    const juce::String help = "GR range: how many dB the gain reduction lane shows. Click to choose 6 / 12 / 24 / 48 dB";
    EXPECT_EQ (help, rangeSwitch.getProperties()[velko::helpProperty].toString());
    EXPECT_EQ (help, rangeSwitch.getDescription());
    EXPECT_EQ ("Gain reduction range", rangeSwitch.getTitle());
    EXPECT_TRUE (rangeSwitch.getWantsKeyboardFocus());
    EXPECT_FALSE (rangeSwitch.getMouseClickGrabsKeyboardFocus());

    const auto handler = rangeSwitch.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::comboBox, handler->getRole());
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));
    // The interface belongs to the handler, so the handler must outlive this pointer.
    auto* value = handler->getValueInterface();
    ASSERT_NE (nullptr, value);
    EXPECT_TRUE (value->isReadOnly());

    // Changed after the handler was made: the value is read afresh, and 40 is nearer to 48 than to
    // 24.
    span = 40.0f;
    EXPECT_EQ ("48 dB", value->getCurrentValueAsString());
    // Read-only, so the text is ignored and the span stays off the table at 40.
    value->setValueAsString ("6 dB");
    EXPECT_EQ (40.0f, span);
}
} // namespace
