// The glass dropdown bound to a product's choice parameters: what the host and the
// undo history see of keys and menu choices, the menu, and the help per choice.
#include "support/gui/PlateProduct.h"
#include "velko_gui/Accessibility.h"
#include "velko_gui/onyx/GlassDropdown.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

using velko::onyx::ChoiceAttachment;
using velko::onyx::GlassDropdown;

namespace
{
// Owns copies of the item's text and action, so an entry can still be read and run after the menu
// it came from is gone.
struct MenuEntry
{
    juce::String text;
    bool ticked = false, enabled = false;
    std::function<void()> action;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        entries.push_back ({ it.getItem().text, it.getItem().isTicked, it.getItem().isEnabled, it.getItem().action });
    return entries;
}

juce::String helpOf (const juce::Component& c)
{
    // A component without the property gives a void var, whose text is empty. The slope test
    // relies on that to see that no help was set.
    return c.getProperties()[velko::helpProperty].toString();
}

// The "mode" dropdown ("A", "B", "C") as a control plate binds it.
struct ModeDropdown : ::testing::Test
{
    ModeDropdown()
    {
        // The members, the attachment among them, are built before this body runs, so the tests
        // count undo steps from an empty history.
        processor.undoManager.clearUndoHistory();
        dropdown.setSize (130, 26);
    }

    bool press (int keyCode) { return testsupport::pressKey (dropdown, juce::KeyPress (keyCode)); }

    // The order matters: mode refers into the processor, and the attachment comes last so that it
    // is destroyed first, while the dropdown and the parameter still exist.
    testsupport::PlateProduct processor;
    juce::AudioParameterChoice& mode = processor.choice ("mode");
    GlassDropdown dropdown;
    std::unique_ptr<ChoiceAttachment> attachment = std::make_unique<ChoiceAttachment> (
        dropdown, mode, &processor.undoManager, juce::StringArray { "help a", "help b", "help c" });
};

TEST_F (ModeDropdown, ShowsTheParameterAndFollowsTheHost)
{
    EXPECT_EQ (juce::String ("A"), dropdown.getText());
    EXPECT_EQ (3, dropdown.getCount());
    EXPECT_EQ (juce::String ("Mode"), dropdown.getTitle());
    EXPECT_EQ (juce::String ("help a"), helpOf (dropdown));
    EXPECT_EQ (juce::String ("help a"), dropdown.getDescription());

    // The host speaks in normalised values: of three choices, index 2 becomes 1.0 and index 1
    // becomes 0.5.
    mode.setValueNotifyingHost (mode.convertTo0to1 (2.0f));
    EXPECT_EQ (juce::String ("C"), dropdown.getText());
    EXPECT_EQ (2, dropdown.getIndex());
    EXPECT_EQ (juce::String ("help c"), helpOf (dropdown));
}

TEST_F (ModeDropdown, EachArrowStepIsOneGestureAndOneUndoStepAndTheEndsSendNothing)
{
    testsupport::GestureCounter host (processor);

    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (0, host.begins) << "Up on the first choice is consumed and sends nothing";

    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (2, mode.getIndex());
    EXPECT_EQ (2, host.begins);
    EXPECT_EQ (2, host.ends);
    // The two steps, A to B and B to C, stay separate in the history although they follow each
    // other directly.
    EXPECT_EQ (2, testsupport::GestureCounter::undoSteps (processor.undoManager));

    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (2, host.begins) << "Down on the last choice is consumed and sends nothing";

    // One undo goes from C to B: the Down that was consumed at the end left no step of its own to
    // undo first.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (1, mode.getIndex());
    EXPECT_EQ (juce::String ("B"), dropdown.getText());
    EXPECT_EQ (juce::String ("help b"), helpOf (dropdown));
}

TEST_F (ModeDropdown, TheMenuTicksTheCurrentChoiceAndAChoiceIsOneUndoStep)
{
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));
    // Drops whatever the host change above recorded, so the single step expected below can only
    // come from the menu choice.
    processor.undoManager.clearUndoHistory();
    testsupport::GestureCounter host (processor);

    // The menu is a temporary that dies with this line; the copied actions are run afterwards.
    const auto entries = entriesOf (dropdown.createMenu());
    ASSERT_EQ (3u, entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (entries[i].text);
        EXPECT_EQ (mode.choices[(int) i], entries[i].text);
        EXPECT_EQ (i == 1, entries[i].ticked);
        EXPECT_TRUE (entries[i].enabled);
    }

    entries[1].action();
    EXPECT_EQ (0, host.begins) << "choosing the current item sends nothing";

    entries[2].action();
    EXPECT_EQ (2, mode.getIndex());
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_EQ (1, testsupport::GestureCounter::undoSteps (processor.undoManager));

    // The tick is the state when the menu was built.
    const auto next = entriesOf (dropdown.createMenu());
    EXPECT_TRUE (next[2].ticked);
    EXPECT_FALSE (next[1].ticked);
}

TEST_F (ModeDropdown, AShorterHelpListKeepsTheLastHelpThatApplied)
{
    // The old attachment goes before the new one is built, the opposite order to the replacement
    // test below.
    attachment.reset();
    attachment = std::make_unique<ChoiceAttachment> (dropdown, mode, &processor.undoManager,
                                                     juce::StringArray { "first", "second" });
    EXPECT_EQ (juce::String ("first"), helpOf (dropdown));

    // The list covers indices 0 and 1 only. The first Down shows "second"; the next one reaches
    // index 2, which has no help, and "second" stays.
    press (juce::KeyPress::downKey);
    EXPECT_EQ (juce::String ("second"), helpOf (dropdown));
    press (juce::KeyPress::downKey);
    EXPECT_EQ (2, mode.getIndex());
    EXPECT_EQ (juce::String ("second"), helpOf (dropdown));
    EXPECT_EQ (juce::String ("second"), dropdown.getDescription());
}

TEST_F (ModeDropdown, AGoneAttachmentLeavesNothingToCallAndItsOpenMenuDoesNothing)
{
    // Taken while the attachment is alive, as if the user had opened the menu before the
    // attachment went.
    const auto entries = entriesOf (dropdown.createMenu());
    attachment.reset();

    EXPECT_FALSE (dropdown.getText);
    EXPECT_FALSE (dropdown.getIndex);
    EXPECT_FALSE (dropdown.getCount);
    EXPECT_FALSE (dropdown.onSelect);
    EXPECT_FALSE (dropdown.fillMenu);
    // With nothing bound the key is not consumed, unlike an arrow at the end of the list.
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    // Painting has to get through with no text function to call.
    testsupport::renderComponent (dropdown);

    testsupport::GestureCounter host (processor);
    // This is the entry for "C". Had it still reached the parameter, mode would be at 2 instead of
    // 0.
    entries[2].action();
    EXPECT_EQ (0, mode.getIndex());
    EXPECT_EQ (0, host.begins);
}

TEST_F (ModeDropdown, ReplacingTheAttachmentKeepsTheNewOnesFunctions)
{
    // make_unique builds the new attachment before the old one goes.
    attachment = std::make_unique<ChoiceAttachment> (dropdown, processor.choice ("detection"), &processor.undoManager,
                                                     juce::StringArray { "peak", "rms" });
    // The old attachment's destructor runs after the new one has set its functions, so it must not
    // clear what is no longer its own.
    ASSERT_TRUE (dropdown.getText);
    EXPECT_EQ (juce::String ("Peak"), dropdown.getText());

    testsupport::GestureCounter host (processor);
    // Only "detection" may move. A change of mode, or a second gesture, would mean the old binding
    // still answers.
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (1, processor.choice ("detection").getIndex());
    EXPECT_EQ (0, mode.getIndex());
    EXPECT_EQ (1, host.begins);
}

TEST (SlopeDropdown, ShowsItsNumberAndUnitApart)
{
    testsupport::PlateProduct processor;
    GlassDropdown dropdown;
    // An empty help list is allowed and leaves the help empty. The attachment is declared after
    // the dropdown and so goes before it.
    ChoiceAttachment attachment (dropdown, processor.choice ("slope"), &processor.undoManager, {});

    const auto split = velko::onyx::splitValueAndUnit (dropdown.getText());
    EXPECT_EQ (juce::String ("12"), split.value);
    EXPECT_EQ (juce::String ("dB"), split.unit);
    EXPECT_TRUE (helpOf (dropdown).isEmpty());
}

} // namespace
