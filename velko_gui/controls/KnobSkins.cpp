/*
 * Draws one frame of a knob from a Face, and tells which areas to repaint when the value or its
 * text changes. paint turns the shown value into a pointer angle, lets one of three painters draw
 * the knob inside a layer that dims it while disabled, and then adds legend and value outside that
 * layer. Besides the Face, the code reads just the current theme and fixed colours, and it keeps
 * nothing between calls. The repaint areas use the same centre and radius helpers as the onyx
 * painter, so a change to that geometry reaches both.
 */
#include "velko_gui/controls/KnobSkins.h"

#include "velko_gui/Draw.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"

#include <cmath>

namespace velko::knobskins
{

namespace
{
    // The pointer sweeps 270 degrees, from -135 (value 0) to +135 (value 1).
    constexpr float pointerSweep = 4.712389f, pointerStart = -2.3561945f;

    // Angles are radians clockwise from straight up, as in juce::Path arcs; y grows downwards,
    // hence the minus. Around (50, 50) with radius 10, a quarter turn gives (60, 50).
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    // Takes a diameter, not a radius; callers that hold a radius double it.
    juce::Rectangle<float> circle (juce::Point<float> centre, float diameter)
    {
        return { centre.x - 0.5f * diameter, centre.y - 0.5f * diameter, diameter, diameter };
    }

    // The rounded caps reach half of `width` past both `from` and `to`, so the stroke covers
    // slightly more than the angles say.
    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Shared by paintOnyx and turningArea: the painted knob and its repaint area must keep the
    // same centre, one pixel above the middle of the knob area.
    juce::Point<float> onyxCentre (const Face& face) { return face.knobArea.getCentre().translated (0.0f, -1.0f); }
    // The division leaves a margin around the face inside the knob area: a width of 58 gives a
    // radius of 20, not 29.
    float onyxRadius (const Face& face) { return 0.5f * face.knobArea.getWidth() / 1.45f; }

    // Passes the shown value on rather than an angle, unlike the other two painters. A compact
    // knob has no body, so its only mark here is the focus ring around the whole bounds.
    void paintOnyx (juce::Graphics& g, const Face& face)
    {
        const auto ring = onyx::colours::pearl.withAlpha (0.7f);

        if (face.compact)
        {
            if (face.focused)
            {
                g.setColour (ring);
                g.drawRoundedRectangle (face.bounds.toFloat().reduced (0.5f), 3.5f, 1.2f);
            }
            return;
        }

        const auto centre = onyxCentre (face);
        const auto radius = onyxRadius (face);
        onyx::paintPearlKnob (g, centre, radius, face.shown, true, face.hover);

        if (face.focused)
        {
            g.setColour (ring);
            // The ring runs 3.5 pixels outside the knob's radius, since 7 is added to the
            // diameter.
            g.drawEllipse (circle (centre, 2.0f * radius + 7.0f), 1.2f);
        }
    }

    // Paints from back to front: rim dots, shadows, cap, rims, pointer, focus ring. Sizes scale
    // with the knob's radius `r`, many with a pixel minimum that keeps details visible on small
    // knobs.
    void paintLightKnob (juce::Graphics& g, const Face& face, float angle)
    {
        const auto& theme = Theme::get();
        const auto white = juce::Colours::white, black = juce::Colours::black;
        const auto r = 0.5f * face.knobArea.getWidth();
        const auto c = face.knobArea.getCentre();
        const juce::Point<float> dir (std::sin (angle), -std::cos (angle));

        // Colours: the accent lights the large knob; the others are lit in the text colour.
        const auto a = onLightAccent (face.accent);
        const auto m = juce::jmax (face.press, face.hover);
        const auto lit = face.emphasis == Knob::large ? a.darker (0.2f) : theme.text;
        const auto unlit = theme.textDisabled.interpolatedWith (theme.textDim, 0.18f + 0.22f * m);

        // Eleven dots on the rim, lit over the value's range.
        const auto start = face.style == Knob::fromCentre ? 0.5f : 0.0f;
        // The lit range runs either way from the start: a centred knob at 0.3 lights 0.3 to 0.5,
        // and one at 0.8 lights 0.5 to 0.8.
        const auto lo = juce::jmin (face.shown, start), hi = juce::jmax (face.shown, start);

        for (int i = 0; i <= 10; ++i)
        {
            const auto t = 0.1f * (float) i;
            const auto major = i % 5 == 0;
            const auto diameter = major ? juce::jmax (0.068f * r, 3.4f) : juce::jmax (0.05f * r, 2.6f);
            const auto outside = t < lo ? lo - t : (t > hi ? t - hi : 0.0f);
            // A dot fades in over the last 0.05 before the value reaches it, so it doesn't switch
            // abruptly. With the value at 0.47, the dot at 0.5 is 0.03 outside and gets 1 - 0.03 /
            // 0.05 = 0.4 of the lit colour.
            const auto f = juce::jlimit (0.0f, 1.0f, 1.0f - outside / 0.05f);
            g.setColour (unlit.interpolatedWith (lit, f));
            // The dots use the pointer's own sweep, so the pointer aims at the dot of its value.
            // The inset keeps each dot's outer edge half a pixel inside the knob area.
            g.fillEllipse (circle (onCircle (c, r - 0.5f * diameter - 0.5f, juce::degreesToRadians (270.0f * t - 135.0f)), diameter));
        }

        // The cap, lifted off the panel; hover raises it, a press pushes it down.
        const auto capRadius = (face.emphasis == Knob::small ? 0.7f : 0.75f) * r;
        const auto d = 2.0f * capRadius;
        const juce::Point<float> topLeft (c.x - capRadius, c.y - capRadius);
        const auto body = face.emphasis == Knob::large ? a : face.emphasis == Knob::normal ? theme.text.brighter (0.03f)
                                                                                           : theme.surface;
        const auto highlight = face.emphasis == Knob::normal ? theme.textDim : white;
        const auto capFace = body.interpolatedWith (highlight, 0.08f * face.hover);
        // With a cap radius of 37.5 the lift is 2.25 pixels at rest, about 2.9 under full hover
        // and about 1.9 when hovered and pressed. It moves only the shadows; the cap itself stays
        // put.
        const auto lift = juce::jmax (0.06f * capRadius, 1.5f) * (1.0f + 0.3f * face.hover - 0.45f * face.press);

        // Small knobs could make the inset diameters negative, so they are limited to zero.
        const auto outline = [&g] (juce::ColourGradient gradient, float x, float y, float diameter) {
            g.setGradientFill (gradient);
            g.drawEllipse (x, y, juce::jmax (diameter, 0.0f), juce::jmax (diameter, 0.0f), 1.0f);
        };

        // Two shadows, a faint wide one and a stronger one of the cap's size, both shifted down by
        // the lift. They must come before the cap, which covers all but their lower edge.
        g.setColour (black.withAlpha (0.07f));
        g.fillEllipse (topLeft.x - 1.5f, topLeft.y - 1.5f + 1.8f * lift, juce::jmax (d + 3.0f, 0.0f), juce::jmax (d + 3.0f, 0.0f));
        g.setColour (black.withAlpha (face.emphasis == Knob::small ? 0.24f : 0.17f));
        g.fillEllipse (topLeft.x, topLeft.y + lift, d, d);

        const auto topMix = face.emphasis == Knob::large ? 0.12f : face.emphasis == Knob::normal ? 0.07f
                                                                                                 : 0.35f;
        g.setGradientFill (juce::ColourGradient::vertical (capFace.interpolatedWith (white, topMix), topLeft.y,
                                                           capFace.darker (face.emphasis == Knob::small ? 0.05f : 0.08f), topLeft.y + d));
        g.fillEllipse (topLeft.x, topLeft.y, d, d);

        const auto topRim = face.emphasis == Knob::small ? 0.9f : face.emphasis == Knob::large ? 0.35f
                                                                                               : 0.16f;
        // Each rim gradient reaches zero alpha at the centre's height, so the full circles show as
        // a light upper edge here and a dark lower edge below.
        outline (juce::ColourGradient::vertical (white.withAlpha (topRim), topLeft.y, white.withAlpha (0.0f), c.y),
                 topLeft.x + 0.75f, topLeft.y + 0.75f, d - 1.5f);
        outline (juce::ColourGradient::vertical (black.withAlpha (0.0f), c.y, black.withAlpha (face.emphasis == Knob::small ? 0.28f : 0.22f),
                                                 topLeft.y + d),
                 topLeft.x + 0.5f, topLeft.y + 0.5f, d - 1.0f);

        g.setColour ((face.emphasis == Knob::small ? black : white).withAlpha (face.emphasis == Knob::large ? 0.16f : 0.08f));
        g.drawEllipse (topLeft.x + 0.15f * capRadius, topLeft.y + 0.15f * capRadius, juce::jmax (d - 0.3f * capRadius, 0.0f),
                       juce::jmax (d - 0.3f * capRadius, 0.0f), 1.0f);

        const auto pointerWidth = juce::jmax (0.095f * capRadius, 2.5f);
        juce::Path pointer;
        pointer.startNewSubPath (c + dir * (0.3f * capRadius));
        // The rounded end adds half the pointer's width, so stopping 0.85 widths short leaves 0.35
        // widths between the tip and the cap's edge.
        pointer.lineTo (c + dir * (capRadius - 0.85f * pointerWidth));
        // The normal cap is filled from the theme's text colour, so its pointer takes the surface
        // colour to stand out.
        g.setColour (face.emphasis == Knob::normal ? theme.surface : theme.text);
        g.strokePath (pointer, juce::PathStrokeType (pointerWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (face.focused)
        {
            g.setColour (theme.text);
            g.drawEllipse (topLeft.x - 4.5f, topLeft.y - 4.5f, juce::jmax (d + 9.0f, 0.0f), juce::jmax (d + 9.0f, 0.0f), 2.0f);
        }
    }

    // Paints from back to front: shadow, track, value arc, cap, pointer, tip, focus ring. The arc
    // and the tip follow the same angle as the pointer, so they always end together.
    void paintDarkKnob (juce::Graphics& g, const Face& face, float angle)
    {
        const auto& theme = Theme::get();
        const auto& colours = face.accent;
        const auto white = juce::Colours::white, black = juce::Colours::black;
        const auto r = 0.5f * face.knobArea.getWidth();
        const auto c = face.knobArea.getCentre();
        const juce::Point<float> dir (std::sin (angle), -std::cos (angle));

        // The shadow fades out 0.93 r from its own centre, inside the ellipse filled with it, so
        // the ellipse's edge doesn't show.
        g.setGradientFill (juce::ColourGradient (black.withAlpha (0.55f), c.x, c.y + 0.12f * r,
                                                 black.withAlpha (0.0f), c.x, c.y + 1.05f * r, true));
        g.fillEllipse (circle ({ c.x, c.y + 0.1f * r }, 2.2f * r));

        // The track, and the value's arc over it with a neon glow.
        const auto trackRadius = 0.86f * r;
        const auto trackWidth = juce::jmax (0.095f * r, 2.5f);
        const auto sweepStart = juce::degreesToRadians (-135.0f);
        g.setColour (white.withAlpha (0.06f + 0.03f * face.hover));
        strokeArc (g, c, trackRadius, sweepStart, -sweepStart, trackWidth);

        // Angle 0 points straight up, which is the value 0.5.
        const auto arcStart = face.style == Knob::fromCentre ? 0.0f : sweepStart;

        // At its start value the knob shows the bare track and the tip, without an arc.
        if (std::abs (angle - arcStart) > 0.001f)
        {
            const auto glow = 0.1f + 0.1f * face.hover + 0.15f * face.press;
            const juce::ColourGradient gradient (colours.second, c.x - r, c.y + trackRadius, colours.main, c.x + r, c.y - trackRadius, false);
            // Opacity and width factor of each pass, widest and faintest first, so that the solid
            // arc lands on top of its glow. At rest the glow is 0.1, giving opacities of about
            // 0.03, 0.05, 0.1 and 1.
            const std::pair<float, float> passes[] = { { glow / 3.0f, 3.7f }, { glow / 2.0f, 2.8f }, { glow, 1.9f }, { 1.0f, 1.0f } };

            for (const auto& [opacity, widthFactor] : passes)
            {
                g.setGradientFill (gradient);
                // The opacity applies to the current fill, so it has to follow setGradientFill in
                // each pass.
                g.setOpacity (opacity);
                // Below the centre the value's angle is the smaller one: a centred knob at 0.25
                // draws from -67.5 degrees up to 0.
                strokeArc (g, c, trackRadius, juce::jmin (angle, arcStart), juce::jmax (angle, arcStart), widthFactor * trackWidth);
            }
        }

        const auto capRadius = 0.64f * r;
        const auto d = 2.0f * capRadius;
        const juce::Point<float> topLeft (c.x - capRadius, c.y - capRadius);
        g.setGradientFill (juce::ColourGradient::vertical (theme.raisedHi.brighter (0.05f + 0.1f * face.hover), topLeft.y,
                                                           theme.window, topLeft.y + d));
        g.fillEllipse (topLeft.x, topLeft.y, d, d);
        g.setGradientFill (juce::ColourGradient::vertical (white.withAlpha (0.16f), topLeft.y, white.withAlpha (0.0f), c.y));
        g.drawEllipse (topLeft.x + 0.5f, topLeft.y + 0.5f, juce::jmax (d - 1.0f, 0.0f), juce::jmax (d - 1.0f, 0.0f), 1.0f);

        g.setColour (theme.text.withAlpha (0.92f));
        g.drawLine ({ c + dir * (0.38f * capRadius), c + dir * (0.82f * capRadius) }, juce::jmax (0.07f * r, 2.0f));

        const auto tip = c + dir * trackRadius;
        const auto tipWidth = 0.62f * trackWidth;
        g.setColour (colours.main.withAlpha (0.25f + 0.25f * face.press));
        // circle takes diameters, so the halo is about 2.5 track widths across and the white dot
        // about 1.24, a little wider than the track.
        g.fillEllipse (circle (tip, 4.0f * tipWidth));
        g.setColour (white.withAlpha (0.95f));
        g.fillEllipse (circle (tip, 2.0f * tipWidth));

        if (face.focused)
        {
            g.setColour (colours.main.withAlpha (0.8f));
            g.drawEllipse (circle (c, d + 8.0f), 1.5f);
        }
    }

    // Runs outside the dimming layer, so it picks the faint colour itself for a disabled knob.
    // Hover or press, whichever is stronger, moves the legend up to halfway towards the full text
    // colour.
    void paintTexts (juce::Graphics& g, const Face& face, float labelSize, float valueSize)
    {
        const auto& theme = Theme::get();
        const auto enabled = face.enabled;

        g.setFont (Theme::font (labelSize, Weight::medium));
        g.setColour (enabled ? theme.textDim.interpolatedWith (theme.text, 0.5f * juce::jmax (face.press, face.hover))
                             : theme.textFaint);
        text::drawFittedText (g, printCase (face.label), face.legendArea, juce::Justification::centred, 1, 0.75f);

        if (face.drawsValueText())
        {
            g.setFont (Theme::numeric (valueSize, Weight::semiBold));
            g.setColour (enabled ? theme.text : theme.textFaint);
            text::drawFittedText (g, face.valueText, face.valueArea, juce::Justification::centred, 1, 0.8f);
        }
    }
} // namespace

//==============================================================================
void paint (juce::Graphics& g, Skin skin, const Face& face)
{
    // For example, 0.25 gives 1.178 - 2.356 = -1.178 radians, or -67.5 degrees.
    const auto angle = face.shown * pointerSweep + pointerStart;

    {
        // The braces end the layer before the texts, which have their own disabled colours and
        // would otherwise be dimmed twice.
        const draw::DisabledLayer dimmed (g, ! face.enabled);

        if (skin == Skin::onyx)
            paintOnyx (g, face);
        else if (skin == Skin::dark)
            paintDarkKnob (g, face, angle);
        else
            paintLightKnob (g, face, angle);
    }

    if (skin == Skin::dark)
    {
        paintTexts (g, face, 12.0f, 13.0f);
        return;
    }

    if (skin == Skin::instrument)
    {
        if (face.emphasis == Knob::large)
            paintTexts (g, face, 14.0f, 15.0f);
        else if (face.emphasis == Knob::small)
            paintTexts (g, face, 12.0f, 12.5f);
        else
            paintTexts (g, face, 12.5f, 13.5f);
        return;
    }

    const auto enabled = face.enabled;
    const auto& legendArea = face.legendArea;
    const auto& valueArea = face.valueArea;

    if (! face.compact)
        onyx::paintLegend (g, face.label, (float) (legendArea.getX() + legendArea.getWidth() / 2),
                           (float) (legendArea.getBottom() - 4), 11.5f, enabled ? 0.92f : 0.5f, (float) face.bounds.getWidth() - 10.0f);

    // While a typed entry is open the glass is still painted and only the text is left out.
    if (face.showValue)
    {
        // The value window is black glass on either plate finish.
        onyx::paintGlass (g, valueArea.toFloat(), onyx::Finish::black);

        if (face.drawsValueText())
        {
            const auto parts = Knob::splitValueText (face.valueText);
            onyx::paintGlassText (g, valueArea.toFloat(), parts.number, 13.0f, parts.unit, enabled ? 1.0f : 0.5f,
                                  juce::Justification::centred, onyx::colours::pearlBright);
        }
    }
}

// Outside onyx, lit dots or the arc change along the rim as well as the pointer, so the whole knob
// is repainted. A compact onyx knob draws nothing that turns, hence the empty area.
juce::Rectangle<int> turningArea (Skin skin, const Face& face)
{
    if (skin != Skin::onyx)
        return face.bounds;

    // The pearl knob turns its top face only (groove, pointer and highlights, all
    // clipped to the face); its ticks, shadow and side stay. The face's centre and
    // radius snap to physical pixels, within a pixel of these.
    if (face.compact)
        return {};

    // The two extra pixels cover the snapping described above; the intersection keeps the area
    // within the knob's bounds.
    return circle (onyxCentre (face), 2.0f * onyxRadius (face)).getSmallestIntegerContainer().expanded (2).getIntersection (face.bounds);
}

juce::Rectangle<int> valueTextArea (Skin skin, const Face& face)
{
    // The value window's glass is painted again with the text, a little beyond its own
    // shadow: the renderer smooths an edge that lies on the edge of the repainted area
    // differently from one inside it.
    return skin == Skin::onyx ? face.valueArea.expanded (2).getIntersection (face.bounds) : face.valueArea;
}

} // namespace velko::knobskins
