#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace velko
{

/** A timer that calls a function object: start it at an interval or a rate, stop it,
    and it stops itself when destroyed. */
class TimedCallback : private juce::Timer
{
public:
    TimedCallback() = default;
    explicit TimedCallback (std::function<void()> onTimer) : callback (std::move (onTimer)) {}
    ~TimedCallback() override { stopTimer(); }

    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;
    using juce::Timer::startTimer;
    using juce::Timer::startTimerHz;
    using juce::Timer::stopTimer;

    std::function<void()> callback;

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }

    JUCE_DECLARE_NON_COPYABLE (TimedCallback)
};

} // namespace velko
