#pragma once

#include "velko_gui/ControlState.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko::onyx
{

/** A push key with a pearl face and an engraved icon, pressed in while `isOn` says so.
    It only reports clicks (mouse, a plain Return, the accessibility press); what a
    click does, and whether the key shows as on, belong to its owner, which repaints
    the key when that state changes. A disabled key does nothing and does not light
    under the mouse. */
class PearlKey : public juce::Component
{
public:
    /** `icon` in any coordinate range (the painter fits it); `title` for accessibility. */
    PearlKey (juce::Path icon, const juce::String& title);
    ~PearlKey() override;

    std::function<void()> onClick;
    /** The lit state; while empty the key is never lit and is a plain button to
        assistive technology. */
    std::function<bool()> isOn;

    void setIcon (juce::Path newIcon);

    bool isHovered() const noexcept { return state.isHovered(); }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override { state.mouseEnter(); }
    void mouseExit (const juce::MouseEvent&) override { state.mouseExit(); }
    void mouseDown (const juce::MouseEvent&) override { click(); } // any button
    void enablementChanged() override { state.enablementChanged(); }
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void click();

    juce::Path icon;
    ControlState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PearlKey)
};

} // namespace velko::onyx
