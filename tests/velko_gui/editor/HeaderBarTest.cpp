// The header bar on the framework's test product: the preset field, undo and redo, A/B,
// copy, previous and next, the settings menu and the save and rename prompts.
#include "HeaderTestSupport.h"

#include "support/gui/RepaintRecorder.h"
#include "velko_gui/TimedCallback.h"
#include "velko_gui/editor/HeaderRules.h"

using headertest::HeaderFixture;
using headertest::MenuCatcher;
using testsupport::MouseDriver;

namespace
{
using HeaderBarTest = HeaderFixture;

TEST_F (HeaderBarTest, ControlsSitWhereTheLayoutPutsThemAndCarryTheirHelp)
{
    open();
    auto& h = header();
    // The skin has to be the one the fixture locks, or the expected bounds would belong to another
    // layout. Comparing with the function's own result shows that the header applies it; the
    // numbers themselves are tested separately.
    const auto l = velko::header::layout (h.getLocalBounds(), velko::Skin::onyx);

    EXPECT_EQ (juce::Rectangle<int> (0, 0, 960, 52), h.getBounds());
    EXPECT_EQ (l.field, h.presetField.getBounds());
    EXPECT_EQ (l.settings, h.settingsButton.getBounds());
    EXPECT_EQ (l.a, h.aChip.getBounds());
    EXPECT_EQ (l.brand, h.getBrandArea());

    EXPECT_EQ ("Previous preset", h.prevButton.getTitle());
    EXPECT_EQ ("Save", h.saveButton.getTitle());
    EXPECT_EQ ("Settings", h.settingsButton.getTitle());
    EXPECT_EQ ("A/B: switch between two settings to compare them",
               h.bChip.getProperties()[velko::helpProperty].toString());
    EXPECT_TRUE (h.presetField.getProperties()[velko::helpProperty].toString().startsWith ("Presets: click to browse"));
}

TEST_F (HeaderBarTest, FieldShowsTheNameAndTheStarFollowsAnEditWithinAPoll)
{
    open();
    auto& field = header().presetField;
    processor.presetManager.load (entryNamed ("Glue Bus"));
    // The field learns of a loaded preset through a message, so the loop must run before the name
    // is read.
    testsupport::pumpMessages (20);
    EXPECT_EQ ("Glue Bus", field.name);
    EXPECT_FALSE (field.modified);

    // Edits send no broadcast: the 4 Hz poll lights the star. Timed against a 4 Hz timer
    // of the test's own, started with the edit: on the same timer thread, a busy machine
    // delays both alike.
    int ticks = 0;
    velko::TimedCallback reference ([&ticks] { ++ticks; });
    setParameter ("mix", 0.25f);
    EXPECT_FALSE (field.modified);
    reference.startTimerHz (4);
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return field.modified; }, 10000));
    // The poll comes at most 250 ms after the edit, about when the reference timer ticks for the
    // first time. The second tick leaves room for the two timers being served in either order.
    EXPECT_LE (ticks, 2) << "within a poll";

    // A long name is shortened to fit, and the star's reserve shortens it further.
    ASSERT_TRUE (processor.presetManager.saveUserPreset ("An Extremely Long Preset Name For A Mastering Chain", {}));
    testsupport::pumpMessages (20);
    // The flag is set by hand to measure one name in both states. No message is handled between
    // the two readings, so the poll cannot change it back.
    field.modified = false;
    const auto plain = field.shownText();
    field.modified = true;
    const auto starred = field.shownText();
    EXPECT_TRUE (plain.endsWith ("...")) << plain;
    EXPECT_LT (starred.length(), plain.length()) << starred;
}

// Lit and dim are told apart by counting pixels brighter than 0.35. The fixture clears the undo
// history after saving its presets, so the first count is that of a dimmed button and serves as
// the baseline.
TEST_F (HeaderBarTest, UndoAndRedoDimWithTheHistory)
{
    open();
    auto& undo = header().undoButton;
    const auto brightness = [] (juce::Component& c) {
        return testsupport::countPixels (testsupport::renderComponent (c), [] (juce::Colour p) { return p.getBrightness() > 0.35f; });
    };

    const auto dim = brightness (undo);
    setParameter ("mix", 0.2f);
    // The parameter tree copies values into its state from a timer, so the undo history holds the
    // edit only after the loop has run.
    testsupport::pumpMessages (30);
    ASSERT_TRUE (processor.undoManager.canUndo());
    EXPECT_GT (brightness (undo), dim) << "lit once there is something to undo";

    MouseDriver (undo).click ({ 14.0f, 17.0f });
    EXPECT_NE (0.2f, parameter ("mix"));
    testsupport::pumpMessages (30);
    EXPECT_EQ (dim, brightness (undo)) << "dim again with the history used up";
    EXPECT_GT (brightness (header().redoButton), dim);

    MouseDriver (header().redoButton).click ({ 14.0f, 17.0f });
    EXPECT_FLOAT_EQ (0.2f, parameter ("mix"));
}

// A host automating a parameter changes the undo history at every flush of its values
// into the state, many times a second: the header repaints what shows differently (the
// undo button and the star, once), then nothing.
TEST_F (HeaderBarTest, AutomationRepaintsOnlyWhatTheHeaderShowsDifferently)
{
    open();
    auto& h = header();
    // Counts the undo manager's change messages, which tell the test when an automated value has
    // reached the history.
    struct Broadcasts : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } broadcasts;
    processor.undoManager.addChangeListener (&broadcasts);

    auto* mix = processor.apvts.getParameter ("mix");
    // Changes the value the way a host's automation does, without a gesture and without notifying
    // the host, then waits for a broadcast later than those already counted. The result is false
    // if none arrives in time.
    const auto automate = [&] (float value) {
        const auto before = broadcasts.count;
        mix->setValue (value);
        mix->sendValueChangedMessageToListeners (value);
        return shelltest::pumpUntil ([&] { return broadcasts.count > before; });
    };

    // This first change may repaint, since it lights the star and the undo button. It has to come
    // before the recorders are attached, or they would count it.
    ASSERT_TRUE (automate (0.31f));
    EXPECT_TRUE (h.presetField.modified);

    const std::pair<const char*, juce::Component*> parts[] { { "field", &h.presetField }, { "undo", &h.undoButton }, { "redo", &h.redoButton }, { "A", &h.aChip }, { "B", &h.bChip } };
    std::vector<testsupport::RepaintRecorder*> recorders;
    for (const auto& part : parts)
        recorders.push_back (&testsupport::RepaintRecorder::attach (*part.second));

    // The values run from 0.32 to 0.36. Change messages still pending are merged into one, so
    // waiting for each broadcast keeps the five updates apart.
    for (int change = 0; change < 5; ++change)
        ASSERT_TRUE (automate (0.32f + 0.01f * (float) change));
    for (size_t i = 0; i < recorders.size(); ++i)
        EXPECT_FALSE (recorders[i]->any()) << parts[i].first;

    // The listener lives on this test's stack and the processor in the fixture, which outlasts it,
    // so it must be taken off here.
    processor.undoManager.removeChangeListener (&broadcasts);
}

TEST_F (HeaderBarTest, AAndBActAsRadioButtonsAndCopyFillsTheOtherSlot)
{
    open();
    auto& h = header();
    ASSERT_TRUE (h.aChip.isOn());

    MouseDriver (h.aChip).click ({ 10.0f, 10.0f });
    EXPECT_TRUE (h.aChip.isOn()) << "clicking the lit chip leaves it lit";
    EXPECT_FALSE (h.bChip.isOn());
    EXPECT_EQ (0, processor.abCompare.getActive());

    setParameter ("mix", 0.4f);
    // The copy has to follow the edit and precede the switch: it takes the active slot A, with mix
    // at 0.4, into B. The value read after the switch therefore comes from B.
    MouseDriver (h.copyButton).click ({ 14.0f, 17.0f });
    MouseDriver (h.bChip).click ({ 10.0f, 10.0f });
    EXPECT_EQ (1, processor.abCompare.getActive());
    EXPECT_TRUE (h.bChip.isOn());
    EXPECT_FALSE (h.aChip.isOn());
    EXPECT_NEAR (0.4f, parameter ("mix"), 1e-6f) << "B holds the copy of A";

    // Slot B is tested like A above: a second click must neither put the chip out nor switch back
    // to slot 0.
    MouseDriver (h.bChip).click ({ 10.0f, 10.0f });
    EXPECT_TRUE (h.bChip.isOn());
    EXPECT_EQ (1, processor.abCompare.getActive());
}

TEST_F (HeaderBarTest, PreviousAndNextWrapAround)
{
    open();
    auto& presets = processor.presetManager;
    // The size is cast before the subtraction, so an empty list would give -1 and not a huge
    // unsigned number.
    const auto last = (int) presets.getEntries().size() - 1;
    ASSERT_EQ (3 + 3 - 1, last) << "three factory presets and three of the user's";

    struct Step
    {
        velko::IconButton* button;
        int expected;
    };

    // Each step starts where the one before ended. From no current preset, next takes 0; previous
    // wraps from 0 to 5; next wraps from 5 to 0 and then moves on to 1.
    const Step steps[] = { { &header().nextButton, 0 }, { &header().prevButton, last }, { &header().nextButton, 0 }, { &header().nextButton, 1 } };
    for (const auto& step : steps)
    {
        MouseDriver (*step.button).click ({ 14.0f, 17.0f });
        EXPECT_EQ (step.expected, presets.getCurrentIndex());
    }

    presets.loadInit();
    MouseDriver (header().prevButton).click ({ 14.0f, 17.0f });
    EXPECT_EQ (last, presets.getCurrentIndex()) << "with no current preset, previous takes the last";
    testsupport::pumpMessages (20);
    EXPECT_EQ (presets.getEntries()[(size_t) last].name, header().presetField.name);
}

TEST_F (HeaderBarTest, SettingsMenuItemsOrderTicksAndActions)
{
    auto& e = open();
    // The product's entries, as its editor adds them.
    header().extendSettingsMenu = [this] (juce::PopupMenu& menu) {
        // These entries land between the interface sizes and the default preset, as the expected
        // list below shows. The hook is called while a menu is being built, so it must be set
        // before createSettingsMenu().
        velko::onyx::addFinishMenu (menu, processor.apvts.state, {}, processor.getStateLock());
        menu.addSubMenu ("Spectrum", velko::AnalyzerSettings::createMenu (true));
    };

    struct Case
    {
        float uiScale;
        juce::String ticked;
    };

    // A size is ticked when the scale is close to it, not just equal: 1.26 is 0.01 from 125% and
    // ticks it, while 1.3 is 0.05 away and ticks nothing.
    for (const auto& c : { Case { 1.26f, "125%" }, Case { 1.3f, "" }, Case { 2.0f, "200%" } })
    {
        SCOPED_TRACE (c.uiScale);
        processor.setUiScale (c.uiScale);
        const auto menu = header().createSettingsMenu();
        EXPECT_EQ (juce::StringArray ({ "#Testee  v2.3.4", "Interface size>", "Colour>", "Spectrum>",
                                        "Load Default preset" }),
                   MenuCatcher::describe (menu));

        const auto* sizes = MenuCatcher::find (menu, "Interface size");
        ASSERT_NE (nullptr, sizes);
        juce::StringArray expected { "75%", "100%", "125%", "150%", "175%", "200%" };
        // In the described menus a trailing star marks a ticked item and a trailing angle bracket
        // a submenu.
        if (c.ticked.isNotEmpty())
            expected.set (expected.indexOf (c.ticked), c.ticked + "*");
        EXPECT_EQ (expected, MenuCatcher::describe (*sizes->subMenu));
    }

    // Without a skin lock the skins show, the current one ticked.
    {
        // This lock replaces the fixture's onyx one for the length of the block only, so the
        // actions tested after it run under the fixture's lock again.
        testsupport::SkinLock noLock { std::nullopt, velko::Skin::dark };
        velko::Theme::apply (velko::Skin::dark, shelltest::ShellTestEditor::accent());
        const auto menu = header().createSettingsMenu();
        // Index 2 follows the title and the interface sizes; with the skin locked, the colour menu
        // stood there.
        EXPECT_EQ ("Skin>", MenuCatcher::describe (menu)[2]);
        EXPECT_EQ (juce::StringArray ({ "Instrument (light)", "Studio (dark)*" }),
                   MenuCatcher::describe (*MenuCatcher::find (menu, "Skin")->subMenu));
    }

    // Each item's action: a size resizes the window, the last item loads the default.
    MouseDriver (header().settingsButton).click ({ 15.0f, 17.0f });
    ASSERT_EQ (1, menus.shown);
    EXPECT_EQ (&header().settingsButton, menus.target);
    menus.pick ("150%");
    // The design size of 960 by 640 times 1.5.
    EXPECT_EQ (juce::Point<int> (1440, 960), juce::Point<int> (e.getWidth(), e.getHeight()));

    setParameter ("mix", 0.1f);
    processor.presetManager.load (entryNamed ("Old Mix"));
    // Opened directly this time, since the click on the button has been covered above. Mix and the
    // current preset were both changed first, so the checks below cannot pass on values left from
    // the start.
    header().showSettingsMenu();
    menus.pick ("Load Default preset");
    EXPECT_EQ ("Default", processor.presetManager.getCurrentName());
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("mix")->getDefaultValue(), parameter ("mix"));
}

} // namespace
