#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

#include "velko_gui/ControlState.h"
#include "velko_gui/onyx/Finish.h"

namespace velko::onyx
{

/** The onyx drop-down selector: a recessed glass window showing the current choice in
    upper case with a chevron at its right end. A click or Return opens a menu of the
    choices; the arrow keys step through them.

    The dropdown knows nothing about parameters: what it shows and does goes through
    the function members below (ChoiceAttachment fills them for a choice parameter).
    Any of them may be left empty; the dropdown then shows or does less.
*/
class GlassDropdown : public juce::Component
{
public:
    GlassDropdown();
    ~GlassDropdown() override;

    std::function<juce::String()> getText;
    std::function<juce::Path()> getIcon;             // drawn left of the text when set
    std::function<void (juce::PopupMenu&)> fillMenu; // the menu's items, each with its own action
    std::function<Finish()> getFinish;               // empty: purple
    std::function<int()> getIndex;
    std::function<int()> getCount;
    std::function<void (int)> onSelect; // an index chosen with an arrow key

    /** Opens the menu that `fillMenu` fills, under the dropdown and at least as wide;
        nothing while disabled or without `fillMenu`. */
    void showMenu();

    /** The menu showMenu opens: what `fillMenu` adds (empty without it). */
    juce::PopupMenu createMenu() const;

    bool isHovered() const noexcept { return state.isHovered(); }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override { state.mouseEnter(); }
    void mouseExit (const juce::MouseEvent&) override { state.mouseExit(); }
    void mouseDown (const juce::MouseEvent&) override { showMenu(); } // any button
    void enablementChanged() override { state.enablementChanged(); }
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool stepChoice (int step);

    ControlState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassDropdown)
};

/** Binds a GlassDropdown to a choice parameter: shows its current choice, offers every
    choice in the menu with the current one ticked, turns a choice (menu or arrow key)
    into one complete, undoable gesture, and keeps the dropdown's help text on the text
    for the current choice. Changes from the host, presets or undo reach the dropdown
    on the message thread.

    The dropdown's functions and the menu's items call into the attachment: when the
    attachment goes, it empties the dropdown's functions, and items of a menu still
    open do nothing.
*/
class ChoiceAttachment
{
public:
    /** `helpTexts[i]` is the help for choice i; a shorter list leaves the last help
        that applied in place for the choices it does not cover. */
    ChoiceAttachment (GlassDropdown& dropdown, juce::AudioParameterChoice& parameter,
                      juce::UndoManager* undoManager, juce::StringArray helpTexts);
    ~ChoiceAttachment();

private:
    void choose (int index);
    void fillMenu (juce::PopupMenu& menu);
    void updateHelp();

    GlassDropdown& dropdown;
    juce::AudioParameterChoice& parameter;
    juce::StringArray helpTexts;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChoiceAttachment)
    JUCE_DECLARE_NON_COPYABLE (ChoiceAttachment)
};

//==============================================================================
// The dropdown's text rules, for callers that measure and for tests.

/** A choice text split into a number and its unit: "12 dB/oct" gives "12" and "dB/oct".
    Only a first word made of digits and points is a number; any other text ("Dynamic",
    "-3 dB") is all value with an empty unit. */
struct ValueAndUnit
{
    juce::String value, unit;
};

ValueAndUnit splitValueAndUnit (const juce::String& text);

/** The index an arrow key leads to from `current` by `step` among `count` choices,
    held at the first and the last. */
int steppedIndex (int current, int step, int count);

} // namespace velko::onyx
