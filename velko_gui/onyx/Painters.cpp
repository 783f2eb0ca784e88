/*
 * Paints the parts of the onyx skin: glass windows and their text, legends, knobs, keys, lamps,
 * curve handles, lines and badges. Most painters build up a picture from back to front, so the
 * order of their fills decides what stays visible. Text is first laid out, by layoutGlassText or
 * layoutLegend, and then drawn; GlassText, CachedLegend and HandleShape keep that prepared work
 * between paints and redo it when an input it depends on changes. The free functions beside them
 * take the same inputs but prepare everything anew.
 */
#include "velko_gui/onyx/Painters.h"

#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Scratch.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/DropShadows.h"
#include "velko_gui/onyx/OnyxColours.h"

#include <cmath>
#include <optional>

namespace velko::onyx
{

namespace
{
    using juce::Colour;
    using juce::ColourGradient;
    using juce::Path;
    using juce::PathStrokeType;
    using Pt = juce::Point<float>;

    const Colour black = juce::Colours::black;
    const Colour white = juce::Colours::white;
    const Colour transparentBlack = juce::Colours::transparentBlack;

    // lround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3, whatever the
    // rounding mode.
    int roundAway (double v) noexcept { return (int) std::lround (v); }

    float widthOf (const juce::Font& font, const juce::String& text)
    {
        return stringBounds (font, text).getWidth();
    }

    ColourGradient radial (Colour inner, Pt centre, Colour outer, Pt edge)
    {
        // The distance from `centre` to `edge` is the gradient's radius; the direction of `edge`
        // does not matter.
        return { inner, centre, outer, edge, true };
    }

    juce::Rectangle<float> circleAround (Pt centre, float diameter)
    {
        return { centre.x - 0.5f * diameter, centre.y - 0.5f * diameter, diameter, diameter };
    }

    /** The knob's centre on a whole physical pixel of the surface `g` draws into. */
    Pt snapCentre (juce::Graphics& g, Pt centre, float pixelScale)
    {
        // Rounding happens in physical pixels and the result is taken back to logical units. At a
        // plain scale of 2, x = 10.3 becomes 20.6, then 21, then 10.5.
        if (const auto toPhysical = text::physicalTransform (g))
        {
            const auto physical = centre.transformedBy (*toPhysical);
            return Pt (std::round (physical.x), std::round (physical.y)).transformedBy (toPhysical->inverted());
        }

        // Without a transform just the scale is known, so the surface's origin is taken to lie on
        // a whole pixel.
        return { std::round (centre.x * pixelScale) / pixelScale, std::round (centre.y * pixelScale) / pixelScale };
    }
} // namespace

juce::Path diamond (juce::Point<float> centre, float halfDiagonal)
{
    Path p;
    p.startNewSubPath (centre.x, centre.y - halfDiagonal);
    p.lineTo (centre.x + halfDiagonal, centre.y);
    p.lineTo (centre.x, centre.y + halfDiagonal);
    p.lineTo (centre.x - halfDiagonal, centre.y);
    p.closeSubPath();
    return p;
}

juce::Font legendFace (float size, Weight weight)
{
    // The face depends on the current skin, so a layout kept across a skin change would hold the
    // wrong font; CachedLegend compares the skin for that reason.
    return Theme::get().skin == Skin::onyx ? plateFont (size, (int) weight, false) : Theme::font (size, weight);
}

//==============================================================================
juce::ColourGradient nacre (juce::Rectangle<float> area, float alpha)
{
    // The first and last stops share one colour, and alpha multiplies each stop, so fading leaves
    // the bands' positions and colours alone.
    ColourGradient gradient (Colour (0xfff7f7f9).withMultipliedAlpha (alpha), area.getTopLeft(),
                             Colour (0xfff7f7f9).withMultipliedAlpha (alpha), area.getBottomRight(), false);
    const std::pair<double, juce::uint32> stops[] = { { 0.2, 0xffdcdde2 }, { 0.38, 0xfff4f4f6 }, { 0.56, 0xffd4d5da }, { 0.74, 0xfff5f5f7 }, { 0.9, 0xffdedfe4 } };
    for (const auto& [position, argb] : stops)
        gradient.addColour (position, Colour (argb).withMultipliedAlpha (alpha));

    return gradient;
}

// The layers go down in order: a dark rim one pixel outside `area`, the window's gradient, a
// shadow cast inwards, a sheen from the top left, and a tinted line below the glass. Callers
// should leave a pixel around `area` for the rim.
void paintGlass (juce::Graphics& g, juce::Rectangle<float> area, Finish finish)
{
    // Painted again with every frame that repaints around a glass window: the paths are
    // kept and refilled, and the fills set in place (see draw::fillRoundedRectangle).
    const auto& palette = paletteFor (finish);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (black.withAlpha (0.5f));
    draw::fillRoundedRectangle (g, { x - 1.0f, y - 1.0f, std::max (w + 2.0f, 0.0f), std::max (h + 2.0f, 0.0f) }, 3.5f);

    draw::setGradientFill (g, { 0.0f, y }, { 0.0f, y + h }, { { 0.0, palette[Palette::glassTop] }, { 1.0, palette[Palette::glassBottom] } });
    draw::fillRoundedRectangle (g, area, 2.5f);

    {
        // The clip set in this block has to end with it: the tinted line drawn afterwards lies 1.2
        // below the glass and would be cut away.
        const juce::Graphics::ScopedSaveState inside (g);
        struct Paths
        {
            Path glass, frame;
        };
        static ScratchPool<Paths> pool;
        const auto paths = pool.lend();
        auto& [glass, frame] = *paths;
        // The lent paths can still hold an earlier outline, so both are cleared before being
        // filled again.
        glass.clear();
        glass.addRoundedRectangle (area, 2.5f);
        g.reduceClipRegion (glass);

        // A frame around the glass casts its shadow inwards; only the fall-off inside shows.
        frame.clear();
        // The band between this rectangle and the hole is 7 pixels wide on each side, a little
        // more than the shadow's radius of 6.
        frame.addRectangle (x - 8.0f, y - 8.0f, std::max (w + 16.0f, 0.0f), std::max (h + 16.0f, 0.0f));
        frame.addRoundedRectangle (x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f, 3.0f);
        // Even-odd filling turns the inner rounded rectangle into a hole. With non-zero winding
        // the frame would be a solid block and its shadow would cover the glass evenly.
        frame.setUsingNonZeroWinding (false);
        drawShadow (g, frame, black.withAlpha (0.9f), 6, { 0, 2 }, "glass");

        // The sheen has faded out by the point 40% across and down; past it the gradient stays
        // transparent.
        draw::setGradientFill (g, { x, y }, { x + 0.4f * w, y + 0.4f * h }, { { 0.0, white.withAlpha (0.07f) }, { 1.0, white.withAlpha (0.0f) } });
        g.fillRect (area);
    }

    g.setColour (palette[Palette::tint].withAlpha (0.22f));
    draw::drawLine (g, { x + 3.0f, y + h + 1.2f, x + w - 3.0f, y + h + 1.2f }, 0.8f);
}

// Fits the text in up to three tries: as designed, then without letter spacing, then with smaller
// fonts. Each try measures again, so the widths returned belong to the fonts returned.
GlassTextLayout layoutGlassText (juce::Rectangle<float> area, const juce::String& value, float size,
                                 const juce::String& unit, juce::Justification justification)
{
    GlassTextLayout layout;
    layout.valueFont = Theme::numeric (size, Weight::bold);
    layout.unitFont = legendFace (0.72f * size, Weight::semiBold);

    const auto measure = [&] {
        layout.valueWidth = std::ceil (widthOf (layout.valueFont, value));
        // The unit's share includes the gap of 3 before it, which paint adds again when it places
        // the unit. An empty unit takes neither width nor gap.
        const float unitWidth = unit.isEmpty() ? 0.0f : std::ceil (widthOf (layout.unitFont, unit)) + 3.0f;
        layout.totalWidth = layout.valueWidth + unitWidth;
    };

    measure();

    // The second test matters when the area's width is negative: a total of 0 would pass the first
    // test and then be divided by.
    if (layout.totalWidth > area.getWidth() && layout.totalWidth > 0.0f)
    {
        layout.valueFont = layout.valueFont.withExtraKerningFactor (0.0f);
        layout.unitFont = layout.unitFont.withExtraKerningFactor (0.0f);
        measure();

        if (layout.totalWidth > area.getWidth())
        {
            // A room of 90 for a text of 100 gives 0.9; a room of 60 is held at 0.78 to stay
            // legible, and the text then runs past the area.
            const float shrink = std::max (area.getWidth() / layout.totalWidth, 0.78f);
            layout.valueFont = layout.valueFont.withHeight (layout.valueFont.getHeight() * shrink);
            layout.unitFont = layout.unitFont.withHeight (layout.unitFont.getHeight() * shrink);
            // The widths cannot simply be multiplied by `shrink`, because they are rounded up and
            // the gap before the unit keeps its size.
            measure();
        }
    }

    // Whatever lacks the left flag is centred, right justification included.
    layout.x = justification.testFlags (juce::Justification::left) ? area.getX()
                                                                   : area.getCentreX() - 0.5f * layout.totalWidth;
    // This centres the span from ascent to descent: with the centre at 20, an ascent of 10 and a
    // descent of 4, the baseline is 23 and the text reaches from 13 to 27. The value's font
    // decides it, and the unit sits on the same baseline.
    layout.baseline = roundAway (area.getCentreY() + 0.5f * (layout.valueFont.getAscent() - layout.valueFont.getDescent()));
    return layout;
}

void paintGlassText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& value, float size,
                     const juce::String& unit, float alpha, juce::Justification justification, juce::Colour colour)
{
    // A temporary GlassText lays the text out on each call; a widget that repaints often can keep
    // one as a member instead.
    GlassText().paint (g, area, value, size, unit, alpha, justification, colour);
}

void GlassText::paint (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& value, float size,
                       const juce::String& unit, float alpha, juce::Justification justification, juce::Colour colour)
{
    // Colour and alpha are left out because they do not affect the layout, so a fade can repaint
    // without measuring again. The floats are compared exactly: the slightest change lays out
    // anew.
    if (! laidOut || value != laidOutValue || unit != laidOutUnit || area != laidOutArea || size != laidOutSize
        || justification.getFlags() != justificationFlags)
    {
        layout = layoutGlassText (area, value, size, unit, justification);
        laidOutValue = value;
        laidOutUnit = unit;
        laidOutArea = area;
        laidOutSize = size;
        justificationFlags = justification.getFlags();
        laidOut = true;
    }

    g.setColour (colour.withAlpha (alpha));
    valueLine.draw (g, value, layout.valueFont, roundAway (layout.x), layout.baseline);

    if (unit.isNotEmpty())
    {
        g.setColour (Colour (0xffc4c4cc).withAlpha (alpha));
        unitLine.draw (g, unit, layout.unitFont, roundAway (layout.x + layout.valueWidth + 3.0f), layout.baseline);
    }
}

LegendLayout layoutLegend (const juce::String& text, float centreX, float size, float maxWidth)
{
    LegendLayout layout;
    layout.text = text.toUpperCase();
    layout.font = legendFace (size, Weight::bold).withExtraKerningFactor (0.08f);

    // The measured width ends with one letter space of tracking that nothing follows.
    const auto measure = [&] {
        // For a font height of 10 and a factor of 0.08 this takes off 0.8. Left in, it would push
        // a centred legend to the left by half of that.
        layout.width = widthOf (layout.font, layout.text) - layout.font.getHeight() * layout.font.getExtraKerningFactor();
    };

    measure();

    // A maxWidth of 0 or less means no limit.
    if (maxWidth > 0.0f && layout.width > maxWidth)
    {
        layout.font = layout.font.withExtraKerningFactor (0.03f);
        measure();

        if (layout.width > maxWidth)
        {
            // A legend of 70 in a room of 60 is scaled by about 0.86; below 0.8 the height stops
            // shrinking and the legend may run over.
            layout.font = layout.font.withHeight (layout.font.getHeight() * std::max (maxWidth / layout.width, 0.8f));
            measure();
        }
    }

    // Whole-pixel starts keep the text sharp but can shift it by up to half a pixel: centre 50 and
    // width 31 give 34.5, which becomes 35.
    layout.x = roundAway (centreX - 0.5f * layout.width);
    return layout;
}

void paintLegend (juce::Graphics& g, const juce::String& text, float centreX, float baselineY, float size,
                  float alpha, float maxWidth)
{
    paintLegend (g, layoutLegend (text, centreX, size, maxWidth), baselineY, alpha);
}

void paintLegend (juce::Graphics& g, const LegendLayout& layout, float baselineY, float alpha)
{
    g.setFont (layout.font);
    g.setColour (black.withAlpha (0.35f * alpha));
    // The two baselines are rounded separately, so the shadow's distance varies: baseline 20 puts
    // it on 21, one row lower, while 20.6 puts both face and shadow on 21.
    text::drawSingleLineText (g, layout.text, layout.x, roundAway (baselineY + 0.8f));
    g.setColour (Colour (0xfff2f2f5).withAlpha (alpha));
    text::drawSingleLineText (g, layout.text, layout.x, roundAway (baselineY));
}

juce::Rectangle<int> legendBounds (const LegendLayout& layout, float baselineY)
{
    // Glyphs reach a little past their advances and snap to whole pixels; the shadow
    // lies up to a pixel lower.
    const auto& font = layout.font;
    // Puts back the trailing letter space that layoutLegend took off, so that the bounds err on
    // the wide side.
    const auto right = (float) layout.x + layout.width + font.getHeight() * font.getExtraKerningFactor();
    const auto top = (float) roundAway (baselineY) - font.getAscent();
    const auto bottom = (float) roundAway (baselineY + 0.8f) + font.getDescent();
    return juce::Rectangle<float>::leftTopRightBottom ((float) layout.x, top, right, bottom).getSmallestIntegerContainer().expanded (2);
}

void CachedLegend::paint (juce::Graphics& g, const juce::String& text, float centreX, float baselineY, float size,
                          float alpha, float maxWidth)
{
    const auto skin = Theme::get().skin;
    // The skin is part of the test because legendFace picks the font by it. Alpha and the baseline
    // are not, since they are applied while drawing.
    if (! laidOut || text != laidOutText || centreX != laidOutCentre || size != laidOutSize || maxWidth != laidOutMaxWidth
        || skin != laidOutSkin)
    {
        layout = layoutLegend (text, centreX, size, maxWidth);
        laidOutText = text;
        laidOutCentre = centreX;
        laidOutSize = size;
        laidOutMaxWidth = maxWidth;
        laidOutSkin = skin;
        laidOut = true;
    }

    // As paintLegend draws it, and leaving the same font set.
    g.setFont (layout.font);
    g.setColour (black.withAlpha (0.35f * alpha));
    shadowLine.draw (g, layout.text, layout.font, layout.x, roundAway (baselineY + 0.8f));
    g.setColour (Colour (0xfff2f2f5).withAlpha (alpha));
    faceLine.draw (g, layout.text, layout.font, layout.x, roundAway (baselineY));
}

//==============================================================================
void paintPearlKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float value, bool ticks, float hover)
{
    // The lower limit of 0.5 keeps the divisions by the scale below within bounds.
    const float pixelScale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.5f);
    const Pt c = snapCentre (g, centre, pixelScale);
    // The radius becomes a whole number of physical pixels, at least one: 20.3 at a scale of 2 is
    // 40.6, rounded to 41, so R is 20.5. Together with the snapped centre this puts the rim's
    // outermost points on pixel edges.
    const float R = (float) std::max (roundAway (radius * pixelScale), 1) / pixelScale;

    // The sweep covers 270 degrees, so 0.25 gives -67.5 and 0.5 gives 0. Values below 0 or above 1
    // stop at -135 and 135.
    const float degrees = value < 0.0f ? -135.0f : 270.0f * std::min (value, 1.0f) - 135.0f;
    const float angle = juce::degreesToRadians (degrees);
    const Pt direction (std::sin (angle), -std::cos (angle)); // 0 points straight up, clockwise positive
    // `side` is `direction` turned a quarter clockwise, so it points right while the pointer
    // points up. Groove, edge lines and highlight are placed by these two vectors and turn with
    // the value.
    const Pt side (std::cos (angle), std::sin (angle));
    // The height of the knob's visible side: a radius of 30 gives 4.8, and below 18.75 the minimum
    // of 3 applies.
    const float drop = std::max (0.16f * R, 3.0f);
    const Pt topLeft (c.x - R, c.y - R);
    const juce::Rectangle<float> face (topLeft.x, topLeft.y, 2.0f * R, 2.0f * R);
    const auto lowered = face.translated (0.0f, drop);

    if (ticks)
    {
        // Eleven dots, 27 degrees apart, span the pointer's own sweep. Numbers 0, 5 and 10 are the
        // major ones, at -135, 0 and 135 degrees.
        for (int i = 0; i <= 10; ++i)
        {
            const float theta = juce::degreesToRadians (-135.0f + 27.0f * (float) i);
            const bool major = i % 5 == 0;
            g.setColour (Colour (0xffeeeef2).withAlpha (major ? 0.85f : 0.38f));
            g.fillEllipse (circleAround ({ c.x + 1.37f * R * std::sin (theta), c.y + 0.5f * drop - 1.37f * R * std::cos (theta) },
                                         major ? 3.6f : 2.2f));
        }
    }

    {
        Path cast;
        // The ellipse is wider than the knob and shifted right and down, in keeping with light
        // from the upper left.
        cast.addEllipse (c.x + 0.22f * R - 1.05f * R, c.y + 0.42f * R + drop - 0.95f * R, 2.1f * R, 1.9f * R);
        const int blur = roundAway (0.4f * R);
        // The blur radius never goes below 2, however small the knob: R = 20 gives 8, while R = 1
        // rounds to 0 and is raised to 2.
        drawShadow (g, cast, black.withAlpha (0.7f), blur < 3 ? 2 : blur, {}, "knob");
    }

    // Three discs, each smaller and darker than the one before, add up to a contact shadow that
    // deepens towards the knob. They must precede the body, which covers their middle.
    g.setColour (black.withAlpha (0.22f));
    g.fillEllipse (topLeft.x - 1.4f, topLeft.y + drop - 0.6f, std::max (2.0f * R + 3.6f, 0.0f), std::max (2.0f * R + 3.6f, 0.0f));
    g.setColour (black.withAlpha (0.32f));
    g.fillEllipse (topLeft.x - 0.6f, topLeft.y + drop - 0.1f, std::max (2.0f * R + 2.0f, 0.0f), std::max (2.0f * R + 2.0f, 0.0f));
    g.setColour (black.withAlpha (0.55f));
    g.fillEllipse (topLeft.x, topLeft.y + drop + 0.3f, std::max (2.0f * R + 0.6f, 0.0f), std::max (2.0f * R + 0.6f, 0.0f));

    // The cylinder's side, lit from the left.
    {
        ColourGradient body (Colour (0xffd8d8dc), c.x - R, 0.0f, Colour (0xff3e3e44), c.x + R, 0.0f, false);
        body.addColour (0.3, Colour (0xffa4a4aa));
        body.addColour (0.75, Colour (0xff5e5e64));
        Path cylinder;
        cylinder.addEllipse (lowered);
        // The rectangle joins the lowered ellipse to the level of the face's centre; without it
        // the sides would show notches between the two ellipses.
        cylinder.addRectangle (c.x - R, c.y, 2.0f * R, drop);
        g.setGradientFill (body);
        g.fillPath (cylinder);

        g.setGradientFill (ColourGradient::vertical (transparentBlack, c.y, Colour (10, 10, 14).withAlpha (0.45f), c.y + drop + R));
        g.fillEllipse (lowered);
    }

    {
        auto top = radial (Colour (0xfffbfbfc), { c.x - 0.35f * R, c.y - 0.4f * R }, Colour (0xffc2c2c8), { c.x + 0.7f * R, c.y + 0.7f * R });
        top.addColour (0.6, Colour (0xffe4e4e8));
        g.setGradientFill (top);
        // The face hides the upper part of the cylinder, leaving a crescent up to `drop` high
        // along the bottom as the visible side.
        g.fillEllipse (face);
    }

    // The groove along the pointer's axis, cut into the top face.
    const float halfGroove = 0.36f * R;
    {
        // The clips to the disc and then to the strip apply within this block; the edge lines, the
        // rim and the pointer after it are drawn without them.
        const juce::Graphics::ScopedSaveState onFace (g);
        Path disc;
        disc.addEllipse (face);
        g.reduceClipRegion (disc);

        for (const float sign : { -1.0f, 1.0f })
        {
            // Each shade is darkest at a groove edge, 0.36 R from the axis, and fades outwards
            // until 0.5 R. Both come before the groove's floor, which paints over what they leave
            // inside it.
            g.setGradientFill (ColourGradient (Colour (54, 54, 64).withAlpha (0.28f), c + side * (sign * halfGroove),
                                               Colour (44, 44, 54).withAlpha (0.0f), c + side * (sign * 0.5f * R), false));
            g.fillEllipse (face);
        }

        Path strip;
        // The strip runs 2 R both ways from the centre, so its square ends fall outside the disc
        // at every angle and the clip gives it round ends.
        strip.startNewSubPath (c + side * halfGroove + direction * (2.0f * R));
        strip.lineTo (c + side * halfGroove - direction * (2.0f * R));
        strip.lineTo (c - side * halfGroove - direction * (2.0f * R));
        strip.lineTo (c - side * halfGroove + direction * (2.0f * R));
        strip.closeSubPath();

        g.setColour (Colour (36, 36, 44).withAlpha (0.45f));
        // The shifted copy is drawn before the clip narrows to the strip, so the part that sticks
        // out remains as a shadow beside the groove and the floor covers the rest.
        g.fillPath (strip, juce::AffineTransform::translation (1.2f, 2.0f));

        g.reduceClipRegion (strip);

        // From here on the fills use the whole face, but the clip confines them to the groove.
        // Sharing the face's geometry keeps their light fixed while the groove turns beneath it.
        auto floor = radial (white, { c.x - 0.4f * R, c.y - 0.45f * R }, Colour (0xffc6c6cc), { c.x + 0.8f * R, c.y + 0.8f * R });
        floor.addColour (0.45, Colour (0xfff1f1f4));
        g.setGradientFill (floor);
        g.fillEllipse (face);

        ColourGradient sheen (white.withAlpha (0.0f), c.x - R, c.y - R, white.withAlpha (0.0f), c.x + R, c.y + R, false);
        sheen.addColour (0.35, Colour (0xffd9d9df).withAlpha (0.3f));
        sheen.addColour (0.55, white.withAlpha (0.0f));
        sheen.addColour (0.8, Colour (0xffd2d4da).withAlpha (0.26f));
        g.setGradientFill (sheen);
        g.fillEllipse (face);

        const Pt glint (c.x - 0.3f * R, c.y - 0.4f * R);
        // The glint fades to nothing at 0.55 R from its centre, which lies up and to the left.
        g.setGradientFill (radial (white.withAlpha (0.95f), glint, white.withAlpha (0.0f), glint.translated (0.55f * R, 0.0f)));
        g.fillEllipse (face);
    }

    // By Pythagoras the groove's edge meets the rim at sqrt (1 - 0.36 * 0.36) R, about 0.933 R, or
    // 18.7 for R = 20. The lines thus end on the rim without a clip.
    const float halfChord = std::sqrt (std::max (R * R - halfGroove * halfGroove, 0.0f));
    g.setColour (white.withAlpha (0.7f));

    for (const float sign : { -1.0f, 1.0f })
    {
        const Pt edge = c + side * (sign * halfGroove);
        g.drawLine ({ edge + direction * halfChord, edge - direction * halfChord }, 1.0f);
    }

    // A hover of 1 raises the rim's alpha from 0.45 to 0.6; values between give a gradual change.
    g.setColour (Colour (40, 40, 48).withAlpha (0.45f + 0.15f * hover));
    g.drawEllipse (topLeft.x + 0.5f, topLeft.y + 0.5f, std::max (2.0f * R - 1.0f, 0.0f), std::max (2.0f * R - 1.0f, 0.0f), 1.0f);

    // The pointer, with its soft edge and a highlight along its left side.
    {
        Path pointer;
        pointer.startNewSubPath (c + direction * (0.14f * R));
        pointer.lineTo (c + direction * (R - 2.6f));
        // The minimum of 2.4 applies up to a radius of about 21.8. For R = 20 the line runs from
        // 2.8 to 17.4 from the centre, and the wider stroke under it shows 0.7 on each side.
        const float width = std::max (0.11f * R, 2.4f);
        g.setColour (Colour (20, 20, 26).withAlpha (0.25f));
        g.strokePath (pointer, PathStrokeType (width + 1.4f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (Colour (0xff0c0c0e));
        g.strokePath (pointer, PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded));

        // The minus sign puts the highlight on the left when the pointer is up; 0.9 beyond half
        // the width places it just outside the black line.
        const Pt offset = side * -(0.5f * width + 0.9f);
        g.setColour (white.withAlpha (0.6f));
        g.drawLine ({ c + offset + direction * (0.16f * R), c + offset + direction * (R - 3.6f) }, 0.7f);
    }
}

// A pressed key is shown by a face moved down 0.8 and slightly narrower, darker colours and a
// shadow of half the strength. The dark frame around it stays where it is, so the face seems to
// sink into it.
void paintPearlKey (juce::Graphics& g, juce::Rectangle<float> area, const juce::Path& icon, bool down, float hover)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    Path shadowShape;
    shadowShape.addRectangle (x + 1.5f, y + 3.0f, w, h);
    drawShadow (g, shadowShape, black.withAlpha (down ? 0.4f : 0.8f), 3, {}, "key");

    g.setColour (Colour (0xff0b0b0d));
    g.fillRect (x - 1.5f, y - 1.5f, std::max (w + 3.0f, 0.0f), std::max (h + 3.0f, 0.0f));

    const auto face = down ? juce::Rectangle<float> (x + 0.5f, y + 0.8f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f))
                           : area;
    ColourGradient faceFill (Colour (down ? 0xffd0d0d6 : 0xffffffff), face.getTopLeft(),
                             Colour (down ? 0xff8a8a92 : 0xffa6a6ae), face.getBottomRight(), false);
    // Hover brightens just the middle stop, which lifts the face while its corners keep their
    // contrast.
    faceFill.addColour (0.5, Colour (down ? 0xffc4c4ca : 0xffe8e8ec).brighter (0.08f * hover));
    g.setGradientFill (faceFill);
    g.fillRect (face);

    const float fx = face.getX(), fy = face.getY(), fw = face.getWidth(), fh = face.getHeight();
    g.setColour (white.withAlpha (down ? 0.4f : 0.9f));
    // Left and top edges are light, right and bottom ones dark, for light from the upper left. The
    // insets of 0.5 keep each one-pixel line within the edge it follows.
    g.drawLine (fx + 0.5f, fy + fh, fx + 0.5f, fy + 0.5f, 1.0f);
    g.drawLine (fx + 0.5f, fy + 0.5f, fx + fw, fy + 0.5f, 1.0f);
    g.setColour (Colour (60, 60, 70).withAlpha (0.6f));
    g.drawLine (fx + fw - 0.5f, fy, fx + fw - 0.5f, fy + fh - 0.5f, 1.0f);
    g.drawLine (fx + fw - 0.5f, fy + fh - 0.5f, fx, fy + fh - 0.5f, 1.0f);

    const float inset = 0.17f * fw;
    const juce::Rectangle<float> box (fx + inset, fy + inset, std::max (fw - 2.0f * inset, 0.0f), std::max (fh - 2.0f * inset, 0.0f));
    const float s = std::min (box.getWidth(), box.getHeight()) / 24.0f;
    // strokePath strokes the path after transforming it, so a width given to it stays in
    // pixels: the icon's 2-unit line is scaled here, to stay in proportion with the key.
    g.setColour (Colour (0xff141416));
    g.strokePath (icon, PathStrokeType (2.0f * s, PathStrokeType::curved, PathStrokeType::rounded),
                  juce::AffineTransform::scale (s).translated (box.getCentre() - Pt (12.0f * s, 12.0f * s)));
}

namespace
{
    void paintLamp (juce::Graphics& g, Pt c, float size, std::optional<Colour> glow, const ColourGradient& lens)
    {
        g.setColour (black.withAlpha (0.6f));
        g.fillEllipse (circleAround ({ c.x, c.y + 1.0f }, 2.8f * size));
        g.setColour (Colour (0xffb9b9be));
        g.fillEllipse (circleAround (c, 2.6f * size));

        // The glow goes over the metal ring but under the lens, so it lights the surroundings
        // without washing out the lens. It ends in the same colour at zero alpha, so its hue holds
        // while it fades.
        if (glow.has_value())
        {
            g.setGradientFill (radial (*glow, c, glow->withAlpha (0.0f), c.translated (3.5f * size, 0.0f)));
            g.fillEllipse (circleAround (c, 7.0f * size));
        }

        g.setGradientFill (lens);
        g.fillEllipse (circleAround (c, 2.0f * size));
    }

    ColourGradient lensGradient (Pt c, float size, Colour inner, Colour middle, Colour outer)
    {
        // The bright spot sits one pixel up and left of the centre whatever the size, which makes
        // the lens look domed.
        auto lens = radial (inner, { c.x - 1.0f, c.y - 1.0f }, outer, { c.x + size, c.y + size });
        lens.addColour (0.4, middle);
        return lens;
    }
}

void paintLed (juce::Graphics& g, juce::Point<float> centre, bool on, float size)
{
    if (on)
        paintLamp (g, centre, size, white.withAlpha (0.45f),
                   lensGradient (centre, size, white, Colour (0xffe8e8ec), Colour (0xff9a9aa2)));
    else
        paintLamp (g, centre, size, std::nullopt,
                   lensGradient (centre, size, Colour (0xff58585e), Colour (0xff2c2c30), Colour (0xff141416)));
}

void paintClipLed (juce::Graphics& g, juce::Point<float> centre, float size)
{
    const auto clip = colours::clip;
    paintLamp (g, centre, size, clip.withAlpha (0.5f),
               lensGradient (centre, size, clip.brighter (0.6f), clip, clip.darker (0.4f)));
}

//==============================================================================
void HandleShape::build (juce::Point<float> centre, Handle kind, float size, bool hot, float pixelScale)
{
    // Prepares the three fills that paint lays on top of each other: dark body, light ring, pip. A
    // hot handle has its outlines enlarged by 1.2 around the same centre.
    const float m = hot ? 1.2f : 1.0f;
    body.clear();
    ring.clear();
    pip.clear();

    // The ring is stroked as Graphics::strokePath strokes, to the surface's accuracy.
    Path outline;
    if (kind == Handle::diamond)
    {
        // The diamond is designed for size 6.5, where u is 1 and the half diagonals are 8 for the
        // body, 6.5 for the ring and 3.2 for the pip. Other sizes scale all three alike.
        const float u = size / 6.5f;
        body = diamond (centre, 8.0f * u * m);
        outline = diamond (centre, 6.5f * u * m);
        pip = diamond (centre, 3.2f * u * m);
        pipFill = nacre (circleAround (centre, 7.0f * u), 1.0f);
    }
    else
    {
        const float r = m * size;
        body.addEllipse (circleAround (centre, 2.0f * (r + 1.0f)));
        outline.addEllipse (circleAround (centre, 2.0f * r));
        pip.addEllipse (circleAround (centre, 1.16f * r));
        pipFill = nacre (circleAround (centre, 1.16f * r), 1.0f);
    }

    PathStrokeType (1.5f).createStrokedPath (ring, outline, {}, pixelScale);

    builtCentre = centre;
    builtKind = kind;
    builtSize = size;
    builtHot = hot;
    builtScale = pixelScale;
    built = true;
}

void HandleShape::paint (juce::Graphics& g, juce::Point<float> centre, Handle kind, float size, bool hot)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The scale belongs to the test because the ring's curves were flattened to suit it; on a
    // finer surface the old outline could show corners.
    if (! built || centre != builtCentre || kind != builtKind || size != builtSize || hot != builtHot
        || pixelScale != builtScale)
        build (centre, kind, size, hot, pixelScale);

    g.setColour (colours::stone);
    g.fillPath (body);
    g.setColour (colours::pearlBright);
    g.fillPath (ring);
    g.setFillType (pipFill);
    g.fillPath (pip);
}

void paintHandle (juce::Graphics& g, juce::Point<float> centre, Handle kind, float size, bool hot,
                  const juce::String& label, float fontSize)
{
    // An unlabelled handle goes through a temporary HandleShape and gets a pip. With a label the
    // text takes the pip's place and the outlines are drawn directly.
    if (label.isEmpty())
    {
        HandleShape().paint (g, centre, kind, size, hot);
        return;
    }

    const float m = hot ? 1.2f : 1.0f;

    if (kind == Handle::diamond)
    {
        const float u = size / 6.5f;
        g.setColour (colours::stone);
        g.fillPath (diamond (centre, 8.0f * u * m));
        g.setColour (colours::pearlBright);
        g.strokePath (diamond (centre, 6.5f * u * m), PathStrokeType (1.5f));
    }
    else
    {
        const float r = m * size;
        g.setColour (colours::stone);
        g.fillEllipse (circleAround (centre, 2.0f * (r + 1.0f)));
        g.setColour (colours::pearlBright);
        g.drawEllipse (circleAround (centre, 2.0f * r), 1.5f);
    }

    // A fontSize of 0 or less asks for the default, twice the handle's size.
    const float fs = fontSize > 0.0f ? fontSize : 2.0f * size;
    g.setColour (colours::pearl);
    g.setFont (legendFace (fs, Weight::bold));
    // The box is larger than the handle, 4 by 3 font sizes, since it serves to centre the label
    // and not to limit it.
    text::drawText (g, label, juce::Rectangle<float> (4.0f * fs, 3.0f * fs).withCentre ({ centre.x, centre.y + 0.5f }),
                    juce::Justification::centred, false);
}

void paintDottedLine (juce::Graphics& g, juce::Line<float> line, float alpha)
{
    const float pattern[] = { 1.0f, 5.0f };
    g.setColour (colours::pearl.withAlpha (alpha));
    g.drawDashedLine (line, pattern, 2, 1.0f);
}

void paintDashedRule (juce::Graphics& g, juce::Line<float> line, float alpha, float dash, float gap)
{
    constexpr float thickness = 1.2f;
    const float pattern[] = { dash, gap };
    g.setColour (colours::pearl.withAlpha (alpha));

    // The comparison is exact: a line off its axis by the smallest amount takes the general route,
    // because the rectangles below cannot slant.
    const bool horizontal = line.getStartY() == line.getEndY(), vertical = line.getStartX() == line.getEndX();
    if (! (horizontal || vertical))
    {
        g.drawDashedLine (line, pattern, 2, thickness);
        return;
    }

    // Along an axis each dash is the rectangle Graphics::drawDashedLine would build as a
    // path, at the same places: filled as a rectangle it needs no path and no edge table.
    const auto delta = (line.getEnd() - line.getStart()).toDouble();
    const auto length = delta.getDistanceFromOrigin();
    // Very short lines draw nothing, which also keeps a zero length out of the division below.
    if (length < 0.1)
        return;

    int n = 0;
    // `along` is a fraction of the line. With length 10, dash 4 and gap 3 it goes 0.4, 0.7, 1.1,
    // so dashes cover 0 to 4 and 7 to 10, the last one cut at the end. The pattern's sum must be
    // above zero for the loop to finish.
    for (double along = 0.0; along < 1.0;)
    {
        const auto dashStart = along;
        along += pattern[n] / length;
        n = (n + 1) % 2;

        // n has already moved on, so 1 means that the piece just passed was a dash and 0 that it
        // was a gap.
        if ((n & 1) == 0)
            continue;

        const auto a = line.getStart() + (delta * dashStart).toFloat();
        const auto b = line.getStart() + (delta * std::min (1.0, along)).toFloat();
        const auto half = 0.5f * thickness;
        g.fillRect (horizontal ? juce::Rectangle<float>::leftTopRightBottom (std::min (a.x, b.x), a.y - half, std::max (a.x, b.x), a.y + half)
                               : juce::Rectangle<float>::leftTopRightBottom (a.x - half, std::min (a.y, b.y), a.x + half, std::max (a.y, b.y)));
    }
}

void paintScreenEdge (juce::Graphics& g, float x, float top, float bottom)
{
    g.setColour (Colour (237, 237, 241).withAlpha (0.1f));
    g.fillRect (x, top, 1.0f, bottom - top);
}

void paintScreenText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float alpha,
                      float size, juce::Justification justification, Weight weight)
{
    g.setColour (colours::pearl.withAlpha (alpha));
    g.setFont (legendFace (size, weight));
    text::drawText (g, text, area, justification, false);
}

void strokeTrace (juce::Graphics& g, const juce::Path& path, float width)
{
    const auto stroke = [&] (Colour colour, float w) {
        g.setColour (colour);
        g.strokePath (path, PathStrokeType (w, PathStrokeType::curved, PathStrokeType::rounded));
    };

    // Two faint, wider strokes go first and form a halo around the line: a width of 2 is drawn at
    // 4.4, 3.2 and then 2.
    stroke (Colour (226, 228, 236).withAlpha (0.04f), width + 2.4f);
    stroke (Colour (226, 228, 236).withAlpha (0.08f), width + 1.2f);
    stroke (colours::pearlBright, width);
}

void fillUnderTrace (juce::Graphics& g, const juce::Path& path, float baseY, float alpha)
{
    const auto b = path.getBounds();

    // An empty or perfectly level path has no height and gets no fill.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    auto area = path;
    // Works on a copy, so the caller can still stroke the open curve. The corners are added right,
    // then left, so the path should run from left to right or the outline would cross itself.
    area.lineTo (b.getRight(), baseY);
    area.lineTo (b.getX(), baseY);
    area.closeSubPath();
    const Colour mist (200, 200, 210);
    g.setGradientFill (ColourGradient::vertical (mist.withAlpha (alpha), b.getY(), mist.withAlpha (0.0f), baseY));
    g.fillPath (area);
}

void paintReadoutBadge (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                        const juce::String& value, const juce::String& unit)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (black.withAlpha (0.55f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (colours::pearl.withAlpha (0.16f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 6.0f, 1.0f);

    const auto labelFont = legendFace (12.5f, Weight::bold);
    g.setFont (labelFont);
    g.setColour (colours::pearl.withAlpha (0.55f));
    // The fractions place the baselines in proportion to the height: a badge 46 high has the label
    // at 29 and the value at 35.
    text::drawSingleLineText (g, label, roundAway (x + 12.0f), roundAway (y + 0.6304348f * h));

    const float right = x + w - 10.0f;
    // The unit has a fixed slot of 20, so the value's right edge stays put whichever unit is
    // shown.
    const float unitWidth = unit.isNotEmpty() ? 20.0f : 0.0f;
    const int baseline = roundAway (y + 0.76086956f * h);
    const int valueRight = roundAway (right - unitWidth);
    auto valueFont = Theme::numeric (30.0f, Weight::bold);
    const float valueWidth = widthOf (valueFont, value);
    const float room = (float) valueRight - (x + 12.0f + widthOf (labelFont, label)) - 6.0f;

    // With 112 of room, a value 140 wide is set at 30 * 112 / 140 = 24. The size stops at 18, and
    // without any room at all it stays 30.
    if (room > 0.0f && valueWidth > room)
        valueFont = Theme::numeric (std::max (30.0f * room / valueWidth, 18.0f), Weight::bold);

    g.setFont (valueFont);
    g.setColour (colours::pearl.withAlpha (0.95f));
    text::drawSingleLineText (g, value, valueRight, baseline, juce::Justification::right);

    g.setFont (legendFace (14.0f, Weight::semiBold));
    g.setColour (colours::pearl.withAlpha (0.6f));
    text::drawSingleLineText (g, unit, roundAway (right), baseline, juce::Justification::right);
}

juce::String withMinus (const juce::String& text)
{
    // Every hyphen in the text becomes U+2212, not just a leading one, so pass numbers and not
    // words with hyphens.
    return text.replace ("-", juce::String::charToString ((juce::juce_wchar) 0x2212));
}

} // namespace velko::onyx
