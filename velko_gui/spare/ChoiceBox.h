#pragma once

#include "velko_gui/ControlState.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace velko
{

/** A drop-down box for a choice parameter: an optional label, the current choice and
    a down chevron. A click or Return opens a menu of all choices (drawn by the shared
    look-and-feel); the wheel and the Up and Down keys step through them.

    Every choice that changes the parameter is one complete, undoable gesture; picking
    the current choice again sends nothing. A menu still open when the box goes away
    completes without effect.
*/
class ChoiceBox : public juce::Component
{
public:
    ChoiceBox (juce::AudioParameterChoice& parameter, juce::UndoManager* undoManager, const juce::String& label);
    ~ChoiceBox() override;

    /** The width that shows the widest choice and the label in the current skin. */
    int getIdealWidth() const;

    /** Moves the choice by `delta`, stopping at the first and last. */
    void step (int delta);

    /** Opens the menu of choices under the box. */
    void showMenu();

    /** The menu showMenu opens: item i + 1 for choice i, the current one ticked. */
    juce::PopupMenu createMenu() const;

    int getIndex() const noexcept { return index; }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override { state.mouseEnter(); }
    void mouseExit (const juce::MouseEvent&) override { state.mouseExit(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void enablementChanged() override { state.enablementChanged(); }
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    static void menuFinished (int result, ChoiceBox* box);
    void choose (int newIndex);

    juce::AudioParameterChoice& parameter;
    juce::String label;
    int index = 0;
    ControlState state;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceBox)
};

} // namespace velko
