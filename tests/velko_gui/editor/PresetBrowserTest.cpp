// The preset browser on the framework's test product, opened from the header's field:
// placement, search, the keyboard, clicks, favourites, the keys, the actions menu and
// the closing rules.
#include "HeaderTestSupport.h"

#include "velko_plugin/Trash.h"

using headertest::HeaderFixture;
using headertest::MenuCatcher;
using testsupport::MouseDriver;
using velko::PresetBrowser;

namespace
{
using PresetBrowserTest = HeaderFixture;

// The list's component for an on-screen row, the one the mouse lands on.
juce::Component* rowComponent (PresetBrowser& b, int row)
{
    b.list.scrollToEnsureRowIsOnscreen (row);
    auto* c = b.list.getComponentAt (b.list.getRowPosition (row, true).getCentre());
    return c != nullptr && b.list.getRowNumberOfComponent (c) == row ? c : nullptr;
}

TEST_F (PresetBrowserTest, OpensUnderThePresetGroupAndASecondClickOnTheFieldCloses)
{
    open();
    processor.presetManager.load (entryNamed ("Vocal Air"));
    auto& b = openBrowser();

    EXPECT_EQ (juce::Rectangle<int> (280, 48, 400, 430), b.getBounds());
    EXPECT_EQ (&editor->content, b.getParentComponent());
    EXPECT_EQ (&editor->content, editor->content.getChildComponent (editor->content.getNumChildComponents() - 1)
                                     ->getParentComponent());
    EXPECT_EQ (entryNamed ("Vocal Air"), b.getHighlight()) << "the current preset is highlighted";
    EXPECT_EQ ("Vocal Air", b.getRows()[(size_t) b.getHighlightedRow()].text);

    // The field's own click is not an outside click: it closes the browser at once.
    b.mouseDown (mouseDownOn (header().presetField));
    testsupport::pumpMessages (20);
    ASSERT_NE (nullptr, browser());
    MouseDriver (header().presetField).click ({ 100.0f, 17.0f });
    EXPECT_EQ (nullptr, browser());
}

TEST_F (PresetBrowserTest, SearchFiltersAndANoMatchLeavesTheKeysIdle)
{
    auto& b = openBrowser();
    type (b.searchBox, "warm");

    const auto& rows = b.getRows();
    ASSERT_GE (rows.size(), 3u);
    EXPECT_TRUE (rows[0].header);
    EXPECT_TRUE (rows[0].text.endsWith ("presets")) << rows[0].text;
    juce::StringArray names;
    for (size_t i = 1; i < rows.size(); ++i)
        names.add (rows[i].text);
    EXPECT_TRUE (names.contains ("Alpha") && names.contains ("Beta")) << names.joinIntoString (", ") << ": by description";
    EXPECT_FALSE (names.contains ("Gamma"));

    b.setQuery ("zzz");
    ASSERT_EQ (1u, b.getRows().size());
    EXPECT_EQ ("No presets match", b.getRows()[0].text);
    EXPECT_EQ (-1, b.getHighlight());
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::pageDownKey })
    {
        EXPECT_TRUE (press (b.searchBox, key));
        EXPECT_EQ (-1, b.getHighlight());
    }

    // Return with nothing highlighted only closes.
    EXPECT_TRUE (press (b.searchBox, juce::KeyPress::returnKey));
    testsupport::pumpMessages (20);
    EXPECT_EQ (nullptr, browser());
    EXPECT_EQ ("Init", processor.presetManager.getCurrentName());
}

TEST_F (PresetBrowserTest, ArrowsPassEveryRowFavouritesIncludedAndClampAtTheEnds)
{
    // More of the user's presets than a page holds, and two favourites, each shown in
    // "Favourites" and again in its category.
    auto& presets = processor.presetManager;
    for (int i = 1; i <= 11; ++i)
        ASSERT_TRUE (presets.saveUserPreset ("Take " + juce::String (i).paddedLeft ('0', 2), {}));
    presets.loadInit();
    presets.setFavourite (entryNamed ("Alpha"), true);
    presets.setFavourite (entryNamed ("Glue Bus"), true);
    auto& b = openBrowser();

    std::vector<int> presetRows;
    for (size_t i = 0; i < b.getRows().size(); ++i)
        if (! b.getRows()[i].header)
            presetRows.push_back ((int) i);
    ASSERT_EQ (3u + 14u + 2u, presetRows.size());
    ASSERT_EQ (presetRows.front(), b.getHighlightedRow()) << "no current preset: the first preset row";

    std::vector<int> visited { b.getHighlightedRow() };
    for (size_t i = 1; i < presetRows.size() + 2; ++i)
    {
        press (b.searchBox, juce::KeyPress::downKey);
        visited.push_back (b.getHighlightedRow());
    }
    const std::vector<int> down (visited.begin(), visited.begin() + (long) presetRows.size());
    EXPECT_EQ (presetRows, down) << "Down walks every preset row once, in order";
    EXPECT_EQ (presetRows.back(), visited.back()) << "and stops at the last";

    press (b.searchBox, juce::KeyPress::pageUpKey);
    EXPECT_EQ (presetRows[presetRows.size() - 9], b.getHighlightedRow());
    for (int i = 0; i < 4; ++i)
        press (b.searchBox, juce::KeyPress::pageUpKey);
    EXPECT_EQ (presetRows.front(), b.getHighlightedRow());
    press (b.searchBox, juce::KeyPress::upKey);
    EXPECT_EQ (presetRows.front(), b.getHighlightedRow());

    // Return loads the entry of the highlighted row and closes.
    for (int i = 0; i < 3; ++i)
        press (b.searchBox, juce::KeyPress::downKey);
    const auto chosen = b.getHighlight();
    press (b.searchBox, juce::KeyPress::returnKey);
    EXPECT_EQ (chosen, presets.getCurrentIndex());
    testsupport::pumpMessages (20);
    EXPECT_EQ (nullptr, browser());
}

// A favourite shows twice, in "Favourites" and in its own section; the highlight and
// the hover name the preset, so both of its rows show them. The keyboard still steps
// from the row it is on: from a favourite's row in its section, Down goes on in that
// section instead of back to the row after it in "Favourites".
TEST_F (PresetBrowserTest, AFavouritesTwoRowsBothShowTheHighlightAndTheHover)
{
    auto& presets = processor.presetManager;
    for (const auto& name : { "Glue Bus", "Old Mix" })
        presets.setFavourite (entryNamed (name), true);
    presets.load (entryNamed ("Glue Bus"));
    auto& b = openBrowser();
    ASSERT_TRUE (testsupport::waitForPlates());

    // 0 Favourites, 1 Glue Bus, 2 Old Mix, the three factory sections (3 to 8), 9 User,
    // 10 Glue Bus, 11 Old Mix, 12 Vocal Air: the rows read below are all on screen.
    const auto& rows = b.getRows();
    ASSERT_EQ (13u, rows.size());
    const auto glue = entryNamed ("Glue Bus"), old = entryNamed ("Old Mix");
    const std::vector<int> shown { 0, 1, 2, 9, 10, 11 };
    std::vector<int> entries;
    for (const auto row : shown)
        entries.push_back (rows[(size_t) row].entry);
    ASSERT_EQ (std::vector<int> ({ -1, glue, old, -1, glue, old }), entries);

    const auto region = b.getBounds();
    const auto& theme = velko::Theme::get();

    // What each of the rows above shows, read from the picture: the highlight's
    // marker bar at its left, else the hover's box or the bare panel near its top.
    const auto looks = [&] (float scale, const juce::String& snapshot = {}) {
        const auto picture = testsupport::renderComponent (editor->content, scale)
                                 .getClippedImage ((region.toFloat() * scale).getSmallestIntegerContainer());
        if (snapshot.isNotEmpty())
            testsupport::writeSnapshot (picture, snapshot + "-" + juce::String ((int) scale) + "x");

        juce::StringArray seen;
        for (const auto row : shown)
        {
            const auto area = (b.list.getRowPosition (row, true) + b.list.getPosition()).toFloat() * scale;
            const auto at = [&] (float x, float y) { return testsupport::pixelAt (picture, (int) (area.getX() + x * scale),
                                                                                  (int) (area.getY() + y * scale)); };
            const auto top = at (0.5f * (float) b.list.getWidth(), 3.0f);
            if (rows[(size_t) row].header)
                seen.add ("section");
            else if (testsupport::coloursNear (at (5.0f, 14.0f), theme.accent.main, 30))
                seen.add ("highlight");
            else if (testsupport::coloursNear (top, theme.raisedHi, 3))
                seen.add ("hover");
            else if (testsupport::coloursNear (top, theme.surface, 3))
                seen.add ("plain");
            else
                seen.add (top.toDisplayString (true));
        }
        return seen.joinIntoString (" ");
    };

    const juce::String opened ("section highlight plain section highlight plain");
    EXPECT_EQ (opened, looks (1.0f, "browser-favourite-highlight"));

    // The mouse over the second favourite in "Favourites" lights its row in its section too.
    b.mouseMove (eventOn (*rowComponent (b, 2), { 50.0f, 10.0f }));
    const juce::String hovered ("section highlight hover section highlight hover");
    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_EQ (hovered, looks (scale, "browser-favourite-hover")) << scale;

    // Down through the favourites' rows in "Favourites", through the factory sections
    // and the favourites' rows again in their section (keys clear the hover), and on
    // past the favourites in their section.
    struct Step
    {
        int row;
        const char* looks;
    };

    const Step steps[] = { { 2, "section plain highlight section plain highlight" },
                           { 4, "section plain plain section plain plain" },
                           { 6, "section plain plain section plain plain" },
                           { 8, "section plain plain section plain plain" },
                           { 10, "section highlight plain section highlight plain" },
                           { 11, "section plain highlight section plain highlight" } };

    for (const auto& step : steps)
    {
        press (b.searchBox, juce::KeyPress::downKey);
        EXPECT_EQ (step.row, b.getHighlightedRow());
        EXPECT_EQ (juce::String (step.looks), looks (1.0f)) << step.row;
    }

    // From the favourite's row in its section, on in that section (the list scrolls).
    press (b.searchBox, juce::KeyPress::downKey);
    EXPECT_EQ (12, b.getHighlightedRow());
    EXPECT_EQ (entryNamed ("Vocal Air"), b.getHighlight());
}

TEST_F (PresetBrowserTest, AClickLoadsAndStaysOpenTheStarTogglesAFavouriteOnly)
{
    auto& presets = processor.presetManager;
    auto& b = openBrowser();
    const auto favourites = presets.getPluginDirectory().getChildFile ("Favourites.txt");

    const auto clickRow = [&] (const juce::String& name, float x) {
        int row = -1;
        for (size_t i = 0; i < b.getRows().size(); ++i)
            if (! b.getRows()[i].header && b.getRows()[i].text == name)
                row = (int) i;
        ASSERT_GE (row, 0) << name;
        auto* clicked = rowComponent (b, row);
        ASSERT_NE (nullptr, clicked);
        MouseDriver (*clicked).click ({ x < 0 ? (float) clicked->getWidth() + x : x, 14.0f });
        testsupport::pumpMessages (20);
    };

    clickRow ("Beta", 40.0f);
    EXPECT_EQ (entryNamed ("Beta"), presets.getCurrentIndex());
    EXPECT_NE (nullptr, browser()) << "a click loads and keeps the browser open";

    clickRow ("Gamma", -12.0f);
    const auto vocal = entryNamed ("Gamma");
    EXPECT_TRUE (presets.isFavourite (vocal));
    EXPECT_EQ (entryNamed ("Beta"), presets.getCurrentIndex()) << "the star does not load";
    EXPECT_EQ (vocal, b.getHighlight());
    EXPECT_TRUE (favourites.loadFileAsString().contains ("F:Gamma"));
    EXPECT_EQ ("Favourites", b.getRows()[0].text);

    clickRow ("Gamma", -12.0f);
    EXPECT_FALSE (presets.isFavourite (vocal));
    EXPECT_FALSE (favourites.loadFileAsString().contains ("Gamma"));
}

TEST_F (PresetBrowserTest, KeysLoadDefaultInitAndRevertOnlyAfterAnEdit)
{
    auto& presets = processor.presetManager;
    presets.load (entryNamed ("Glue Bus"));
    auto& b = openBrowser();
    const auto glueMix = parameter ("mix");

    EXPECT_FALSE (b.revertKey.hasEnabledLook());
    MouseDriver (b.revertKey).click ({ 30.0f, 14.0f });
    setParameter ("mix", 0.05f);
    EXPECT_FLOAT_EQ (0.05f, parameter ("mix"));

    b.rebuild(); // an edit shows on the key at the next rebuild (typing, a broadcast)
    EXPECT_TRUE (b.revertKey.hasEnabledLook());
    MouseDriver (b.revertKey).click ({ 30.0f, 14.0f });
    EXPECT_FLOAT_EQ (glueMix, parameter ("mix"));

    MouseDriver (b.initKey).click ({ 30.0f, 14.0f });
    EXPECT_EQ ("Init", presets.getCurrentName());
    MouseDriver (b.defaultKey).click ({ 30.0f, 14.0f });
    EXPECT_EQ ("Default", presets.getCurrentName());
    testsupport::pumpMessages (20);
    EXPECT_NE (nullptr, browser()) << "these keys keep the browser open";

    // A key acts on release inside it: pressing and moving off cancels.
    MouseDriver drag (b.initKey);
    drag.down ({ 30.0f, 14.0f });
    drag.up ({ 300.0f, 14.0f });
    EXPECT_EQ ("Default", presets.getCurrentName());
}

TEST_F (PresetBrowserTest, TheActionsMenuOffersWhatTheCurrentPresetAllows)
{
    auto& presets = processor.presetManager;
    presets.load (entryNamed ("Gamma"));
    auto& b = openBrowser();

    MouseDriver (b.moreKey).click ({ 30.0f, 14.0f });
    ASSERT_EQ (1, menus.shown);
    EXPECT_EQ (&b.moreKey, menus.target);
    EXPECT_EQ (juce::StringArray ({ "Add \"Gamma\" to favourites", "-", "Use current settings as Default",
                                    "Show presets folder" }),
               MenuCatcher::describe (menus.menu));

    // Clicks elsewhere are ignored while the menu is open.
    b.mouseDown (mouseDownOn (editor->footer));
    testsupport::pumpMessages (20);
    EXPECT_NE (nullptr, browser());

    menus.pick ("Use current settings as Default");
    EXPECT_FALSE (b.isMenuOpen());
    EXPECT_TRUE (presets.hasUserDefault());
    EXPECT_EQ ("Default", presets.getCurrentName());

    presets.load (entryNamed ("Old Mix"));
    presets.setFavourite (entryNamed ("Old Mix"), true);
    b.showActionsMenu();
    EXPECT_EQ (juce::StringArray ({ "Remove \"Old Mix\" from favourites", "Rename \"Old Mix\"...",
                                    "Delete \"Old Mix\" (to Trash)", "-", "Use current settings as Default",
                                    "Reset Default to Init", "Show presets folder" }),
               MenuCatcher::describe (menus.menu));

    menus.pick ("Reset Default to Init");
    EXPECT_FALSE (presets.hasUserDefault());

    // A dismissed menu does nothing and lets outside clicks count again.
    b.showActionsMenu();
    menus.answer (0);
    EXPECT_FALSE (b.isMenuOpen());
    EXPECT_TRUE (presets.isFavourite (entryNamed ("Old Mix")));
}

TEST_F (PresetBrowserTest, DeleteMovesTheFileToTheTrashWithItsRecord)
{
    auto& presets = processor.presetManager;
    presets.load (entryNamed ("Old Mix"));
    presets.setFavourite (entryNamed ("Old Mix"), true);
    const auto file = userFile ("Old Mix");
    auto& b = openBrowser();

    b.showActionsMenu();
    menus.pick ("Delete \"Old Mix\" (to Trash)");
    testsupport::pumpMessages (20);

    const auto trash = velko::trash::homeTrashDirectory();
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (trash.getChildFile ("files").getChildFile ("Old Mix.velkopreset").existsAsFile());
    const auto info = trash.getChildFile ("info").getChildFile ("Old Mix.velkopreset.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.contains ("Path=" + velko::trash::encodePath (file.getFullPathName()))) << info;
    EXPECT_EQ (-1, entryNamed ("Old Mix"));
    EXPECT_GE (b.rowOfEntry (b.getHighlight()), 0) << "the highlight moved to a row that exists";
    trash.getChildFile ("files").getChildFile ("Old Mix.velkopreset").deleteFile();
    trash.getChildFile ("info").getChildFile ("Old Mix.velkopreset.trashinfo").deleteFile();
}

TEST_F (PresetBrowserTest, ClicksElsewhereInTheEditorCloseOthersDoNot)
{
    auto& b = openBrowser();

    // Inside the browser, on the field, or in another window: still open.
    juce::Component otherWindow;
    for (auto* c : std::initializer_list<juce::Component*> { &b, &b.list, &b.searchBox, &header().presetField, &otherWindow })
    {
        b.mouseDown (mouseDownOn (*c));
        testsupport::pumpMessages (10);
        ASSERT_NE (nullptr, browser()) << c->getName();
    }

    // Elsewhere in the editor: it asks to close and goes at the next turn of the loop.
    b.mouseDown (mouseDownOn (editor->plate));
    EXPECT_NE (nullptr, browser());
    testsupport::pumpMessages (20);
    EXPECT_EQ (nullptr, browser());

    // A late close message leaves a browser opened since then alone.
    auto& again = openBrowser();
    again.close();
    MouseDriver (header().presetField).click ({ 100.0f, 17.0f });
    MouseDriver (header().presetField).click ({ 100.0f, 17.0f });
    auto* third = browser();
    ASSERT_NE (nullptr, third);
    testsupport::pumpMessages (20);
    EXPECT_EQ (third, browser());
}

TEST_F (PresetBrowserTest, HoverFollowsThePresetUnderTheMouseAndClearsOnExit)
{
    auto& b = openBrowser();
    auto* firstPreset = rowComponent (b, 1);
    auto* section = rowComponent (b, 0);
    ASSERT_NE (nullptr, firstPreset);
    ASSERT_NE (nullptr, section);

    // The browser hears the list's mouse moves as their listener.
    b.mouseMove (eventOn (*firstPreset, { 50.0f, 10.0f }));
    EXPECT_EQ (b.getRows()[1].entry, b.getHover());
    EXPECT_EQ (b.getHover(), b.previewEntry());

    b.mouseMove (eventOn (*section, { 50.0f, 10.0f }));
    EXPECT_EQ (-1, b.getHover()) << "a section header is not a preset";

    b.mouseMove (eventOn (*firstPreset, { 50.0f, 10.0f }));
    b.mouseMove (eventOn (b.searchBox, { 50.0f, 10.0f }));
    EXPECT_EQ (b.getRows()[1].entry, b.getHover()) << "moves outside the list do not count";
    b.mouseExit (eventOn (b.list, { -5.0f, 10.0f }));
    EXPECT_EQ (-1, b.getHover());
    EXPECT_EQ (b.getHighlight(), b.previewEntry());
}

TEST_F (PresetBrowserTest, ClosingTheEditorWithTheBrowserOrItsMenuOpenActsOnNothingLater)
{
    auto& presets = processor.presetManager;
    presets.load (entryNamed ("Glue Bus"));

    // The browser asked to close, then the editor went before the message arrived.
    openBrowser().close();
    editor.reset();
    testsupport::pumpMessages (30);

    // The actions menu answered after the editor has gone.
    openBrowser().showActionsMenu();
    editor.reset();
    menus.pick ("Delete \"Glue Bus\" (to Trash)");
    EXPECT_TRUE (userFile ("Glue Bus").existsAsFile());
    testsupport::pumpMessages (30);
}

} // namespace
