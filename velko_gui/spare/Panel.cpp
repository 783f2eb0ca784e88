/*
 * Paints a titled container's background and heading, and offers the same painters as static
 * functions to displays without a panel. paint picks the background by style and skin, then
 * paintTitle sets the heading into the strip that getContentBounds keeps free, so the margins in
 * both must change together. In the light skin a surface draws nothing and a screen becomes an LCD
 * window built up in layers; otherwise both styles share one gradient surface. Colours are fetched
 * from the theme during each paint and not stored.
 */
#include "velko_gui/spare/Panel.h"

#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"

namespace velko
{

namespace
{
    constexpr float panelCorner = 12.0f;

    // A vertical gradient between two colours over y0..y1 at the same x.
    juce::ColourGradient vertical (juce::Colour top, float y0, juce::Colour bottom, float y1, float x)
    {
        return juce::ColourGradient (top, x, y0, bottom, x, y1, false);
    }

    juce::Rectangle<float> inset (juce::Rectangle<float> r, float amount)
    {
        // The size stops at zero when the inset eats the whole rectangle: 8 wide with an inset of
        // 6 gives a width of 0 instead of -4.
        return { r.getX() + amount, r.getY() + amount,
                 juce::jmax (0.0f, r.getWidth() - 2.0f * amount), juce::jmax (0.0f, r.getHeight() - 2.0f * amount) };
    }
} // namespace

Panel::Panel (const juce::String& titleText, Style panelStyle)
    : title (titleText), style (panelStyle)
{
    // The first argument lets clicks on the bare panel pass to whatever lies behind it, the second
    // keeps the children clickable.
    setInterceptsMouseClicks (false, true);
}

Panel::~Panel() = default;

juce::Rectangle<int> Panel::getContentBounds() const
{
    // A titled panel of 200 by 100 yields (12, 28, 176, 62): 10 of margin and 18 of title above,
    // 10 below.
    auto content = juce::Rectangle<int> (12, 10, juce::jmax (0, getWidth() - 24), juce::jmax (0, getHeight() - 20));

    if (title.isNotEmpty())
        content.removeFromTop (juce::jmin (18, content.getHeight()));

    return content;
}

void Panel::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();

    // The style changes the background in the light skin alone; elsewhere it matters just for the
    // title's font and colours.
    if (style == Style::screen && draw::lightSkin())
        paintLcdWindow (g, r);
    else
        paintSurface (g, r, panelCorner);

    if (title.isEmpty())
        return;

    // The box spans y = 9 to 23, which leaves 5 units before the content starts at 28. The limits
    // keep it from turning negative in a tiny panel.
    paintTitle (g, { r.getX() + 12.0f, r.getY() + 9.0f, juce::jmax (0.0f, r.getWidth() - 24.0f),
                     juce::jmin (juce::jmax (0.0f, r.getHeight() - 18.0f), 14.0f) });
}

void Panel::paintTitle (juce::Graphics& g, juce::Rectangle<float> box) const
{
    // Measuring and drawing must use this same string, since the rule further down starts where
    // the drawn text ends.
    const auto text = printCase (title);
    const auto screenStyle = style == Style::screen;

    if (! draw::lightSkin())
    {
        const auto& colours = screenStyle ? Theme::screen() : Theme::get();
        // The dot is 5 wide and centred in a slot of at most 6. Slot and gap both shrink with the
        // box, so the text's left trim never exceeds the box width.
        const auto dot = juce::jmin (box.getWidth(), 6.0f);
        const auto dotArea = juce::Rectangle<float> (box.getX() + 0.5f * (dot - 5.0f), box.getY() + 0.5f * (box.getHeight() - 5.0f), 5.0f, 5.0f);
        g.setGradientFill (juce::ColourGradient (colours.accent.main, dotArea.getTopLeft(),
                                                 colours.accent.second, dotArea.getBottomRight(), false));
        g.fillEllipse (dotArea);

        const auto gap = juce::jmin (box.getWidth() - dot, 6.0f);
        g.setFont (screenStyle ? Theme::screenLabel (11.0f) : Theme::label (11.0f));
        g.setColour (colours.textDim);
        text::drawText (g, text, box.withTrimmedLeft (dot + gap), juce::Justification::centredLeft, true);
        return;
    }

    if (screenStyle)
    {
        g.setFont (Theme::screenLabel (11.0f));
        g.setColour (Theme::screen().text);
        text::drawText (g, text, box.withTrimmedLeft (juce::jmin (1.0f, box.getWidth())), juce::Justification::centredLeft, true);
        return;
    }

    const auto font = Theme::label (12.0f);
    g.setFont (font);
    g.setColour (Theme::get().text);
    text::drawText (g, text, box, juce::Justification::centredLeft, true);

    // A rule runs on from the title to the right end, on whole device pixels so that
    // it stays one crisp line at every scale.
    const auto ruleStart = box.getX() + std::ceil (stringBounds (font, text).getWidth()) + 10.0f;
    // A title that fills the box leaves no room, and the rule is dropped rather than drawn with a
    // negative width.
    if (box.getRight() > ruleStart)
    {
        const auto y = snapToDevice (*this, g, box.getY() + 0.5f * box.getHeight() + 1.0f, true);
        g.setColour (Theme::get().text.withAlpha (0.62f));
        g.fillRect (juce::Rectangle<float> (ruleStart, y, box.getRight() - ruleStart, 1.0f));
    }
}

//==============================================================================
void Panel::paintSurface (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    // Callers may call this in either skin; in the light one whatever lies behind the panel stays
    // visible.
    if (draw::lightSkin())
        return;

    const auto& theme = Theme::get();
    g.setGradientFill (vertical (theme.surface.withAlpha (0.92f), r.getY(), theme.widget.withAlpha (0.92f), r.getBottom(), r.getX()));
    g.fillRoundedRectangle (r, cornerSize);

    // The gradient ends at the vertical centre, and beyond its end a gradient holds its last
    // colour, so the lower half of the outline stays at the faint 0.025.
    g.setGradientFill (vertical (juce::Colours::white.withAlpha (0.1f), r.getY(),
                                 juce::Colours::white.withAlpha (0.025f), r.getCentreY(), r.getX()));
    // Half a unit of inset puts the whole 1-unit stroke inside r; centred on the edge, its outer
    // half would fall outside.
    g.drawRoundedRectangle (inset (r, 0.5f), cornerSize, 1.0f);
}

void Panel::paintScreen (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    // The LCD window has corner radii of its own, so cornerSize has no effect in the light skin.
    if (draw::lightSkin())
        paintLcdWindow (g, r);
    else
        paintSurface (g, r, cornerSize);
}

juce::Rectangle<float> Panel::lcdGlass (juce::Rectangle<float> r)
{
    // The 6 units are 1 of rim and 5 of bezel. paintLcdWindow takes its glass from here too, so a
    // display that lays out its content with this function stays in step with the picture.
    return inset (r, 6.0f);
}

void Panel::paintLcdWindow (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto& theme = Theme::get();
    const auto& screen = Theme::screen();
    const auto white = juce::Colours::white;

    // Base, rim, bezel and glass are painted from the outside in, each covering the middle of the
    // one before, so the order can't be changed.
    g.setColour (theme.base.darker (0.32f));
    g.fillRoundedRectangle (r, 8.0f);

    // The rim catches light along the lower half only, as a window set into the panel.
    g.setGradientFill (vertical (white.withAlpha (0.0f), r.getCentreY(), white.withAlpha (0.55f), r.getBottom(), r.getX()));
    g.drawRoundedRectangle (inset (r, 0.5f), 8.0f, 1.0f);

    const auto bezel = inset (r, 1.0f);
    g.setGradientFill (vertical (juce::Colour (0xff383d33), bezel.getY(), juce::Colour (0xff23271f), bezel.getBottom(), bezel.getX()));
    g.fillRoundedRectangle (bezel, 7.0f);

    const auto glass = lcdGlass (r);
    g.setGradientFill (vertical (screen.widget.brighter (0.035f), glass.getY(), screen.widget.darker (0.025f), glass.getBottom(), glass.getX()));
    g.fillRoundedRectangle (glass, 2.5f);

    // The shading bands have fixed sizes and would run over the bezel when the glass is smaller
    // than they are; the clip holds them in.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (glass.toNearestInt());

    const auto ink = screen.text;
    const auto gx = glass.getX(), gy = glass.getY(), gw = glass.getWidth(), gh = glass.getHeight();

    // The glass sits below the bezel: a shadow along its top and left edges...
    g.setColour (ink.withAlpha (0.22f));
    g.fillRect (juce::Rectangle<float> (gx, gy, gw, 1.0f));
    g.setGradientFill (vertical (ink.withAlpha (0.13f), gy + 1.0f, ink.withAlpha (0.0f), gy + 7.0f, gx));
    g.fillRect (juce::Rectangle<float> (gx, gy + 1.0f, gw, 6.0f));
    g.setGradientFill (juce::ColourGradient (ink.withAlpha (0.08f), gx, gy, ink.withAlpha (0.0f), gx + 4.0f, gy, false));
    g.fillRect (juce::Rectangle<float> (gx, gy, 4.0f, gh));

    // ...light along its bottom, and a faint diagonal glare across it.
    g.setColour (white.withAlpha (0.16f));
    g.fillRect (juce::Rectangle<float> (gx, glass.getBottom() - 1.0f, gw, 1.0f));

    // The glare is a parallelogram a fifth of the glass wide that shifts left by 26 % of the width
    // on its way down.
    juce::Path glare;
    glare.startNewSubPath (gx + 0.56f * gw, gy);
    glare.lineTo (gx + 0.76f * gw, gy);
    glare.lineTo (gx + 0.5f * gw, gy + gh);
    glare.lineTo (gx + 0.3f * gw, gy + gh);
    glare.closeSubPath();
    g.setGradientFill (vertical (white.withAlpha (0.06f), gy, white.withAlpha (0.0f), gy + gh, gx));
    g.fillPath (glare);
}

float Panel::readoutTagWidth (const juce::Font& font, const juce::String& text)
{
    // The 16 units are the 8 on each side that paintReadoutTag takes off again before it draws the
    // text; change them together.
    return std::ceil (stringBounds (font, text).getWidth()) + 16.0f;
}

void Panel::paintReadoutTag (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text,
                             const juce::Font& font, float emphasis)
{
    const auto& screen = Theme::screen();
    // The limit keeps both alphas below in range: the text runs from 0.78 to 1.
    const auto amount = juce::jlimit (0.0f, 1.0f, emphasis);

    g.setColour (screen.base.withAlpha (0.94f));
    g.fillRoundedRectangle (r, 4.0f);

    g.setColour (screen.lineStrong.withMultipliedAlpha (0.6f + 0.4f * amount));
    g.drawRoundedRectangle (inset (r, 0.5f), 4.0f, 1.0f);

    g.setFont (font);
    g.setColour (screen.text.withAlpha (0.78f + 0.22f * amount));
    text::drawText (g, text, juce::Rectangle<float> (r.getX() + 8.0f, r.getY(), juce::jmax (0.0f, r.getWidth() - 16.0f), r.getHeight()),
                    juce::Justification::centred, false);
}

float Panel::snapToDevice (const juce::Component& c, juce::Graphics& g, float v, bool vertical)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negation so that a scale that is not a number returns here as well.
    if (! (scale > 0.0f))
        return v;

    // The offset is measured in c's own units (the top level's origin as c sees it),
    // so that it stays right when a scaling transform lies between them.
    float offset = 0.0f;
    if (const auto* top = c.getTopLevelComponent(); top != nullptr && top != &c)
    {
        // A component 10 units right of the top level's corner sees that corner at -10, which
        // makes the offset +10.
        const auto topOrigin = c.getLocalPoint (top, juce::Point<float>());
        offset = -(vertical ? topOrigin.y : topOrigin.x);
    }

    // Rounding happens in window pixels and the result goes back to c's units. With v = 3, offset
    // 10 and scale 1.5, 19.5 rounds to 20, which gives 13.33 in the window and 3.33 in c.
    return std::round ((v + offset) * scale) / scale - offset;
}

} // namespace velko
