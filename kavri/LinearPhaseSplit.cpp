#include "kavri/LinearPhaseSplit.h"

namespace kavri
{

void LinearPhaseSplit::prepare (double newSampleRate, int channelCount)
{
    sampleRate = newSampleRate;
    channels = channelCount < 2 ? 1 : 2;
}

void LinearPhaseSplit::reset() noexcept {}
void LinearPhaseSplit::restart (float, float, float) noexcept {}
void LinearPhaseSplit::advance() noexcept {}
void LinearPhaseSplit::stepDesign (int) noexcept {}
void LinearPhaseSplit::idleDesign (int) noexcept {}

void LinearPhaseSplit::setTargetFrequencies (float f1, float f2, float f3) noexcept
{
    targetFrequencies = { f1, f2, f3 };
}

void LinearPhaseSplit::fillSpectrum (int) noexcept {}
void LinearPhaseSplit::convolveBlock() noexcept {}
void LinearPhaseSplit::accumulatePart (int) noexcept {}

} // namespace kavri
