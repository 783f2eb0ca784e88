// The onyx pearl key: what reaches its owner from the mouse, the keyboard and
// assistive technology, and how it shows its lit state.
#include "velko_gui/Icons.h"
#include "velko_gui/onyx/PearlKey.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::onyx::PearlKey;

namespace
{
// GoogleTest builds a new fixture for each test, so every test starts with an enabled key, no isOn
// callback and a count of zero.
struct Key : ::testing::Test
{
    Key()
    {
        // The probes below depend on this size. The click at (20, 15) lands inside, and a render
        // at scale 2 is 88 by 60 pixels, so its pixel (14, 30) is the point (7, 15), halfway down
        // and near the left edge.
        key.setSize (44, 30);
        key.onClick = [this] { ++clicks; };
    }

    bool press (juce::KeyPress k) { return testsupport::pressKey (key, k); }
    // The handler is a temporary that lives until the end of the full expression, so it is still
    // there while the action runs.
    void accessibilityPress() { key.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press); }

    PearlKey key { velko::icons::power(), "Bypass band" };
    int clicks = 0;
};

TEST_F (Key, ClickReturnAndAccessibilityPressEachClickOnceAndOnlyAPlainReturnCounts)
{
    testsupport::MouseDriver (key).click ({ 20.0f, 15.0f });
    // A right-button press counts on the way down, with no release. The four clicks are the left
    // click, this press, Return and the accessibility press.
    testsupport::MouseDriver (key).down ({ 20.0f, 15.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    accessibilityPress();
    EXPECT_EQ (4, clicks);

    // A refused key returns false as well as leaving the count at 4, so the caller can tell that
    // it was not consumed.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (4, clicks);
    EXPECT_EQ (juce::String ("Bypass band"), key.getTitle());
}

TEST_F (Key, ADisabledKeyDoesNothing)
{
    key.setEnabled (false);
    testsupport::MouseDriver (key).click ({ 20.0f, 15.0f });
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    accessibilityPress();
    EXPECT_EQ (0, clicks);
}

TEST_F (Key, AccessibleAsAToggleOnlyWhenItHasALitState)
{
    auto plain = key.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::button, plain->getRole());
    EXPECT_FALSE (plain->getCurrentState().isCheckable());

    bool on = false;
    key.isOn = [&on] { return on; };
    // The role is settled when a handler is created, so a new one is needed after isOn is set. The
    // checked state is read on each query: the same handler follows the change of on below.
    const auto toggle = key.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::toggleButton, toggle->getRole());
    EXPECT_TRUE (toggle->getCurrentState().isCheckable());
    EXPECT_FALSE (toggle->getCurrentState().isChecked());
    on = true;
    EXPECT_TRUE (toggle->getCurrentState().isChecked());
}

TEST_F (Key, ShowsItsLitStateAndHoverOnTheFace)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    bool on = false;
    key.isOn = [&on] { return on; };

    // The face's middle, away from the icon: a pale pearl up, greyer pressed in.
    const auto face = [this] { return testsupport::renderComponent (key, 2.0f).getPixelAt (14, 30); };
    const auto up = face();
    on = true;
    const auto down = face();
    // The margin is on a 0 to 1 scale: with the raised face at 0.80, the pressed one must be below
    // 0.75.
    EXPECT_LT (down.getBrightness() + 0.05f, up.getBrightness());

    // Back to unlit, so that hover is compared with the same state that gave up.
    on = false;
    testsupport::mouseEnter (key);
    EXPECT_TRUE (key.isHovered());
    // Hover may leave this one pixel unchanged but must not darken it. That hover shows at all is
    // proved by comparing whole images below.
    EXPECT_GE (face().getBrightness(), up.getBrightness());
    const auto hovered = testsupport::renderComponent (key, 2.0f);
    testsupport::MouseDriver (key).exit ({});
    EXPECT_FALSE (key.isHovered());
    EXPECT_FALSE (testsupport::identical (hovered, testsupport::renderComponent (key, 2.0f)));
}

} // namespace
