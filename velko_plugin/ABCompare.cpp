#include "velko_plugin/ABCompare.h"

namespace velko
{

const juce::Identifier ABCompare::stateType { "AB_COMPARE" };

// Placeholder until the comparison lands.
void ABCompare::select (int) {}
void ABCompare::copyActiveToOther() {}
juce::ValueTree ABCompare::toState() const { return juce::ValueTree (stateType); }
void ABCompare::fromState (const juce::ValueTree&) {}
int ABCompare::getActive() const { const juce::ScopedLock sl (lock); return active; }

} // namespace velko
