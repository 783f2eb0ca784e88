#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/spare/LayerCache.h"
#include "velko_plugin/DisplayFeeds.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** A compressor's static transfer curve (input level across, output level up, both
    -60..0 dB) from a function the product supplies, over a 12 dB grid and a dashed
    unity line, with a dot that follows the live input level along the curve: it
    rises with 35 ms and falls with 220 ms.

    The grid, the unity line and the curve are rendered once per size, scale and theme;
    a frame repaints only the dot's old and new places, and only while it moves.
    Without a level the dot stays away; without a function nothing is drawn.
    It takes no mouse clicks. Message thread only. */
class DynamicsCurve : public juce::Component
{
public:
    using Function = std::function<float (float inputDb)>;

    static constexpr float minDb = -60.0f, maxDb = 0.0f;
    static constexpr double riseMs = 35.0, fallMs = 220.0;

    DynamicsCurve (Function curve, AtomicLevel* inputLevel);

    /** One display frame at `seconds`: the dot moves towards the level. */
    void onFrame (double seconds);

    /** The input level the dot shows, in dB (-120 before any level arrives). */
    float getDot() const noexcept { return dot.value; }

    /** Where (input, output) in dB lies in `area`. */
    static juce::Point<float> pointFor (float inputDb, float outputDb, juce::Rectangle<float> area);

    /** The area the curve and grid fill: the bounds inset by 4 (never negative). */
    juce::Rectangle<float> plotArea() const;

    void paint (juce::Graphics&) override;

private:
    juce::Rectangle<int> dotBounds() const;
    void paintStatic (juce::Graphics&) const;

    Function curve;
    AtomicLevel* level;
    Animated dot { -120.0f, -120.0f };
    double dotTimeMs = 30.0;
    FrameClock frameClock;
    LayerCache staticLayer;

    // Last member: detached first when the curve goes.
    FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsCurve)
};

} // namespace velko
