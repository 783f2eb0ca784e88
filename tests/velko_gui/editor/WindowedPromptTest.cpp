// The header's prompts (save, rename, replace, failures) on the framework's test product.
// A juce::AlertWindow measures itself against the display, so these run where there is
// one: under scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1 (no window of their own).
#include "HeaderTestSupport.h"
#include "support/gui/WindowTest.h"

#include "velko_plugin/Trash.h"
#include <cstdlib>

using headertest::HeaderFixture;
using testsupport::MouseDriver;

namespace
{
using WindowedPrompts = testsupport::OnDisplay<HeaderFixture>;

TEST_F (WindowedPrompts, SaveTrimsTheNameAndAsksBeforeReplacingAnotherPreset)
{
    open();
    auto& presets = processor.presetManager;

    MouseDriver (header().saveButton).click ({ 14.0f, 17.0f });
    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_EQ ("Init", header().getPrompt()->getTextEditorContents ("text"));
    answerPrompt (1, "  Tight Drums  ");
    EXPECT_TRUE (userFile ("Tight Drums").existsAsFile());
    EXPECT_EQ ("Tight Drums", presets.getCurrentName());
    EXPECT_EQ (nullptr, header().getPrompt()) << "the prompt goes at the next turn of the loop";

    // Saving the loaded preset again under its pre-filled name is one Return.
    const auto firstSave = userFile ("Tight Drums").loadFileAsString();
    setParameter ("mix", 0.33f);
    header().showSaveDialog();
    answerPrompt (1, header().getPrompt()->getTextEditorContents ("text"));
    EXPECT_EQ (nullptr, header().getPrompt());
    EXPECT_NE (firstSave, userFile ("Tight Drums").loadFileAsString());

    // Another preset of that name is replaced only when the user says so.
    const auto glue = userFile ("Glue Bus").loadFileAsString();
    for (const auto answer : { 0, 1 })
    {
        SCOPED_TRACE (answer);
        header().showSaveDialog();
        answerPrompt (1, "Glue Bus");
        auto* ask = header().getPrompt();
        ASSERT_NE (nullptr, ask);
        EXPECT_EQ (nullptr, ask->getTextEditor ("text"));
        EXPECT_TRUE (header().getPromptMessage().contains ("already exists")) << header().getPromptMessage();
        answerPrompt (answer);
        EXPECT_EQ (nullptr, header().getPrompt());
        EXPECT_EQ (answer == 1, userFile ("Glue Bus").loadFileAsString() != glue);
    }

    // Cancel and a blank name only close the prompt.
    const auto files = presets.getUserDirectory().getNumberOfChildFiles (juce::File::findFiles);
    for (const auto& [result, text] : { std::pair { 0, juce::String ("Never") }, std::pair { 1, juce::String ("   ") } })
    {
        header().showSaveDialog();
        answerPrompt (result, text);
        EXPECT_EQ (nullptr, header().getPrompt());
    }
    EXPECT_EQ (files, presets.getUserDirectory().getNumberOfChildFiles (juce::File::findFiles));
}

TEST_F (WindowedPrompts, AFailedSaveSaysWhyInThePromptsPlace)
{
    open();
    auto& presets = processor.presetManager;

    // A name with nothing left for a file name.
    header().showSaveDialog();
    answerPrompt (1, "???");
    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_TRUE (header().getPromptMessage().contains ("cannot be used")) << header().getPromptMessage();
    EXPECT_EQ ("???", header().getPrompt()->getTextEditorContents ("text"));
    answerPrompt (0);

    // A folder that cannot be written: a file stands where the presets folder should be
    // (tests may run as root, which no permission stops).
    const auto folder = presets.getUserDirectory();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    header().showSaveDialog();
    answerPrompt (1, "Anything");
    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_TRUE (header().getPromptMessage().contains ("could not be written")) << header().getPromptMessage();
    EXPECT_EQ ("Init", presets.getCurrentName()) << "nothing pretends the preset was saved";

    // The user fixes the folder and tries again from the same prompt.
    ASSERT_TRUE (folder.deleteFile());
    answerPrompt (1, "Anything");
    EXPECT_TRUE (userFile ("Anything").existsAsFile());
    EXPECT_EQ (nullptr, header().getPrompt());
}

TEST_F (WindowedPrompts, RenameRefusesATakenNameAndSaysSo)
{
    open();
    auto& presets = processor.presetManager;
    presets.load (entryNamed ("Old Mix"));

    header().showRenameDialog (entryNamed ("Old Mix"));
    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_EQ ("Old Mix", header().getPrompt()->getTextEditorContents ("text"));
    answerPrompt (1, "Glue Bus");
    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_TRUE (header().getPromptMessage().contains ("already exists")) << header().getPromptMessage();
    EXPECT_TRUE (userFile ("Old Mix").existsAsFile());

    answerPrompt (1, "  New Mix ");
    EXPECT_EQ (nullptr, header().getPrompt());
    EXPECT_FALSE (userFile ("Old Mix").exists());
    EXPECT_TRUE (userFile ("New Mix").existsAsFile());
    EXPECT_EQ ("New Mix", presets.getCurrentName());

    header().showRenameDialog (entryNamed ("Alpha"));
    EXPECT_EQ (nullptr, header().getPrompt()) << "factory presets are not renamed";
}

TEST_F (WindowedPrompts, ClosingTheEditorWithAPromptOrMenuOpenActsOnNothingLater)
{
    // A confirmed prompt whose answer arrives after the editor has gone.
    open();
    header().showSaveDialog();
    header().getPrompt()->getTextEditor ("text")->setText ("Late", false);
    header().getPrompt()->exitModalState (1);
    editor.reset();
    testsupport::pumpMessages (50);
    EXPECT_FALSE (userFile ("Late").exists());

    // A prompt still open when the editor closes.
    open();
    header().showSaveDialog();
    editor.reset();
    testsupport::pumpMessages (50);

    // The settings menu answered after the editor has gone.
    open();
    header().showSettingsMenu();
    editor.reset();
    setParameter ("mix", 0.1f);
    menus.pick ("Load Default preset");
    menus.pick ("200%");
    EXPECT_FLOAT_EQ (0.1f, parameter ("mix"));
    EXPECT_EQ ("Init", processor.presetManager.getCurrentName());
}

TEST_F (WindowedPrompts, ThePromptIsCentredAndScaledWithTheWindow)
{
    auto& e = open();
    for (const auto picked : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (picked);
        e.applyScale (picked);

        // On a screen too small for 200 % the window is as large as fits.
        const auto scale = (float) e.getWidth() / (float) e.designWidth;
        header().showSaveDialog();
        auto* prompt = header().getPrompt();
        ASSERT_NE (nullptr, prompt);

        // At a scale that is not a whole number each edge of the shown area rounds to a pixel.
        const auto shown = e.getLocalArea (prompt, prompt->getLocalBounds());
        EXPECT_NEAR ((float) prompt->getWidth() * scale, (float) shown.getWidth(), 2.0f);
        EXPECT_NEAR ((float) e.getWidth() / 2.0f, (float) shown.getCentreX(), 2.0f);
        EXPECT_NEAR ((float) e.getHeight() / 2.0f, (float) shown.getCentreY(), 2.0f);
        testsupport::writeSnapshot (testsupport::renderComponent (e), "prompt-save-" + juce::String ((int) picked) + "x");
        answerPrompt (0);
    }
}

TEST_F (WindowedPrompts, TheBrowsersSaveKeyClosesItAndOpensThePrompt)
{
    auto& b = openBrowser();
    MouseDriver (b.saveKey).click ({ 30.0f, 14.0f });
    ASSERT_NE (nullptr, header().getPrompt()) << "the prompt opens in the same event";
    testsupport::pumpMessages (20);
    EXPECT_EQ (nullptr, browser()) << "the browser goes at the next turn of the loop";

    answerPrompt (1, "  Tight Drums  ");
    EXPECT_TRUE (userFile ("Tight Drums").existsAsFile());
    EXPECT_FALSE (userFile ("  Tight Drums  ").exists());
}

TEST_F (WindowedPrompts, RenameFromTheActionsMenu)
{
    processor.presetManager.load (entryNamed ("Vocal Air"));
    auto& b = openBrowser();
    b.showActionsMenu();
    menus.pick ("Rename \"Vocal Air\"...");
    ASSERT_NE (nullptr, header().getPrompt());
    answerPrompt (1, "Vocal Shine");
    EXPECT_TRUE (userFile ("Vocal Shine").existsAsFile());
    EXPECT_EQ ("Vocal Shine", processor.presetManager.getCurrentName());
}

TEST_F (WindowedPrompts, AFailedDeleteSaysWhyAndLeavesTheFile)
{
    processor.presetManager.load (entryNamed ("Old Mix"));
    auto& b = openBrowser();

    // A file where the trash folder should be: nothing can be moved into it.
    const auto trash = velko::trash::homeTrashDirectory();
    const auto trashRoot = trash.getParentDirectory().getChildFile ("Trash-saved");
    ASSERT_TRUE (! trash.exists() || trash.moveFileTo (trashRoot));
    ASSERT_TRUE (trash.getParentDirectory().createDirectory());
    ASSERT_TRUE (trash.replaceWithText ("not a folder"));

    b.showActionsMenu();
    menus.pick ("Delete \"Old Mix\" (to Trash)");
    EXPECT_TRUE (userFile ("Old Mix").existsAsFile());
    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_TRUE (header().getPromptMessage().contains ("was not deleted")) << header().getPromptMessage();
    EXPECT_TRUE (header().getPromptMessage().contains (trash.getFullPathName())) << header().getPromptMessage();
    answerPrompt (0);
    EXPECT_EQ (nullptr, header().getPrompt());

    trash.deleteFile();
    if (trashRoot.exists())
        trashRoot.moveFileTo (trash);
}

TEST_F (WindowedPrompts, AFolderThatCannotBeOpenedIsReported)
{
    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const auto emptyBin = root.getChildFile ("empty-bin");
    ASSERT_TRUE (emptyBin.createDirectory());
    ::setenv ("PATH", emptyBin.getFullPathName().toRawUTF8(), 1);

    auto& b = openBrowser();
    b.showActionsMenu();
    menus.pick ("Show presets folder");
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);

    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_TRUE (header().getPromptMessage().contains ("xdg-open")) << header().getPromptMessage();
    EXPECT_TRUE (header().getPromptMessage().contains (processor.presetManager.getUserDirectory().getFullPathName()));
}

TEST_F (WindowedPrompts, AFailedDefaultSaveKeepsTheSettings)
{
    processor.presetManager.load (entryNamed ("Glue Bus"));
    setParameter ("mix", 0.15f);
    const auto defaultFile = processor.presetManager.getUserDefaultFile();
    // A folder that is not empty where the file must go.
    ASSERT_TRUE (defaultFile.createDirectory());
    ASSERT_TRUE (defaultFile.getChildFile ("keep").replaceWithText ("x"));

    auto& b = openBrowser();
    b.showActionsMenu();
    menus.pick ("Use current settings as Default");
    EXPECT_FLOAT_EQ (0.15f, parameter ("mix")) << "the old default was not loaded over the settings";
    ASSERT_NE (nullptr, header().getPrompt());
    EXPECT_TRUE (header().getPromptMessage().contains ("could not be saved as the default")) << header().getPromptMessage();
    defaultFile.deleteRecursively();
}

} // namespace
