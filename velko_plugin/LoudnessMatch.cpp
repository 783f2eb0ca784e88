#include "velko_plugin/LoudnessMatch.h"

namespace velko
{

// Placeholder until the loudness measurement lands: passes the signal unchanged.
void LoudnessMatch::prepare (double) { gain = target = 1.0; gainDb.store (0.0f); }

void LoudnessMatch::process (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, int, int, bool) noexcept {}

} // namespace velko
