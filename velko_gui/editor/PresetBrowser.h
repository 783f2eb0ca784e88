#pragma once

#include "velko_plugin/PresetManager.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <vector>

namespace velko
{

class VelkoProcessor;

/** The drop-down panel of presets under the header's preset group: a search box, the
    list in sections (or the matches of a search) with a favourite star on every preset
    row, and the keys "Default", "Init", "Revert", "Save..." and "More...".

    The rows, loading, favourites and files belong to the processor's preset manager;
    the browser shows them, keeps its keyboard highlight and hover, and decides when to
    close. It never deletes itself: it asks its owner through `onClose`, and the owner
    deletes it later, outside the browser's own handlers. Message thread only.
*/
class PresetBrowser : public juce::Component,
                      public juce::ChangeListener,
                      public juce::ListBoxModel
{
public:
    /** The single-line search box; the arrows, pages, Return and Escape drive the list. */
    class SearchBox : public juce::TextEditor
    {
    public:
        SearchBox();

        std::function<void (int step)> onMove;
        std::function<void()> onEnter, onEscape;

        bool keyPressed (const juce::KeyPress&) override;
    };

    /** One of the browser's labelled keys: acts on release inside it. */
    class Key : public juce::Component
    {
    public:
        Key (const juce::String& label, const juce::String& help);

        std::function<void()> onClick;

        void setEnabledLook (bool shouldLookEnabled);
        bool hasEnabledLook() const noexcept { return enabled; }
        const juce::String& getLabel() const noexcept { return label; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        void click();

        juce::String label;
        bool hovered = false, enabled = true;
    };

    /** Where the search box, the list and the five keys go in the local bounds. */
    struct Layout
    {
        juce::Rectangle<int> search, list;
        std::array<juce::Rectangle<int>, 5> keys;
    };

    static Layout layout (juce::Rectangle<int> bounds);

    /** The row the keyboard lands on from `fromRow` (-1: no row highlighted) after
        `step` preset rows: header rows are passed over, the ends hold (no wrap), and
        with no highlighted row a step down starts from the top, a step up from the
        bottom. -1 when there are no preset rows. */
    static int stepRow (const std::vector<PresetManager::BrowserRow>& rows, int fromRow, int step);

    /** The ids of the actions menu's items. */
    enum ActionId
    {
        toggleFavouriteAction = 1,
        renameAction,
        deleteAction,
        useAsDefaultAction,
        resetDefaultAction,
        showFolderAction
    };

    PresetBrowser (VelkoProcessor& processor, juce::Component& anchor);
    ~PresetBrowser() override;

    std::function<void()> onClose, onSave;
    std::function<void (int entry)> onRename;
    /** Something the user must be told about (a preset that could not be deleted, a
        folder that could not be opened): a title and a short message. */
    std::function<void (const juce::String& title, const juce::String& message)> onNotice;

    /** Reloads the rows for the search text and repairs the highlight. */
    void rebuild();
    void moveHighlight (int step);
    /** Loads the highlighted row's preset, if any, and asks to close. */
    void chooseHighlighted();
    void showActionsMenu();
    /** The "More..." menu for the current preset, as it would open now. */
    juce::PopupMenu createActionsMenu() const;

    void setQuery (const juce::String& query);
    juce::String getQuery() const;
    void focusSearch();
    void close();
    /** The first preset row showing `entry`; -1 when none does or `entry` is negative. */
    int rowOfEntry (int entry) const;
    /** The entry under the mouse, else the highlighted one. */
    int previewEntry() const;

    const std::vector<PresetManager::BrowserRow>& getRows() const noexcept { return rows; }
    int getHighlight() const noexcept { return highlight; }
    int getHighlightedRow() const noexcept { return highlightRow; }
    int getHover() const noexcept { return hover; }
    bool isMenuOpen() const noexcept { return menuOpen; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;

private:
    PresetManager& presets() const noexcept;
    bool isPresetRow (int row) const;
    void setHighlightRow (int row);
    void scrollToHighlight();
    void performAction (int id, int entry, const juce::File& file);
    void deletePreset (int entry, const juce::File& file);
    void showPresetsFolder();
    void paintHeaderRow (juce::Graphics&, const juce::String& text, int width, int height) const;
    void paintPresetRow (juce::Graphics&, int row, int width, int height) const;

public:
    // In construction order.
    VelkoProcessor& processor;
    juce::Component& anchor;

private:
    std::vector<PresetManager::BrowserRow> rows;
    // The keyboard highlight is an entry, shown on every row of it (a favourite has two:
    // in "Favourites" and in its own section). Stepping carries on from the row the
    // keyboard is on, `highlightRow`, so that it passes through both sections.
    int highlight = -1, highlightRow = -1;
    // The entry under the mouse, shown on every row of it like the highlight.
    int hover = -1;
    bool menuOpen = false;

public:
    SearchBox searchBox;
    juce::ListBox list;
    Key defaultKey, initKey, revertKey, saveKey, moreKey;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace velko
