#pragma once

#include "velko_gui/analyzer/SpectrumEngine.h"
#include "velko_plugin/Meters.h"

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

namespace velko
{

/** One signal the spectrum analyzer shows: the analyzer queue it reads (or none), the
    engine that turns the samples into smoothed curves, and the buffer it reads into.
    Message thread only. */
class Trace
{
public:
    explicit Trace (AnalyzerFifo* queue);
    ~Trace();

    bool hasQueue() const noexcept { return queue != nullptr; }

    /** Whether this trace holds its queue; a queue read by another analyzer is
        claimed in the first frame after that one lets it go. */
    bool ownsQueue() const noexcept { return owner; }

    /** Switches the queue on or off for this trace; switching on starts the
        analysis afresh. */
    void setActive (bool on) noexcept;

    /** Reads what the queue holds into the engine and advances it; true when the
        curves changed. */
    bool update (float minHz, float topHz, int numPoints, float dt, const SpectrumEngine::Feel& feel) noexcept;

    /** Drops what the queue holds and starts the analysis afresh. */
    void restart() noexcept;

    /** The engine's peak refinement at the queue's sample rate; {0, floorDb} without a queue. */
    std::pair<float, float> refinePeak (float lowHz, float highHz, bool fromHold) const noexcept;
    float sampleRate() const noexcept;

    SpectrumEngine engine;

private:
    AnalyzerFifo* queue;
    std::vector<float> readBuffer;
    bool active = true;
    bool owner = false;

    JUCE_DECLARE_NON_COPYABLE (Trace)
};

} // namespace velko
