#pragma once

// The header and the preset browser on the framework's test product, in the shell test
// editor, with a user folder of its own holding a few presets beside the factory ones,
// and menus caught instead of shown (headless, JUCE's menus need a display).

#include "ShellTestEditor.h"

#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/onyx/Finish.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace headertest
{

using testsupport::MenuCatcher;

struct HeaderFixture : ::testing::Test
{
    HeaderFixture()
    {
        EXPECT_TRUE (root.createDirectory());
        auto& presets = processor.presetManager;
        presets.setUserRoot (root);

        // Three user presets, each a little different from the defaults.
        for (const auto& name : { "Glue Bus", "Old Mix", "Vocal Air" })
        {
            setParameter ("output", 0.3f + 0.1f * (float) presets.getEntries().size() / 20.0f);
            EXPECT_TRUE (presets.saveUserPreset (name, {}));
        }

        presets.loadInit();
        processor.undoManager.clearUndoHistory();
    }

    ~HeaderFixture() override
    {
        editor.reset();
        testsupport::pumpMessages (20);
        root.deleteRecursively();
        EXPECT_TRUE (testsupport::waitForPlates());
    }

    void setParameter (const juce::String& id, float normalised)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (nullptr, parameter) << id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }

    float parameter (const juce::String& id) { return processor.apvts.getParameter (id)->getValue(); }

    shelltest::ShellTestEditor& open()
    {
        editor = std::make_unique<shelltest::ShellTestEditor> (processor);
        return *editor;
    }

    velko::HeaderBar& header() { return editor->header; }
    velko::PresetBrowser* browser() { return editor->header.getBrowser(); }

    int entryNamed (const juce::String& name) const
    {
        const auto& entries = processor.presetManager.getEntries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return (int) i;
        return -1;
    }

    juce::File userFile (const juce::String& name) const
    {
        return processor.presetManager.getUserDirectory().getChildFile (name + ".velkopreset");
    }

    /** Clicks the preset field and returns the browser it opened. */
    velko::PresetBrowser& openBrowser()
    {
        if (editor == nullptr)
            open();
        testsupport::MouseDriver (header().presetField).click ({ 100.0f, 17.0f });
        EXPECT_NE (nullptr, browser());
        return *browser();
    }

    /** Types into a text editor key by key and lets its change message arrive. */
    static void type (juce::Component& target, const juce::String& text)
    {
        for (auto c : text)
            testsupport::pressKey (target, juce::KeyPress (0, {}, c));
        testsupport::pumpMessages (20);
    }

    static bool press (juce::Component& target, int keyCode)
    {
        return testsupport::pressKey (target, juce::KeyPress (keyCode));
    }

    /** Answers the open prompt with `text` (when it has a text box) and the button `result`. */
    void answerPrompt (int result, const juce::String& text = {})
    {
        auto* prompt = header().getPrompt();
        ASSERT_NE (nullptr, prompt);
        if (auto* box = prompt->getTextEditor ("text"))
            box->setText (text, false);
        const juce::Component::SafePointer<juce::AlertWindow> answered (prompt);
        prompt->exitModalState (result);
        // Gone at the latest at the next turn of the loop (or replaced by a new prompt).
        EXPECT_TRUE (shelltest::pumpUntil ([&] { return answered == nullptr; }));
        testsupport::pumpMessages (10);
    }

    /** A mouse event on `c` at `position` (in its coordinates) as a mouse listener
        receives it; listeners get no events from MouseDriver, which calls the
        component's own handlers. */
    static juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> position = { 5.0f, 5.0f },
                                     juce::ModifierKeys modifiers = {})
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false };
    }

    /** A mouse-down on `clicked` as the global mouse listener reports it. */
    static juce::MouseEvent mouseDownOn (juce::Component& clicked)
    {
        return eventOn (clicked, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier);
    }

    testsupport::SkinLock onyxLock { velko::Skin::onyx };
    juce::File root = juce::File::createTempFile ("presets");
    testsupport::TestProduct processor;
    MenuCatcher menus;
    std::unique_ptr<shelltest::ShellTestEditor> editor;
};

using shelltest::ShellTestEditor;

} // namespace headertest
