#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace velko
{

/** Text drawing with every glyph placed on the physical pixel grid.

    The editor scales its content by non-integer factors, so glyphs laid out in
    component units land between device pixels and look soft. These functions lay
    out with the graphics context's current font and colour, then move each glyph's
    left edge and baseline onto the nearest physical pixel of the surface the context
    draws into, and draw.
*/
namespace text
{
    /** One line in `area`: shrunk when it does not fit (see fitFont), then cut at the
        area's width, with an ellipsis when `useEllipsis`. */
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, bool useEllipsis);
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                   juce::Justification justification, bool useEllipsis);

    /** Multi-line fitted text, laid out as JUCE's fitted text is. */
    void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, int maximumLines,
                         float minimumHorizontalScale = 0.0f);

    /** One line starting at (startX, baselineY); right justification ends it at startX,
        horizontal centring centres it there. Vertical flags are ignored. */
    void drawSingleLineText (juce::Graphics& g, const juce::String& text, int startX, int baselineY,
                             juce::Justification justification = juce::Justification::left);

    /** drawSingleLineText for a line drawn again and again: its glyphs are laid out
        and snapped once and drawn from then on until its text, font, place or
        justification, or the pixel grid of the surface, changes. A frame that repaints
        the line then lays nothing out. A line whose text takes turns among several
        values (a reading) keeps the layouts of the last `layouts` texts it showed.
        Laying out a new text allocates nothing once a text as long has been laid out:
        a reading that changes every frame costs no heap. Fonts drawn underlined are not
        supported. */
    class CachedLine
    {
    public:
        explicit CachedLine (int layouts = 1);

        void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, int startX, int baselineY,
                   juce::Justification justification = juce::Justification::left);

        /** A glyph as placed: its origin on the baseline and its advance. */
        struct Glyph
        {
            int index = 0;
            float x = 0.0f, y = 0.0f, width = 0.0f;
            bool whitespace = false;
        };

    private:
        struct Layout
        {
            std::vector<Glyph> glyphs;
            juce::String text;
            int x = 0;
            std::uint64_t lastUse = 0;
        };

        void layOut (Layout& layout, juce::Graphics& g, const juce::String& text, int startX);
        void drawLayout (juce::Graphics& g, const Layout& layout) const;

        std::vector<Layout> layouts;
        std::uint64_t uses = 0;

        // What the layouts were made with: the same for all of them.
        juce::Font laidOutFont;
        int y = 0;
        int justificationFlags = 0;
        std::optional<juce::AffineTransform> grid;
    };

    /** drawText for a label drawn again and again, with the context's current font:
        fitted, laid out and snapped once, and drawn from then on until its text, font,
        area, justification or the pixel grid of the surface changes. */
    class CachedText
    {
    public:
        void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, bool useEllipsis);

    private:
        juce::GlyphArrangement glyphs;
        juce::String laidOutText;
        juce::Font laidOutFont;
        juce::Rectangle<float> laidOutArea;
        int justificationFlags = 0;
        bool ellipsis = false, laidOut = false;
        std::optional<juce::AffineTransform> grid;
    };

    //==============================================================================
    // The steps, for callers that measure and for tests.

    /** The font drawText uses for `text` in `width`: the font itself when the text fits;
        else the font without positive tracking; if that is still too wide, its height
        scaled by width / textWidth, but never below 80 % (the rest is cut). */
    juce::Font fitFont (const juce::Font& font, const juce::String& text, float width);

    /** drawText's glyphs before snapping, or an empty arrangement when nothing is drawn. */
    juce::GlyphArrangement layoutText (const juce::Font& font, const juce::String& text,
                                       juce::Rectangle<float> area, juce::Justification justification,
                                       bool useEllipsis);

    /** The transform from the context's user space to the physical pixels of the
        surface it draws into (the window's or the image's), when the context can tell. */
    std::optional<juce::AffineTransform> physicalTransform (juce::Graphics& g);

    /** Moves each glyph so that its origin (left edge, baseline) maps through
        `toPhysical` onto a whole pixel. */
    void snapToPixels (juce::GlyphArrangement& glyphs, const juce::AffineTransform& toPhysical);

    /** Snaps for drawing with `g`: on its physical grid when it is known; otherwise
        (and for degenerate scales below 0.25) on a grid of 1 / max(scale, 0.25)
        user units from the user-space origin. */
    void snapToPixels (juce::GlyphArrangement& glyphs, juce::Graphics& g);
} // namespace text

/** The casing of the framework's labels: words are lower-cased except the units "dB",
    "Hz", "kHz", "dBTP", "LUFS" and "LU" and short upper-case abbreviations (fewer than
    five letters, e.g. "GR", "OUT"). Spaces are kept exactly as they are. */
juce::String printCase (const juce::String& label);

} // namespace velko
