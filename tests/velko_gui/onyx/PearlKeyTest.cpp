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
struct Key : ::testing::Test
{
    Key()
    {
        key.setSize (44, 30);
        key.onClick = [this] { ++clicks; };
    }

    bool press (juce::KeyPress k) { return testsupport::pressKey (key, k); }
    void accessibilityPress() { key.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press); }

    PearlKey key { velko::icons::power(), "Bypass band" };
    int clicks = 0;
};

TEST_F (Key, ClickReturnAndAccessibilityPressEachClickOnceAndOnlyAPlainReturnCounts)
{
    testsupport::MouseDriver (key).click ({ 20.0f, 15.0f });
    testsupport::MouseDriver (key).down ({ 20.0f, 15.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    accessibilityPress();
    EXPECT_EQ (4, clicks);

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
    EXPECT_LT (down.getBrightness() + 0.05f, up.getBrightness());

    on = false;
    testsupport::mouseEnter (key);
    EXPECT_TRUE (key.isHovered());
    EXPECT_GE (face().getBrightness(), up.getBrightness());
    const auto hovered = testsupport::renderComponent (key, 2.0f);
    testsupport::MouseDriver (key).exit ({});
    EXPECT_FALSE (key.isHovered());
    EXPECT_FALSE (testsupport::identical (hovered, testsupport::renderComponent (key, 2.0f)));
}

// The icon is engraved with a line 2 units wide on its 24-unit grid, so the line is as
// heavy, relative to the key, on the control plate's 22-pixel keys as on large ones.
// A vertical probe line through the icon's centre: summing how much of the ink colour
// each pixel across it took gives the line's width in physical pixels.
TEST (PearlKeyIcon, StrokeWidthScalesWithTheKey)
{
    juce::Path probe;
    probe.startNewSubPath (12.0f, 4.0f);
    probe.lineTo (12.0f, 20.0f);
    const auto ink = juce::Colour (0xff141416);

    struct Case
    {
        int side;
        float scale;
    };

    for (const auto c : { Case { 22, 1.0f }, Case { 22, 2.0f }, Case { 80, 1.0f } })
    {
        SCOPED_TRACE (juce::String (c.side) + " px at " + juce::String (c.scale) + "x");
        PearlKey key { probe, "Probe" };
        key.setSize (c.side, c.side);
        const auto engraved = testsupport::renderComponent (key, c.scale);
        key.setIcon ({});
        const auto blank = testsupport::renderComponent (key, c.scale);

        const auto row = juce::roundToInt (0.5f * (float) c.side * c.scale);
        float width = 0.0f;
        for (int x = 0; x < blank.getWidth(); ++x)
        {
            const auto face = blank.getPixelAt (x, row), seen = engraved.getPixelAt (x, row);
            width += (float) (face.getRed() - seen.getRed()) / (float) (face.getRed() - ink.getRed());
        }

        // The face is the key inset by 2.5 on each side; the icon's box is the face
        // inset by 17 % of its width on each side, and holds the 24-unit grid.
        const auto faceSide = (float) c.side - 5.0f;
        const auto unit = 0.66f * faceSide / 24.0f;
        EXPECT_NEAR (2.0f * unit * c.scale, width, 0.1f);
    }
}

} // namespace
