#pragma once

#include "velko_gui/ControlState.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** A square button that strokes a vector icon (24-unit grid) and calls `onClick`.

    Its help text goes to the "velkoHelp" property and the accessibility
    description; the accessibility title is the help up to its first ":". Focusable
    from the keyboard (Return clicks) but never by a click.
*/
class IconButton : public juce::Component
{
public:
    IconButton (juce::Path icon, const juce::String& help);
    ~IconButton() override;

    std::function<void()> onClick;

    /** Shows the button latched (in the accent). */
    void setToggled (bool shouldBeToggled);

    /** While false the button is drawn disabled and ignores clicks, Return and the
        accessibility press, yet stays enabled as a component (so it keeps its help). */
    void setEnabledLook (bool shouldLookEnabled);

    /** In the light skin, draws the button for a dark background. */
    bool onDark = false;

    /** Where the icon is drawn inside `buttonArea` (the bounds less 1 on each side):
        inset by a fifth of its size on each axis. */
    static juce::Rectangle<float> iconArea (juce::Rectangle<float> buttonArea);

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override { state.mouseEnter(); }
    void mouseExit (const juce::MouseEvent&) override { state.mouseExit(); }
    void mouseDown (const juce::MouseEvent&) override { state.mouseDown(); }
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override { state.enablementChanged(); }
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool canClick() const;
    void click();

    juce::Path icon;
    bool toggled = false, enabledLook = true;
    ControlState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

} // namespace velko
