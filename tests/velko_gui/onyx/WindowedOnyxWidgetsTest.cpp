// The onyx widgets in a real window (scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1):
// menus that really open, keyboard focus and its ring.
#include "velko_gui/onyx/GlassDropdown.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/SegmentSwitch.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"
#include "support/gui/WindowTest.h"

#include <gtest/gtest.h>

using velko::onyx::GlassDropdown;

namespace
{
struct WindowedOnyx : testsupport::WindowTest
{
    void SetUp() override
    {
        WindowTestOn::SetUp();
        // A skip in the base class ends only the base's SetUp, so this has to return by itself
        // before it touches a window that may not have been prepared.
        if (IsSkipped())
            return;

        dropdown.setBounds (10, 10, 120, 24);
        // The text is looked up through index on each call, so a choice made in the menu shows
        // without being copied to the dropdown.
        dropdown.getText = [this] { return choices[index]; };
        dropdown.fillMenu = [this] (juce::PopupMenu& menu) {
            for (int i = 0; i < choices.size(); ++i)
                menu.addItem (choices[i], true, i == index, [this, i] { index = i; });
        };
        // Starts 10 units to the right of the dropdown, which ends at 130, so neither widget
        // covers the other's ring.
        other.setBounds (140, 10, 82, 22);

        window.addAndMakeVisible (dropdown);
        window.addAndMakeVisible (other);
        showWindow ({ 0, 0, 240, 60 });
    }

    /** The menu window that opened, if any: a desktop component other than ours. */
    juce::Component* openMenu()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != nullptr && c != &window && c->isShowing())
                return c;
        // Null means no menu is showing; the tests assert on it before they use the pointer.
        return nullptr;
    }

    const juce::StringArray choices { "Dynamic", "Crossover", "Linear" };
    int index = 0;
    // The window belongs to the base class and outlives both widgets, which leave it as they are
    // destroyed.
    GlassDropdown dropdown;
    velko::onyx::SegmentSwitch other { { "1", "2", "3", "4" }, false, "Band" };
};

TEST_F (WindowedOnyx, ReturnAClickAndAssistiveTechnologyOpenTheMenuAtLeastAsWideAsTheDropdown)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);

    dropdown.grabKeyboardFocus();
    // Focus and menus arrive through the message loop, so messages have to run before the result
    // can be checked.
    testsupport::pumpMessages (20);
    ASSERT_TRUE (dropdown.hasKeyboardFocus (false));
    EXPECT_TRUE (testsupport::pressKey (dropdown, juce::KeyPress (juce::KeyPress::returnKey)));
    testsupport::pumpMessages (100);
    const auto* menu = openMenu();
    ASSERT_NE (nullptr, menu) << "Return opened no menu";
    EXPECT_GE (menu->getWidth(), dropdown.getWidth());
    // Returns true only if a menu was open, so it also serves as the check in the steps below.
    // Closing the menu here keeps it from being taken for one opened by the next step.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    testsupport::pumpMessages (50);

    // No release follows: pressing the button is enough to open the menu.
    testsupport::MouseDriver (dropdown).down ({ 60.0f, 12.0f });
    testsupport::pumpMessages (100);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a click opened no menu";
    testsupport::pumpMessages (50);

    // In a window the component has a handler of its own, so this uses the one that assistive
    // technology would reach.
    auto* handler = dropdown.getAccessibilityHandler();
    ASSERT_NE (nullptr, handler);
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    testsupport::pumpMessages (100);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the accessibility press opened no menu";
    testsupport::pumpMessages (50);

    // Unlike a disabled segment switch, a disabled dropdown does not consume Return.
    dropdown.setEnabled (false);
    EXPECT_FALSE (testsupport::pressKey (dropdown, juce::KeyPress (juce::KeyPress::returnKey)));
    testsupport::MouseDriver (dropdown).down ({ 60.0f, 12.0f });
    testsupport::pumpMessages (100);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "a disabled dropdown opened its menu";
}

TEST_F (WindowedOnyx, TheFocusedWidgetAloneShowsItsRing)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    // The sample below is taken at x = getWidth() in a picture twice as wide: for the 120-unit
    // dropdown, pixel 120 of 240, the middle of the edge.
    const auto ring = velko::onyx::colours::pearlBright;

    // At 2x the ring's 1.5-unit stroke, half a unit in, covers device row 1 at the
    // middle of the top edge.
    const auto topEdge = [] (juce::Component& c) { return testsupport::renderComponent (c, 2.0f).getPixelAt (c.getWidth(), 1); };

    dropdown.grabKeyboardFocus();
    testsupport::pumpMessages (20);
    ASSERT_TRUE (dropdown.hasKeyboardFocus (false));
    // The focused edge must lie within 12 of the ring's colour and the other must be more than 60
    // away, so a faint trace of a ring cannot pass as either.
    EXPECT_TRUE (testsupport::coloursNear (topEdge (dropdown), ring, 12));
    EXPECT_FALSE (testsupport::coloursNear (topEdge (other), ring, 60));

    // Moving the focus has to repaint both widgets' state: the ring appears here and disappears
    // from the dropdown.
    other.grabKeyboardFocus();
    testsupport::pumpMessages (20);
    ASSERT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_TRUE (testsupport::coloursNear (topEdge (other), ring, 12));
    EXPECT_FALSE (testsupport::coloursNear (topEdge (dropdown), ring, 60));
}

} // namespace
