#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** The component property that holds a control's help text. The footer shows the
    text of the component under the mouse, or of its nearest ancestor that has one. */
inline const juce::Identifier helpProperty { "velkoHelp" };

/** Stores a control's help text where the footer and assistive technology read it:
    in the "velkoHelp" property and as the accessibility description. A control whose
    help follows its state calls this again. */
void setHelp (juce::Component& component, const juce::String& help);

/** A minimal accessibility handler for a control that is pressed: the role, one
    press action, the current state from `state` when given (else JUCE's default
    state) and the given interfaces (none by default). Assistive technology can press
    a disabled control: the press runs only while the component is enabled. */
std::unique_ptr<juce::AccessibilityHandler> pressHandler (juce::Component& component,
                                                          juce::AccessibilityRole role,
                                                          std::function<void()> press,
                                                          std::function<juce::AccessibleState()> state = {},
                                                          juce::AccessibilityHandler::Interfaces interfaces = {});

/** A read-only accessible value that reads its text from `text` whenever asked
    (empty when `text` is empty): what a control shows, for a screen reader. */
class TextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit TextValue (std::function<juce::String()> text) : getText (std::move (text)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return getText ? getText() : juce::String(); }
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> getText;
};

/** The handler of a control that picks one of several texts: role combo box, a value
    interface whose text is `getText` and which assistive technology may set through
    `setText` (the control looks the text up), and a show-menu action when `showMenu`
    is given. Neither setting nor the menu runs while the component is disabled. */
std::unique_ptr<juce::AccessibilityHandler> choiceHandler (juce::Component& component,
                                                           std::function<juce::String()> getText,
                                                           std::function<void (const juce::String&)> setText,
                                                           std::function<void()> showMenu = {});

} // namespace velko
