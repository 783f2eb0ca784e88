/*
 * Checks how text is cased, fitted to a width, placed on physical pixels and drawn. A text that is
 * too wide first loses positive tracking, then shrinks to no less than 80 % of its height, and is
 * cut after that. Snapping works on glyphs already laid out and needs the graphics context, since
 * the context's transform decides where the pixels are. The tests take these steps one by one,
 * then compare whole renders, count allocations for the cached line, and repeat the snapping check
 * in a real window.
 */
#include "support/AllocationCounter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RendererAllocations.h"
#include "support/gui/WindowTest.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"
#include <gtest/gtest.h>

namespace text = velko::text;

// Each word is judged on its own, and the spaces between words come through as they were, doubled
// or leading ones included.
TEST (PrintCase, LowerCasesWordsButKeepsUnitsAndShortAbbreviations)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Attack", "attack" },
        { "GR", "GR" },
        { "dB", "dB" },
        { "LUFS", "LUFS" },
        { "OUT", "OUT" },
        { "BYPASS", "bypass" }, // six letters: a word, not an abbreviation
        { "Db", "db" },         // units compare exactly
        { "-12.5", "-12.5" },   // no letters at all
        { "2X", "2X" },         // its letters are capitals
        { "dB,", "db," },       // a unit compares as a whole word
        { "Gain dB", "gain dB" },
        { "Low Mid GR", "low mid GR" },
        { "kHz Hz dBTP LU", "kHz Hz dBTP LU" },
        { "  Two  Spaces ", "  two  spaces " },
        { "HOLD", "HOLD" }, // four letters
        { "", "" },
    };

    for (const auto& [label, expected] : cases)
        EXPECT_EQ (velko::printCase (juce::CharPointer_UTF8 (label)), juce::String (juce::CharPointer_UTF8 (expected)))
            << "label \"" << label << "\"";
}

namespace
{
// Its only dot is the fourteenth of 18 characters. The ellipsis test relies on that: half the
// width must cut the text before the dot.
const juce::String sample { "Threshold -24.0 dB" };

// Rounded up, so that a text given this width is sure to fit.
float widthOf (const juce::Font& font, const juce::String& s)
{
    return std::ceil (velko::stringBounds (font, s).getWidth());
}
} // namespace

TEST (TextFit, AFittingTextKeepsItsFont)
{
    const auto font = velko::makeFont (nullptr, 20.0f, 0.05f);
    // The tightest width that still fits: neither the height nor the tracking may be touched here.
    const auto fitted = text::fitFont (font, sample, widthOf (font, sample));
    EXPECT_FLOAT_EQ (fitted.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (fitted.getExtraKerningFactor(), 0.05f);
}

TEST (TextFit, PositiveTrackingGoesFirstAndNegativeTrackingStays)
{
    const auto tracked = velko::makeFont (nullptr, 20.0f, 0.08f);
    // Exactly wide enough once the tracking is gone, so dropping it suffices and the height has no
    // reason to change.
    const auto plainWidth = widthOf (tracked.withExtraKerningFactor (0.0f), sample);
    const auto fitted = text::fitFont (tracked, sample, plainWidth);
    EXPECT_FLOAT_EQ (fitted.getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (fitted.getHeight(), 20.0f);

    const auto tight = velko::makeFont (nullptr, 20.0f, -0.03f);
    // Negative tracking already makes the text narrower, so removing it would widen the text. The
    // missing 5 % has to come from the height.
    const auto shrunk = text::fitFont (tight, sample, widthOf (tight, sample) * 0.95f);
    EXPECT_FLOAT_EQ (shrunk.getExtraKerningFactor(), -0.03f);
}

TEST (TextFit, TenPercentTooWideShrinksAboutTenPercentAndTwiceTooWideStopsAtEightyPercent)
{
    const auto font = velko::makeFont (nullptr, 20.0f, 0.04f);
    // Measured without tracking, because fitting removes that first; the ratios below then apply
    // to the height alone.
    const auto untracked = widthOf (font.withExtraKerningFactor (0.0f), sample);

    const auto tenPercent = text::fitFont (font, sample, untracked / 1.1f);
    EXPECT_FLOAT_EQ (tenPercent.getExtraKerningFactor(), 0.0f);
    // 20 / 1.1 is about 18.18.
    EXPECT_NEAR (tenPercent.getHeight(), 20.0f / 1.1f, 0.05f);
    // One unit of leeway, since glyph widths need not shrink in exact proportion to the height.
    EXPECT_LE (velko::stringBounds (tenPercent, sample).getWidth(), untracked / 1.1f + 1.0f);

    const auto twice = text::fitFont (font, sample, untracked / 2.0f);
    // Fitting fully would take a height of 10, but the floor is 0.8 * 20 = 16.
    EXPECT_FLOAT_EQ (twice.getHeight(), 16.0f);
}

TEST (TextFit, WhatStillDoesNotFitIsCutWithAnEllipsisOnlyWhenAsked)
{
    const auto font = velko::makeFont (nullptr, 20.0f);
    // At the 80 % floor the text still needs about 0.8 of its full width and has 0.5, so roughly
    // three eighths must be cut.
    const juce::Rectangle<float> area { 10.0f, 5.0f, widthOf (font, sample) / 2.0f, 30.0f };

    for (bool ellipsis : { false, true })
    {
        SCOPED_TRACE (ellipsis ? "with ellipsis" : "without");
        auto glyphs = text::layoutText (font, sample, area, juce::Justification::centredLeft, ellipsis);
        // Fatal on failure, because the glyphs are indexed below.
        ASSERT_GT (glyphs.getNumGlyphs(), 0);
        EXPECT_LT (glyphs.getNumGlyphs(), sample.length());
        EXPECT_NEAR (glyphs.getBoundingBox (0, 1, true).getHeight(), 16.0f, 0.01f); // 80 % of 20
        // The ellipsis counts towards the width too: it has to fit inside the area and not follow
        // after it.
        EXPECT_LE (glyphs.getBoundingBox (0, -1, false).getRight(), area.getRight() + 0.5f);

        const auto last = glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getCharacter();
        EXPECT_EQ (last == '.', ellipsis); // the sample has a dot only after the cut
    }
}

TEST (TextSnap, TheContextTellsItsTransformToPhysicalPixels)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    // The scale is set first, so the origin that follows is in scaled units: (10, 20) maps to (15
    // * 1.37, 23 * 1.37) = (20.55, 31.51).
    g.addTransform (juce::AffineTransform::scale (1.37f));
    g.setOrigin ({ 5, 3 });

    const auto transform = text::physicalTransform (g);
    ASSERT_TRUE (transform.has_value());
    const auto mapped = juce::Point<float> (10.0f, 20.0f).transformedBy (*transform);
    EXPECT_NEAR (mapped.x, 1.37f * 15.0f, 1e-4f);
    EXPECT_NEAR (mapped.y, 1.37f * 23.0f, 1e-4f);
}

TEST (TextSnap, GlyphOriginsLandOnPhysicalPixelsAtEveryScale)
{
    // A content scale and the position of a child component within it.
    struct Case
    {
        float scale;
        juce::Point<int> componentOrigin;
    };
    // At 1.5 the origin (7, 3) lands on (10.5, 4.5), between pixels. Snapping that looked at the
    // scale but not the offset would fail there.
    const Case cases[] = { { 1.0f, { 0, 0 } }, { 1.5f, { 0, 0 } }, { 2.0f, { 0, 0 } }, { 1.5f, { 7, 3 } }, { 1.37f, { 13, 29 } }, { 0.6f, { 11, 5 } } };
    const auto font = velko::makeFont (nullptr, 13.3f, 0.02f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + juce::String (c.scale) + " origin " + c.componentOrigin.toString());
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.scale)); // the editor's content scale
        g.setOrigin (c.componentOrigin);                         // a child component's position

        auto glyphs = text::layoutText (font, "Release 120 ms", { 3.3f, 2.7f, 150.0f, 20.0f },
                                        juce::Justification::centred, false);
        // Comes after layout, because centring puts the glyphs at arbitrary fractions; it changes
        // the glyphs in place.
        text::snapToPixels (glyphs, g);

        const auto toPhysical = *text::physicalTransform (g);
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            // A glyph's origin is its left edge on the baseline, and it is this point that has to
            // be whole once transformed.
            const auto p = juce::Point<float> (glyph.getLeft(), glyph.getBaselineY()).transformedBy (toPhysical);
            EXPECT_NEAR (p.x, std::round (p.x), 2e-3f) << "glyph " << i;
            EXPECT_NEAR (p.y, std::round (p.y), 2e-3f) << "glyph " << i;
        }

        // At scale 2 with whole-pixel positions this is the half-unit grid in user space.
        if (c.scale == 2.0f)
        {
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                EXPECT_FLOAT_EQ (glyphs.getGlyph (i).getLeft() * 2.0f, std::round (glyphs.getGlyph (i).getLeft() * 2.0f));
        }
    }
}

TEST (TextSnap, BelowAQuarterScaleTheGridIsFourUnits)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    // One physical pixel is 10 units wide here. Snapping to that would pull letters far out of
    // place, so the grid stops growing at 4 units, which is one pixel at a quarter scale.
    g.addTransform (juce::AffineTransform::scale (0.1f));

    auto glyphs = text::layoutText (velko::makeFont (nullptr, 30.0f), "Mix 100 %", { 1.3f, 2.2f, 300.0f, 40.0f },
                                    juce::Justification::centredLeft, false);
    text::snapToPixels (glyphs, g);

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        EXPECT_NEAR (std::fmod (glyph.getLeft(), 4.0f), 0.0f, 1e-3f) << "glyph " << i;
        EXPECT_NEAR (std::fmod (glyph.getBaselineY(), 4.0f), 0.0f, 1e-3f) << "glyph " << i;
    }
}

TEST (TextDraw, NothingIsDrawnForEmptyTextsEmptyAreasOrAreasOutsideTheClip)
{
    // The same size and scale as the cases, so an exact comparison is fair.
    const auto blank = testsupport::renderPainting (100, 40, 1.5f, [] (juce::Graphics&) {});

    const std::pair<const char*, std::function<void (juce::Graphics&)>> cases[] = {
        { "outside the clip", [] (juce::Graphics& g) {
             // The clip ends at x = 40 and both texts have areas starting at 50, so no part of
             // them can show.
             g.reduceClipRegion (0, 0, 40, 40);
             text::drawText (g, "Gain", juce::Rectangle<float> (50.0f, 0.0f, 50.0f, 40.0f), juce::Justification::centred, false);
             text::drawFittedText (g, "Gain", { 50, 0, 50, 40 }, juce::Justification::centred, 2);
         } },
        { "empty text", [] (juce::Graphics& g) {
             text::drawText (g, {}, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 40.0f), juce::Justification::centred, true);
             text::drawFittedText (g, {}, { 0, 0, 100, 40 }, juce::Justification::centred, 1);
             text::drawSingleLineText (g, {}, 10, 30);
         } },
        { "empty areas", [] (juce::Graphics& g) {
             text::drawText (g, "Gain", juce::Rectangle<float> (0.0f, 0.0f, 0.0f, 40.0f), juce::Justification::centred, true);
             text::drawText (g, "Gain", juce::Rectangle<int> (0, 0, 100, 0), juce::Justification::centred, true);
             // A negative width counts as empty too.
             text::drawFittedText (g, "Gain", { 0, 0, -5, 40 }, juce::Justification::centred, 1);
         } },
    };

    for (const auto& [what, paint] : cases)
    {
        SCOPED_TRACE (what);
        const auto image = testsupport::renderPainting (100, 40, 1.5f, [&paint] (juce::Graphics& g) {
            // Colour and font are set for every case, so a blank result comes from the text call
            // and not from an unset state.
            g.setColour (juce::Colours::white);
            g.setFont (velko::makeFont (nullptr, 20.0f));
            paint (g);
        });
        EXPECT_TRUE (testsupport::identical (image, blank));
    }

    // The same calls inside the clip do draw: the cases above are not vacuous.
    const auto drawn = testsupport::renderPainting (100, 40, 1.5f, [] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.setFont (velko::makeFont (nullptr, 20.0f));
        // Repeats the first case's text and area without the reduced clip.
        text::drawText (g, "Gain", juce::Rectangle<float> (50.0f, 0.0f, 50.0f, 40.0f), juce::Justification::centred, false);
    });
    EXPECT_FALSE (testsupport::identical (drawn, blank));
}

TEST (TextDraw, SingleLineTextCentresOnOrEndsAtItsStart)
{
    // Draws at x = 100 and returns the bounds of the ink. The text HMH reads the same both ways
    // and has no descenders, so the middle of its ink is the middle of the text.
    const auto inkOf = [] (juce::Justification justification) {
        const auto image = testsupport::renderPainting (200, 40, 1.0f, [justification] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (velko::makeFont (nullptr, 20.0f));
            text::drawSingleLineText (g, "HMH", 100, 30, justification);
        });
        return testsupport::inkBounds (image, juce::Colours::transparentBlack, 40);
    };

    const auto left = inkOf (juce::Justification::left);
    const auto centred = inkOf (juce::Justification::horizontallyCentred);
    const auto right = inkOf (juce::Justification::right);

    // The leeway covers the blank margin each glyph carries beside its ink.
    EXPECT_NEAR (left.getX(), 100, 3);
    EXPECT_NEAR (centred.getCentreX(), 100, 2);
    EXPECT_NEAR (right.getRight(), 100, 3);
    // The same glyphs, only moved, so the ink must be equally wide.
    EXPECT_EQ (left.getWidth(), right.getWidth());
    EXPECT_EQ (left.getBottom(), centred.getBottom()); // vertical flags play no part
}

// Fractional areas at a fractional scale, with one text on a single line and one that may wrap to
// two: each stage has roundings that must repeat.
TEST (TextDraw, DrawingIsDeterministic)
{
    const auto paint = [] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.setFont (velko::makeFont (nullptr, 14.0f));
        text::drawText (g, "Crossover 1.20 kHz", juce::Rectangle<float> (3.3f, 4.1f, 120.0f, 20.0f), juce::Justification::centred, true);
        text::drawFittedText (g, "Attack time of the band", { 0, 24, 80, 40 }, juce::Justification::centred, 2);
    };
    EXPECT_EQ (testsupport::imageHash (testsupport::renderPainting (130, 70, 1.37f, paint)),
               testsupport::imageHash (testsupport::renderPainting (130, 70, 1.37f, paint)));
}

// A reading redrawn frame after frame (a peak, a held reduction) draws what
// drawSingleLineText draws, at any scale, with tracking or without; and laying out a
// new reading allocates nothing once one as long has been laid out.
TEST (TextDraw, CachedLineDrawsAsASingleLineAndLaysOutNewReadingsWithoutAllocating)
{
    const juce::Font fonts[] { velko::plateFont (13.0f, 4, false), velko::makeFont (nullptr, 14.0f) };
    const juce::Justification justifications[] { juce::Justification::left, juce::Justification::horizontallyCentred,
                                                 juce::Justification::right };
    // None is longer than eight characters, the length laid out first in the allocation check
    // below.
    const juce::String readings[] { "-12.4 dB", "0.0", "+3.9  dB", "-inf", "1.2k Hz" };

    for (const auto scale : { 1.0f, 1.37f, 2.0f })
        for (const auto& font : fonts)
            for (const auto justification : justifications)
            {
                // One line serves all five readings in turn, so anything left over from a longer
                // one would show in the next.
                text::CachedLine line (2);
                for (const auto& reading : readings)
                {
                    SCOPED_TRACE (reading + " at " + juce::String (scale) + ", flags " + juce::String (justification.getFlags()));
                    const auto draw = [&] (bool cached) {
                        return testsupport::renderPainting (160, 30, scale, [&] (juce::Graphics& g) {
                            g.setColour (juce::Colours::white);
                            // The cached line is given its font as an argument; the plain call
                            // below uses the font set on the context.
                            if (cached)
                                return line.draw (g, reading, font, 80, 22, justification);
                            g.setFont (font);
                            text::drawSingleLineText (g, reading, 80, 22, justification);
                        });
                    };
                    EXPECT_TRUE (testsupport::identical (draw (false), draw (true)));
                }
            }

    juce::Image image (juce::Image::ARGB, 160, 30, true);
    // Counts the blocks the renderer itself allocates, so that they can be taken off the total.
    testsupport::CountingRenderer context (image, {}, juce::RectangleList<int> (image.getBounds()));
    juce::Graphics g (context);
    text::CachedLine line;
    // Grows the storage first: eight characters, as long as the longest reading. The text differs
    // from all of them, so each one below is really laid out anew.
    line.draw (g, "-88.8 dB", fonts[0], 80, 22, juce::Justification::horizontallyCentred);

    for (const auto& reading : readings)
    {
        // Read before the counter starts, so both counts cover the same draw.
        const auto rendererBefore = context.rendererBlocks();
        const testsupport::ScopedAllocationCounter counter;
        line.draw (g, reading, fonts[0], 80, 22, juce::Justification::horizontallyCentred);
        // If a draw allocates 5 blocks in total and the renderer accounts for 5 of them, the line
        // itself made none.
        EXPECT_EQ (counter.getCount() - (context.rendererBlocks() - rendererBefore), 0u) << reading;
    }
}

//==============================================================================
// In a real window the peer's own graphics context draws: glyphs must land on the
// window's pixels through the editor's scale (run under scripts/xvfb-run.sh).
using WindowedText = testsupport::OnDisplay<>;

TEST_F (WindowedText, GlyphsLandOnTheWindowsPixelsUnderANonIntegerScale)
{
    // Keeps the physical origins of its glyphs from inside paint(), the only place where the
    // window's own context is at hand.
    struct Label : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            auto glyphs = text::layoutText (velko::makeFont (nullptr, 13.0f), "Output -3.5 dB", getLocalBounds().toFloat(),
                                            juce::Justification::centred, false);
            text::snapToPixels (glyphs, g);
            // A context may be unable to tell its transform. The origins then stay empty, and the
            // second assertion below reports it.
            if (const auto toPhysical = text::physicalTransform (g))
                for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                    origins.push_back (juce::Point<float> (glyphs.getGlyph (i).getLeft(), glyphs.getGlyph (i).getBaselineY())
                                           .transformedBy (*toPhysical));
            ++paints;
        }

        std::vector<juce::Point<float>> origins;
        // Counted apart from the origins, so a window that did not paint can be told from one
        // whose context gave no transform.
        int paints = 0;
    };

    juce::Component window;
    juce::Component content;
    Label label;
    window.setBounds (0, 0, 400, 200);
    content.setBounds (0, 0, 400, 200);
    content.setTransform (juce::AffineTransform::scale (1.37f)); // the editor's content scale
    // The label's corner maps to about (23.29, 31.51), off the pixel grid, so the glyphs cannot
    // land on whole pixels by luck of the layout.
    label.setBounds (17, 23, 150, 24);
    window.addAndMakeVisible (content);
    content.addAndMakeVisible (label);
    // Puts the component in a native window with its own peer; until then nothing would ask it to
    // paint.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    // Painting happens through the message loop, so messages are pumped until the first paint, for
    // at most 200 rounds.
    for (int i = 0; i < 200 && label.paints == 0; ++i)
        testsupport::pumpMessages (10);
    window.removeFromDesktop();

    // Both assertions come before the loop, which would pass without checking anything if there
    // were no origins.
    ASSERT_GT (label.paints, 0) << "the window never painted";
    ASSERT_FALSE (label.origins.empty()) << "the window's context did not tell its transform";
    for (const auto& p : label.origins)
    {
        EXPECT_NEAR (p.x, std::round (p.x), 2e-3f);
        EXPECT_NEAR (p.y, std::round (p.y), 2e-3f);
    }
}
