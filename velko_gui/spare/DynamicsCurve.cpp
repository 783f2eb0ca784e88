/*
 * Draws a transfer curve and moves a dot along it. Each display frame, onFrame loads the atomic
 * level, moves the dot towards it and repaints the dot's old and new places; paint then lays the
 * cached background down and draws the dot over it. paintStatic supplies that background. Grid,
 * curve and dot all take their positions from plotArea and pointFor, so they stay aligned at any
 * size.
 */
#include "velko_gui/spare/DynamicsCurve.h"

#include "velko_gui/Theme.h"

namespace velko
{

namespace
{
    // 161 points make 160 segments over 60 dB, one every 0.375 dB.
    constexpr int curvePoints = 161;
    constexpr float gridStepDb = 12.0f;
    constexpr float haloDiameter = 20.0f, dotDiameter = 7.0f;

    float clampDb (float db) noexcept { return juce::jlimit (DynamicsCurve::minDb, DynamicsCurve::maxDb, db); }
} // namespace

// The level is kept as a bare pointer and read on later frames, so it must outlive the component.
// With null, the target stays at the dot's starting -120 dB and onFrame returns before any
// repaint.
DynamicsCurve::DynamicsCurve (Function curveFunction, AtomicLevel* inputLevel)
    : curve (std::move (curveFunction)), level (inputLevel)
{
    setInterceptsMouseClicks (false, false);
}

juce::Point<float> DynamicsCurve::pointFor (float inputDb, float outputDb, juce::Rectangle<float> area)
{
    const auto span = maxDb - minDb;
    // Output grows upwards while y grows downwards, hence the subtraction from the bottom. In a
    // 120 x 120 area at the origin, -30 dB in and -15 dB out give (60, 30).
    return { area.getX() + (inputDb - minDb) * area.getWidth() / span,
             area.getBottom() - (outputDb - minDb) * area.getHeight() / span };
}

juce::Rectangle<float> DynamicsCurve::plotArea() const
{
    return getLocalBounds().toFloat().reduced (4.0f);
}

juce::Rectangle<int> DynamicsCurve::dotBounds() const
{
    // An empty result means no dot; getUnion ignores it, so a dot that appears or goes away
    // repaints one place only. The function is tested first because calling an empty std::function
    // throws.
    if (! curve || dot.value <= minDb)
        return {};

    const auto centre = pointFor (dot.value, clampDb (curve (dot.value)), plotArea());
    return juce::Rectangle<float> (haloDiameter, haloDiameter).withCentre (centre).getSmallestIntegerContainer().expanded (1);
}

void DynamicsCurve::onFrame (double seconds)
{
    if (level != nullptr)
    {
        const auto v = level->db.load (std::memory_order_relaxed);
        dotTimeMs = v > dot.value ? riseMs : fallMs;
        dot.target = v;
    }

    const auto dt = frameClock.tick (seconds);
    if (dot.value == dot.target)
        return;

    // Must be taken before advance, or the old dot would stay on screen.
    const auto before = dotBounds();
    dot.advance (dt, dotTimeMs / 1000.0);
    repaint (before.getUnion (dotBounds()));
}

//==============================================================================
void DynamicsCurve::paint (juce::Graphics& g)
{
    if (! curve)
        return;

    staticLayer.draw (g, *this, getLocalBounds(), 0, [this] (juce::Graphics& layer) { paintStatic (layer); });

    if (dot.value <= minDb)
        return;

    const auto& screen = Theme::screen();
    const auto centre = pointFor (dot.value, clampDb (curve (dot.value)), plotArea());
    g.setColour (screen.accent.main.withAlpha (0.25f));
    g.fillEllipse (juce::Rectangle<float> (haloDiameter, haloDiameter).withCentre (centre));
    g.setColour (screen.highlight);
    g.fillEllipse (juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (centre));
}

void DynamicsCurve::paintStatic (juce::Graphics& g) const
{
    const auto& screen = Theme::screen();
    const auto area = plotArea();

    g.setColour (screen.overlayFaint);
    for (auto v = minDb; v <= maxDb; v += gridStepDb)
    {
        const auto at = pointFor (v, v, area);
        g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (at.x), area.getY(), 1.0f, area.getHeight()));
        g.fillRect (juce::Rectangle<float> (area.getX(), (float) juce::roundToInt (at.y), area.getWidth(), 1.0f));
    }

    const float dashes[] = { 4.0f, 5.0f };
    g.setColour (screen.textFaint.withAlpha (0.5f));
    g.drawDashedLine ({ pointFor (minDb, minDb, area), pointFor (maxDb, maxDb, area) }, dashes, 2, 1.0f);

    juce::Path path;
    for (int i = 0; i < curvePoints; ++i)
    {
        const auto in = minDb + (float) i * (maxDb - minDb) / (float) (curvePoints - 1);
        const auto at = pointFor (in, clampDb (curve (in)), area);
        if (i == 0)
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }

    const juce::Graphics::ScopedSaveState keep (g);
    // A clamped output runs along the plot's edge, where half the stroke would spill over; the
    // clip cuts that off.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.setGradientFill (juce::ColourGradient (screen.accent.main, area.getBottomLeft(),
                                             screen.accent.second, area.getTopRight(), false));

    const auto stroke = [&] (float width, float opacity) {
        // setOpacity changes the current fill, so the gradient has to be set before the first
        // stroke and then serves each of them.
        g.setOpacity (opacity);
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    if (screen.dark)
    {
        stroke (4.4f, 0.04f);
        stroke (3.2f, 0.08f);
    }
    stroke (2.2f, 1.0f);
}

} // namespace velko
