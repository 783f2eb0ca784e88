#pragma once

#include "velko_gui/Theme.h"

namespace velko
{

/** Recurring pieces of the light and dark skins' controls. Colours come from the
    main theme instance at the time of drawing. */
namespace draw
{
    /** The opacity of a disabled control. */
    constexpr float disabledOpacity = 0.4f;

    /** Dims everything a control paints while it lives, as a whole, when the control
        is disabled: create it first thing in paint. */
    class DisabledLayer
    {
    public:
        DisabledLayer (juce::Graphics& g, bool disabled, float opacity = disabledOpacity);
        ~DisabledLayer();

    private:
        juce::Graphics& g;
        const bool layerOpen;

        JUCE_DECLARE_NON_COPYABLE (DisabledLayer)
    };

    /** True while the main theme shows the light skin, which draws keys as raised
        bodies and the accent in its on-light form. */
    bool lightSkin();

    /** Where a 1-unit outline of `r` is stroked: half a unit inside its top-left,
        one unit smaller (never negative), so that it covers whole pixels at scale 1. */
    juce::Rectangle<float> outlineArea (juce::Rectangle<float> r);

    /** The accent for controls: the main accent, or in the light skin its on-light form. */
    juce::Colour accent();

    /** A raised key body: face, darker side and shadow beneath. `pressed` (0..1)
        lowers the face by up to 3 units into its side. */
    void raised (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour colour, float pressed);

    /** The keyboard-focus outline, 3 units outside `r`. */
    void focusRing (juce::Graphics& g, juce::Rectangle<float> r, float radius);

    /** A 5-unit status LED centred on `centre`, with a glow while on. */
    void led (juce::Graphics& g, juce::Point<float> centre, bool on, juce::Colour colour);

    /** The colour of a lit LED on a body of colour `base`: a warm white on dark
        bodies, the accent on light ones. */
    juce::Colour ledOnColour (juce::Colour base);

    /** A faint dark edge that fades in with `amount` (0..1) while hovered. */
    void hoverEdge (juce::Graphics& g, juce::Rectangle<float> r, float radius, float amount);

    /** The font of key labels. */
    juce::Font keyFont (bool bold);

    //==============================================================================
    // Fills a paint repeated every frame makes without allocating: juce::Graphics'
    // own helpers build a new path or copy a gradient into a new block on every call.
    // Each gives exactly the pixels of the juce::Graphics call it stands for.

    /** Graphics::clipRegionIntersects without its costs. JUCE 7's renderer turns the
        area into a new rectangle list to test it against a clip of rectangles (a
        window's repaint), so every test of a paint that skips what lies outside the
        repaint allocated; and under a scale it tests only the bounds of the clip. This
        gives the same answer under a translation, and under a scale tells exactly
        whether the device pixels the area touches meet the clip: false only where
        nothing drawn within the area could show. */
    bool clipRegionIntersects (juce::Graphics& g, juce::Rectangle<int> area);

    /** Graphics::fillRoundedRectangle, through a path kept for reuse. */
    void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize);

    /** Graphics::drawLine with a thickness, through a path kept for reuse. */
    void drawLine (juce::Graphics& g, juce::Line<float> line, float thickness);

    /** A colour of a gradient at its position 0..1 along it. */
    struct GradientStop
    {
        double position;
        juce::Colour colour;
    };

    /** Graphics::setGradientFill for the gradient from `from` to `to` (radial or
        linear) with `stops`, in order from 0 to 1. The fill is kept for reuse with
        the same stop positions, so only the first use of a new set of positions
        allocates. */
    void setGradientFill (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to,
                          std::initializer_list<GradientStop> stops, bool radial = false);
} // namespace draw

} // namespace velko
