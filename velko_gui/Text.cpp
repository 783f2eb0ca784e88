/*
 * Lays out text with JUCE, moves glyph origins onto whole physical pixels and draws the result, so
 * text stays sharp when the editor is scaled by odd factors. The one-shot functions run a fixed
 * sequence: fit or lay out in user units, justify, snap, draw. Snapping comes last because
 * justification can shift glyphs by fractions of a pixel. The two cached classes keep snapped
 * glyphs between frames and repeat the layout only when an input or the device transform differs
 * from the stored one. At the end, a separate string helper sets the casing of labels.
 */
#include "velko_gui/Text.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Scratch.h"
#include "velko_gui/SoftwareContext.h"

namespace velko
{

namespace
{
    // Floor for the scale used to build a snapping grid. At 0.25 the grid is already 4 user units
    // wide; a smaller scale would pull glyphs further still from their places, and a scale of zero
    // could not be inverted.
    constexpr float minimumPixelScale = 0.25f;

    /** How far a glyph's origin moves to land on the nearest physical pixel. */
    juce::Point<float> shiftOntoPixel (juce::Point<float> origin, const juce::AffineTransform& toPhysical,
                                       const juce::AffineTransform& toUser)
    {
        // Rounding happens in device space and the result is mapped back, so the shift is in user
        // units. At a scale of 1.5, an x of 3 maps to 4.5, rounds to 5 and returns as 3.33, a
        // shift of 0.33.
        const auto physical = origin.transformedBy (toPhysical);
        const auto snapped = juce::Point<float> (std::round (physical.x), std::round (physical.y)).transformedBy (toUser);
        return snapped - origin;
    }

    // Text width rounded up to a whole unit, so the fit test in fitFont errs towards "too wide": a
    // text of 40.2 units counts as 41 and does not fit a width of 40.5.
    float roundedWidth (const juce::Font& font, const juce::String& text)
    {
        return std::ceil (stringBounds (font, text).getWidth());
    }
} // namespace

namespace text
{
    namespace
    {
        /** One line from (startX, baselineY): its right end there when right-justified,
            its middle when centred; snapped for drawing with `g`. */
        void layOutLine (juce::GlyphArrangement& glyphs, juce::Graphics& g, const juce::Font& font,
                         const juce::String& text, int startX, int baselineY, juce::Justification justification)
        {
            glyphs.addLineOfText (font, text, (float) startX, (float) baselineY);

            // The -1 takes in all glyphs and the true counts whitespace, so trailing spaces push
            // right-justified text to the left. CachedLine::layOut has to measure the same way to
            // give the same pixels.
            const auto width = glyphs.getBoundingBox (0, -1, true).getWidth();
            if (justification.testFlags (juce::Justification::right))
                glyphs.moveRangeOfGlyphs (0, -1, -width, 0.0f);
            else if (justification.testFlags (juce::Justification::horizontallyCentred))
                glyphs.moveRangeOfGlyphs (0, -1, -0.5f * width, 0.0f);

            // Must follow the justification moves: half of an odd width would take glyphs off the
            // grid again.
            snapToPixels (glyphs, g);
        }
    } // namespace
} // namespace text

namespace text
{
    // Tries three fonts in turn and returns the first that will do. The last one may still be too
    // wide, so the caller has to cut the text, as layoutText does.
    juce::Font fitFont (const juce::Font& font, const juce::String& text, float width)
    {
        if (roundedWidth (font, text) <= width)
            return font;

        // Tracking goes first: it costs the least legibility.
        auto fitted = font.withExtraKerningFactor (juce::jmin (font.getExtraKerningFactor(), 0.0f));
        // Measured again without positive tracking; negative tracking is kept, as it already
        // narrows the text. Past the next test, measured is greater than width, so the ratio below
        // is under 1 for a positive width. With 50 measured, a width of 45 gives 90 % of the
        // height, while a width of 30 would give 60 % and is held at 80 %.
        const auto measured = roundedWidth (fitted, text);
        if (measured <= width)
            return fitted;

        // Then the height, but never below 80 %: smaller text is harder to read than
        // text cut at the end.
        return fitted.withHeight (font.getHeight() * juce::jmax (width / measured, 0.8f));
    }

    // Works in user units only and needs no graphics context, so the result does not depend on the
    // surface. Whoever draws it must snap it first, as drawText and CachedText::draw do.
    juce::GlyphArrangement layoutText (const juce::Font& font, const juce::String& text,
                                       juce::Rectangle<float> area, juce::Justification justification,
                                       bool useEllipsis)
    {
        juce::GlyphArrangement glyphs;
        if (text.isEmpty() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
            return glyphs;

        // The line is laid out at the origin, where only its width matters; justifyGlyphs then
        // moves the whole run into the area, both across and down.
        glyphs.addCurtailedLineOfText (fitFont (font, text, area.getWidth()), text, 0.0f, 0.0f,
                                       area.getWidth(), useEllipsis);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(),
                              area.getWidth(), area.getHeight(), justification);
        return glyphs;
    }

    std::optional<juce::AffineTransform> physicalTransform (juce::Graphics& g)
    {
        // The state belongs to the context and changes as the context is saved, restored or
        // transformed. Only a copy of its transform leaves this function, so the result describes
        // the moment of the call.
        const auto* state = detail::softwareState (g);
        if (state == nullptr)
            return std::nullopt;

        return state->transform.getTransform();
    }

    // Each glyph is rounded from its own laid-out position, so errors do not add up along the
    // line; the gap between two neighbours can change by up to a pixel. The transform has to be
    // invertible, since the shift is worked out through its inverse.
    void snapToPixels (juce::GlyphArrangement& glyphs, const juce::AffineTransform& toPhysical)
    {
        const auto toUser = toPhysical.inverted();

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            const auto shift = shiftOntoPixel ({ glyph.getLeft(), glyph.getBaselineY() }, toPhysical, toUser);
            glyphs.moveRangeOfGlyphs (i, 1, shift.x, shift.y);
        }
    }

    void snapToPixels (juce::GlyphArrangement& glyphs, juce::Graphics& g)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

        // Below the floor the real transform is passed over even when it is known. The fallback is
        // a pure scale without the surface's offset: a factor of 2 snaps to half units, a factor
        // of 0.1 is raised to 0.25 and snaps to 4 units.
        if (scale >= minimumPixelScale)
            if (const auto toPhysical = physicalTransform (g))
                return snapToPixels (glyphs, *toPhysical);

        snapToPixels (glyphs, juce::AffineTransform::scale (juce::jmax (scale, minimumPixelScale)));
    }

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, bool useEllipsis)
    {
        // The clip test takes whole pixels, so the area is grown outwards first: 10.4 to 20.6 is
        // tested as 10 to 21, and a partly covered edge still counts as visible.
        if (text.isEmpty() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f
            || ! draw::clipRegionIntersects (g, area.getSmallestIntegerContainer()))
            return;

        auto glyphs = layoutText (g.getCurrentFont(), text, area, justification, useEllipsis);
        snapToPixels (glyphs, g);
        glyphs.draw (g);
    }

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                   juce::Justification justification, bool useEllipsis)
    {
        drawText (g, text, area.toFloat(), justification, useEllipsis);
    }

    void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, int maximumLines, float minimumHorizontalScale)
    {
        // Leaves before any layout work when nothing could show. The fitting further down is
        // JUCE's own, with line breaks and horizontal squeezing; fitFont plays no part here.
        if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0 || ! draw::clipRegionIntersects (g, area))
            return;

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (g.getCurrentFont(), text, (float) area.getX(), (float) area.getY(),
                              (float) area.getWidth(), (float) area.getHeight(), justification,
                              maximumLines, minimumHorizontalScale);
        snapToPixels (glyphs, g);
        glyphs.draw (g);
    }

    void drawSingleLineText (juce::Graphics& g, const juce::String& text, int startX, int baselineY,
                             juce::Justification justification)
    {
        // There is no clip test as in drawText, because the caller gives a starting point and not
        // an area.
        if (text.isEmpty())
            return;

        juce::GlyphArrangement glyphs;
        layOutLine (glyphs, g, g.getCurrentFont(), text, startX, baselineY, justification);
        glyphs.draw (g);
    }

    // At least one slot has to exist, because draw takes layouts.front() without a check; a count
    // of 0 or -3 gives one.
    CachedLine::CachedLine (int count)
        : layouts ((size_t) juce::jmax (1, count))
    {
    }

    void CachedLine::draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, int startX,
                           int baselineY, juce::Justification justification)
    {
        if (text.isEmpty())
            return;

        // The transform includes the offset of the drawing origin, so a line whose component moves
        // is laid out again, even at the same scale. Colour is not compared: the glyphs take the
        // context's colour when they are drawn.
        const auto toPhysical = physicalTransform (g);
        if (! (font == laidOutFont) || baselineY != y || justification.getFlags() != justificationFlags || toPhysical != grid)
        {
            // An empty text marks a slot as stale. It cannot match in the search below, since
            // empty texts have already returned, and the glyph storage stays allocated for the
            // next layout.
            for (auto& layout : layouts)
                layout.text.clear();

            // These four have to be stored before layOut runs, because it reads them from the
            // members and not from arguments.
            laidOutFont = font;
            y = baselineY;
            justificationFlags = justification.getFlags();
            grid = toPhysical;
        }

        // A centred reading starts a pixel further left or right with some digits.
        auto* layout = &layouts.front();
        // Looks for a slot with this text and start, and on the way remembers the one used longest
        // ago. With last uses of 7, 5 and 6 and no match, the second slot is overwritten.
        for (auto& candidate : layouts)
        {
            if (candidate.text == text && candidate.x == startX)
            {
                layout = &candidate;
                break;
            }

            if (candidate.lastUse < layout->lastUse)
                layout = &candidate;
        }

        // True only when the search found no match, as the chosen slot then still holds another
        // text or start.
        if (layout->text != text || layout->x != startX)
            layOut (*layout, g, text, startX);

        // Counting starts at 1, so slots never used, still at 0, are taken before any filled one.
        layout->lastUse = ++uses;
        drawLayout (g, *layout);
    }

    // Fills one slot for the font, baseline, justification and grid that draw has just stored. Any
    // change to layOutLine or to the grid choice in snapToPixels has to be made here too, or
    // cached and uncached lines will differ.
    void CachedLine::layOut (Layout& layout, juce::Graphics& g, const juce::String& text, int startX)
    {
        // layOutLine's steps, with the same arithmetic in the same order (so the same
        // pixels), into storage kept from layout to layout: JUCE's glyph arrangement
        // takes new blocks for every line it lays out.
        struct Positions
        {
            juce::Array<int> glyphIndices;
            juce::Array<float> offsets;
        };
        static ScratchPool<Positions> pool;
        const auto positions = pool.lend();
        auto& glyphIndices = positions->glyphIndices;
        auto& offsets = positions->offsets;
        // Both arrays are emptied without giving up their memory, which is what lets a text no
        // longer than earlier ones be laid out without the heap.
        glyphIndices.clearQuick();
        offsets.clearQuick();
        laidOutFont.getGlyphPositions (text, glyphIndices, offsets);

        auto& glyphs = layout.glyphs;
        glyphs.clear();
        glyphs.reserve ((size_t) glyphIndices.size());
        auto character = text.getCharPointer();
        for (int i = 0; i < glyphIndices.size(); ++i)
        {
            const auto c = character.getAndAdvance();
            // The offsets hold one entry more than the glyphs, the last being the end of the line.
            // Offsets of 0, 7 and 12 give two glyphs with advances of 7 and 5.
            const auto from = offsets.getUnchecked (i), to = offsets.getUnchecked (i + 1);
            // Non-breaking spaces and the word joiner are tested by code point, as a general
            // whitespace test may not count them. Marked glyphs are skipped when drawing but still
            // take up width.
            const auto nonBreaking = c == 0x00a0 || c == 0x2007 || c == 0x202f || c == 0x2060;
            glyphs.push_back ({ glyphIndices.getUnchecked (i), (float) startX + from, (float) y, to - from,
                                nonBreaking || juce::CharacterFunctions::isWhitespace (c) });
        }

        juce::Rectangle<float> box;
        // JUCE's union ignores an empty rectangle, so the starting box does not stretch the result
        // to the origin. Glyphs at 10 and 17 with advances of 7 and 5 give a width of 12: a shift
        // of -12 when right-justified and -6 when centred.
        for (const auto& glyph : glyphs)
            box = box.getUnion ({ glyph.x, glyph.y - laidOutFont.getAscent(), glyph.width, laidOutFont.getHeight() });

        const auto justification = juce::Justification (justificationFlags);
        const auto shift = justification.testFlags (juce::Justification::right)                 ? -box.getWidth()
                           : justification.testFlags (juce::Justification::horizontallyCentred) ? -0.5f * box.getWidth()
                                                                                                : 0.0f;
        if (justification.testFlags (juce::Justification::right | juce::Justification::horizontallyCentred))
            for (auto& glyph : glyphs)
                glyph.x += shift;

        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The same choice as in snapToPixels, made from the stored grid so that the glyphs match
        // the key they are cached under.
        const auto toPhysical = scale >= minimumPixelScale && grid.has_value()
                                    ? *grid
                                    : juce::AffineTransform::scale (juce::jmax (scale, minimumPixelScale));
        const auto toUser = toPhysical.inverted();
        for (auto& glyph : glyphs)
        {
            const auto onPixel = shiftOntoPixel ({ glyph.x, glyph.y }, toPhysical, toUser);
            glyph.x += onPixel.x;
            glyph.y += onPixel.y;
        }

        layout.text = text;
        layout.x = startX;
    }

    void CachedLine::drawLayout (juce::Graphics& g, const Layout& layout) const
    {
        // As juce::GlyphArrangement draws glyphs of one font.
        jassert (! laidOutFont.isUnderlined());
        auto& context = g.getInternalContext();
        const auto otherFont = context.getFont() != laidOutFont;
        bool restore = false;

        for (const auto& glyph : layout.glyphs)
        {
            if (glyph.whitespace)
                continue;

            // The state is saved only once a visible glyph needs another font. A line of spaces,
            // or one already in the context's font, leaves the context untouched.
            if (otherFont && ! restore)
            {
                restore = true;
                context.saveState();
                context.setFont (laidOutFont);
            }

            context.drawGlyph (glyph.index, juce::AffineTransform::translation (glyph.x, glyph.y));
        }

        if (restore)
            context.restoreState();
    }

    void CachedText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                           juce::Justification justification, bool useEllipsis)
    {
        if (text.isEmpty() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f
            || ! draw::clipRegionIntersects (g, area.getSmallestIntegerContainer()))
            return;

        const auto& font = g.getCurrentFont();
        const auto toPhysical = physicalTransform (g);
        // Any difference in what shapes or places the glyphs forces a new layout. Colour is left
        // out, so a label that only changes colour is redrawn from the stored glyphs.
        if (! laidOut || text != laidOutText || ! (font == laidOutFont) || area != laidOutArea
            || justification.getFlags() != justificationFlags || useEllipsis != ellipsis || toPhysical != grid)
        {
            glyphs = layoutText (font, text, area, justification, useEllipsis);
            snapToPixels (glyphs, g);
            laidOutText = text;
            laidOutFont = font;
            laidOutArea = area;
            justificationFlags = justification.getFlags();
            ellipsis = useEllipsis;
            grid = toPhysical;
            laidOut = true;
        }

        glyphs.draw (g);
    }
} // namespace text

juce::String printCase (const juce::String& label)
{
    static const juce::StringArray units { "dB", "Hz", "kHz", "dBTP", "LUFS", "LU" };

    const auto caseWord = [] (const juce::String& word) -> juce::String {
        // Needed for the mixed-case units: "kHz" fails the all-capitals test below and would come
        // out as "khz".
        if (units.contains (word)) // case-sensitive
            return word;

        juce::String letters;
        // Only the letters A to Z count towards the length and the capitals test, so "2X" is
        // judged as "X" and kept. A word without letters, such as "-12", passes through
        // lower-casing unchanged.
        for (auto c : word)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                letters += c;

        // Short all-capital abbreviations ("GR", "OUT", "2X") stay as they are.
        if (letters.isNotEmpty() && letters == letters.toUpperCase() && letters.length() < 5)
            return word;

        return word.toLowerCase();
    };

    juce::String result;
    juce::String word;

    // Words are split at single spaces, and an empty word yields an empty string, so two spaces in
    // a row stay two. "OUTPUT GAIN dB" becomes "output GAIN dB": the first word has six letters,
    // the second only four.
    for (auto c : label)
    {
        if (c == ' ')
        {
            result += caseWord (word) + " ";
            word.clear();
        }
        else
        {
            word += c;
        }
    }

    // The last word has no space after it to trigger the conversion, so it is converted here.
    return result + caseWord (word);
}

} // namespace velko
