#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/spare/LayerCache.h"
#include "velko_plugin/DisplayFeeds.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace velko
{

/** A vectorscope: left/right sample pairs plotted as mid (up) against side (across)
    into a persistence image that fades over about a tenth of a second, zoomed to the
    signal's peak (1 to 16 times), with a smoothed phase-correlation bar from -1 to +1
    beneath.

    Per frame it reads at most 16384 pairs from a StereoScopeFifo and plots at most
    about 3000 of them; the frame, axes and labels are rendered once per size, scale
    and theme. The fade and the repaints cover only the part of the scope the trail
    reaches, and the bar repaints only while the correlation moves. Message thread only; nothing allocates in a frame. */
class Goniometer : public juce::Component
{
public:
    static constexpr int maxPairsPerFrame = 16384;
    static constexpr int maxDotsPerFrame = 3000;
    static constexpr float maxZoom = 16.0f;

    explicit Goniometer (StereoScopeFifo& fifo);

    /** One display frame at `seconds`. */
    void onFrame (double seconds);

    float getCorrelation() const noexcept { return correlation.value; }
    float getZoom() const noexcept { return zoom; }
    const juce::Image& getTrail() const noexcept { return image; }
    juce::Rectangle<float> getScope() const noexcept { return scope; }
    juce::Rectangle<float> getCorrelationBar() const noexcept { return correlationBar; }

    /** Multiplies every byte of the ARGB pixels inside `area` by k / 256 (k in 0..256),
        truncating; returns the bounds of the pixels left with any byte above 0. */
    static juce::Rectangle<int> fade (juce::Image::BitmapData& pixels, int k, juce::Rectangle<int> area) noexcept;

    static constexpr float dotSize = 1.5f;

    /** Blends a `colour` square of dotSize x dotSize pixels with its top-left corner at
        (x, y) into premultiplied ARGB pixels, each pixel by the share of it the
        square covers (the anti-aliasing of a filled rectangle), clipped to the image;
        returns the pixels it touched. */
    static juce::Rectangle<int> plotDot (juce::Image::BitmapData& pixels, float x, float y, juce::PixelARGB colour) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void paintStatic (juce::Graphics&) const;
    juce::Rectangle<int> toComponent (juce::Rectangle<int> imageArea) const;

    StereoScopeFifo& fifo;
    juce::Image image;
    juce::Rectangle<int> ink; // the trail's pixels that are not fully transparent
    juce::Rectangle<float> scope, correlationBar;
    std::vector<StereoScopeFifo::Pair> pairs;
    Animated correlation { 1.0f, 1.0f };
    float zoom = 1.0f;
    FrameClock frameClock;
    LayerCache staticLayer;

    // Last member: detached first when the scope goes.
    FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Goniometer)
};

} // namespace velko
