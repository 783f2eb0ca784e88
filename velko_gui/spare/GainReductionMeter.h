#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_plugin/DisplayFeeds.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velko
{

/** A vertical gain-reduction bar that grows down from the top, with the deepest value
    of the last 1.5 s as a marker and as a number above, and the caption "GR" below.
    The bar follows the live gain change with 20 ms into deeper reduction and 180 ms
    back. The light skin draws LCD segments, the dark and onyx skins a gradient bar.

    Reads an AtomicLevel once per display frame and repaints only when what it shows
    changed. Message thread only. */
class GainReductionMeter : public juce::Component
{
public:
    static constexpr double attackMs = 20.0, releaseMs = 180.0;
    static constexpr double holdSeconds = 1.5;

    /** Where the parts of a meter of the given bounds go. */
    struct Layout
    {
        juce::Rectangle<float> readout, bar, caption;
    };

    /** `rangeDb`: the reduction a full bar shows. */
    GainReductionMeter (AtomicLevel& gainChange, float rangeDb);

    static Layout layoutFor (juce::Rectangle<float> bounds);

    /** The filled share of the bar (0 at the top, 1 at the bottom) for a gain change. */
    static float fraction (float gainChangeDb, float rangeDb) noexcept;

    /** One display frame at `seconds`. */
    void onFrame (double seconds);

    float getCurrent() const noexcept { return current.value; }
    float getDeepest() const noexcept { return deepest; }

    void paint (juce::Graphics&) override;

private:
    AtomicLevel& level;
    const float range;
    Animated current;
    double timeMs = 25.0;
    float deepest = 0.0f;
    double deepestTime = 0.0, clock = 0.0;
    FrameClock frameClock;

    // Last member: detached first when the meter goes.
    FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};

} // namespace velko
