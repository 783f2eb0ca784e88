#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/onyx/Finish.h"

// The onyx skin's painters: free functions that widgets and screens call from their
// paint routines with their own geometry. They keep no state; the soft shadows they
// draw come from the shared shadow cache. Message thread only.

namespace velko::onyx
{

/** The kinds of handle on a screen: a round bead or a diamond. */
enum class Handle : int
{
    circle = 0,
    diamond = 1
};

/** A square stood on its corner around `centre`, `halfDiagonal` from centre to each tip. */
juce::Path diamond (juce::Point<float> centre, float halfDiagonal);

/** The engraved face of legends and labels: the plate face (no tabular figures) under
    the onyx skin, the theme's interface font otherwise. */
juce::Font legendFace (float size, Weight weight);

/** The mother-of-pearl gradient across `area`, its colours' alpha multiplied by `alpha`. */
juce::ColourGradient nacre (juce::Rectangle<float> area, float alpha);

/** A black glass window with a rim, an inner shadow, a gloss and a lip of light below. */
void paintGlass (juce::Graphics& g, juce::Rectangle<float> area, Finish finish);

/** A value and its unit in a glass window; left-justified or else centred. */
void paintGlassText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& value, float size,
                     const juce::String& unit, float alpha, juce::Justification justification, juce::Colour colour);

/** An engraved, upper-case legend centred on `centreX`; with `maxWidth` above 0 it
    tightens and then shrinks to fit. */
void paintLegend (juce::Graphics& g, const juce::String& text, float centreX, float baselineY, float size,
                  float alpha, float maxWidth);

/** The pearl knob, a short cylinder lit from the upper left, its pointer at `value`
    (0 to 1 over 270 degrees, straight up at 0.5). */
void paintPearlKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float value, bool ticks, float hover);

/** The pearl key with a 24-unit icon path on its face. */
void paintPearlKey (juce::Graphics& g, juce::Rectangle<float> area, const juce::Path& icon, bool down, float hover);

void paintLed (juce::Graphics& g, juce::Point<float> centre, bool on, float size);
void paintClipLed (juce::Graphics& g, juce::Point<float> centre, float size);

/** A screen handle; a label replaces the pearl pip in its middle. A `fontSize` of 0
    or less sizes the label from the handle. */
void paintHandle (juce::Graphics& g, juce::Point<float> centre, Handle kind, float size, bool hot,
                  const juce::String& label, float fontSize);

/** A screen handle without a label, its shapes and gradient built once for its place,
    size, heat and the surface's pixel scale and painted from them until one of those
    changes: paintHandle for a handle that a display repaints frame after frame. */
class HandleShape
{
public:
    void paint (juce::Graphics& g, juce::Point<float> centre, Handle kind, float size, bool hot);

private:
    void build (juce::Point<float> centre, Handle kind, float size, bool hot, float pixelScale);

    juce::Path body, ring, pip;
    juce::FillType pipFill;
    juce::Point<float> builtCentre;
    Handle builtKind = Handle::circle;
    float builtSize = 0.0f, builtScale = 0.0f;
    bool builtHot = false, built = false;
};

void paintDottedLine (juce::Graphics& g, juce::Line<float> line, float alpha);
void paintDashedRule (juce::Graphics& g, juce::Line<float> line, float alpha, float dash, float gap);

/** A one-pixel vertical edge of a screen. */
void paintScreenEdge (juce::Graphics& g, float x, float top, float bottom);

void paintScreenText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float alpha,
                      float size, juce::Justification justification, Weight weight);
void strokeTrace (juce::Graphics& g, const juce::Path& path, float width);
void fillUnderTrace (juce::Graphics& g, const juce::Path& path, float baseY, float alpha);

/** A readout badge: a label on the left, a large value with an optional unit on the right. */
void paintReadoutBadge (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                        const juce::String& value, const juce::String& unit);

/** The text with every hyphen-minus replaced by the minus sign (U+2212). */
juce::String withMinus (const juce::String& text);

//==============================================================================
// The text layouts of the painters above, for callers that measure and for tests.

struct GlassTextLayout
{
    juce::Font valueFont, unitFont;
    float valueWidth = 0.0f; // ceil of the value's width
    float totalWidth = 0.0f; // value, and the unit with its 3-pixel gap
    float x = 0.0f;          // where the value starts
    int baseline = 0;
};

GlassTextLayout layoutGlassText (juce::Rectangle<float> area, const juce::String& value, float size,
                                 const juce::String& unit, juce::Justification justification);

/** paintGlassText for a readout painted frame after frame: its layout and glyphs are
    made again only when its text, area, size or unit changes. */
class GlassText
{
public:
    void paint (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& value, float size,
                const juce::String& unit, float alpha, juce::Justification justification, juce::Colour colour);

private:
    GlassTextLayout layout;
    juce::String laidOutValue, laidOutUnit;
    juce::Rectangle<float> laidOutArea;
    float laidOutSize = 0.0f;
    int justificationFlags = 0;
    bool laidOut = false;
    text::CachedLine valueLine, unitLine;
};

struct LegendLayout
{
    juce::String text; // upper-cased
    juce::Font font;
    float width = 0.0f; // without the trailing letter space
    int x = 0;
};

LegendLayout layoutLegend (const juce::String& text, float centreX, float size, float maxWidth);

/** A legend laid out by layoutLegend, painted with its baseline at `baselineY`. */
void paintLegend (juce::Graphics& g, const LegendLayout& layout, float baselineY, float alpha);

/** What a legend laid out by layoutLegend may cover, its engraved shadow included, with
    its baseline at `baselineY`: a paint whose clip misses it can leave it out. */
juce::Rectangle<int> legendBounds (const LegendLayout& layout, float baselineY);

/** paintLegend for a legend painted again and again (a plate's, under repaints of what
    lies around it): laid out once, and drawn from then on from lines laid out once,
    until its text, place, size or the skin changes. */
class CachedLegend
{
public:
    void paint (juce::Graphics& g, const juce::String& text, float centreX, float baselineY, float size, float alpha,
                float maxWidth);

private:
    LegendLayout layout;
    juce::String laidOutText;
    float laidOutCentre = 0.0f, laidOutSize = 0.0f, laidOutMaxWidth = 0.0f;
    Skin laidOutSkin = Skin::onyx;
    bool laidOut = false;
    text::CachedLine shadowLine, faceLine;
};

} // namespace velko::onyx
