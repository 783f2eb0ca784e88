// The preset prompts' rules on the stand-in product, with the dialogs recorded instead
// of shown. Saving and a taken rename are also driven through real prompts under Xvfb.
#include "velko_gui/editor/PresetPrompts.h"
#include "support/TestProduct.h"

#include <gtest/gtest.h>

using velko::PresetPrompts;

namespace
{
// One dialog the prompts asked for, kept in call order instead of being shown. The prompt stays
// open, in effect, until a test calls answer, so a test can change files between the question and
// the reply.
struct Asked
{
    juce::String kind, title, text, message;
    // Runs the prompt's confirm callback with the typed name. Empty for "tell", which has nothing
    // to confirm, so call it only on the other two kinds.
    std::function<void (const juce::String&)> answer;
};

struct PresetPromptsTest : ::testing::Test
{
    PresetPromptsTest()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("kavri-prompts-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), {}, false);
        // The call above only picks a free name; the folder itself has to be created here.
        root.createDirectory();
        // Done before a test body runs, so the presets it saves land in the temporary folder that
        // the destructor deletes.
        presets.setUserRoot (root);
    }

    ~PresetPromptsTest() override { root.deleteRecursively(); }

    // The callbacks capture the fixture and append to its list, so they may only be called while
    // the fixture lives.
    PresetPrompts::Dialogs recorder()
    {
        PresetPrompts::Dialogs dialogs;
        dialogs.askText = [this] (const juce::String& title, const juce::String& text, const juce::String&,
                                  std::function<void (const juce::String&)> onConfirm, const juce::String& message) {
            asked.push_back ({ "text", title, text, message, std::move (onConfirm) });
        };
        dialogs.askConfirmation = [this] (const juce::String& title, const juce::String& message, const juce::String&,
                                          std::function<void()> onConfirm) {
            // A confirmation takes no text. The wrapper drops the string so that both kinds are
            // answered through the same signature.
            asked.push_back ({ "confirm", title, {}, message, [onConfirm] (const juce::String&) { onConfirm(); } });
        };
        dialogs.tell = [this] (const juce::String& title, const juce::String& message) {
            asked.push_back ({ "tell", title, {}, message, {} });
        };
        return dialogs;
    }

    // Gives the preset's index in the manager's current list, or -1 if no user preset has the
    // name. A factory preset of that name is passed over. Look the index up again after a rescan,
    // as the list may have changed.
    int userEntry (const juce::String& name) const
    {
        for (size_t i = 0; i < presets.getEntries().size(); ++i)
            if (! presets.getEntries()[i].isFactory && presets.getEntries()[i].name == name)
                return (int) i;
        return -1;
    }

    juce::File root;
    testsupport::TestProduct processor;
    velko::PresetManager& presets = processor.presetManager;
    std::vector<Asked> asked;
    // Declared last because members are built in order: it needs the manager, and its callbacks
    // write to the list above.
    PresetPrompts prompts { presets, recorder() };
};

TEST_F (PresetPromptsTest, RenameAsksAgainWithTheReasonOrDoesNothingForTheSameName)
{
    struct Case
    {
        const char* typed;
        const char* reason; // in the prompt that asks again; empty when nothing is asked
        const char* fileAfter;
    };

    const Case cases[] = {
        { "New Mix", "", "New Mix" },
        { "Old Mix", "", "Old Mix" },
        { "???", "cannot be used as a file name", "Old Mix" },
        { "Other", "already exists. Pick another name.", "Old Mix" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Every case starts from the same two user presets. Without this, the "New Mix" file of
        // the first case would still be there in the later ones.
        presets.getUserDirectory().deleteRecursively();
        presets.rescan();
        ASSERT_TRUE (presets.saveUserPreset ("Other", {}));
        ASSERT_TRUE (presets.saveUserPreset ("Old Mix", {}));
        // Taken before the rename, so the old path can still be checked afterwards.
        const auto oldFile = presets.userPresetFileFor ("Old Mix");
        asked.clear();

        prompts.rename (userEntry ("Old Mix"));
        ASSERT_EQ (1u, asked.size());
        EXPECT_EQ ("Rename preset", asked[0].title);
        EXPECT_EQ ("Old Mix", asked[0].text);
        asked[0].answer (c.typed);

        const juce::String reason (c.reason);
        // The first prompt always counts as one; a refused name adds a second. "New Mix" gives 1,
        // "Other" gives 2.
        ASSERT_EQ (reason.isEmpty() ? 1u : 2u, asked.size());
        if (reason.isNotEmpty())
        {
            EXPECT_EQ ("text", asked[1].kind);
            EXPECT_EQ (c.typed, asked[1].text) << "the name typed stays for the next try";
            EXPECT_TRUE (asked[1].message.contains (reason)) << asked[1].message;
        }

        EXPECT_TRUE (presets.userPresetFileFor (c.fileAfter).existsAsFile());
        // The old file may remain only where the name did not change: gone for "New Mix", present
        // for the other three.
        EXPECT_EQ (juce::String (c.fileAfter) == "Old Mix", oldFile.existsAsFile());
    }

    // Factory presets and indices out of range are not renamed.
    asked.clear();
    for (const auto entry : { 0, -1, (int) presets.getEntries().size() })
        prompts.rename (entry);
    EXPECT_TRUE (asked.empty());
}

TEST_F (PresetPromptsTest, ARenameOfAPresetThatLeftTheFolderIsOnlyReported)
{
    ASSERT_TRUE (presets.saveUserPreset ("Old Mix", {}));
    prompts.rename (userEntry ("Old Mix"));
    ASSERT_EQ (1u, asked.size());

    // The file goes while the prompt is still open, and the rescan updates the list, so the index
    // passed to rename can't be relied on when the answer comes.
    ASSERT_TRUE (presets.userPresetFileFor ("Old Mix").deleteFile());
    presets.rescan();
    asked[0].answer ("New Mix");

    ASSERT_EQ (2u, asked.size());
    EXPECT_EQ ("tell", asked[1].kind);
    EXPECT_TRUE (asked[1].message.contains ("\"Old Mix\" is no longer in the presets folder")) << asked[1].message;
    EXPECT_FALSE (presets.userPresetFileFor ("New Mix").exists());
}
} // namespace
