#pragma once

// The header and the preset browser on the real product processor, in the shell test
// editor, with a user folder of its own holding a few presets beside the factory ones,
// and menus caught instead of shown (headless, JUCE's menus need a display).

#include "ShellTestEditor.h"

#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/editor/MenuPresenter.h"
#include "velko_gui/onyx/Finish.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace headertest
{

/** Catches the menus the editor opens; a test then reads the menu and answers it, as a
    person would, perhaps after the editor has gone. */
struct MenuCatcher
{
    MenuCatcher()
    {
        velko::MenuPresenter::replacement() = [this] (juce::PopupMenu shownMenu, const juce::PopupMenu::Options& options,
                                                      velko::MenuPresenter::Completion done) {
            menu = std::move (shownMenu);
            target = options.getTargetComponent();
            completion = std::move (done);
            ++shown;
        };
    }

    ~MenuCatcher() { velko::MenuPresenter::replacement() = {}; }

    /** The top-level items: their texts, with "-" for separators, "#" before section
        headers, ">" after submenus and "*" after ticked items. */
    static juce::StringArray describe (const juce::PopupMenu& m)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            items.add (item.isSeparator ? juce::String ("-")
                                        : (item.isSectionHeader ? "#" : "") + item.text + (item.subMenu != nullptr ? ">" : "")
                                              + (item.isTicked ? "*" : ""));
        }
        return items;
    }

    static const juce::PopupMenu::Item* find (const juce::PopupMenu& m, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (m, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    /** Picks the item with `text` as JUCE does: its action, then the completion with its id. */
    void pick (const juce::String& text)
    {
        const auto* item = find (menu, text);
        ASSERT_NE (nullptr, item) << text;
        const auto action = item->action;
        const auto id = item->itemID;
        if (action != nullptr)
            action();
        answer (id);
    }

    void answer (int id)
    {
        auto done = std::move (completion);
        completion = {};
        if (done != nullptr)
            done (id);
    }

    juce::PopupMenu menu;
    juce::Component* target = nullptr;
    velko::MenuPresenter::Completion completion;
    int shown = 0;
};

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

    shelltest::SkinLock onyxLock { velko::Skin::onyx };
    juce::File root = juce::File::createTempFile ("presets");
    kavri::KavriProcessor processor;
    MenuCatcher menus;
    std::unique_ptr<shelltest::ShellTestEditor> editor;
};

using shelltest::ShellTestEditor;

} // namespace headertest
