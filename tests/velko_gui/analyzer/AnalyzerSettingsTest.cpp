/*
 * Tests the analyzer's settings through the popup menu that offers them, without ever showing it.
 * A menu is flattened into plain entries, whose labels and ticks are compared with what is
 * expected, and choosing an item means running its action directly. The settings are static and
 * outlive a test, so the fixture resets them before and after each one. An entry's tick is a copy
 * from the time the menu was read, so a test that changes a setting builds a new menu to see the
 * new tick.
 */
#include "velko_gui/analyzer/AnalyzerSettings.h"

#include <gtest/gtest.h>

using velko::AnalyzerSettings;

namespace
{
// Holds copies, so entries stay usable after the menu they came from is gone.
struct Entry
{
    juce::String text; // "---" for a separator
    bool ticked = false;
    bool enabled = true;
    // Empty for a separator, where calling it would throw std::bad_function_call.
    std::function<void()> action;
};

std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    // The iterator starts before the first item, so next() has to run before getItem(). It does
    // not enter submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators keep their place in the list and count as enabled, so a test can compare the
        // whole layout and check every entry alike.
        if (item.isSeparator)
            entries.push_back ({ "---", false, true, {} });
        else
            entries.push_back ({ item.text, item.isTicked, item.isEnabled, item.action });
    }
    return entries;
}

juce::StringArray textsOf (const std::vector<Entry>& entries)
{
    juce::StringArray texts;
    for (const auto& e : entries)
        texts.add (e.text);
    return texts;
}

juce::StringArray tickedOf (const std::vector<Entry>& entries)
{
    juce::StringArray texts;
    for (const auto& e : entries)
        if (e.ticked)
            texts.add (e.text);
    return texts;
}

// Runs the first item with exactly this label. When there is none, FAIL() records the failure and
// leaves only this function, so the calling test goes on.
void choose (const juce::String& text, bool bothQueues = true)
{
    for (const auto& e : entriesOf (AnalyzerSettings::createMenu (bothQueues)))
        if (e.text == text)
            return e.action();
    FAIL() << "no item " << text;
}

class AnalyzerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { AnalyzerSettings::reset(); }
    void TearDown() override { AnalyzerSettings::reset(); }
};
} // namespace

TEST_F (AnalyzerSettingsTest, MenuWithBothQueuesListsEveryItemWithTheDefaultsTicked)
{
    const auto entries = entriesOf (AnalyzerSettings::createMenu (true));
    EXPECT_EQ (textsOf (entries), juce::StringArray ({ "Show pre + post", "Show post only", "Show pre only", "Off", "---",
                                                       "Freeze", "Speed: slow", "Speed: medium (default)", "Speed: fast", "---",
                                                       "Range: default", "Range: 60 dB", "Range: 90 dB", "Range: 120 dB", "---",
                                                       "Slope: 0 dB/oct", "Slope: 3 dB/oct", "Slope: 4.5 dB/oct (default)", "Slope: 6 dB/oct", "---",
                                                       "Reset analyzer" }));
    // One tick for each group of choices; Freeze is a switch that starts off.
    EXPECT_EQ (tickedOf (entries), juce::StringArray ({ "Show pre + post", "Speed: medium (default)", "Range: default", "Slope: 4.5 dB/oct (default)" }));

    for (const auto& e : entries)
        EXPECT_TRUE (e.enabled) << e.text;
}

TEST_F (AnalyzerSettingsTest, MenuWithOneQueueOffersShowAndOffTickingShowForViewZeroOnly)
{
    // The joined labels begin "Show|Off|---|Freeze", and cutting at the first "|---" leaves the
    // first group.
    EXPECT_EQ (textsOf (entriesOf (AnalyzerSettings::createMenu (false))).joinIntoString ("|").upToFirstOccurrenceOf ("|---", false, false),
               "Show|Off");

    AnalyzerSettings::setView (AnalyzerSettings::postOnly);
    const auto ticked = tickedOf (entriesOf (AnalyzerSettings::createMenu (false)));
    // This menu has no item for postOnly, so neither of its two view items is ticked.
    EXPECT_FALSE (ticked.contains ("Show"));
    EXPECT_FALSE (ticked.contains ("Off"));

    // The one-queue menu has to be asked for: the other one has no item labelled just "Show".
    choose ("Off", false);
    EXPECT_EQ (AnalyzerSettings::view(), AnalyzerSettings::off);
    choose ("Show", false);
    EXPECT_EQ (AnalyzerSettings::view(), AnalyzerSettings::preAndPost);
}

TEST_F (AnalyzerSettingsTest, EachItemSetsItsValueAndTheNextMenuTicksIt)
{
    struct Choice
    {
        const char* item;
        // Reads the setting when called, which must be after the item was chosen.
        std::function<bool()> holds;
    };
    // Each group ends with its default, so every choice changes the value it finds: the range goes
    // from 0 to 60, 90, 120 and back to 0. An item that did nothing would therefore be caught.
    const std::vector<Choice> choices {
        { "Show post only", [] { return AnalyzerSettings::view() == AnalyzerSettings::postOnly; } },
        { "Show pre only", [] { return AnalyzerSettings::view() == AnalyzerSettings::preOnly; } },
        { "Off", [] { return AnalyzerSettings::view() == AnalyzerSettings::off; } },
        { "Show pre + post", [] { return AnalyzerSettings::view() == AnalyzerSettings::preAndPost; } },
        { "Speed: slow", [] { return AnalyzerSettings::speed() == AnalyzerSettings::slow; } },
        { "Speed: fast", [] { return AnalyzerSettings::speed() == AnalyzerSettings::fast; } },
        { "Speed: medium (default)", [] { return AnalyzerSettings::speed() == AnalyzerSettings::medium; } },
        { "Range: 60 dB", [] { return AnalyzerSettings::rangeDb() == 60.0f; } },
        { "Range: 90 dB", [] { return AnalyzerSettings::rangeDb() == 90.0f; } },
        { "Range: 120 dB", [] { return AnalyzerSettings::rangeDb() == 120.0f; } },
        { "Range: default", [] { return AnalyzerSettings::rangeDb() == 0.0f; } },
        { "Slope: 0 dB/oct", [] { return AnalyzerSettings::tiltDb() == 0.0f; } },
        { "Slope: 3 dB/oct", [] { return AnalyzerSettings::tiltDb() == 3.0f; } },
        { "Slope: 6 dB/oct", [] { return AnalyzerSettings::tiltDb() == 6.0f; } },
        { "Slope: 4.5 dB/oct (default)", [] { return AnalyzerSettings::tiltDb() == 4.5f; } },
    };

    for (const auto& c : choices)
    {
        SCOPED_TRACE (c.item);
        choose (c.item);
        EXPECT_TRUE (c.holds());
        EXPECT_TRUE (tickedOf (entriesOf (AnalyzerSettings::createMenu (true))).contains (c.item));
    }
}

TEST_F (AnalyzerSettingsTest, FreezeTogglesAtTheTimeOfTheClick)
{
    // Two menus built before either click: each click flips what holds then.
    const auto first = entriesOf (AnalyzerSettings::createMenu (true));
    const auto second = entriesOf (AnalyzerSettings::createMenu (true));
    auto freezeOf = [] (const std::vector<Entry>& entries) {
        // Returns a copy of the action; the result of the search is used unchecked, so the menu
        // must contain a Freeze item.
        return std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.text == "Freeze"; })->action;
    };

    freezeOf (first)();
    EXPECT_TRUE (AnalyzerSettings::frozen());
    EXPECT_TRUE (tickedOf (entriesOf (AnalyzerSettings::createMenu (true))).contains ("Freeze"));
    // This menu was built while nothing was frozen. An action that had stored the opposite of that
    // state would freeze again here instead of releasing.
    freezeOf (second)();
    EXPECT_FALSE (AnalyzerSettings::frozen());
}

TEST_F (AnalyzerSettingsTest, ValuesBetweenTheItemsTickByTheirOwnRules)
{
    // Ranges tick on exact values only; slopes within 0.01 dB.
    AnalyzerSettings::setRangeDb (75.0f);
    // 4.505 is 0.005 away from 4.5 and still ticks that slope, while 75 lies between the 60 and 90
    // dB items and ticks no range, not even the default.
    AnalyzerSettings::setTiltDb (4.505f);
    const auto ticked = tickedOf (entriesOf (AnalyzerSettings::createMenu (true)));
    EXPECT_TRUE (ticked.contains ("Slope: 4.5 dB/oct (default)"));
    for (const auto& t : ticked)
        EXPECT_FALSE (t.startsWith ("Range")) << t;
}

TEST_F (AnalyzerSettingsTest, RangeAndSlopeAreClamped)
{
    // The same number goes to both setters, whose limits differ: ranges stay within 0 to 140 and
    // slopes within 0 to 9. So 12 passes unchanged as a range but becomes 9 as a slope, and 7.5
    // passes as both.
    struct Case
    {
        float set, range, slope;
    };
    for (const auto& c : { Case { 200.0f, 140.0f, 9.0f }, Case { -3.0f, 0.0f, 0.0f }, Case { 12.0f, 12.0f, 9.0f },
                           Case { 7.5f, 7.5f, 7.5f } })
    {
        SCOPED_TRACE (c.set);
        AnalyzerSettings::setRangeDb (c.set);
        AnalyzerSettings::setTiltDb (c.set);
        EXPECT_EQ (AnalyzerSettings::rangeDb(), c.range);
        EXPECT_EQ (AnalyzerSettings::tiltDb(), c.slope);
    }
}

TEST_F (AnalyzerSettingsTest, ResetAnalyzerRestoresTheDefaults)
{
    // Every setting is first moved off its default, or the checks below would hold without any
    // reset.
    AnalyzerSettings::setView (AnalyzerSettings::off);
    AnalyzerSettings::setSpeed (AnalyzerSettings::fast);
    AnalyzerSettings::setFrozen (true);
    AnalyzerSettings::setRangeDb (90.0f);
    AnalyzerSettings::setTiltDb (0.0f);

    choose ("Reset analyzer");

    EXPECT_EQ (AnalyzerSettings::view(), AnalyzerSettings::preAndPost);
    EXPECT_EQ (AnalyzerSettings::speed(), AnalyzerSettings::medium);
    EXPECT_FALSE (AnalyzerSettings::frozen());
    EXPECT_EQ (AnalyzerSettings::rangeDb(), 0.0f);
    EXPECT_EQ (AnalyzerSettings::tiltDb(), 4.5f);
}
