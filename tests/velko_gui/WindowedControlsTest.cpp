/*
 * Puts controls in a real window and checks that the one holding the keyboard focus draws its
 * ring, by rendering it at 2x and comparing single pixels with a theme colour. Each test builds
 * its controls as locals and hands them to show(), which lays them out, opens the window and moves
 * the focus; messages are pumped before the result is read. The last test covers what display
 * frames and accessibility actions do to a chip.
 */
#include "velko_gui/IconButton.h"
#include "velko_gui/Icons.h"
#include "velko_gui/LookAndFeel.h"
#include "velko_gui/ToggleChip.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"
#include "support/gui/WindowTest.h"

#include <gtest/gtest.h>

using testsupport::coloursNear;
using velko::Skin;
using velko::Theme;

namespace
{
// Focus, display frames and accessibility need a real window: these run under
// scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1.
struct WindowedControls : testsupport::WindowTest
{
    void TearDown() override
    {
        for (auto* c : window.getChildren())
            c->setLookAndFeel (nullptr);
        WindowTestOn::TearDown();
    }

    // Puts the controls in a window on screen and gives `focused` the keyboard focus.
    void show (std::initializer_list<juce::Component*> controls, juce::Component& focused)
    {
        // Controls stand in a row with gaps of 10: a chip 84 wide and a button 32 wide land at x =
        // 10 and 104, and x ends at 146, the window's width.
        int x = 10;
        for (auto* c : controls)
        {
            c->setTopLeftPosition (x, 10);
            window.addAndMakeVisible (c);
            x += c->getWidth() + 10;
        }

        showWindow ({ 0, 0, x, 60 });
        // Only a component that is showing can grab the focus, so this has to follow showWindow().
        focused.grabKeyboardFocus();
        testsupport::pumpMessages (20);
    }
};

TEST_F (WindowedControls, FocusRingsShowInsideTheirControls)
{
    const testsupport::ThemeScope onyx (Skin::onyx);
    const auto ring = Theme::get().accent.main;

    velko::ToggleChip chip ("Delta", nullptr, nullptr);
    chip.setSize (84, 24);
    velko::IconButton button (velko::icons::undo(), "Undo");
    button.setSize (32, 32);
    show ({ &chip, &button }, chip);
    ASSERT_TRUE (chip.hasKeyboardFocus (false));

    // At 2x, the ring's 2-unit stroke covers the rows from the top edge down.
    EXPECT_TRUE (coloursNear (testsupport::renderComponent (chip, 2.0f).getPixelAt (84, 1), ring, 8));

    button.grabKeyboardFocus();
    testsupport::pumpMessages (20);
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    // The wider tolerance of 40 makes this check stricter: even a pixel roughly like the ring
    // fails it.
    EXPECT_FALSE (coloursNear (testsupport::renderComponent (chip, 2.0f).getPixelAt (84, 1), ring, 40));
    EXPECT_TRUE (coloursNear (testsupport::renderComponent (button, 2.0f).getPixelAt (32, 3), ring, 8));
}

TEST_F (WindowedControls, LightSkinKeysTraceTheirFaceWhenFocused)
{
    const testsupport::ThemeScope light (Skin::instrument);
    const auto ring = Theme::get().text;

    // Declared before the button that points to it, so that it is destroyed after the button.
    velko::LookAndFeel lnf;
    juce::TextButton textButton ("Save");
    textButton.setLookAndFeel (&lnf);
    textButton.setSize (90, 30);
    textButton.setWantsKeyboardFocus (true);
    velko::ToggleChip chip ("Match", nullptr, nullptr);
    chip.setSize (84, 30);

    show ({ &textButton, &chip }, textButton);
    ASSERT_TRUE (textButton.hasKeyboardFocus (false));
    EXPECT_TRUE (coloursNear (testsupport::renderComponent (textButton, 2.0f).getPixelAt (90, 2), ring, 8));

    chip.grabKeyboardFocus();
    testsupport::pumpMessages (20);
    ASSERT_TRUE (chip.hasKeyboardFocus (false));
    EXPECT_TRUE (coloursNear (testsupport::renderComponent (chip, 2.0f).getPixelAt (84, 2), ring, 8));
}

TEST_F (WindowedControls, TheDisplayAnimatesTheChipAndAssistiveTechnologyCannotPressItDisabled)
{
    const testsupport::ThemeScope onyx (Skin::onyx);

    velko::ToggleChip chip ("Bypass", nullptr, nullptr);
    chip.setSize (90, 24);
    show ({ &chip }, chip);

    chip.setOn (true);
    // Gives up after 200 pumps; the amount has to reach exactly 1, not just come close.
    for (int i = 0; i < 200 && chip.getOnAmount() < 1.0f; ++i)
        testsupport::pumpMessages (10);
    EXPECT_EQ (1.0f, chip.getOnAmount()) << "the display's frames did not settle the chip";

    auto* handler = chip.getAccessibilityHandler();
    ASSERT_NE (nullptr, handler);
    EXPECT_TRUE (handler->getCurrentState().isChecked());
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_FALSE (chip.isOn());

    // The chip is off by now, so a press that got through would turn it on.
    chip.setEnabled (false);
    handler = chip.getAccessibilityHandler();
    ASSERT_NE (nullptr, handler);
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_FALSE (chip.isOn()) << "a disabled chip was pressed";
}

} // namespace
