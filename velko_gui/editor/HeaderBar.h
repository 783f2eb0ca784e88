#pragma once

#include "velko_gui/IconButton.h"
#include "velko_gui/Theme.h"
#include "velko_gui/ToggleChip.h"
#include "velko_gui/ViewablePoll.h"
#include "velko_gui/editor/PresetBrowser.h"
#include "velko_gui/editor/PresetPrompts.h"
#include <functional>
#include <memory>

namespace velko
{

class VelkoProcessor;

/** The strip along the top of an editor, 52 pixels high at the design size: the brand
    area, the preset group (previous, the preset field, next, save) centred in the bar,
    and at the right undo and redo, the "A" and "B" chips, copy and settings. It keeps
    them in step with the processor's preset manager, undo manager and A/B comparison,
    and opens the preset browser, the settings menu and the save and rename prompts.

    The shell answers `onScale` and `onSkin`; a product appends its own entries to the
    settings menu through `extendSettingsMenu`. Every action that runs later (menu
    items, the browser's callbacks, a prompt's answer) holds a safe pointer to the
    header and does nothing once it is gone. Message thread only.
*/
class HeaderBar : public juce::Component,
                  public juce::ChangeListener
{
public:
    /** The field with the current preset's name, a star while it is edited, and a
        chevron; a click opens or closes the browser. */
    class PresetField : public juce::Component
    {
    public:
        PresetField();

        std::function<void()> onClick;
        juce::String name;
        bool modified = false;

        /** The text shown for `name` in the current width (shortened with "..."). */
        juce::String shownText() const;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        static juce::Font nameFont();
        static juce::Font starFont();

    private:
        bool hovered = false;
    };

    HeaderBar (VelkoProcessor& processor, const juce::String& title);
    ~HeaderBar() override;

    /** A scale picked for the interface size. */
    std::function<void (float scale)> onScale;
    /** The product's entries of the settings menu, appended to `menu`. */
    std::function<void (juce::PopupMenu& menu)> extendSettingsMenu;
    /** A skin picked by the user. */
    std::function<void (Skin skin)> onSkin;

    /** Brings the field, undo and redo and the chips up to date. */
    void refresh();

    /** Opens the browser under the preset group, or closes the open one. */
    void showPresetBrowser (const juce::String& query);
    void showSaveDialog();
    /** Opens the rename prompt for the user preset `entry`. */
    void showRenameDialog (int entry);
    /** A modal prompt over the editor with a text box; a confirmed text that is not
        blank goes to `onConfirm` trimmed. `message`, when given, says why an earlier
        try failed. */
    void showTextPrompt (const juce::String& title, const juce::String& initialText, const juce::String& buttonLabel,
                         std::function<void (const juce::String&)> onConfirm, const juce::String& message = {});
    /** A modal question with `buttonLabel` and "Cancel"; `onConfirm` runs on the button. */
    void showConfirmation (const juce::String& title, const juce::String& message, const juce::String& buttonLabel,
                           std::function<void()> onConfirm);
    /** A modal message with "OK". */
    void showNotice (const juce::String& title, const juce::String& message);

    void showSettingsMenu();
    /** The settings menu as it would open now. */
    juce::PopupMenu createSettingsMenu();

    PresetBrowser* getBrowser() const noexcept { return browser.get(); }
    juce::AlertWindow* getPrompt() const noexcept { return prompt.get(); }
    /** The open prompt's message (why an earlier try failed, or the question). */
    const juce::String& getPromptMessage() const noexcept { return promptMessage; }
    juce::Rectangle<int> getBrandArea() const noexcept { return brandArea; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void pollModified();
    PresetPrompts::Dialogs promptDialogs();
    void openPrompt (const juce::String& title, const juce::String& message, const juce::String* text,
                     const juce::StringArray& buttons, std::function<void (const juce::String&)> onConfirm);
    void paintOnyxBrand (juce::Graphics&);
    void paintDarkBrand (juce::Graphics&);
    void paintLightBrand (juce::Graphics&);
    juce::Rectangle<int> presetGroup() const;

public:
    // In construction order.
    VelkoProcessor& processor;
    const juce::String title;
    PresetField presetField;
    IconButton prevButton, nextButton, saveButton, undoButton, redoButton;
    ToggleChip aChip, bChip;
    IconButton copyButton, settingsButton;

private:
    std::unique_ptr<PresetBrowser> browser;
    std::unique_ptr<juce::AlertWindow> prompt;
    juce::String promptMessage;
    PresetPrompts presetPrompts;
    juce::Rectangle<int> brandArea;
    struct DecodedMark;
    const juce::SharedResourcePointer<DecodedMark> mark;
    bool settingsMenuOpen = false;
    ViewablePoll modifiedPoll { *this, [this] { pollModified(); } }; // last: goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};

} // namespace velko
