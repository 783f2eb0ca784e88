#include "velko_gui/Fonts.h"

namespace velko
{

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerningFactor)
{
    auto font = typeface != nullptr
                    ? juce::Font (typeface).withHeight (height)
                    : juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);

    return extraKerningFactor != 0.0f ? font.withExtraKerningFactor (extraKerningFactor) : font;
}

juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    return arrangement.getBoundingBox (0, -1, true);
}

//==============================================================================
FontCache* FontCache::instance = nullptr;

FontCache& FontCache::get()
{
    if (instance == nullptr)
        instance = new FontCache();

    return *instance;
}

FontCache::~FontCache()
{
    // Cleared first, so a request made while the faces are released builds a new cache
    // instead of reaching into this one.
    if (instance == this)
        instance = nullptr;

    for (int slot = numSlots; --slot >= 0;)
        faces[(size_t) slot] = nullptr;
}

juce::Typeface::Ptr FontCache::face (int slot)
{
    jassert (slot >= 0 && slot < numSlots);
    auto& face = faces[(size_t) juce::jlimit (0, numSlots - 1, slot)];

    if (face == nullptr)
    {
        const auto resource = resourceFor (slot);
        if (resource.data != nullptr && resource.size > 0)
            face = juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size);
    }

    return face;
}

FontCache::Resource FontCache::resourceFor (int)
{
    // The fonts are not embedded yet: every face falls back to the default sans-serif.
    return {};
}

juce::Typeface::Ptr geistFace (int weight)
{
    return FontCache::get().face (FontCache::geistRegular + juce::jlimit (0, 4, weight));
}

juce::Typeface::Ptr plateFace (int index)
{
    return FontCache::get().face (index > 0 ? FontCache::plateBold : FontCache::plateMedium);
}

juce::Typeface::Ptr interFace (int weight)
{
    return FontCache::get().face (FontCache::interRegular + juce::jlimit (0, 3, weight));
}

juce::Typeface::Ptr handFace (bool displayCut)
{
    return FontCache::get().face (displayCut ? FontCache::handwritingDisplay : FontCache::handwriting);
}

juce::Font geist (float height, int weight, bool /*tabular*/)
{
    return makeFont (geistFace (weight), height);
}

juce::Font plateFont (float size, int weight, bool /*tabular*/)
{
    return makeFont (plateFace (weight > 3 ? 1 : 0), 1.355f * size, 0.02f);
}

//==============================================================================
namespace
{
    bool onyxSkin() { return Theme::get().skin == Skin::onyx; }

    // Small sizes are raised a step so that labels and figures stay legible.
    float bumped (float size) { return size < 13.0f ? juce::jmax (size + 1.0f, 11.0f) : size; }

    int index (Weight weight) { return static_cast<int> (weight); }
} // namespace

juce::Font Theme::font (float size, Weight weight)
{
    if (onyxSkin())
        return makeFont (interFace (juce::jlimit (0, 3, index (weight))), juce::jmax (size, 12.5f));

    return geist (1.12f * size, index (weight), false);
}

juce::Font Theme::numeric (float size, Weight weight)
{
    if (onyxSkin())
        return plateFont (bumped (size), index (weight), true);

    return geist (1.08f * bumped (size), index (weight), true);
}

juce::Font Theme::label (float size)
{
    if (onyxSkin())
        return plateFont (bumped (size), 2, false);

    return geist (1.12f * bumped (size), 1, false).withExtraKerningFactor (0.01f);
}

juce::Font Theme::display (float size, float cssWeight)
{
    const int weight = cssWeight < 450.0f ? 0
                     : cssWeight < 550.0f ? 1
                     : cssWeight < 650.0f ? 2
                     : cssWeight < 750.0f ? 3
                                          : 4;
    if (onyxSkin())
        return plateFont (size, weight, false);

    return geist (1.12f * size, weight, false).withExtraKerningFactor (weight >= 3 ? -0.025f : -0.005f);
}

juce::Font Theme::screenLabel (float size)
{
    if (Theme::get().skin == Skin::instrument)
        return geist (1.08f * bumped (size), 1, true);

    return label (size);
}

juce::Font Theme::hand (float size, bool displayCut)
{
    return makeFont (handFace (displayCut), size);
}

juce::Typeface::Ptr Theme::typeface (Weight weight)
{
    if (onyxSkin())
        return plateFace (weight == Weight::extraBold ? 1 : 0);

    return geistFace (index (weight));
}

juce::Font Theme::condensed (float size, Weight weight)
{
    if (onyxSkin())
        return plateFont (size, index (weight), false);

    return font (size, weight);
}

juce::Font Theme::mono (float size, bool bold)
{
    if (onyxSkin())
        return plateFont (bumped (size), bold ? 3 : 2, true);

    return geist (1.08f * bumped (size), bold ? 2 : 0, true);
}

juce::Font Theme::pixel (float size)
{
    if (onyxSkin())
        return plateFont (bumped (size), 2, false);

    return geist (1.08f * bumped (size), 1, false);
}

} // namespace velko
