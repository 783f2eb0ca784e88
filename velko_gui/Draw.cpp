#include "velko_gui/Draw.h"
#include "velko_gui/Scratch.h"
#include "velko_gui/SoftwareContext.h"

#include <algorithm>
#include <vector>

namespace velko::draw
{

namespace
{
    // A rectangle grown or shrunk on every side, never to a negative size.
    juce::Rectangle<float> outset (juce::Rectangle<float> r, float amount)
    {
        return { r.getX() - amount, r.getY() - amount,
                 juce::jmax (0.0f, r.getWidth() + 2.0f * amount),
                 juce::jmax (0.0f, r.getHeight() + 2.0f * amount) };
    }

    void edge (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawRoundedRectangle (outlineArea (r), radius, 1.0f);
    }

    // The fills setGradientFill sets in place. Made with the two-stop fill most paints
    // use: JUCE's leak counters of fills and gradients then exist before the pool that
    // holds these, and outlive it.
    struct GradientFills
    {
        GradientFills() { fills.emplace_back (juce::ColourGradient (juce::Colours::black, {}, juce::Colours::black, {}, false)); }

        std::vector<juce::FillType> fills;
    };
} // namespace

bool lightSkin()
{
    return Theme::get().skin == Skin::instrument;
}

juce::Rectangle<float> outlineArea (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
}

DisabledLayer::DisabledLayer (juce::Graphics& graphics, bool disabled, float opacity)
    : g (graphics), layerOpen (disabled)
{
    if (layerOpen)
        g.beginTransparencyLayer (opacity);
}

DisabledLayer::~DisabledLayer()
{
    if (layerOpen)
        g.endTransparencyLayer();
}

juce::Colour accent()
{
    const auto& theme = Theme::get();
    return lightSkin() ? onLightAccent (theme.accent) : theme.accent.main;
}

void raised (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour colour, float pressed)
{
    const auto face = r.translated (0.0f, 3.0f * pressed);
    const auto bottom = r.getBottom() + 3.0f;
    const auto sideHeight = juce::jmax (0.0f, bottom - face.getY());

    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRoundedRectangle (r.getX(), face.getY() + 1.0f, r.getWidth(), sideHeight, radius);

    g.setColour (colour.darker (0.32f));
    g.fillRoundedRectangle (r.getX(), face.getY(), r.getWidth(), sideHeight, radius);

    g.setColour (colour);
    g.fillRoundedRectangle (face, radius);

    // A light catches the top edge; it reads stronger on a light face.
    g.setColour (juce::Colours::white.withAlpha (colour.getPerceivedBrightness() > 0.6f ? 0.55f : 0.22f));
    g.fillRect (face.getX() + radius, face.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f * radius), 1.0f);

    edge (g, face, radius, juce::Colours::black.withAlpha (0.13f));
}

void focusRing (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    g.setColour (lightSkin() ? Theme::get().text : Theme::get().accent.main);
    g.drawRoundedRectangle (outset (r, 3.0f), radius + 3.0f, 2.0f);
}

void led (juce::Graphics& g, juce::Point<float> centre, bool on, juce::Colour colour)
{
    const auto disc = [centre] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (centre); };

    if (on)
    {
        g.setColour (colour.withAlpha (0.35f));
        g.fillEllipse (disc (9.0f));
        g.setColour (colour);
        g.fillEllipse (disc (5.0f));
        return;
    }

    g.setColour (Theme::get().textDisabled.darker (0.1f));
    g.fillEllipse (disc (5.0f));
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.drawEllipse (disc (4.5f), 0.75f);
}

juce::Colour ledOnColour (juce::Colour base)
{
    if (base.getPerceivedBrightness() < 0.75f)
        return juce::Colour (0xfffff8e6);

    return accent();
}

void hoverEdge (juce::Graphics& g, juce::Rectangle<float> r, float radius, float amount)
{
    if (amount > 0.001f)
        edge (g, r, radius, juce::Colours::black.withAlpha (0.16f * amount));
}

juce::Font keyFont (bool bold)
{
    return Theme::font (13.0f, bold ? Weight::semiBold : Weight::medium);
}

//==============================================================================
bool clipRegionIntersects (juce::Graphics& g, juce::Rectangle<int> area)
{
    // The renderer's own test, minus the list it builds: a clip of rectangles is tested
    // rectangle by rectangle, also under a scale (a window at twice the size), where
    // the renderer would test only the bounds of the whole repaint and paint what lies
    // between its parts for nothing. Other clips go to the renderer, which tests them
    // without allocating.
    using RectangleListRegion = juce::RenderingHelpers::SoftwareRendererSavedState::RectangleListRegionType;

    const auto* state = detail::softwareState (g);
    const auto* list = state != nullptr ? dynamic_cast<const RectangleListRegion*> (state->clip.get()) : nullptr;
    if (list == nullptr)
        return g.clipRegionIntersects (area);

    if (state->transform.isOnlyTranslated)
        return list->clip.intersectsRectangle (state->transform.translated (area));

    // Every device pixel the area touches, partly covered ones included.
    return list->clip.intersectsRectangle (state->transform.transformed (area.toFloat()).getSmallestIntegerContainer());
}

void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    // Reused: cleared, a path keeps its storage.
    static ScratchPool<juce::Path> paths;
    const auto path = paths.lend();
    path->clear();
    path->addRoundedRectangle (r, cornerSize);
    g.fillPath (*path);
}

void drawLine (juce::Graphics& g, juce::Line<float> line, float thickness)
{
    static ScratchPool<juce::Path> paths;
    const auto path = paths.lend();
    path->clear();
    path->addLineSegment (line, thickness);
    g.fillPath (*path);
}

void setGradientFill (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to,
                      std::initializer_list<GradientStop> stops, bool radial)
{
    jassert (stops.size() >= 2 && stops.begin()->position == 0.0 && (stops.end() - 1)->position == 1.0);

    // One fill for each set of stop positions in use; its colours and points are set in
    // place. The context copies the fill it is given, so the fills are free again at once.
    static ScratchPool<GradientFills> pool;
    const auto lease = pool.lend();
    auto& fills = lease->fills;

    const auto samePositions = [&stops] (const juce::FillType& fill) {
        const auto& gradient = *fill.gradient;
        if (gradient.getNumColours() != (int) stops.size())
            return false;

        int i = 0;
        for (const auto& stop : stops)
            if (gradient.getColourPosition (i++) != stop.position)
                return false;

        return true;
    };

    auto found = std::find_if (fills.begin(), fills.end(), samePositions);
    if (found == fills.end())
    {
        juce::ColourGradient gradient (stops.begin()->colour, from, (stops.end() - 1)->colour, to, radial);
        for (auto stop = stops.begin() + 1; stop + 1 < stops.end(); ++stop)
            gradient.addColour (stop->position, stop->colour);

        fills.emplace_back (gradient);
        found = fills.end() - 1;
    }

    auto& gradient = *found->gradient;
    gradient.point1 = from;
    gradient.point2 = to;
    gradient.isRadial = radial;

    int i = 0;
    for (const auto& stop : stops)
        gradient.setColour (i++, stop.colour);

    g.setFillType (*found);
}

} // namespace velko::draw
