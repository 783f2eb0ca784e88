/*
 * Drives a button by mouse, Return key and accessibility press, counting the clicks that come out,
 * and checks its help texts, icon box and painted looks. The ClickCounting fixture ties a button,
 * a mouse driver and a counter together, and its first test keeps one running total through all
 * its steps. The painting checks render the button to an image and compare it with the current
 * theme, so the skin is set before any colour is read.
 */
#include "velko_gui/IconButton.h"
#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Icons.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using testsupport::coloursNear;
using velko::Theme;

namespace
{
// Headless there is no window, so JUCE hands out no handler: ask the control for its own.
bool accessibilityPress (velko::IconButton& button)
{
    // The handler is a temporary that lives until the end of this statement. The result tells
    // whether a press action was found and invoked, not whether onClick ran.
    return button.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
}

struct ClickCounting : ::testing::Test
{
    ClickCounting()
    {
        button.setSize (32, 32);
        button.onClick = [this] { ++clicks; };
    }

    velko::IconButton button { velko::icons::save(), "Save: store the current settings as a user preset" };
    testsupport::MouseDriver mouse { button };
    int clicks = 0;
};

TEST_F (ClickCounting, MouseReturnAndAccessibilityClickOnlyAnEnabledButton)
{
    mouse.click ({ 16.0f, 16.0f });
    EXPECT_EQ (1, clicks);

    mouse.down ({ 16.0f, 16.0f });
    // x = 40 lies past the button's right edge at 32.
    mouse.up ({ 40.0f, 16.0f });
    EXPECT_EQ (1, clicks) << "released outside";

    EXPECT_TRUE (testsupport::pressKey (button, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (testsupport::pressKey (button, juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (accessibilityPress (button));
    // One mouse click, one Return and one accessibility press; the outside release and the space
    // key add nothing.
    EXPECT_EQ (3, clicks);

    // Drawn disabled (undo with nothing to undo): Return is still taken, nothing fires.
    button.setEnabledLook (false);
    mouse.click ({ 16.0f, 16.0f });
    EXPECT_TRUE (testsupport::pressKey (button, juce::KeyPress (juce::KeyPress::returnKey)));
    accessibilityPress (button);
    EXPECT_EQ (3, clicks);

    // Disabled as a component: JUCE still delivers the mouse, the button ignores it.
    button.setEnabledLook (true);
    button.setEnabled (false);
    mouse.click ({ 16.0f, 16.0f });
    testsupport::pressKey (button, juce::KeyPress (juce::KeyPress::returnKey));
    accessibilityPress (button);
    EXPECT_EQ (3, clicks);
}

TEST_F (ClickCounting, AClickThatDestroysTheButtonIsSafe)
{
    auto owned = std::make_unique<velko::IconButton> (velko::icons::cross(), "Close");
    owned->setSize (20, 20);
    // Frees the button, and the function being run with it, while the click is still being
    // handled: the button may not use its members after calling onClick.
    owned->onClick = [&owned] { owned.reset(); };
    testsupport::MouseDriver driver (*owned);
    driver.click ({ 10.0f, 10.0f });
    EXPECT_EQ (nullptr, owned);
}

TEST (IconButton, HelpTextGoesToThePropertyTheDescriptionAndTheTitle)
{
    struct Case
    {
        const char* help;
        const char* title;
    };
    // The title is the text before the colon, or the whole text when there is none; a leading
    // colon leaves it empty. The property and the description keep the full text.
    const Case cases[] = {
        { "Undo", "Undo" },
        { "Save: store the current settings as a user preset", "Save" },
        { "Settings: interface size, skin and default preset", "Settings" },
        { ": no title", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.help);
        velko::IconButton button (velko::icons::undo(), c.help);
        EXPECT_EQ (juce::String (c.help), button.getProperties()[velko::helpProperty].toString());
        EXPECT_EQ (juce::String (c.help), button.getDescription());
        EXPECT_EQ (juce::String (c.title), button.getTitle());
        EXPECT_EQ (juce::AccessibilityRole::button, button.createAccessibilityHandler()->getRole());
        EXPECT_TRUE (button.getWantsKeyboardFocus());
        // Reachable from the keyboard, but a click leaves the focus where it was.
        EXPECT_FALSE (button.getMouseClickGrabsKeyboardFocus());
    }
}

TEST (IconButton, TheIconBoxInsetsEachAxisByItsOwnSize)
{
    // Square buttons keep their look: a fifth of the side on every edge.
    EXPECT_EQ (juce::Rectangle<float> (7.0f, 7.0f, 18.0f, 18.0f), velko::IconButton::iconArea ({ 1.0f, 1.0f, 30.0f, 30.0f }));

    // A wide button keeps a box of positive size, centred.
    const auto wide = velko::IconButton::iconArea ({ 1.0f, 1.0f, 118.0f, 22.0f });
    // An inset taken from the width alone would be 118 / 5 = 23.6 on each edge, more than the
    // whole height of 22.
    EXPECT_GT (wide.getHeight(), 0.0f);
    EXPECT_EQ (juce::Point<float> (60.0f, 12.0f), wide.getCentre());

    // Rendered, its icon sits upright in the middle of the button.
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    velko::IconButton button (velko::icons::chevronDown(), "Open");
    button.setBounds (0, 0, 120, 24);
    const auto ink = testsupport::inkBounds (testsupport::renderComponent (button), juce::Colours::transparentBlack, 40);
    EXPECT_NEAR (60.0f, (float) ink.getCentreX(), 1.0f);
    EXPECT_TRUE (juce::Rectangle<int> (40, 4, 40, 16).contains (ink)) << ink.toString();
}

TEST (IconButton, PaintsIdleHoverToggledAndDimmedLooks)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    const auto& t = Theme::get();

    velko::IconButton button (velko::icons::cross(), "Close");
    button.setSize (32, 32);
    // At scale 2 this pixel is unit 4, 16: inside the button, left of the icon. Rendering on each
    // call picks up the state just set.
    const auto background = [&button] { return testsupport::renderComponent (button, 2.0f).getPixelAt (8, 32); };
    // The cross's stroke crosses the middle of the button.
    const auto iconPixel = [&button] { return testsupport::renderComponent (button, 2.0f).getPixelAt (32, 32); };

    EXPECT_EQ (0, background().getAlpha());
    EXPECT_TRUE (coloursNear (iconPixel(), t.textDim));

    testsupport::mouseEnter (button);
    EXPECT_TRUE (coloursNear (background(), t.raised.withAlpha (0.7f)));
    EXPECT_TRUE (coloursNear (iconPixel(), t.text));

    // The mouse leaves first, so the toggled look is measured without hover.
    testsupport::MouseDriver (button).exit ({ 50.0f, 50.0f });
    button.setToggled (true);
    EXPECT_TRUE (coloursNear (background(), t.accent.main.withAlpha (0.16f)));
    EXPECT_TRUE (coloursNear (iconPixel(), t.accent.main));

    button.setToggled (false);
    button.setEnabledLook (false);
    EXPECT_TRUE (coloursNear (iconPixel(), t.textDisabled));

    // The two kinds of disabled differ: the look swaps in a colour of its own, while a disabled
    // component fades the idle colour. The look is restored first so that they don't mix.
    button.setEnabledLook (true);
    button.setEnabled (false);
    EXPECT_TRUE (coloursNear (iconPixel(), t.textDim.withMultipliedAlpha (velko::draw::disabledOpacity)));
}

} // namespace
