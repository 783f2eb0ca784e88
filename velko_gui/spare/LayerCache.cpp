/*
 * Keeps a picture in an image and paints it back from there until something it depends on changes.
 * draw() folds the caller's inputs with themeKey() through hashIn, compares that key, the area and
 * the scale with those of the stored image, and calls the render callback only when one differs.
 * The same hashIn functions let callers build their inputs value by value.
 */
#include "velko_gui/spare/LayerCache.h"

#include "velko_gui/PixelGrid.h"
#include "velko_gui/Theme.h"

#include <cmath>
#include <cstring>

namespace velko
{

namespace
{
    // Below half a physical pixel per unit a layer is not worth its own resolution;
    // above 4 the image would be large for no visible gain.
    constexpr float lowestScale = 0.5f;
    constexpr float highestScale = 4.0f;
} // namespace

// Takes the bytes from the lowest up. Each step depends on the hash so far, so callers must fold
// values in a fixed order.
juce::uint64 hashIn (juce::uint64 hash, juce::uint64 value) noexcept
{
    for (int i = 0; i < 8; ++i)
    {
        hash ^= (value >> (8 * i)) & 0xff;
        hash *= 1099511628211ull;
    }
    return hash;
}

juce::uint64 hashIn (juce::uint64 hash, float value) noexcept
{
    // The bit pattern is hashed, not a rounded number, so a small change of a range still gives a
    // new key.
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return hashIn (hash, (juce::uint64) bits);
}

juce::uint64 LayerCache::themeKey()
{
    const auto& screen = Theme::screen();
    auto hash = hashIn (14695981039346656037ull, (juce::uint64) Theme::get().skin);
    hash = hashIn (hash, (juce::uint64) screen.dark);

    for (int i = 0; i < Theme::numColourSlots; ++i)
        hash = hashIn (hash, (juce::uint64) screen.slot (i).getARGB());

    for (auto colour : { screen.accent.main, screen.accent.second })
        hash = hashIn (hash, (juce::uint64) colour.getARGB());

    return hash;
}

void LayerCache::draw (juce::Graphics& g, const juce::Component& owner, juce::Rectangle<int> area,
                       juce::uint64 inputs, const std::function<void (juce::Graphics&)>& render)
{
    if (area.isEmpty())
        return;

    const auto scale = cacheScale (g, owner, lowestScale, highestScale);
    const auto key = hashIn (inputs, themeKey());

    if (! image.isValid() || area != drawnArea || std::abs (scale - drawnScale) > 0.001f || key != drawnKey)
    {
        // Rounded up so the last partial pixel has room: 33 units at scale 1.5 need 49.5 pixels
        // and get 50.
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil ((float) area.getWidth() * scale)),
                             juce::jmax (1, (int) std::ceil ((float) area.getHeight() * scale)), true,
                             juce::SoftwareImageType());
        juce::Graphics layer (image);
        // Moves first, then scales: with the area at x = 10 and scale 2, the owner's x = 15 lands
        // on pixel 10.
        layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                .scaled (scale));
        render (layer);

        drawnArea = area;
        drawnScale = scale;
        drawnKey = key;
    }

    drawPixelExact (g, owner, image, area.getPosition().toFloat(), drawnScale);
}

} // namespace velko
