/*
 * Counts the heap blocks a component's paint allocates and splits them between JUCE's software
 * renderer and the code that draws through it. Each renderer override hands its base call to
 * counted(), which adds the blocks of an outermost call to the renderer's totals.
 * paintCountingAllocations() opens a second count around the whole paint and takes the renderer's
 * share away from it, so both counts have to run on the painting thread.
 */
#include "support/gui/RendererAllocations.h"
#include "tools/heap/HeapCount.h"

namespace testsupport
{

// decltype (auto) passes on whatever the wrapped call returns, references included. The totals and
// the depth are mutable because const queries such as getClipBounds() are counted as well.
template <typename Call>
decltype (auto) CountingRenderer::counted (Call&& call) const
{
    // Only the outermost call counts: the renderer's calls make calls of their own.
    struct Tally
    {
        Tally (std::uint64_t& blocksToAdd, std::uint64_t& bytesToAdd, int& callDepth)
            : totalBlocks (blocksToAdd), totalBytes (bytesToAdd), depth (callDepth)
        {
            ++depth;
        }

        ~Tally()
        {
            // With one call inside another the depth goes 0, 1, 2: the inner tally ends at 1 and
            // adds nothing, the outer one ends at 0 and adds its blocks, which already include the
            // inner ones.
            if (--depth == 0)
            {
                const auto now = counting.counts();
                totalBlocks += now.allocations;
                totalBytes += now.bytes;
            }
        }

        std::uint64_t& totalBlocks;
        std::uint64_t& totalBytes;
        int& depth;
        const velko::heap::ScopedHeapCount counting;
    } tally { blocks, bytes, depth };

    return call();
}

using Base = juce::LowLevelGraphicsSoftwareRenderer;

bool CountingRenderer::isVectorDevice() const
{
    // The Base:: qualifier matters in all these overrides: a plain virtual call would come back
    // here and recurse without end.
    return counted ([&] { return Base::isVectorDevice(); });
}
void CountingRenderer::setOrigin (juce::Point<int> o)
{
    counted ([&] { Base::setOrigin (o); });
}
void CountingRenderer::addTransform (const juce::AffineTransform& t)
{
    counted ([&] { Base::addTransform (t); });
}
float CountingRenderer::getPhysicalPixelScaleFactor()
{
    return counted ([&] { return Base::getPhysicalPixelScaleFactor(); });
}
bool CountingRenderer::clipToRectangle (const juce::Rectangle<int>& r)
{
    return counted ([&] { return Base::clipToRectangle (r); });
}
bool CountingRenderer::clipToRectangleList (const juce::RectangleList<int>& r)
{
    return counted ([&] { return Base::clipToRectangleList (r); });
}
void CountingRenderer::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    counted ([&] { Base::excludeClipRectangle (r); });
}
void CountingRenderer::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
{
    counted ([&] { Base::clipToPath (p, t); });
}
void CountingRenderer::clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t)
{
    counted ([&] { Base::clipToImageAlpha (i, t); });
}
bool CountingRenderer::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return counted ([&] { return Base::clipRegionIntersects (r); });
}
juce::Rectangle<int> CountingRenderer::getClipBounds() const
{
    return counted ([&] { return Base::getClipBounds(); });
}
bool CountingRenderer::isClipEmpty() const
{
    return counted ([&] { return Base::isClipEmpty(); });
}
void CountingRenderer::saveState()
{
    counted ([&] { Base::saveState(); });
}
void CountingRenderer::restoreState()
{
    counted ([&] { Base::restoreState(); });
}
void CountingRenderer::beginTransparencyLayer (float a)
{
    counted ([&] { Base::beginTransparencyLayer (a); });
}
void CountingRenderer::endTransparencyLayer()
{
    counted ([&] { Base::endTransparencyLayer(); });
}
void CountingRenderer::setFill (const juce::FillType& f)
{
    counted ([&] { Base::setFill (f); });
}
void CountingRenderer::setOpacity (float o)
{
    counted ([&] { Base::setOpacity (o); });
}
void CountingRenderer::setInterpolationQuality (juce::Graphics::ResamplingQuality q)
{
    counted ([&] { Base::setInterpolationQuality (q); });
}
void CountingRenderer::fillAll()
{
    counted ([&] { Base::fillAll(); });
}
void CountingRenderer::fillRect (const juce::Rectangle<int>& r, bool replace)
{
    counted ([&] { Base::fillRect (r, replace); });
}
void CountingRenderer::fillRect (const juce::Rectangle<float>& r)
{
    counted ([&] { Base::fillRect (r); });
}
void CountingRenderer::fillRectList (const juce::RectangleList<float>& l)
{
    counted ([&] { Base::fillRectList (l); });
}
void CountingRenderer::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    counted ([&] { Base::fillPath (p, t); });
}
void CountingRenderer::drawImage (const juce::Image& i, const juce::AffineTransform& t)
{
    counted ([&] { Base::drawImage (i, t); });
}
void CountingRenderer::drawLine (const juce::Line<float>& l)
{
    counted ([&] { Base::drawLine (l); });
}
void CountingRenderer::setFont (const juce::Font& f)
{
    counted ([&] { Base::setFont (f); });
}
const juce::Font& CountingRenderer::getFont()
{
    // The lambda has to name its return type: plain deduction would drop the reference, and the
    // caller would get one to a temporary copy.
    return counted ([&]() -> const juce::Font& { return Base::getFont(); });
}
void CountingRenderer::drawGlyph (int glyph, const juce::AffineTransform& t)
{
    counted ([&] { Base::drawGlyph (glyph, t); });
}

PaintAllocations paintCountingAllocations (juce::Image& image, float scale, juce::Component& component,
                                           const juce::RectangleList<int>& region)
{
    // The region in the image's pixels, as a window hands its repaint list to the renderer.
    juce::RectangleList<int> pixels;
    // Rounds outwards, so that partly covered pixels are painted too: at scale 1.5 a 3 by 3
    // rectangle at (1, 1) spans 1.5 to 6 and becomes 5 by 5 pixels at (1, 1).
    for (const auto& r : region)
        pixels.add ((r.toFloat() * scale).getSmallestIntegerContainer());

    CountingRenderer context (image, {}, pixels);
    // Starts after the context is built, which keeps the pixel list and the renderer's own set-up
    // out of the result.
    const velko::heap::ScopedHeapCount counting;
    {
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }

    const auto all = (std::uint64_t) counting.counts().allocations;
    // Scopes nest, so the renderer's blocks are in `all` too and the difference, what the painting
    // code allocated itself, cannot go below zero.
    return { all - context.rendererBlocks(), context.rendererBlocks(), context.rendererBytes() };
}

} // namespace testsupport
