#pragma once

#include "velko_gui/Theme.h"
#include <array>

namespace velko
{

/** A font of the given typeface and height (in pixels, ascent plus descent) with extra
    kerning. JUCE 7 crashes when a font is built from an empty typeface pointer, so an
    empty one (a face that failed to load) gives the default sans-serif at that height. */
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerningFactor = 0.0f);

/** The bounds of `text` laid out as one line at the origin with `font`, trailing
    whitespace included: x from 0, y from -ascent to +descent. */
juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text);

//==============================================================================
/** The embedded typefaces, each parsed from memory on its first request and kept for
    the process. A face whose data fails to parse stays empty and is tried again on the
    next request. Message thread only. */
class FontCache : public juce::DeletedAtShutdown
{
public:
    enum Slot : int
    {
        geistRegular,
        geistMedium,
        geistSemiBold,
        geistBold,
        geistExtraBold,
        plateMedium,
        plateBold,
        interRegular,
        interMedium,
        interSemiBold,
        interBold,
        handwriting,
        handwritingDisplay,
        numSlots
    };

    static FontCache& get();
    ~FontCache() override;

    juce::Typeface::Ptr face (int slot);

    /** The slot's face with all ten digits on one advance, the widest digit's, each
        centred in it: JUCE 7 cannot switch on a face's tabular figures (OpenType tnum),
        so readouts of faces with proportional digits get them this way. */
    juce::Typeface::Ptr tabularFace (int slot);

    /** The embedded file of a slot. */
    struct Resource
    {
        const void* data = nullptr;
        int size = 0;
    };
    static Resource resourceFor (int slot);

private:
    FontCache() = default;
    std::array<juce::Typeface::Ptr, numSlots> faces, tabularFaces;
    static FontCache* instance;
};

juce::Typeface::Ptr geistFace (int weight);     // weight clamped to 0..4
juce::Typeface::Ptr plateFace (int index);      // Roboto Condensed: 0 Medium, 1 Bold
juce::Typeface::Ptr interFace (int weight);     // weight clamped to 0..3
juce::Typeface::Ptr handFace (bool displayCut); // Sedgwick Ave, or its display cut

/** Geist at `height`; with `tabular`, its digits share one advance (see tabularFace). */
juce::Font geist (float height, int weight, bool tabular);

/** The plate face (Bold above weight 3, else Medium) at 1.355 × size with a little
    extra tracking, the face of the onyx skin's labels and readouts. Its figures are
    tabular by design, so `tabular` needs nothing more. */
juce::Font plateFont (float size, int weight, bool tabular);

} // namespace velko
