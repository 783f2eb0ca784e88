/*
 * Builds JUCE accessibility handlers out of callbacks, so that a control needs no handler class of
 * its own. Callbacks that act are wrapped in a check of the component's enablement, made when the
 * action runs and not when the handler is built; callbacks that only read a state or a text are
 * passed on unguarded. The wrappers hold the component by reference, so a handler must not outlive
 * the component it was made for.
 */
#include "velko_gui/Accessibility.h"

namespace velko
{

namespace
{
    // The press action is handed to the base once, at construction, while the state is asked for
    // anew at each query.
    class PressHandler : public juce::AccessibilityHandler
    {
    public:
        PressHandler (juce::Component& owner, juce::AccessibilityRole accessibilityRole,
                      std::function<void()> press, std::function<juce::AccessibleState()> stateFunction,
                      Interfaces handlerInterfaces)
            : juce::AccessibilityHandler (owner, accessibilityRole,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  std::move (press)),
                                          std::move (handlerInterfaces)),
              state (std::move (stateFunction))
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // A given function replaces JUCE's state whole, with no merging: one that wants the
            // focusable or focused flags reported has to add them itself. The test also keeps an
            // empty function from being called, which would throw.
            return state ? state() : juce::AccessibilityHandler::getCurrentState();
        }

    private:
        std::function<juce::AccessibleState()> state;
    };

    // Assistive technology can act on a disabled control: every action made here
    // checks, so that no control has to remember to.
    std::function<void()> whileEnabled (juce::Component& component, std::function<void()> action)
    {
        // Enablement is read at each call, so a handler made while the control was disabled works
        // once it is enabled. isEnabled() is also false when a parent is disabled.
        return [&component, action = std::move (action)] {
            if (component.isEnabled() && action)
                action();
        };
    }

    class ChoiceValue : public juce::AccessibilityTextValueInterface
    {
    public:
        ChoiceValue (std::function<juce::String()> getTextFunction, std::function<void (const juce::String&)> setTextFunction)
            : getText (std::move (getTextFunction)), setText (std::move (setTextFunction))
        {
        }

        bool isReadOnly() const override { return false; }
        juce::String getCurrentValueAsString() const override { return getText ? getText() : juce::String(); }

        void setValueAsString (const juce::String& newValue) override
        {
            if (setText)
                setText (newValue);
        }

    private:
        std::function<juce::String()> getText;
        std::function<void (const juce::String&)> setText;
    };
} // namespace

void setHelp (juce::Component& component, const juce::String& help)
{
    component.getProperties().set (helpProperty, help);
    component.setDescription (help);
}

std::unique_ptr<juce::AccessibilityHandler> pressHandler (juce::Component& component,
                                                          juce::AccessibilityRole role,
                                                          std::function<void()> press,
                                                          std::function<juce::AccessibleState()> state,
                                                          juce::AccessibilityHandler::Interfaces interfaces)
{
    // The press action is registered even when `press` is empty; pressing then does nothing.
    return std::make_unique<PressHandler> (component, role, whileEnabled (component, std::move (press)), std::move (state),
                                           std::move (interfaces));
}

std::unique_ptr<juce::AccessibilityHandler> choiceHandler (juce::Component& component,
                                                           std::function<juce::String()> getText,
                                                           std::function<void (const juce::String&)> setText,
                                                           std::function<void()> showMenu)
{
    juce::AccessibilityActions actions;

    // Without a callback the action is left out, so assistive technology is not offered a menu
    // that cannot open.
    if (showMenu)
        actions.addAction (juce::AccessibilityActionType::showMenu, whileEnabled (component, std::move (showMenu)));

    // ChoiceValue reports itself writable even while the control is disabled, so a text set then
    // is dropped here without a sign to the caller.
    auto setWhileEnabled = [&component, set = std::move (setText)] (const juce::String& text) {
        if (component.isEnabled() && set)
            set (text);
    };

    return std::make_unique<juce::AccessibilityHandler> (
        component, juce::AccessibilityRole::comboBox, std::move (actions),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ChoiceValue> (std::move (getText), std::move (setWhileEnabled)) });
}

} // namespace velko
