#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** The mouse arriving over a component, as JUCE's dispatcher announces it before any
    move (MouseDriver::exit is its counterpart). */
inline void mouseEnter (juce::Component& target, juce::Point<float> position = {})
{
    target.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation,
                                         juce::MouseInputSource::defaultRotation,
                                         juce::MouseInputSource::defaultTiltX,
                                         juce::MouseInputSource::defaultTiltY,
                                         &target, &target, juce::Time::getCurrentTime(), position,
                                         juce::Time::getCurrentTime(), 0, false));
}

} // namespace testsupport
