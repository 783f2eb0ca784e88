/*
 * Builds icon outlines as paths of literal coordinates on a 24-unit grid and strokes them into
 * whatever rectangle the caller gives. The shape functions return geometry alone; colour and
 * stroke width arrive at drawing time. Both plain drawing functions and the badge end in
 * `strokeFitted`, which asks `fitGrid` for the mapping from the grid to the target area. The badge
 * gets its glyph from `product`, whose constant table is the one thing kept between calls.
 */
#include "velko_gui/Icons.h"

#include <map>

namespace velko::icons
{

namespace
{
    // The shapes below spell their coordinates out for this size, so changing it would shift and
    // rescale them without redrawing them.
    constexpr float grid = 24.0f;

    // A polyline as one open sub-path.
    void addPolyline (juce::Path& p, std::initializer_list<juce::Point<float>> points)
    {
        // The list must hold at least one point, because the first is read without a test. A
        // single point gives a sub-path with no line.
        auto it = points.begin();
        p.startNewSubPath (*it);

        // Steps past the first point before the loop, since that one already started the sub-path.
        for (++it; it != points.end(); ++it)
            p.lineTo (*it);
    }

    juce::Path polyline (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path p;
        addPolyline (p, points);
        return p;
    }

    juce::Path kavriGlyph()
    {
        // Four bars rising from a common floor: the product's four bands.
        juce::Path p;
        // The bars stand 5 units apart. With y pointing down, a smaller second y is a taller bar:
        // 7, 12.5, 9.5 and 16 units from left to right.
        addPolyline (p, { { 4.5f, 20.0f }, { 4.5f, 13.0f } });
        addPolyline (p, { { 9.5f, 20.0f }, { 9.5f, 7.5f } });
        addPolyline (p, { { 14.5f, 20.0f }, { 14.5f, 10.5f } });
        addPolyline (p, { { 19.5f, 20.0f }, { 19.5f, 4.0f } });
        return p;
    }

    // The transform that puts the 24-unit box, scaled to the shorter side of
    // `area`, at the centre of `area`.
    juce::AffineTransform fitGrid (juce::Rectangle<float> area)
    {
        // An area of 48 x 36 at the origin gives s = 36 / 24 = 1.5, a box 36 units wide. The
        // translation is then 24 - 18 = 6 across and 18 - 18 = 0 down, which centres it.
        const auto s = juce::jmin (area.getWidth(), area.getHeight()) / grid;
        return juce::AffineTransform::scale (s).translated (area.getCentreX() - 0.5f * grid * s,
                                                            area.getCentreY() - 0.5f * grid * s);
    }

    void strokeFitted (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> area,
                       juce::Colour colour, float strokeWidth)
    {
        // The transform is applied to the outline before stroking, so the stroke
        // keeps its width whatever the scale.
        g.setColour (colour);
        g.strokePath (icon,
                      juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      fitGrid (area));
    }
} // namespace

juce::Path chevronLeft() { return polyline ({ { 15.0f, 5.0f }, { 8.0f, 12.0f }, { 15.0f, 19.0f } }); }
juce::Path chevronRight() { return polyline ({ { 9.0f, 5.0f }, { 16.0f, 12.0f }, { 9.0f, 19.0f } }); }
juce::Path chevronDown() { return polyline ({ { 6.0f, 9.0f }, { 12.0f, 15.0f }, { 18.0f, 9.0f } }); }

juce::Path undo()
{
    juce::Path p;
    addPolyline (p, { { 9.0f, 5.0f }, { 4.0f, 10.0f }, { 9.0f, 15.0f } });

    // The shaft starts a second sub-path exactly at the arrowhead's tip, so the two strokes meet
    // there without the head being closed.
    p.startNewSubPath (4.0f, 10.0f);
    p.lineTo (14.0f, 10.0f);
    p.cubicTo (18.0f, 10.0f, 20.5f, 12.5f, 20.5f, 15.0f);
    p.cubicTo (20.5f, 17.5f, 18.0f, 20.0f, 14.0f, 20.0f);
    p.lineTo (11.0f, 20.0f);
    return p;
}

juce::Path redo()
{
    auto p = undo();
    // Scaling by -1 flips the shape to negative x, and the shift by the grid brings it back: x
    // becomes 24 - x, so the arrow tip moves from 4 to 20.
    p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (grid, 0.0f));
    return p;
}

juce::Path headphones()
{
    juce::Path p;
    p.startNewSubPath (4.5f, 16.0f);
    p.lineTo (4.5f, 12.5f);
    p.cubicTo (4.5f, 8.0f, 7.8f, 4.5f, 12.0f, 4.5f);
    p.cubicTo (16.2f, 4.5f, 19.5f, 8.0f, 19.5f, 12.5f);
    p.lineTo (19.5f, 16.0f);

    // The cups overlap the band's ends: the left one spans x 3.5 to 8 and y 13.5 to 20, around the
    // end at (4.5, 16).
    p.addRoundedRectangle (3.5f, 13.5f, 4.5f, 6.5f, 1.5f);
    p.addRoundedRectangle (16.0f, 13.5f, 4.5f, 6.5f, 1.5f);
    return p;
}

juce::Path cross()
{
    juce::Path p;
    addPolyline (p, { { 7.0f, 7.0f }, { 17.0f, 17.0f } });
    addPolyline (p, { { 17.0f, 7.0f }, { 7.0f, 17.0f } });
    return p;
}

juce::Path save()
{
    juce::Path p;
    addPolyline (p, { { 12.0f, 4.0f }, { 12.0f, 15.0f } });
    // The head's middle point is the stem's lower end, so both must move together. The tray below
    // has its floor at 19.5 and stays open at the top.
    addPolyline (p, { { 7.5f, 10.5f }, { 12.0f, 15.0f }, { 16.5f, 10.5f } });
    addPolyline (p, { { 4.5f, 15.5f }, { 4.5f, 19.5f }, { 19.5f, 19.5f }, { 19.5f, 15.5f } });
    return p;
}

juce::Path settings()
{
    juce::Path p;

    for (auto y : { 7.0f, 12.0f, 17.0f })
        addPolyline (p, { { 4.0f, y }, { 20.0f, y } });

    // An ellipse is given by its top-left corner and size, so y is 2 less than that of its line: 5
    // + 4 / 2 = 7. The centres lie at x 15, 8 and 13.
    p.addEllipse (13.0f, 5.0f, 4.0f, 4.0f);
    p.addEllipse (6.0f, 10.0f, 4.0f, 4.0f);
    p.addEllipse (11.0f, 15.0f, 4.0f, 4.0f);
    return p;
}

juce::Path power()
{
    // The arc leaves its opening at the top (angles run clockwise from twelve
    // o'clock), where the stroke stands.
    juce::Path p;
    // The angles are 40 and 320 degrees, which leaves an 80 degree gap centred on the top. The
    // circle's top would be at y = 5.5, inside the stroke's span from 3.5 to 11.5.
    p.addCentredArc (12.0f, 13.0f, 7.5f, 7.5f, 0.0f, 0.6981317f, 5.5850534f, true);
    addPolyline (p, { { 12.0f, 3.5f }, { 12.0f, 11.5f } });
    return p;
}

juce::Path copy()
{
    juce::Path p;
    // The shape is an arrow to the right, its shaft ending at the head's tip.
    addPolyline (p, { { 4.0f, 12.0f }, { 19.0f, 12.0f } });
    addPolyline (p, { { 14.0f, 7.0f }, { 19.0f, 12.0f }, { 14.0f, 17.0f } });
    return p;
}

juce::Path logoMark()
{
    juce::Path p;
    addPolyline (p, { { 12.0f, 2.5f }, { 21.5f, 12.0f }, { 12.0f, 21.5f }, { 2.5f, 12.0f } });
    // Adds the fourth side of the diamond and joins the corner at its top. It has to come before
    // the slash, which starts a sub-path of its own.
    p.closeSubPath();
    addPolyline (p, { { 9.0f, 15.0f }, { 15.0f, 9.0f } });
    return p;
}

juce::Path brandMark()
{
    // Two arches on a common floor, an "m" drawn as one closed stroke, with a
    // small plus at the upper right.
    juce::Path p;
    p.startNewSubPath (3.5f, 20.0f);
    p.lineTo (3.5f, 12.0f);
    // A quadratic curve gets halfway to its control point, so each arch peaks at y = 8 and not at
    // 4.
    p.quadraticTo (7.25f, 4.0f, 11.0f, 12.0f);
    p.quadraticTo (14.75f, 4.0f, 18.5f, 12.0f);
    p.lineTo (18.5f, 20.0f);
    // Closing draws the floor, from (18.5, 20) back to (3.5, 20).
    p.closeSubPath();

    addPolyline (p, { { 18.5f, 4.5f }, { 22.5f, 4.5f } });
    addPolyline (p, { { 20.5f, 2.5f }, { 20.5f, 6.5f } });
    return p;
}

juce::Path product (const juce::String& shortName)
{
    // The maker's product glyphs by lower-case short name.
    static const std::map<juce::String, juce::Path (*)()> glyphs { { "kavri", kavriGlyph } };

    // The name is lower-cased before the lookup, so a key with a capital letter in the table would
    // not be found.
    const auto found = glyphs.find (shortName.toLowerCase());
    return found != glyphs.end() ? found->second() : brandMark();
}

void draw (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> area,
           juce::Colour colour, float strokeWidth)
{
    strokeFitted (g, icon, area, colour, strokeWidth);
}

void drawGlyph (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> area,
                juce::Colour colour, float strokeWidth)
{
    strokeFitted (g, icon, area, colour, strokeWidth);
}

void drawBadge (juce::Graphics& g, const juce::String& shortName, juce::Rectangle<float> area,
                juce::Colour badge, juce::Colour ink)
{
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    const auto corner = 0.28f * side;

    // Three soft shadow layers, darker as they hug the badge.
    struct ShadowLayer
    {
        float alpha, grow, drop;
    };
    static constexpr ShadowLayer shadows[] = { { 0.05f, 1.8f, 0.6f }, { 0.10f, 1.2f, 0.4f }, { 0.15f, 0.6f, 0.2f } };

    for (const auto& layer : shadows)
    {
        g.setColour (juce::Colours::black.withAlpha (layer.alpha));
        // Only the sides and the bottom spread out, because the top is moved down by `drop` and
        // not up by `grow`. The first layer sticks out 1.8 left and right, starts 0.6 below the
        // badge's top and ends 0.6 + 3.6 = 4.2 below its bottom.
        g.fillRoundedRectangle (square.getX() - layer.grow, square.getY() + layer.drop,
                                side + 2.0f * layer.grow, side + 2.0f * layer.grow, corner);
    }

    g.setGradientFill (juce::ColourGradient::vertical (badge.brighter (0.18f), square.getY(),
                                                       badge.darker (0.12f), square.getBottom()));
    g.fillRoundedRectangle (square, corner);

    // The inset of 0.6 keeps the one-unit stroke, half of which falls outside its path, within the
    // badge's edge.
    const auto rim = square.reduced (0.6f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.35f), square.getY(),
                                                       juce::Colours::white.withAlpha (0.0f), square.getCentreY()));
    g.drawRoundedRectangle (rim, corner, 1.0f);

    // A fifth is taken off every edge, so the glyph box is 60% of the badge: a side of 40 gives a
    // box of 24. The stroke stays at 2.2 for any badge size.
    strokeFitted (g, product (shortName), square.reduced (0.2f * side), ink, 2.2f);
}

} // namespace velko::icons
