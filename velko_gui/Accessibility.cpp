#include "velko_gui/Accessibility.h"

namespace velko
{

namespace
{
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
            return state ? state() : juce::AccessibilityHandler::getCurrentState();
        }

    private:
        std::function<juce::AccessibleState()> state;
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
    return std::make_unique<PressHandler> (component, role, std::move (press), std::move (state), std::move (interfaces));
}

} // namespace velko
