#pragma once

// Helpers for tests of a whole editor: the skin lock a product sets before opening
// its editor, and menus caught instead of shown (headless, JUCE's menus need a display)
// so that a test reads and answers them as a person would.

#include "velko_gui/Theme.h"
#include "velko_gui/editor/MenuPresenter.h"

#include <gtest/gtest.h>
#include <optional>

namespace testsupport
{

/** The skin lock a product sets before it opens its editor, for one test; the theme
    is as a fresh process has it afterwards. */
class SkinLock
{
public:
    explicit SkinLock (std::optional<velko::Skin> lock, std::optional<velko::Skin> overrideSkin = {})
        : savedLock (velko::Theme::lockedSkin()), savedOverride (velko::Theme::skinOverride())
    {
        velko::Theme::lockedSkin() = lock;
        velko::Theme::skinOverride() = overrideSkin;
    }

    ~SkinLock()
    {
        velko::Theme::lockedSkin() = savedLock;
        velko::Theme::skinOverride() = savedOverride;
        velko::Theme::get() = velko::Theme();
        velko::Theme::screen() = velko::Theme();
    }

private:
    std::optional<velko::Skin> savedLock, savedOverride;

    JUCE_DECLARE_NON_COPYABLE (SkinLock)
};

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

} // namespace testsupport
