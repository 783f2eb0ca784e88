#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <utility>

namespace kavri
{

/** The pictures the band screen paints from, each made again only when what it was
    made for changes.

    - The background (stone, frequency and level rules, scale labels), rendered by the
      screen at a cache scale, once per size, scale and analyzer range.
    - The display background: that background at the window's physical scale, resampled
      once, so that painting copies pixels instead of resampling them.
    - The base: the display background with the selected band's light and the bands'
      shading where it covers whole pixels. It is composed again only in the columns
      where the light or a band's shading changed: a crossover that the host automates
      moves one edge a little at a time.

    Message thread only. */
class ScreenImages
{
public:
    /** What the background was rendered for: a new one means a new picture. */
    struct BackgroundKey
    {
        int width = 0, height = 0;
        float scale = 0.0f, rangeDb = 0.0f;

        bool operator== (const BackgroundKey&) const = default;
    };

    /** How one band is shaded: `under` darkens an unselected band under its curtain,
        `muted` a soloed-away or bypassed band over it; `baked` is the part of the band,
        in whole physical pixels, whose shading the base holds (empty when none). */
    struct BandShading
    {
        juce::Colour under, muted;
        juce::RectangleList<float> baked;

        bool operator== (const BandShading& other) const noexcept;
        void copyFrom (const BandShading& other);
    };

    using Shading = std::array<BandShading, 4>;

    /** What the base shows over the display background, besides the bands' shading. */
    struct Composition
    {
        float scale = 0.0f;            // physical pixels per unit
        juce::Point<float> gridOrigin; // the pixel corner the base's top-left pixel lies at
        int selected = -1;
        float left = 0.0f, right = 0.0f; // the selected band's edges, lit between them
    };

    /** `light` is the colour of the selected band's light. */
    explicit ScreenImages (juce::Colour light) : lightColour (light) {}

    /** Renders the background when `key` is not the one it was rendered for, or it was
        invalidated: `render` paints it in units of the screen, into an image `key.scale`
        times as large. Returns whether it rendered. */
    template <typename Render>
    bool updateBackground (const BackgroundKey& key, Render&& render)
    {
        if (backgroundValid && key == backgroundKey)
            return false;

        juce::Graphics g (startBackground (key));
        g.addTransform (juce::AffineTransform::scale (key.scale));
        render (g);
        return true;
    }

    /** The next paint renders the background again (a new layout or look). */
    void invalidateBackground() noexcept { backgroundValid = false; }

    /** The analyzer range the background shows; none while there is no background to
        show. */
    std::optional<float> backgroundRangeDb() const noexcept
    {
        return backgroundValid ? std::optional<float> (backgroundKey.rangeDb) : std::nullopt;
    }

    /** Brings the base up to `composition` and `shading`, at the composition's scale: all of it
        after a new background, scale or pixel grid, otherwise the columns that changed. */
    void updateBase (const Composition& composition, const Shading& shading);

    const juce::Image& getBase() const noexcept { return base; }
    float getBaseScale() const noexcept { return baseScale; }

    /** How many times the background has been rendered. */
    int backgroundRenderCount() const noexcept { return backgroundRenders; }

    /** How many columns of pixels of the base have been composed. */
    juce::int64 composedColumnCount() const noexcept { return composedColumns; }

    /** The columns of the base composed since the last call (empty when none), all of
        them in one range: what a copy of the base must take again. */
    juce::Range<int> takeComposedColumns() noexcept { return std::exchange (composedSinceTaken, {}); }

private:
    juce::Image& startBackground (const BackgroundKey& key);
    void updateDisplayBackground (float physicalScale);
    void recompose (const Composition& composition, const Shading& shading);
    void composeColumns (int first, int end);

    const juce::Colour lightColour;

    juce::Image background;
    BackgroundKey backgroundKey;
    bool backgroundValid = false;
    int backgroundRenders = 0;

    juce::Image displayBackground, base;
    BackgroundKey displayBackgroundKey;
    float displayScale = 0.0f, baseScale = 1.0f;

    // What the base was composed for.
    bool composedValid = false;
    Composition composed;
    Shading composedShading;
    juce::int64 composedColumns = 0;
    juce::Range<int> composedSinceTaken;

    // Kept between updates: lists allocate as they grow.
    juce::RectangleList<float> changedShading, scratch;
};

} // namespace kavri
