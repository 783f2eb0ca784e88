#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>

namespace testsupport
{

/** JUCE's software renderer (the one a Linux window paints with), counting the heap
    blocks allocated inside each of its calls: the graphics context's own work (saved
    states, clip regions, edge tables, glyphs, fills copied into its state). What a paint
    allocates outside these calls is the painting code's own, and Graphics' helpers
    that build paths and gradients before they reach the renderer count there too. */
class CountingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    CountingRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip)
        : juce::LowLevelGraphicsSoftwareRenderer (image, origin, clip) {}

    /** Blocks allocated inside the renderer's calls so far, and their bytes. */
    std::uint64_t rendererBlocks() const noexcept { return blocks; }
    std::uint64_t rendererBytes() const noexcept { return bytes; }

    bool isVectorDevice() const override;
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;
    void fillAll() override;
    void fillRect (const juce::Rectangle<int>&, bool) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph (int, const juce::AffineTransform&) override;

private:
    template <typename Call>
    decltype (auto) counted (Call&& call) const;

    mutable std::uint64_t blocks = 0, bytes = 0;
    mutable int depth = 0;
};

/** What painting a component within a region allocated: the blocks of the painting
    code (ours and Graphics' helpers) and those inside the renderer's calls. */
struct PaintAllocations
{
    std::uint64_t ours = 0, renderer = 0;
    std::uint64_t rendererBytes = 0;
};

/** Paints `component` into `image` (made at `scale`) within `region`, as a window
    repaints it, counting what the paint allocates on this thread; the graphics
    context's creation is left out. */
PaintAllocations paintCountingAllocations (juce::Image& image, float scale, juce::Component& component,
                                           const juce::RectangleList<int>& region);

} // namespace testsupport
