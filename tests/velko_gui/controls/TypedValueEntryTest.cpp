// The typed-value entry's posted closes, on a bare owner. Typing, applying and the
// rules for typed text are tested through the knob on the product's parameters.
#include "velko_gui/controls/TypedValueEntry.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST (TypedValueEntry, APostedCloseActsOnlyOnTheEditorItWasForAndNeverAfterTheEntry)
{
    juce::Component owner;
    owner.setSize (100, 40);
    const juce::Rectangle<int> bounds { 10, 10, 80, 20 };
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    auto entry = std::make_unique<velko::TypedValueEntry> (owner);
    entry->open ("-12 dB", "Threshold", bounds);
    auto* first = entry->getEditor();
    ASSERT_NE (nullptr, first);
    EXPECT_EQ (&owner, first->getParentComponent());
    EXPECT_EQ (bounds, first->getBounds());
    EXPECT_EQ (first->getText().length(), first->getHighlightedRegion().getLength()) << "all selected";

    // The first editor's Escape posts a close (JUCE calls onEscapeKey from a message
    // of its own); another editor opens before the close arrives.
    first->onEscapeKey();
    entry->close();
    entry->open ("-6 dB", "Threshold", bounds);
    testsupport::pumpMessages (30);
    ASSERT_NE (nullptr, entry->getEditor()) << "the late close was for the first editor";
    EXPECT_EQ ("-6 dB", entry->getEditor()->getText());

    testsupport::pressKey (*entry->getEditor(), escape);
    testsupport::pumpMessages (30);
    EXPECT_EQ (nullptr, entry->getEditor());
    EXPECT_FALSE (entry->isOpen());

    // A close still on its way when the entry goes finds nothing to act on.
    entry->open ("-3 dB", "Threshold", bounds);
    entry->getEditor()->onEscapeKey();
    entry.reset();
    EXPECT_EQ (0, owner.getNumChildComponents());
    testsupport::pumpMessages (30);
}
} // namespace
