#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** A part of a display's picture that stays the same from frame to frame (a grid,
    a frame, a static curve): rendered once into an image at the physical pixel scale
    it is drawn at, and drawn back from the image on whole device pixels until its
    size, the scale, the screen theme or the owner's own inputs change. JUCE 7's
    software renderer is slow at large blended fills, so a display that repaints every
    frame pays for its static layers once. Message thread only. */
class LayerCache
{
public:
    /** Draws the layer that covers `area` of `owner`. `inputs` is anything else the
        picture depends on (a range, a caption); `render` paints the layer in the
        owner's coordinates when the image is out of date. */
    void draw (juce::Graphics& g, const juce::Component& owner, juce::Rectangle<int> area,
               juce::uint64 inputs, const std::function<void (juce::Graphics&)>& render);

    /** A hash of the screen theme and the main theme's skin, the theme inputs of
        every display's picture. */
    static juce::uint64 themeKey();

private:
    juce::Image image;
    juce::Rectangle<int> drawnArea;
    float drawnScale = 0.0f;
    juce::uint64 drawnKey = 0;
};

/** Folds `value` into an FNV-1a hash. */
juce::uint64 hashIn (juce::uint64 hash, juce::uint64 value) noexcept;
juce::uint64 hashIn (juce::uint64 hash, float value) noexcept;

} // namespace velko
