// The onyx glass dropdown on its own, with plain functions in place of a parameter:
// its text rules, keys and painting. On the product's parameters: tests/kavri/editor.
#include "velko_gui/onyx/GlassDropdown.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::onyx::GlassDropdown;

namespace
{
TEST (GlassDropdownText, OnlyALeadingNumberSplitsOffAUnit)
{
    struct Case
    {
        const char* text;
        const char* value;
        const char* unit;
    };
    const Case cases[] = {
        { "12 dB/oct", "12", "dB/oct" },
        { "1.5 kHz", "1.5", "kHz" },
        { "24 dB", "24", "dB" },
        { "Dynamic", "Dynamic", "" },
        { "-3 dB", "-3 dB", "" },   // a sign makes it a word, not a number
        { " 12 dB", " 12 dB", "" }, // the first space must follow something
        { "12dB", "12dB", "" },
        { "Low Mid", "Low Mid", "" },
        { "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto split = velko::onyx::splitValueAndUnit (c.text);
        EXPECT_EQ (juce::String (c.value), split.value);
        EXPECT_EQ (juce::String (c.unit), split.unit);
    }
}

// A dropdown over three plain choices, counting what it reports.
struct ThreeChoices : ::testing::Test
{
    ThreeChoices()
    {
        dropdown.setSize (120, 26);
        dropdown.getText = [this] { return juce::StringArray { "Dynamic", "Crossover", "Linear" }[index]; };
        dropdown.getIndex = [this] { return index; };
        dropdown.getCount = [this] { return count; };
        dropdown.onSelect = [this] (int i) {
            selected.push_back (i);
            index = i;
        };
    }

    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return testsupport::pressKey (dropdown, juce::KeyPress (keyCode, mods, 0));
    }

    GlassDropdown dropdown;
    int index = 0, count = 3;
    std::vector<int> selected;
};

TEST_F (ThreeChoices, ArrowsStepAndStopAtTheEndsWithoutReporting)
{
    using K = juce::KeyPress;
    EXPECT_TRUE (press (K::upKey)) << "consumed at the first choice";
    EXPECT_TRUE (press (K::leftKey));
    EXPECT_TRUE (selected.empty());

    EXPECT_TRUE (press (K::downKey));
    EXPECT_TRUE (press (K::rightKey, juce::ModifierKeys::shiftModifier)) << "modifiers do not matter";
    EXPECT_TRUE (press (K::downKey));
    EXPECT_EQ ((std::vector<int> { 1, 2 }), selected);

    EXPECT_TRUE (press (K::upKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ ((std::vector<int> { 1, 2, 1 }), selected);

    EXPECT_FALSE (press (K::tabKey));
    EXPECT_FALSE (press ('a'));
}

TEST_F (ThreeChoices, WithoutChoicesOrFunctionsOrWhileDisabledTheArrowsPassOn)
{
    using K = juce::KeyPress;
    count = 0;
    EXPECT_FALSE (press (K::downKey));
    EXPECT_FALSE (press (K::upKey));
    EXPECT_TRUE (selected.empty()) << "no choice -1 reported";

    count = 3;
    dropdown.onSelect = nullptr;
    EXPECT_FALSE (press (K::downKey));

    // Disabled: every key passes on, Return too; the mouse and a press open nothing
    // (a menu opened here, with no display, would not get as far as the assertions).
    dropdown.fillMenu = [] (juce::PopupMenu& menu) { menu.addItem ("x", [] {}); };
    dropdown.setEnabled (false);
    EXPECT_FALSE (press (K::returnKey));
    testsupport::MouseDriver (dropdown).click ({ 60.0f, 13.0f });
    dropdown.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ThreeChoices, AccessibleAsAComboBoxWithTheShownTextReadOnly)
{
    const auto handler = dropdown.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::comboBox, handler->getRole());
    auto* value = handler->getValueInterface();
    ASSERT_NE (nullptr, value);
    EXPECT_TRUE (value->isReadOnly());
    EXPECT_EQ (juce::String ("Dynamic"), value->getCurrentValueAsString());

    index = 2;
    value->setValueAsString ("Crossover");
    EXPECT_EQ (juce::String ("Linear"), value->getCurrentValueAsString());
    EXPECT_TRUE (selected.empty());
}

// How much the text adds to the picture: the summed difference from the same
// dropdown without text. Over the dark glass it grows with the text's alpha.
double textInk (GlassDropdown& dropdown)
{
    const auto text = dropdown.getText;
    const auto withText = testsupport::renderComponent (dropdown, 2.0f);
    dropdown.getText = nullptr;
    const auto without = testsupport::renderComponent (dropdown, 2.0f);
    dropdown.getText = text;

    double ink = 0.0;
    for (int y = 0; y < withText.getHeight(); ++y)
        for (int x = 0; x < withText.getWidth(); ++x)
            ink += std::abs ((int) withText.getPixelAt (x, y).getGreen() - (int) without.getPixelAt (x, y).getGreen());

    return ink;
}

TEST_F (ThreeChoices, TextIsUpperCasedAndDimmedWhileDisabled)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);

    // The value and the unit are both drawn in upper case.
    const auto shows = [this] (const juce::String& text) {
        dropdown.getText = [text] { return text; };
        return testsupport::renderComponent (dropdown, 2.0f);
    };
    EXPECT_TRUE (testsupport::identical (shows ("dynamic"), shows ("DYNAMIC")));
    EXPECT_TRUE (testsupport::identical (shows ("12 dB/oct"), shows ("12 DB/OCT")));
    EXPECT_FALSE (testsupport::identical (shows ("12 dB/oct"), shows ("12 dB")));

    dropdown.getText = [] { return juce::String ("Crossover"); };
    const auto resting = textInk (dropdown);
    testsupport::mouseEnter (dropdown);
    EXPECT_TRUE (dropdown.isHovered());
    const auto hovered = textInk (dropdown);
    dropdown.setEnabled (false);
    const auto disabled = textInk (dropdown);

    // The text's alpha: 0.95 resting, 1 under the mouse, 0.4 disabled.
    EXPECT_NEAR (disabled / hovered, 0.4, 0.03);
    EXPECT_NEAR (resting / hovered, 0.95, 0.02);
}

} // namespace
