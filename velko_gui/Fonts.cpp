/*
 * Loads each embedded typeface on demand and turns a size, a weight and the current skin into a
 * JUCE font. The Theme methods that return fonts choose a face and scale the size, and all end in
 * makeFont, the one step that copes with a null face. Faces come from FontCache, a lazily created
 * single instance holding one typeface per slot. Where digits must line up, the cached face is
 * wrapped in another that rewrites glyph offsets but draws the same glyphs. Nothing here locks, so
 * the shared cache depends on its callers staying on one thread.
 */
#include "velko_gui/Fonts.h"
#include <VelkoAssets.h>

namespace velko
{

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerningFactor)
{
    auto font = typeface != nullptr
                    ? juce::Font (typeface).withHeight (height)
                    : juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);

    // The factor is a proportion of the font height: 0.02 at height 16 adds about 0.3 pixels after
    // each character.
    return extraKerningFactor != 0.0f ? font.withExtraKerningFactor (extraKerningFactor) : font;
}

juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    // The count of -1 takes in every glyph, and the true counts whitespace; with false, a trailing
    // space would not widen the box.
    return arrangement.getBoundingBox (0, -1, true);
}

//==============================================================================
namespace
{
    /** A face whose digits all advance by the widest digit's advance, each centred in
        that cell; every other character keeps its own advance and kerning. */
    class TabularFigures : public juce::Typeface
    {
    public:
        // `proportional` must not be null. The Typeface base is built before the members, so the
        // name and style are read before the pointer is moved into `base`.
        explicit TabularFigures (juce::Typeface::Ptr proportional)
            : juce::Typeface (proportional->getName(), proportional->getStyle()),
              base (std::move (proportional))
        {
            // Each digit is measured alone, so no kerning between neighbours enters the cell
            // width.
            for (juce::juce_wchar digit = '0'; digit <= '9'; ++digit)
                cell = juce::jmax (cell, base->getStringWidth (juce::String::charToString (digit)));
        }

        // Vertical metrics pass through unchanged, so swapping a face for its tabular one moves
        // text only sideways.
        float getAscent() const override { return base->getAscent(); }
        float getDescent() const override { return base->getDescent(); }
        float getHeightToPointsFactor() const override { return base->getHeightToPointsFactor(); }
        bool isHinted() const override { return base->isHinted(); }

        float getStringWidth (const juce::String& text) override
        {
            // Measured through getGlyphPositions, so the width agrees with where the glyphs are
            // placed; the last offset is the end of the text.
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            getGlyphPositions (text, glyphs, offsets);
            return offsets.isEmpty() ? 0.0f : offsets.getLast();
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            juce::Array<float> natural;
            base->getGlyphPositions (text, glyphs, natural);
            xOffsets.clearQuick();

            // The embedded faces map one character to one glyph (no ligatures), so the
            // glyphs follow the text's characters.
            if (glyphs.size() != text.length() || natural.size() != glyphs.size() + 1)
            {
                // Without a one-to-one match the digits cannot be told from the glyphs, so the
                // text keeps its proportional spacing.
                xOffsets = natural;
                return;
            }

            float x = natural.isEmpty() ? 0.0f : natural.getFirst();
            auto character = text.getCharPointer();

            for (int i = 0; i < glyphs.size(); ++i)
            {
                // The distance to the next offset includes any kerning. For a digit that kerning
                // only shifts the centring, as the pen still moves by a whole cell.
                const auto advance = natural[i + 1] - natural[i];
                // getAndAdvance has to run once per glyph, digit or not, to keep `character` in
                // step with `i`.
                if (juce::CharacterFunctions::isDigit (character.getAndAdvance()))
                {
                    // With a cell of 0.6 and an advance of 0.4, a digit at x = 0 is drawn at 0.1
                    // and the next character starts from 0.6.
                    xOffsets.add (x + 0.5f * (cell - advance));
                    x += cell;
                }
                else
                {
                    xOffsets.add (x);
                    x += advance;
                }
            }

            // The closing offset keeps one more offset than glyphs, which getStringWidth reads as
            // the width.
            xOffsets.add (x);
        }

        // Glyph numbers are the base face's own, so its outlines can be used as they are.
        bool getOutlineForGlyph (int glyph, juce::Path& path) override { return base->getOutlineForGlyph (glyph, path); }

        juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
        {
            return base->getEdgeTableForGlyph (glyph, transform, fontHeight);
        }

    private:
        juce::Typeface::Ptr base;
        float cell = 0.0f;
    };
} // namespace

FontCache* FontCache::instance = nullptr;

FontCache& FontCache::get()
{
    // The DeletedAtShutdown base has JUCE delete the object at shutdown, so nobody else may own or
    // delete it.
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
    {
        tabularFaces[(size_t) slot] = nullptr;
        faces[(size_t) slot] = nullptr;
    }
}

juce::Typeface::Ptr FontCache::tabularFace (int slot)
{
    auto& tabular = tabularFaces[(size_t) juce::jlimit (0, numSlots - 1, slot)];

    // If the plain face is empty the entry stays null, so a later request tries both again.
    if (tabular == nullptr)
        if (auto proportional = face (slot))
            tabular = new TabularFigures (proportional);

    return tabular;
}

juce::Typeface::Ptr FontCache::face (int slot)
{
    jassert (slot >= 0 && slot < numSlots);
    // The clamp only keeps the array access in bounds; resourceFor gets the raw slot and has no
    // file for one out of range.
    auto& face = faces[(size_t) juce::jlimit (0, numSlots - 1, slot)];

    if (face == nullptr)
    {
        const auto resource = resourceFor (slot);
        if (resource.data != nullptr && resource.size > 0)
            face = juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size);
    }

    return face;
}

FontCache::Resource FontCache::resourceFor (int slot)
{
    // Entries must follow the order of FontCache::Slot, since the slot number is the index: slot
    // 5, plateMedium, finds RobotoCondensedMedium.
    static const std::array<Resource, numSlots> resources {
        Resource { VelkoAssets::GeistRegular_ttf, VelkoAssets::GeistRegular_ttfSize },
        Resource { VelkoAssets::GeistMedium_ttf, VelkoAssets::GeistMedium_ttfSize },
        Resource { VelkoAssets::GeistSemiBold_ttf, VelkoAssets::GeistSemiBold_ttfSize },
        Resource { VelkoAssets::GeistBold_ttf, VelkoAssets::GeistBold_ttfSize },
        Resource { VelkoAssets::GeistExtraBold_ttf, VelkoAssets::GeistExtraBold_ttfSize },
        Resource { VelkoAssets::RobotoCondensedMedium_ttf, VelkoAssets::RobotoCondensedMedium_ttfSize },
        Resource { VelkoAssets::RobotoCondensedBold_ttf, VelkoAssets::RobotoCondensedBold_ttfSize },
        Resource { VelkoAssets::InterRegular_ttf, VelkoAssets::InterRegular_ttfSize },
        Resource { VelkoAssets::InterMedium_ttf, VelkoAssets::InterMedium_ttfSize },
        Resource { VelkoAssets::InterSemiBold_ttf, VelkoAssets::InterSemiBold_ttfSize },
        Resource { VelkoAssets::InterBold_ttf, VelkoAssets::InterBold_ttfSize },
        Resource { VelkoAssets::SedgwickAveRegular_ttf, VelkoAssets::SedgwickAveRegular_ttfSize },
        Resource { VelkoAssets::SedgwickAveDisplayRegular_ttf, VelkoAssets::SedgwickAveDisplayRegular_ttfSize },
    };

    return slot >= 0 && slot < numSlots ? resources[(size_t) slot] : Resource {};
}

juce::Typeface::Ptr geistFace (int weight)
{
    // Adding the weight to the first slot relies on the five Geist slots being consecutive,
    // lightest first; weight 7 clamps to 4, geistExtraBold.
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

juce::Font geist (float height, int weight, bool tabular)
{
    if (tabular)
        return makeFont (FontCache::get().tabularFace (FontCache::geistRegular + juce::jlimit (0, 4, weight)), height);

    return makeFont (geistFace (weight), height);
}

juce::Font plateFont (float size, int weight, bool /*tabular*/)
{
    // Size 12 gives a height of 16.26.
    return makeFont (plateFace (weight > 3 ? 1 : 0), 1.355f * size, 0.02f);
}

//==============================================================================
namespace
{
    bool onyxSkin() { return Theme::get().skin == Skin::onyx; }

    // Small sizes are raised a step so that labels and figures stay legible.
    float bumped (float size) { return size < 13.0f ? juce::jmax (size + 1.0f, 11.0f) : size; }

    // The enumerator's value serves directly as the weight step, so Weight must run from lightest
    // to boldest like the slots.
    int index (Weight weight) { return static_cast<int> (weight); }
} // namespace

juce::Font Theme::font (float size, Weight weight)
{
    // Inter has four faces here, so a step of 4 falls back to interBold. Heights below 12.5 are
    // raised to it.
    if (onyxSkin())
        return makeFont (interFace (juce::jlimit (0, 3, index (weight))), juce::jmax (size, 12.5f));

    return geist (1.12f * size, index (weight), false);
}

juce::Font Theme::numeric (float size, Weight weight)
{
    if (onyxSkin())
        return plateFont (bumped (size), index (weight), true);

    // Size 9 is bumped to 10, then lifted to the floor of 11, giving a height of 11.88.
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
    // Cuts lie midway between the CSS hundreds, so 600 gives step 2, and a value exactly on a cut,
    // such as 450, takes the heavier step.
    const int weight = cssWeight < 450.0f   ? 0
                       : cssWeight < 550.0f ? 1
                       : cssWeight < 650.0f ? 2
                       : cssWeight < 750.0f ? 3
                                            : 4;
    if (onyxSkin())
        return plateFont (size, weight, false);

    // Heavier steps are tightened more: size 20 at CSS weight 700 is 22.4 high with a kerning
    // factor of -0.025.
    return geist (1.12f * size, weight, false).withExtraKerningFactor (weight >= 3 ? -0.025f : -0.005f);
}

juce::Font Theme::screenLabel (float size)
{
    // Only the instrument skin gets digits of equal width here; the others share label's choice.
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
    // Under onyx this is the plate face, while font() uses Inter, so the two are not
    // interchangeable there.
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

    // Tabular digits keep a changing figure from shifting sideways; letters stay proportional.
    return geist (1.08f * bumped (size), bold ? 2 : 0, true);
}

juce::Font Theme::pixel (float size)
{
    if (onyxSkin())
        return plateFont (bumped (size), 2, false);

    // Same face and weight as label, but scaled by 1.08 rather than 1.12 and without the added
    // kerning.
    return geist (1.08f * bumped (size), 1, false);
}

} // namespace velko
