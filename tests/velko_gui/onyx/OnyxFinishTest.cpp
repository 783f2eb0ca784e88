/*
 * Tests the colour finish, a property of the processor's state tree, from its palettes to its
 * place in the saved state. The menu's actions and setFinish write the property, finishOf reads it
 * back, and getStateInformation saves it as the attribute "onyxFinish", "0" for black and "1" for
 * purple. Picking a finish leaves the undo history alone. Writers pass the processor's state lock,
 * because a host may save from another thread; the last two tests run such a thread against the
 * writes.
 */
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "velko_gui/onyx/Finish.h"
#include "velko_gui/onyx/OnyxColours.h"
#include <gtest/gtest.h>
#include <thread>

using velko::onyx::Finish;
using velko::onyx::Palette;

TEST (OnyxPalette, EachFinishHasItsFourteenColoursAndUnknownValuesGetBlack)
{
    const juce::uint32 black[] = { 0xFF18181B, 0xFF0A0A0C, 0xFF111114, 0xFFE8EAF0, 0xFFD6D8DE,
                                   0xFFCBCBD0, 0xFF4D4D52, 0xFF1B1B1E, 0xFF070709, 0xFF8C8C92,
                                   0xFF36363C, 0xFF0C0C0E, 0xFF070709, 0xFF141416 };
    const juce::uint32 purple[] = { 0xFF201940, 0xFF120E26, 0xFF191334, 0xFFDED2FF, 0xFFAAC3FF,
                                    0xFFC4B8F2, 0xFF4B3F86, 0xFF1A1533, 0xFF07060D, 0xFF8D84B3,
                                    0xFF3A3360, 0xFF0D0B18, 0xFF07060F, 0xFF141127 };
    // A palette with another number of slots stops the build here, before the loop below could
    // index past the table.
    static_assert (std::size (black) == Palette::numSlots);

    const auto& blackPalette = velko::onyx::paletteFor (Finish::black);
    const auto& purplePalette = velko::onyx::paletteFor (Finish::purple);
    for (int slot = 0; slot < Palette::numSlots; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (blackPalette[slot].getARGB(), black[slot]);
        EXPECT_EQ (purplePalette[slot].getARGB(), purple[slot]);
    }

    // Addresses are compared, not colours: values outside the enum, above or below, must give the
    // very same black palette object.
    EXPECT_EQ (&velko::onyx::paletteFor (static_cast<Finish> (7)), &blackPalette);
    EXPECT_EQ (&velko::onyx::paletteFor (static_cast<Finish> (-1)), &blackPalette);
    EXPECT_EQ (&velko::onyx::paletteFor (Finish::purple), &purplePalette); // built once
}

// A missing property means purple, and so does 1 as a number or as text. Whatever else is stored
// in these cases means black, even empty text.
TEST (OnyxFinish, ReadingRuleForEveryStoredForm)
{
    struct Case
    {
        const char* what;
        // A var, because the property may be a number, as the menu stores it, or text, as it comes
        // back from saved XML.
        juce::var stored;
        bool present;
        Finish expected;
    };
    const Case cases[] = {
        { "missing", {}, false, Finish::purple },
        { "1", 1, true, Finish::purple },
        { "text 1 (restored state)", "1", true, Finish::purple },
        { "0", 0, true, Finish::black },
        { "text 0", "0", true, Finish::black },
        { "2", 2, true, Finish::black },
        { "abc", "abc", true, Finish::black },
        { "empty text", "", true, Finish::black },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree state ("VELKO_STATE");
        // For the missing case the property is left off altogether; storing an empty value would
        // still make it present.
        if (c.present)
            state.setProperty (velko::onyx::finishId, c.stored, nullptr);
        EXPECT_EQ (velko::onyx::finishOf (state), c.expected);
    }
}

namespace
{
// The pointers lead into the inspected menu, so they hold only while that menu lives and is not
// changed.
struct FinishMenu
{
    juce::PopupMenu::Item* colour = nullptr;
    std::vector<juce::PopupMenu::Item*> items;
};

FinishMenu inspect (juce::PopupMenu& menu)
{
    FinishMenu result;
    // This iterator stays on the top level, so the finishes inside the submenu do not count as
    // further entries; a second iterator reads those.
    juce::PopupMenu::MenuItemIterator top (menu);
    while (top.next())
    {
        EXPECT_EQ (result.colour, nullptr) << "more than one entry";
        result.colour = &top.getItem();
    }

    // Without a submenu the item list stays empty, and the caller's check of its size has to come
    // before any indexing.
    if (result.colour != nullptr && result.colour->subMenu != nullptr)
    {
        juce::PopupMenu::MenuItemIterator sub (*result.colour->subMenu);
        while (sub.next())
            result.items.push_back (&sub.getItem());
    }
    return result;
}
} // namespace

TEST (OnyxFinish, ColourMenuTicksTheStoredFinishAndPickingStoresItWithoutUndo)
{
    testsupport::TestProduct processor;
    // Copying a ValueTree copies a reference to the same data, so what the menu writes here is the
    // processor's own state.
    auto state = processor.apvts.state;
    int changed = 0;

    // Has to outlive "fresh", whose actions are still run at the end of the test.
    juce::PopupMenu menu;
    velko::onyx::addFinishMenu (
        menu, state, [&changed] { ++changed; }, processor.getStateLock());
    auto fresh = inspect (menu);

    ASSERT_NE (fresh.colour, nullptr);
    EXPECT_EQ (fresh.colour->text, "Colour");
    EXPECT_TRUE (fresh.colour->isEnabled);
    ASSERT_EQ (fresh.items.size(), 2u);
    EXPECT_EQ (fresh.items[0]->text, "Purple");
    EXPECT_EQ (fresh.items[1]->text, "Black");
    EXPECT_TRUE (fresh.items[0]->isTicked);
    EXPECT_FALSE (fresh.items[1]->isTicked);
    EXPECT_TRUE (fresh.items[0]->isEnabled && fresh.items[1]->isEnabled);

    // A parameter gesture first, so an undo has something to walk back to.
    auto* level = processor.apvts.getParameter ("level");
    level->beginChangeGesture();
    level->setValueNotifyingHost (0.25f);
    level->endChangeGesture();
    const int undoStepsBefore = testsupport::GestureCounter::undoSteps (processor.undoManager);
    ASSERT_EQ (undoStepsBefore, 1);

    // Index 1 is Black. The pick stores the number 0, not text, and calls back once.
    fresh.items[1]->action();
    EXPECT_TRUE (state.getProperty (velko::onyx::finishId).isInt());
    EXPECT_EQ ((int) state.getProperty (velko::onyx::finishId), 0);
    EXPECT_EQ (velko::onyx::finishOf (state), Finish::black);
    EXPECT_EQ (changed, 1);
    EXPECT_EQ (testsupport::GestureCounter::undoSteps (processor.undoManager), undoStepsBefore);

    // The ticks were taken when the menu was built; a new menu shows the new finish.
    juce::PopupMenu again;
    velko::onyx::addFinishMenu (again, state, {}, processor.getStateLock());
    auto afterPick = inspect (again);
    EXPECT_FALSE (afterPick.items[0]->isTicked);
    EXPECT_TRUE (afterPick.items[1]->isTicked);
    afterPick.items[1]->action(); // an empty callback is skipped
    EXPECT_EQ (velko::onyx::finishOf (state), Finish::black);

    // Undo walks back the parameter gesture, not the finish.
    processor.undoManager.undo();
    // Had the pick been recorded, this undo would have taken back the finish and left the level at
    // 0.25.
    EXPECT_NEAR (level->getValue(), level->getDefaultValue(), 1e-6f);
    EXPECT_EQ (velko::onyx::finishOf (state), Finish::black);

    // Picking the already ticked item still calls back.
    fresh.items[1]->action();
    // Two, not three: the pick from the second menu had no callback to count.
    EXPECT_EQ (changed, 2);
}

TEST (OnyxFinish, SavedAndRestoredWithTheProcessorState)
{
    testsupport::TestProduct saved;
    velko::onyx::setFinish (saved.apvts.state, Finish::black, saved.getStateLock());

    juce::MemoryBlock data;
    saved.getStateInformation (data);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    // Data that cannot be decoded gives null, so the test has to stop here before reading the
    // attribute.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("onyxFinish"), "0");

    testsupport::TestProduct restored;
    // A new processor reads as purple, so the black found after the restore can only come from the
    // saved data.
    EXPECT_EQ (velko::onyx::finishOf (restored.apvts.state), Finish::purple);
    restored.setStateInformation (data.getData(), (int) data.getSize());
    // Read through apvts.state afresh rather than from a copy taken earlier, since a restore may
    // put another tree in its place.
    EXPECT_EQ (velko::onyx::finishOf (restored.apvts.state), Finish::black);

    velko::onyx::setFinish (restored.apvts.state, Finish::purple, restored.getStateLock());
    restored.getStateInformation (data);
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize())
                   ->getStringAttribute ("onyxFinish"),
               "1");
}

// Hosts save the state from threads of their own while the user picks a finish on the
// message thread (named Threaded so that the ThreadSanitizer run sees them).
TEST (OnyxFinish, ThreadedHostSavesWhileTheUserPicksFinishes)
{
    testsupport::TestProduct processor;
    // The host thread only counts bad saves; the check itself is made on the test's thread once
    // the host has been joined.
    std::atomic<int> damaged { 0 };

    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
        {
            juce::MemoryBlock data;
            processor.getStateInformation (data);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
            // "missing" is a valid result, as a save may run before the first pick has stored
            // anything. A block that does not decode becomes "no state" and is counted as damage.
            const auto finish = xml != nullptr ? xml->getStringAttribute ("onyxFinish", "missing") : "no state";
            if (finish != "missing" && finish != "0" && finish != "1")
                ++damaged;
        }
    });

    auto state = processor.apvts.state;
    // Starts with black and then alternates, so each write changes the stored value and a save can
    // meet a real change.
    for (int i = 0; i < 200; ++i)
        velko::onyx::setFinish (state, i % 2 == 0 ? Finish::black : Finish::purple, processor.getStateLock());

    host.join();
    EXPECT_EQ (damaged.load(), 0);
}

// The host takes the lock, reports that it has it, and keeps it for 50 ms. A write that respects
// the lock can return only after that.
TEST (OnyxFinish, ThreadedHostHoldingTheStateLockDelaysTheWrite)
{
    testsupport::TestProduct processor;
    juce::WaitableEvent locked;
    std::atomic<bool> released { false };

    std::thread host ([&] {
        const juce::ScopedLock sl (processor.getStateLock());
        locked.signal();
        juce::Thread::sleep (50);
        // Set while the lock is still held, since sl is released at the end of the lambda. Setting
        // it after the release would let the write finish first and fail the test by chance.
        released = true;
    });

    // Without this wait the write could take the lock before the host does and find released still
    // false.
    locked.wait();
    velko::onyx::setFinish (processor.apvts.state, Finish::black, processor.getStateLock());
    EXPECT_TRUE (released.load()) << "the finish was written while the host held the state lock";
    host.join();
}
