/*
 * Shows the presets as a list that can be searched, with a row of keys below it, and turns clicks,
 * keystrokes and menu choices into calls on the processor's preset manager. The rows are a
 * snapshot that rebuild() takes again when the search text changes or the manager broadcasts;
 * painting, stepping and clicking all read it. The highlight and the hover are kept as entry
 * indices, so they can be matched to new rows. Requests to close, save, rename or show a message
 * go to the owner through callbacks, and the owner may delete the browser while closing it.
 */
#include "velko_gui/editor/PresetBrowser.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/editor/FolderOpener.h"
#include "velko_gui/editor/MenuPresenter.h"
#include "velko_plugin/Trash.h"
#include "velko_plugin/VelkoProcessor.h"
#include <cmath>

namespace velko
{

namespace
{
    constexpr int rowHeight = 28;
    constexpr int starColumn = 30; // the last pixels of a row toggle its favourite

    juce::Colour accentColour()
    {
        const auto& theme = Theme::get();
        return theme.skin == Skin::instrument ? onLightAccent (theme.accent) : theme.accent.main;
    }

    juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

#if JUCE_LINUX || JUCE_BSD
    // Used in the delete item and in the failure messages, so that both name the same place.
    const juce::String trashName { "Trash" };
#else
    const juce::String trashName { "Recycle Bin" };
#endif
} // namespace

//==============================================================================
PresetBrowser::SearchBox::SearchBox()
{
    setMultiLine (false);
    setReturnKeyStartsNewLine (false);
    setJustification (juce::Justification::centredLeft);
    setIndents (10, 0);
    setFont (Theme::font (14.0f, Weight::regular));
    setTextToShowWhenEmpty ("Search presets...", Theme::get().textFaint);
    setTitle ("Search presets");
}

bool PresetBrowser::SearchBox::keyPressed (const juce::KeyPress& key)
{
    // Returning true marks the key as used, so an arrow or page key moves the highlight and not
    // the caret, even when no handler is set.
    const auto move = [this] (int step) {
        if (onMove != nullptr)
            onMove (step);
        return true;
    };

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        if (onEnter != nullptr)
            onEnter();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        if (onEscape != nullptr)
            onEscape();
        return true;
    }

    if (code == juce::KeyPress::upKey)
        return move (-1);
    if (code == juce::KeyPress::downKey)
        return move (1);
    // A page is eight presets whatever the height of the list; stepRow() stops at the first and
    // last preset.
    if (code == juce::KeyPress::pageUpKey)
        return move (-8);
    if (code == juce::KeyPress::pageDownKey)
        return move (8);

    // Other keys, typing included, go to the text editor, whose change message leads back to
    // rebuild() through onTextChange.
    return juce::TextEditor::keyPressed (key);
}

//==============================================================================
PresetBrowser::Key::Key (const juce::String& keyLabel, const juce::String& help)
    : label (keyLabel)
{
    setTitle (label);
    setHelp (*this, help);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PresetBrowser::Key::setEnabledLook (bool shouldLookEnabled)
{
    // This look is separate from the component's own enablement, and click() asks for both.
    // rebuild() sets it each time it runs, so an unchanged value returns without a repaint.
    if (enabled == shouldLookEnabled)
        return;

    enabled = shouldLookEnabled;
    setMouseCursor (enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

// The mouse and the accessibility handler both come through here, so a greyed key ignores both
// alike.
void PresetBrowser::Key::click()
{
    // JUCE delivers mouse events to disabled components, so the check is ours.
    if (enabled && isEnabled() && onClick != nullptr)
        onClick();
}

void PresetBrowser::Key::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PresetBrowser::Key::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PresetBrowser::Key::mouseUp (const juce::MouseEvent& e)
{
    // Acts on release: pressing and moving off cancels.
    if (getLocalBounds().toFloat().contains (e.position))
        click();
}

void PresetBrowser::Key::paint (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    // The half pixel inset puts the one pixel outline on whole pixels: a key 60 wide is drawn from
    // 0.5 to 59.5.
    const auto box = getLocalBounds().toFloat().translated (0.5f, 0.5f).withSize (juce::jmax ((float) getWidth() - 1.0f, 0.0f), juce::jmax ((float) getHeight() - 1.0f, 0.0f));

    g.setColour (hovered && enabled ? theme.raisedHi : theme.raised);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (theme.line);
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    g.setFont (Theme::font (12.5f, Weight::medium));
    g.setColour (enabled ? theme.text : theme.textDisabled);
    text::drawFittedText (g, label, getLocalBounds(), juce::Justification::centred, 1, 0.0f);
}

std::unique_ptr<juce::AccessibilityHandler> PresetBrowser::Key::createAccessibilityHandler()
{
    return pressHandler (*this, juce::AccessibilityRole::button, [this] { click(); });
}

//==============================================================================
PresetBrowser::Layout PresetBrowser::layout (juce::Rectangle<int> bounds)
{
    const auto x = bounds.getX(), y = bounds.getY();
    const auto contentWidth = juce::jmax (bounds.getWidth() - 20, 0);
    const auto inner = juce::jmax (bounds.getHeight() - 20, 0);

    Layout l;
    // Height is dealt out in the order search box, gap, keys, and the list gets the remainder less
    // 8 pixels above the keys. Each part takes at most what is left, so the list is the first to
    // shrink. At 400 by 430 the search box is 32 high, the list 334, and the keys start 392 pixels
    // down.
    const auto searchHeight = juce::jmin (inner, 32);
    l.search = { x + 10, y + 10, contentWidth, searchHeight };

    const auto gap = juce::jmin (inner - searchHeight, 8);
    const auto listTop = y + 10 + searchHeight + gap;
    auto rest = inner - searchHeight - gap;

    const auto keyHeight = juce::jmin (rest, 28);
    rest -= keyHeight;
    l.list = { x + 10, listTop, contentWidth, rest - juce::jmin (rest, 8) };

    // The 24 pixels are four gaps of 6 between five keys. A content width of 380 gives keys of 71,
    // with one pixel unused at the right. Content narrower than 24 can make this negative, hence
    // the lower bound of 0 in the loop.
    const auto keyWidth = (contentWidth - 24) / 5;
    auto left = x + 10, widthLeft = contentWidth;
    for (auto& key : l.keys)
    {
        const auto w = juce::jmax (juce::jmin (keyWidth, widthLeft), 0);
        key = { left, listTop + rest, w, keyHeight };
        left += w;
        widthLeft -= w;

        const auto g = juce::jmax (juce::jmin (6, widthLeft), 0);
        left += g;
        widthLeft -= g;
    }

    return l;
}

int PresetBrowser::stepRow (const std::vector<PresetManager::BrowserRow>& rowsToStep, int fromRow, int step)
{
    std::vector<int> presetRows;
    // Collected in ascending order, so an index into presetRows is a position among the presets
    // with the headers left out. A fromRow that is a header is not found and counts as no starting
    // point.
    for (size_t i = 0; i < rowsToStep.size(); ++i)
        if (! rowsToStep[i].header)
            presetRows.push_back ((int) i);

    if (presetRows.empty())
        return -1;

    const auto size = (int) presetRows.size();
    const auto found = std::find (presetRows.begin(), presetRows.end(), fromRow);

    // Without a starting row, a step down counts from before the first preset and a step up from
    // past the last. With 10 presets, 1 gives position 0, 8 gives 7 and -1 gives 9.
    const auto target = found == presetRows.end() ? (step >= 1 ? step - 1 : size + step)
                                                  : (int) (found - presetRows.begin()) + step;

    // The ends hold and do not wrap: with 10 presets, 8 steps down from position 5 would be 13 and
    // becomes 9.
    return presetRows[(size_t) juce::jlimit (0, size - 1, target)];
}

//==============================================================================
PresetBrowser::PresetBrowser (VelkoProcessor& processorToUse, juce::Component& anchorComponent)
    : processor (processorToUse),
      anchor (anchorComponent),
      defaultKey ("Default", "Default: your starting point (Init until you set one)"),
      initKey ("Init", "Init: every parameter at its factory value"),
      revertKey ("Revert", "Revert: discard edits and reload the loaded preset"),
      saveKey ("Save...", "Save: store the current settings as a user preset"),
      moreKey ("More...", "More: favourite, rename, delete, default, presets folder")
{
    // The rounded corners and the shadow let what lies behind show through, so the panel must not
    // claim to fill its bounds.
    setOpaque (false);
    // The browser and its list decline the keyboard focus, on clicks too, so that the search box
    // can keep it and go on receiving arrows and Enter.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle ("Preset browser");
    setHelp (*this, "Presets: type to filter, Up/Down + Enter, click loads, star = favourite");

    addAndMakeVisible (searchBox);
    searchBox.onTextChange = [this] { rebuild(); };
    searchBox.onMove = [this] (int step) { moveHighlight (step); };
    searchBox.onEnter = [this] { chooseHighlighted(); };
    searchBox.onEscape = [this] { close(); };

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setOutlineThickness (0);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setWantsKeyboardFocus (false);
    list.setMouseClickGrabsKeyboardFocus (false);
    list.getViewport()->setScrollBarThickness (8);
    addAndMakeVisible (list);
    // The rows are nested inside the list, so the listener has to cover child components as well;
    // mouseMove() and mouseExit() follow the hover through it.
    list.addMouseListener (this, true);

    // Default, Init and Revert act at once and do not close the browser, while Save closes it
    // before asking the owner.
    defaultKey.onClick = [this] { presets().loadDefault(); };
    initKey.onClick = [this] { presets().loadInit(); };
    revertKey.onClick = [this] { presets().revert(); };
    saveKey.onClick = [this] {
        // The owner may delete the browser once asked to close; the copy outlives it.
        auto save = onSave;
        close();
        if (save != nullptr)
            save();
    };
    moreKey.onClick = [this] { showActionsMenu(); };

    for (auto* key : { &defaultKey, &initKey, &revertKey, &saveKey, &moreKey })
        addAndMakeVisible (key);

    // The folder may have changed on disk since the last look: read it again each time.
    presets().rescan();
    presets().addChangeListener (this);
    // Lets mouseDown() hear clicks outside the browser. The destructor has to take it back, or the
    // desktop would call a deleted object.
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    // Read after the rescan, because an entry index belongs to the list as last read. Only the
    // entry is known here; rebuild() finds its row.
    highlight = presets().getCurrentIndex();
    rebuild();
}

PresetBrowser::~PresetBrowser()
{
    // A menu window still on the screen would outlive the editor's look-and-feel.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    presets().removeChangeListener (this);
    list.removeMouseListener (this);
    // The list is destroyed after this body has run; without a model it can no longer ask the
    // browser for rows.
    list.setModel (nullptr);
}

PresetManager& PresetBrowser::presets() const noexcept
{
    return processor.presetManager;
}

//==============================================================================
bool PresetBrowser::isPresetRow (int row) const
{
    return row >= 0 && row < (int) rows.size() && ! rows[(size_t) row].header;
}

void PresetBrowser::setHighlightRow (int row)
{
    // Row and entry are set together: afterwards they name the same preset, or both are -1. A
    // header or a row out of range clears both.
    highlightRow = isPresetRow (row) ? row : -1;
    highlight = highlightRow >= 0 ? rows[(size_t) highlightRow].entry : -1;
}

int PresetBrowser::rowOfEntry (int entry) const
{
    if (entry < 0)
        return -1;

    // A favourite has two rows, and the upper one is returned.
    for (size_t i = 0; i < rows.size(); ++i)
        if (! rows[i].header && rows[i].entry == entry)
            return (int) i;

    return -1;
}

int PresetBrowser::previewEntry() const
{
    // The pointer wins over the keyboard, but moveHighlight() and rebuild() clear the hover, so
    // the highlight counts again after either.
    return hover >= 0 ? hover : highlight;
}

void PresetBrowser::rebuild()
{
    // The section the highlighted row was in: a favourite shows in "Favourites" and in
    // its category, and the highlight stays in the one it was in.
    juce::String section;
    // Walks up the old rows to the nearest header, so this has to happen before `rows` is
    // replaced. On the first call there are no rows, the loop does not run and the section stays
    // empty.
    for (auto i = juce::jmin (highlightRow, (int) rows.size() - 1); i >= 0; --i)
    {
        if (rows[(size_t) i].header)
        {
            section = rows[(size_t) i].text;
            break;
        }
    }

    rows = presets().browse (searchBox.getText());

    int row = -1;
    if (highlight >= 0)
    {
        juce::String rowSection;
        // Looks for the entry in its old section first. If entry 7 was highlighted in "Favourites"
        // and has just lost its star, that section no longer holds it.
        for (size_t i = 0; i < rows.size() && row < 0; ++i)
        {
            if (rows[i].header)
                rowSection = rows[i].text;
            else if (rows[i].entry == highlight && rowSection == section)
                row = (int) i;
        }

        // The entry is still listed but not in that section, so any row of it will do.
        if (row < 0)
            row = rowOfEntry (highlight);
    }

    // The search has filtered the highlighted preset out: the current preset takes over, then the
    // first one listed. With no preset listed the highlight becomes -1, and Enter only closes the
    // browser. The earlier highlight is not remembered when the search is widened again.
    if (row < 0)
        row = rowOfEntry (presets().getCurrentIndex());
    if (row < 0)
        row = stepRow (rows, -1, 1);

    setHighlightRow (row);
    // The rows may have moved under a resting pointer, so the hover stays off until the next mouse
    // move.
    hover = -1;

    // The list holds its own row count until told of a change, so this comes before the scrolling.
    list.updateContent();
    list.repaint();
    scrollToHighlight();

    // Set here because each broadcast passes through, so the key follows the edited state while
    // the browser is open.
    revertKey.setEnabledLook (presets().isModified());
}

void PresetBrowser::scrollToHighlight()
{
    // A list without a height yet would scroll the row to its top; resized() asks again.
    if (highlightRow >= 0 && list.getHeight() > 0)
        list.scrollToEnsureRowIsOnscreen (highlightRow);
}

void PresetBrowser::moveHighlight (int step)
{
    // Steps from the row and not from the entry: a favourite reached in its category would
    // otherwise be looked up in "Favourites" and the highlight would jump back there.
    const auto row = stepRow (rows, highlightRow, step);
    if (row < 0)
        return;

    setHighlightRow (row);
    hover = -1;
    list.scrollToEnsureRowIsOnscreen (row);
    list.repaint();
}

void PresetBrowser::chooseHighlighted()
{
    if (highlight >= 0)
        presets().load (highlight);

    // Last, because the browser may not exist after it.
    close();
}

void PresetBrowser::setQuery (const juce::String& query)
{
    // The text editor's own change message arrives later; the list filters now.
    searchBox.setText (query, false);
    rebuild();
}

juce::String PresetBrowser::getQuery() const
{
    return searchBox.getText();
}

void PresetBrowser::focusSearch()
{
    // Only a box on the screen can take the focus (an editor may not be in a window yet).
    if (searchBox.isShowing())
        searchBox.grabKeyboardFocus();
}

void PresetBrowser::close()
{
    // The owner may delete the browser in here, so callers do nothing afterwards or work from
    // local copies.
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
juce::PopupMenu PresetBrowser::createActionsMenu() const
{
    auto& manager = presets();
    // The menu is about the current preset, which need not be the highlighted row.
    const auto entry = manager.getCurrentIndex();
    const auto name = quoted (manager.getCurrentName());
    const auto& entries = manager.getEntries();
    // An index outside the list leaves out the favourite, rename and delete items; a factory
    // preset keeps only the favourite one.
    const auto valid = entry >= 0 && entry < (int) entries.size();
    const auto isUserPreset = valid && ! entries[(size_t) entry].isFactory;

    juce::PopupMenu menu;

    if (valid)
        menu.addItem (toggleFavouriteAction, manager.isFavourite (entry) ? "Remove " + name + " from favourites"
                                                                         : "Add " + name + " to favourites");

    if (isUserPreset)
    {
        menu.addItem (renameAction, "Rename " + name + "...");
        menu.addItem (deleteAction, "Delete " + name + " (to " + trashName + ")");
    }

    menu.addSeparator();
    menu.addItem (useAsDefaultAction, "Use current settings as Default");
    if (manager.hasUserDefault())
        menu.addItem (resetDefaultAction, "Reset Default to Init");
    menu.addItem (showFolderAction, "Show presets folder");
    return menu;
}

void PresetBrowser::showActionsMenu()
{
    const auto& entries = presets().getEntries();
    const auto entry = presets().getCurrentIndex();
    // Entry and file are fixed when the menu opens, so the answer goes to the preset named in its
    // items even if another has become current since.
    const auto file = entry >= 0 && entry < (int) entries.size() ? entries[(size_t) entry].file
                                                                 : juce::File();

    // Set before the menu is shown, because a presenter that answered at once would otherwise
    // leave it on. While it is set, mouseDown() ignores clicks, so picking an item does not close
    // the browser.
    menuOpen = true;
    MenuPresenter::show (createActionsMenu(), juce::PopupMenu::Options().withTargetComponent (&moreKey),
                         [safe = juce::Component::SafePointer<PresetBrowser> (this), entry, file] (int result) {
                             if (safe == nullptr)
                                 return;

                             safe->menuOpen = false;
                             // 0 stands for a dismissed menu, so no action can have it as its id.
                             if (result != 0)
                                 safe->performAction (result, entry, file);
                         });
}

void PresetBrowser::performAction (int id, int entry, const juce::File& file)
{
    auto& manager = presets();

    // The list may have been read again while the menu was open (another instance
    // saving into the same folder): a user preset is found again by its file.
    if (file != juce::File())
    {
        // Starting from -1 keeps the old index from reaching a different preset when the file has
        // gone. If another preset has been added ahead of entry 5, its file is found again at 6.
        entry = -1;
        for (size_t i = 0; i < manager.getEntries().size(); ++i)
            if (manager.getEntries()[i].file == file)
                entry = (int) i;
    }

    switch (id)
    {
        case toggleFavouriteAction:
            manager.setFavourite (entry, ! manager.isFavourite (entry));
            break;

        case renameAction:
            if (entry >= 0)
            {
                // As with Save, the callback is copied before close(); after that only the copy
                // and the plain index are used.
                auto rename = onRename;
                close();
                if (rename != nullptr)
                    rename (entry);
            }
            break;

        case deleteAction:
            deletePreset (entry, file);
            break;

        case useAsDefaultAction:
            // Loading the default after a failed write would replace the user's settings
            // with the old default: only a written default is loaded.
            if (manager.saveCurrentAsDefault())
                manager.loadDefault();
            else if (onNotice != nullptr)
                onNotice ("Default preset", "The current settings could not be saved as the default: "
                                                + manager.getUserDefaultFile().getFullPathName() + " could not be written.");
            break;

        case resetDefaultAction:
            if (! manager.clearUserDefault() && onNotice != nullptr)
                onNotice ("Default preset", "The default preset could not be moved to the " + trashName + ".");
            break;

        case showFolderAction:
            showPresetsFolder();
            break;

        default:
            break;
    }
}

void PresetBrowser::deletePreset (int entry, const juce::File& file)
{
    auto& manager = presets();
    // performAction() passes -1 when the file is no longer in the manager's list.
    if (entry < 0)
    {
        if (onNotice != nullptr)
            onNotice ("Delete preset", "The preset is no longer in the presets folder.");
        return;
    }

    // Taken before the attempt, while the index still fits the list.
    const auto name = manager.getEntries()[(size_t) entry].name;
    // Success needs no message, and without a handler there is nobody to tell, so the reason is
    // worked out only when it will be shown.
    if (manager.deleteUserPreset (entry) || onNotice == nullptr)
        return;

    juce::String why;
    // The order decides which reason is given: a missing file could also belong to a read-only
    // folder, and then the missing file is reported.
    if (! file.existsAsFile())
        why = "The file is no longer in the presets folder.";
    else if (! file.getParentDirectory().hasWriteAccess())
        why = "The presets folder is read-only, so the file cannot be moved out of it.";
    else
#if JUCE_LINUX || JUCE_BSD
        why = "It could not be moved to the trash folder " + trash::homeTrashDirectory().getFullPathName() + ".";
#else
        why = "It could not be moved to the " + trashName + ".";
#endif

    onNotice ("Delete preset", quoted (name) + " was not deleted. " + why);
}

void PresetBrowser::showPresetsFolder()
{
    const auto folder = presets().getUserDirectory();
    // Before the first save the folder may not exist; creating it gives the file manager something
    // to open, and an existing folder stays as it is.
    folder.createDirectory();

    const auto opened = openFolderInFileManager (folder);
    // The message includes the path, so the user can still go to the folder by hand.
    if (opened.failed() && onNotice != nullptr)
        onNotice ("Presets folder", opened.getErrorMessage() + "\nThe presets are in " + folder.getFullPathName());
}

//==============================================================================
void PresetBrowser::resized()
{
    const auto l = layout (getLocalBounds());
    searchBox.setBounds (l.search);
    list.setBounds (l.list);
    // rebuild() in the constructor ran while the list had no height and skipped the scroll; this
    // makes up for it once the bounds are set.
    scrollToHighlight();

    // Left to right as in the layout. The loop uses one index for both arrays, so they must have
    // the same length.
    Key* keys[] = { &defaultKey, &initKey, &revertKey, &saveKey, &moreKey };
    for (size_t i = 0; i < l.keys.size(); ++i)
        keys[i]->setBounds (l.keys[i]);
}

void PresetBrowser::lookAndFeelChanged()
{
    repaint();
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto light = theme.skin == Skin::instrument;
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> inner { bounds.getX() + 2.0f, bounds.getY() + 2.0f,
                                         juce::jmax (bounds.getWidth() - 4.0f, 0.0f),
                                         juce::jmax (bounds.getHeight() - 4.0f, 0.0f) };

    juce::DropShadow (juce::Colours::black.withAlpha (0.35f), 10, { 0, 3 }).drawForRectangle (g, inner.toNearestInt());

    const auto corner = light ? 4.0f : 12.0f;
    g.setColour (light ? theme.widget : theme.surface);
    g.fillRoundedRectangle (inner, corner);

    const juce::Rectangle<float> outline { inner.getX() + 0.5f, inner.getY() + 0.5f,
                                           juce::jmax (inner.getWidth() - 1.0f, 0.0f),
                                           juce::jmax (inner.getHeight() - 1.0f, 0.0f) };
    g.setColour (light ? theme.text : theme.lineStrong);
    g.drawRoundedRectangle (outline, corner, light ? 1.5f : 1.0f);
}

//==============================================================================
int PresetBrowser::getNumRows()
{
    return (int) rows.size();
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // JUCE may ask for rows past the last one to fill the list's height; those stay blank.
    if (row < 0 || row >= (int) rows.size())
        return;

    if (rows[(size_t) row].header)
        paintHeaderRow (g, rows[(size_t) row].text, width, height);
    else
        paintPresetRow (g, row, width, height);
}

void PresetBrowser::paintHeaderRow (juce::Graphics& g, const juce::String& rowText, int width, int height) const
{
    const auto& theme = Theme::get();
    const auto font = Theme::font (11.5f, Weight::semiBold);
    const auto label = printCase (rowText);

    g.setFont (font);
    g.setColour (theme.textDim);
    text::drawText (g, label, juce::Rectangle<int> (12, 0, width - 24, height - 5), juce::Justification::bottomLeft, true);

    const auto labelWidth = (float) std::ceil (font.getStringWidthFloat (label));
    // The 32 pixels are 12 before the label, 8 between label and rule and 12 at the right. In a
    // row 380 wide, a label of 70 gives a rule from 90 to 368.
    const auto ruleWidth = (float) width - 32.0f - labelWidth;
    if (ruleWidth > 0.0f)
    {
        g.setColour (theme.textDisabled.withAlpha (0.6f));
        g.fillRect (labelWidth + 20.0f, (float) height - 5.0f - 0.4f * font.getAscent(), ruleWidth, 1.0f);
    }
}

void PresetBrowser::paintPresetRow (juce::Graphics& g, int row, int width, int height) const
{
    const auto& theme = Theme::get();
    const auto& manager = presets();
    const auto entry = rows[(size_t) row].entry;
    const auto accent = accentColour();
    const auto light = theme.skin == Skin::instrument;
    // The highlight and the hover name an entry: a favourite's two rows (in "Favourites"
    // and in its own section) both show them. Keyboard steps carry on from the row.
    const auto highlighted = entry == highlight;
    const auto hovered = ! highlighted && entry == hover;

    const auto boxWidth = (float) juce::jmax (width - 8, 0);
    const auto boxHeight = (float) juce::jmax (height - 2, 0);
    const juce::Rectangle<float> box { 4.0f, 1.0f, boxWidth, boxHeight };

    if (highlighted)
    {
        g.setColour (light ? accent.withAlpha (0.16f) : accent.withAlpha (0.22f));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (accent);
        g.fillRoundedRectangle ({ 4.0f, 5.0f, 3.0f, juce::jmax (boxHeight - 8.0f, 0.0f) }, 1.5f);
    }
    else if (hovered)
    {
        g.setColour (theme.raisedHi);
        g.fillRoundedRectangle (box, 5.0f);
    }

    // A row 380 wide has a box of 372 and text room of 352: the name gets 332 and the star's 14
    // pixel box starts at 349.
    const auto textWidth = juce::jmax (boxWidth - 20.0f, 0.0f);
    const auto starSlot = juce::jmin (textWidth, 20.0f);
    auto nameWidth = textWidth - starSlot;

    juce::Path star;
    star.addStar ({}, 5, 3.4f, 7.2f, 0.0f);
    // The outer radius of 7.2 becomes 7, so the star fits its 14 pixel box. It is built around the
    // origin, so the scaling does not shift it.
    star.applyTransform (juce::AffineTransform::scale (14.0f / 14.4f));
    const juce::Rectangle<float> starBox { 14.0f + textWidth - starSlot + (starSlot - 14.0f) / 2.0f,
                                           1.0f + (boxHeight - 14.0f) / 2.0f, 14.0f, 14.0f };
    star.applyTransform (juce::AffineTransform::translation (starBox.getCentre()));

    if (manager.isFavourite (entry))
    {
        g.setColour (accent);
        g.fillPath (star);
    }
    else
    {
        // Tests the hover itself and not `hovered`, which is false on a highlighted row, so the
        // star there responds to the pointer too.
        g.setColour (entry == hover ? theme.textDim : theme.textDisabled);
        g.strokePath (star, juce::PathStrokeType (1.2f));
    }

    // The category appears only while a search is typed. The rows are a snapshot that can be older
    // than the manager's list, hence the range check.
    if (searchBox.getText().trim().isNotEmpty() && entry >= 0 && entry < (int) manager.getEntries().size())
    {
        const auto category = PresetManager::displayCategory (manager.getEntries()[(size_t) entry]);
        const auto font = Theme::font (11.5f, Weight::regular);
        const auto categoryWidth = juce::jmin (nameWidth, std::ceil (font.getStringWidthFloat (category)) + 6.0f);

        g.setFont (font);
        g.setColour (theme.textFaint);
        text::drawText (g, category,
                        juce::Rectangle<int> (juce::roundToInt (14.0f + nameWidth - categoryWidth), 1,
                                              juce::roundToInt (categoryWidth), juce::roundToInt (boxHeight)),
                        juce::Justification::centredRight, true);
        // Taken off the name's room so that the two do not overlap.
        nameWidth -= categoryWidth;
    }

    // The current preset is marked by its text and the highlight by its box, so the two can be on
    // different rows.
    const auto isCurrent = entry == manager.getCurrentIndex();
    g.setFont (Theme::font (13.5f, isCurrent ? Weight::semiBold : Weight::regular));
    g.setColour (isCurrent ? accent : theme.text);
    text::drawFittedText (g, rows[(size_t) row].text,
                          { 14, 1, juce::roundToInt (nameWidth), juce::roundToInt (boxHeight) },
                          juce::Justification::centredLeft, 1, 0.0f);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! isPresetRow (row))
        return;

    setHighlightRow (row);
    // Copied because the manager's broadcast leads to rebuild(), which may change `highlight`.
    const auto entry = highlight;
    // e.x counts from the left of the clicked component, so that component's width is the one to
    // compare with. At 380 wide, x 349 loads the preset and x 350 toggles the star.
    const auto rowWidth = e.eventComponent != nullptr ? e.eventComponent->getWidth() : list.getVisibleRowWidth();

    if (e.x < rowWidth - starColumn)
        presets().load (entry); // stays open; the manager's broadcast rebuilds the list
    else
        presets().setFavourite (entry, ! presets().isFavourite (entry));

    list.repaint();
}

juce::MouseCursor PresetBrowser::getMouseCursorForRow (int row)
{
    return isPresetRow (row) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

//==============================================================================
void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    // The global listener brings moves from other components as well; only those over the list or
    // its children matter here.
    if (e.eventComponent != &list && ! list.isParentOf (e.eventComponent))
        return;

    // The event is relative to the row under the pointer, while the lookup needs a position in the
    // list.
    const auto position = e.getEventRelativeTo (&list).position;
    auto row = -1;
    if (list.getLocalBounds().toFloat().contains (position))
        row = list.getRowContainingPosition ((int) position.x, (int) position.y);
    const auto entry = isPresetRow (row) ? rows[(size_t) row].entry : -1;

    // Passing from one row of a favourite to its other row changes nothing on screen.
    if (entry != hover)
    {
        hover = entry;
        list.repaint();
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != &list && ! list.isParentOf (e.eventComponent))
        return;

    // Leaving one row for the next also comes through here; the following mouseMove() sets the
    // hover again.
    if (hover >= 0)
    {
        hover = -1;
        list.repaint();
    }
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // Every mouse-down in the process arrives here through the global listener.
    if (menuOpen)
        return;

    auto* clicked = e.eventComponent;
    if (clicked == nullptr || clicked == this || isParentOf (clicked))
        return;

    // The preset field toggles the browser itself.
    if (clicked == &anchor || anchor.isParentOf (clicked))
        return;

    // A prompt or message over the editor is not "elsewhere" in it.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (clicked == modal || modal->isParentOf (clicked))
            return;

    // Only a click in the same window closes the browser; one in another window leaves it open.
    if (clicked->getTopLevelComponent() == getTopLevelComponent())
        close();
}

void PresetBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The broadcast does not say what changed, so the rows, the highlight and the Revert key are
    // all brought up to date.
    rebuild();
}

} // namespace velko
