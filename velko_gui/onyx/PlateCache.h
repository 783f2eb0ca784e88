#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "velko_gui/PixelGrid.h"
#include "velko_gui/onyx/Finish.h"
#include "velko_gui/onyx/OnyxColours.h"

namespace velko::onyx
{

/** One component's stone plate, rendered once and drawn again from the image until
    its size, scale, finish or variant changes. A plate takes tens of milliseconds to
    render, so it is rendered on a background thread: until the image is ready the
    cache draws the previous one (or nothing the first time) and repaints its owner
    when the new one arrives. The image is exactly renderPlate's. */
class PlateCache
{
public:
    PlateCache();
    ~PlateCache();

    /** Draws the plate whose top-left corner is at (bounds.x, bounds.y) of `owner`. */
    void paint (juce::Graphics& g, const juce::Component& owner, juce::Rectangle<int> bounds,
                Finish finish, int variant);

    /** True when a render has finished that the next paint will draw: a picture that
        holds this plate should be painted again. */
    bool hasNewImage() const noexcept;

    /** How many renders this cache has asked for. */
    int renderCount() const noexcept { return renders; }

    /** Blocks until every plate render in flight has finished or `timeoutMs` has
        passed; true when none is left. For tests and snapshot writers only: the next
        paint then draws the new images. Never call it from a paint routine. */
    static bool waitForRenders (int timeoutMs);

private:
    struct Key
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        Finish finish = Finish::purple;
        int variant = 0;

        bool sameAs (const Key& other) const noexcept;
    };

    struct Render;
    class Threads;

    Key drawn; // what `image` was rendered for
    juce::Image image;

    // The image as a window at another physical scale shows it, resampled once instead
    // of at every paint, and the scale and image it was made for.
    juce::Image shown;
    float shownScale = 0.0f;
    const juce::ImagePixelData* shownFrom = nullptr;
    std::shared_ptr<Render> pending; // a render in flight
    int renders = 0;
    juce::SharedResourcePointer<Threads> threads;

    JUCE_DECLARE_NON_COPYABLE (PlateCache)
};

/** Layout of plates along the bottom of an area, in design units of 0.8 logical
    pixels (the 24-pixel bottom margin excepted). */
namespace plates
{
    /** A row of plates of the given widths, centred, their bottoms 24 pixels above the
        area's bottom. */
    std::vector<juce::Rectangle<int>> row (juce::Rectangle<int> area, std::initializer_list<float> widths,
                                           float height, float gap);

    /** `count` plates stacked upwards from 24 pixels above the area's bottom, bottom first. */
    std::vector<juce::Rectangle<int>> stack (juce::Rectangle<int> area, float width, int count,
                                             float height, float gap);

    /** Adds the opaque part of a plate (a cross that leaves out the chamfered corners). */
    void addOpaque (juce::RectangleList<int>& list, juce::Rectangle<int> plate);
}

} // namespace velko::onyx
