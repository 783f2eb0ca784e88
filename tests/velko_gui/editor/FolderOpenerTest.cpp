// Opening a folder in the file manager: the path goes to xdg-open as one argument,
// untouched by any shell, and a missing opener is reported instead of ignored.
#include "velko_gui/editor/FolderOpener.h"

#include <gtest/gtest.h>
#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
namespace
{
// A PATH holding only a stand-in xdg-open that writes its arguments next to itself.
struct FakeOpener : ::testing::Test
{
    void SetUp() override
    {
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ASSERT_TRUE (bin.createDirectory());
        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    void installOpener()
    {
        const auto script = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + arguments.getFullPathName() + "\"\n", false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
    }

    juce::String waitForArguments() const
    {
        for (int i = 0; i < 300 && ! arguments.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        juce::Thread::sleep (20); // the write may still be under way
        return arguments.loadFileAsString();
    }

    juce::String savedPath;
    juce::File root = juce::File::createTempFile ("opener");
    juce::File bin = root.getChildFile ("bin");
    juce::File arguments = root.getChildFile ("args.txt");
};

TEST_F (FakeOpener, PassesThePathAsOneArgumentWithoutAShell)
{
    installOpener();

    // Everything a shell would act on: quotes, a command substitution, a variable.
    const auto folder = root.getChildFile ("My \"Presets\" $(touch pwned) `touch pwned2` $HOME");
    ASSERT_TRUE (folder.createDirectory());

    const auto result = velko::openFolderInFileManager (folder);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ ("1|" + folder.getFullPathName() + "|", waitForArguments());
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

TEST_F (FakeOpener, SaysWhyWhenTheFolderCannotBeOpened)
{
    const auto folder = root.getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());

    const auto noOpener = velko::openFolderInFileManager (folder);
    EXPECT_TRUE (noOpener.failed());
    EXPECT_TRUE (noOpener.getErrorMessage().contains ("xdg-open")) << noOpener.getErrorMessage();

    installOpener();
    const auto missing = velko::openFolderInFileManager (root.getChildFile ("Gone"));
    EXPECT_TRUE (missing.failed());
    EXPECT_TRUE (missing.getErrorMessage().contains ("Gone")) << missing.getErrorMessage();
    EXPECT_FALSE (arguments.exists()) << "nothing was started for a missing folder";
}
} // namespace
#endif
