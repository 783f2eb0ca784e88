#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The Linux message loop's dispatch step (juce_linux_Messaging.cpp). JUCE is built
// without modal loops, so runDispatchLoopUntil is not there; the loops below are its,
// on the platform's dispatch function that it would call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 5)
        pumpMessages (5);
    return done();
}

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

} // namespace testsupport
