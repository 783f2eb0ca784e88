#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velko
{

/** The framework's icons: outlines on a 24 x 24 design grid (origin top-left,
    y down), meant to be stroked. Open sub-paths stay open; the drawing functions
    add the stroke. Each function returns a new path. */
namespace icons
{
    juce::Path chevronLeft();
    juce::Path chevronRight();
    juce::Path chevronDown();
    juce::Path undo();
    /** `undo` mirrored about the grid's vertical centre line. */
    juce::Path redo();
    juce::Path headphones();
    juce::Path cross();
    juce::Path save();
    juce::Path settings();
    juce::Path power();
    juce::Path copy();
    juce::Path logoMark();
    /** The maker's mark. */
    juce::Path brandMark();
    /** The glyph of one of the maker's products, looked up by its short name in any
        case; a name without a glyph gives the maker's mark. */
    juce::Path product (const juce::String& shortName);

    /** Strokes `icon` with its 24-unit box scaled to the shorter side of `area` and
        centred in it. The stroke width is in area units: it does not grow with
        the area. */
    void draw (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> area,
               juce::Colour colour, float strokeWidth);

    /** The same as `draw`. */
    void drawGlyph (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> area,
                    juce::Colour colour, float strokeWidth);

    /** A rounded-square app badge with a soft shadow, a lit rim and the product's
        glyph in `ink`, as large as fits centred in `area`. */
    void drawBadge (juce::Graphics& g, const juce::String& shortName, juce::Rectangle<float> area,
                    juce::Colour badge, juce::Colour ink);
} // namespace icons

} // namespace velko
