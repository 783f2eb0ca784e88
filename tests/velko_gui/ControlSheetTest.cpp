/*
 * Paints the GUI's icons, a popup menu, a tooltip, chips, icon buttons and drawing helpers onto
 * one 640 by 420 sheet, once per skin, and saves it as an image. The test sets the skin first,
 * then renderSheet reads the current theme, builds its own look-and-feel and hands a painting
 * lambda to the test support. Inside the lambda, widgets are short-lived locals put into a state
 * and painted through paintAt, without a window. The same sheet is rendered twice and compared, so
 * nothing painted here may depend on time, chance or state left by an earlier render.
 */
#include "velko_gui/Draw.h"
#include "velko_gui/IconButton.h"
#include "velko_gui/Icons.h"
#include "IconSet.h"
#include "velko_gui/LookAndFeel.h"
#include "velko_gui/ToggleChip.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::Theme;

namespace
{
// Moves the origin so that the component's top-left lands on the given point, then paints it with
// its children. The component's own position plays no part, so callers set only a size. Passing
// true ignores the component's alpha.
void paintAt (juce::Graphics& g, juce::Component& component, juce::Point<int> origin)
{
    // setOrigin adds to the current origin, so without this restore each painted widget would
    // shift everything drawn after it.
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (origin);
    component.paintEntireComponent (g, true);
}

// y is the text's baseline, not its top: "icons" at y 20 sits just above the cells that start at
// 28. The colour and font stay set on g afterwards.
void caption (juce::Graphics& g, const juce::String& text, int x, int y)
{
    g.setColour (Theme::get().textFaint);
    g.setFont (Theme::font (11.0f));
    g.drawSingleLineText (text, x, y);
}

// Every icon, a menu, a tooltip, chips and icon buttons in their states, on the
// window background: the sheet a person looks at to judge the controls.
juce::Image renderSheet (float scale)
{
    // Read at call time, so the wanted skin must be in place before renderSheet is called, and
    // stay until it returns.
    const auto& t = Theme::get();
    velko::LookAndFeel lnf;

    constexpr int width = 640, height = 420;
    return testsupport::renderPainting (
        width, height, scale, [&] (juce::Graphics& g) {
            // Icons, each in a 32-unit cell, and the product badge.
            caption (g, "icons", 16, 20);
            const auto icons = icontest::allIcons();
            for (size_t i = 0; i < icons.size(); ++i)
            {
                // Cells are 32 wide and 40 apart, leaving gaps of 8. Icon 13 spans 536 to 568; an
                // icon 14 would start at 576 and run into the badge at 580.
                const auto cell = juce::Rectangle<float> (16.0f + 40.0f * (float) i, 28.0f, 32.0f, 32.0f);
                g.setColour (t.overlayFaint);
                g.fillRect (cell);
                velko::icons::draw (g, icons[i].second, cell, t.text, 1.7f);
            }
            velko::icons::drawBadge (g, "Kavri", { 580.0f, 20.0f, 48.0f, 48.0f }, t.accent.second, juce::Colours::white);

            // A menu as JUCE lays it out: border, items at their ideal heights.
            caption (g, "menu", 16, 96);
            struct Item
            {
                const char* text;
                bool separator, active, highlighted, ticked, submenu;
                const char* shortcut;
            };
            // The flags are positional. "150 %" is active and highlighted, while "Not available"
            // is highlighted but inactive, which shows how a disabled row looks under the pointer.
            const Item items[] = {
                { "75 %", false, true, false, false, false, "" },
                { "100 %", false, true, false, true, false, "" },
                { "150 %", false, true, true, false, false, "" },
                { "", true, true, false, false, false, "" },
                { "Skin", false, true, false, false, true, "" },
                { "Copy A to B", false, true, false, false, false, "Ctrl+C" },
                { "Not available", false, false, true, false, false, "" },
            };
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin ({ 16, 104 });
                const auto border = lnf.getPopupMenuBorderSize();
                // The background is painted before the rows but needs the full size, so a first
                // pass measures the items. The 24 is the section header's height and must match
                // the header's rectangle and the starting y below.
                int menuWidth = 0, menuHeight = 2 * border + 24;
                for (const auto& item : items)
                {
                    int w = 0, h = 0;
                    lnf.getIdealPopupMenuItemSize (item.text, item.separator, 24, w, h);
                    menuWidth = std::max (menuWidth, w);
                    menuHeight += h;
                }
                menuWidth += 2 * border + 40;
                lnf.drawPopupMenuBackground (g, menuWidth, menuHeight);
                lnf.drawPopupMenuSectionHeader (g, { border, border, menuWidth - 2 * border, 24 }, "Interface size");

                // Rows start under the header and end at menuHeight - border, which leaves the
                // bottom border free as long as both passes ask for the same item heights.
                int y = border + 24;
                for (const auto& item : items)
                {
                    int w = 0, h = 0;
                    lnf.getIdealPopupMenuItemSize (item.text, item.separator, 24, w, h);
                    lnf.drawPopupMenuItem (g, { border, y, menuWidth - 2 * border, h }, item.separator, item.active,
                                           item.highlighted, item.ticked, item.submenu, item.text, item.shortcut, nullptr, nullptr);
                    y += h;
                }
            }

            // A tooltip where it opens for a mouse in the upper left of the window.
            caption (g, "tooltip", 260, 96);
            {
                const juce::String tip ("Bypass: effect off, no clicks. Alt-click = A/B at equal loudness (Match)");
                // The bounds come back in sheet coordinates, while drawTooltip gets only a size
                // and draws from zero, hence the move of the origin.
                const auto bounds = lnf.getTooltipBounds (tip, { 236, 100 }, { 0, 0, width, height });
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (bounds.getPosition());
                lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
            }

            // Chips: off, hover, on, disabled, and the Bypass chip lit.
            caption (g, "chips: off, hover, on, disabled, bypass", 260, 170);
            // Builds a fresh chip per call, so no hover or on state carries over to the next.
            // Chips are 84 wide and placed 92 apart; the last in the row ends at 620, inside the
            // 640 wide sheet.
            const auto chip = [&] (const juce::String& label, bool hover, bool on, bool enabled, int x, int y) {
                velko::ToggleChip c (label, nullptr, nullptr);
                c.setSize (label == "Bypass" ? 90 : 84, 24);
                c.setEnabled (enabled);
                c.setOn (on);
                if (hover)
                    testsupport::mouseEnter (c);
                if (label == "Bypass")
                {
                    c.icon = velko::icons::power();
                    c.hasIcon = true;
                    c.danger = true;
                }
                // Runs after the state and icon are set, so the frames act on the chip as it will
                // be painted.
                testsupport::runFrames (c, 0.0, 120);
                paintAt (g, c, { x, y });
            };
            chip ("Delta", false, false, true, 260, 180);
            chip ("Delta", true, false, true, 352, 180);
            chip ("Match", false, true, true, 444, 180);
            chip ("Match", false, true, false, 536, 180);
            chip ("Bypass", false, true, true, 260, 212);

            // Icon buttons: idle, hover, toggled, drawn disabled, and a wide one.
            caption (g, "icon buttons: idle, hover, toggled, dimmed, wide", 260, 262);
            const auto button = [&] (juce::Path icon, bool hover, bool toggled, bool enabledLook, int x, int w) {
                velko::IconButton b (std::move (icon), "Button");
                b.setSize (w, 32);
                b.setToggled (toggled);
                // Only the look is changed here; setEnabled is not called, unlike for the chips.
                b.setEnabledLook (enabledLook);
                if (hover)
                    testsupport::mouseEnter (b);
                paintAt (g, b, { x, 272 });
            };
            button (velko::icons::undo(), false, false, true, 260, 32);
            button (velko::icons::redo(), true, false, true, 300, 32);
            button (velko::icons::settings(), false, true, true, 340, 32);
            button (velko::icons::save(), false, false, false, 380, 32);
            button (velko::icons::chevronDown(), true, false, true, 420, 120);

            // The drawing helpers of the light look, for comparison.
            caption (g, "raised 0 / 1, leds, focus ring", 260, 338);
            velko::draw::raised (g, { 260.0f, 350.0f, 60.0f, 24.0f }, 4.0f, t.raisedHi, 0.0f);
            velko::draw::raised (g, { 330.0f, 350.0f, 60.0f, 24.0f }, 4.0f, t.raisedHi, 1.0f);
            velko::draw::led (g, { 410.0f, 362.0f }, true, velko::draw::ledOnColour (t.raised));
            velko::draw::led (g, { 430.0f, 362.0f }, false, t.accent.main);
            velko::draw::focusRing (g, { 460.0f, 350.0f, 60.0f, 24.0f }, 5.0f);

            // JUCE's own widgets as the look-and-feel styles them.
            caption (g, "text button, text editor", 16, 350);
            juce::TextButton textButton ("Save");
            textButton.setLookAndFeel (&lnf);
            textButton.setSize (90, 28);
            paintAt (g, textButton, { 16, 360 });
            juce::TextEditor editor;
            editor.setLookAndFeel (&lnf);
            editor.setColour (juce::TextEditor::backgroundColourId, lnf.findColour (juce::TextEditor::backgroundColourId));
            editor.setSize (124, 28);
            editor.setText ("My preset");
            paintAt (g, editor, { 120, 360 });
            // Detached while lnf is still alive, since JUCE expects no component to refer to a
            // look-and-feel when it is destroyed.
            editor.setLookAndFeel (nullptr);
            textButton.setLookAndFeel (nullptr);
        },
        t.window);
}

// Both checks are EXPECTs, so a sheet that differs between renders is still written out and the
// second skin still runs.
TEST (ControlSheet, SheetsAreDeterministicAndWrittenForReview)
{
    // The product shows onyx; the light skin's raised keys are drawn for comparison.
    for (const auto& [skin, name] : { std::pair { velko::Skin::onyx, "controls-onyx" }, { velko::Skin::instrument, "controls-light" } })
    {
        SCOPED_TRACE (name);
        // Has to come before renderSheet and outlive both renders, as each reads the current
        // theme.
        const testsupport::ThemeScope scope (skin);

        const auto sheet = renderSheet (2.0f);
        // The second render makes a new look-and-feel and new widgets, so a match means the first
        // left nothing behind that changes the picture.
        EXPECT_TRUE (testsupport::identical (sheet, renderSheet (2.0f)));

        const auto file = testsupport::writeSnapshot (sheet, name);
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    }
}

} // namespace
