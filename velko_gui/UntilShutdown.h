#pragma once

#include <juce_events/juce_events.h>

namespace velko
{

/** A process-wide object, made on its first use and deleted with JUCE's own singletons
    when JUCE shuts down (shutdownJuce_GUI: in a plug-in when the host releases its last
    instance, in the tests when their JUCE environment goes). A use after that makes a
    new one.

    A function-local static would live on until the static destructors, and JUCE's leak
    detectors, whose counters are statics too, would count the JUCE objects it holds as
    leaked first: a debug host stops on a trap when it quits.

    `Object` names what is held; give each use a type of its own, so that two uses never
    share one object. Message thread only.
*/
template <typename Object>
class UntilShutdown : private juce::DeletedAtShutdown
{
public:
    static Object& get()
    {
        if (instance == nullptr)
            instance = new UntilShutdown();

        return instance->object;
    }

    ~UntilShutdown() override
    {
        // A use after JUCE's shutdown (a plug-in opened again in the same process) makes
        // a new object instead of reaching this deleted one.
        instance = nullptr;
    }

private:
    UntilShutdown() = default;

    Object object;
    static inline UntilShutdown* instance = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UntilShutdown)
};

} // namespace velko
