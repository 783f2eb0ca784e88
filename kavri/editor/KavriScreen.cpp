#include "kavri/editor/KavriScreen.h"

#include "kavri/editor/KavriPlate.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/WheelNotches.h"
#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/PlateRenderer.h"

#include <cmath>
#include <limits>

namespace kavri
{

namespace
{
    using Kind = ScreenTarget::Kind;
    namespace colours = velko::onyx::colours;

    const char* const bandLabels[4] { "LOW", "LOW MID", "HIGH MID", "HIGH" };

    // The screen's own light: a cool white for fills, shading and the diamonds' glow.
    const juce::Colour glow { 240, 240, 244 };

    constexpr double reductionTauSeconds = 0.040;
    constexpr double levelRiseTauSeconds = 0.030;
    constexpr double levelFallTauSeconds = 0.320;
    constexpr float levelFloorDb = -66.0f;       // the level marker rests here
    constexpr float levelShownAboveDb = -60.0f;  // and shows above this

    // Curtains hang from y = 12 and grow 7 pixels per dB, down to 10 dB.
    constexpr float curtainTop = 12.0f;
    constexpr float curtainPixelsPerDb = 7.0f;
    constexpr float curtainMaxDb = 10.0f;

    constexpr float fineDragFactor = 0.15f;

    // What one more rectangle in a repaint costs, in pixels painted.
    constexpr int joinPixels = 3000;

    // Each band's name, the line under it, and how close texts come to the screen's sides.
    constexpr float nameBaseline = 104.0f;
    constexpr float nameSize = 15.0f;
    constexpr float captionBaseline = 120.0f;
    constexpr float captionSize = 13.0f;
    constexpr float textMargin = 4.0f;

    constexpr float noLimit = std::numeric_limits<float>::max();

    // The shade over the bands other than the selected one, and over soloed-away and
    // bypassed bands.
    constexpr float unselectedShade = 0.36f;
    constexpr float soloedAwayShade = 0.26f;
    constexpr float bypassedShade = 0.34f;

    float curtainDepth (float reductionDb) noexcept
    {
        return curtainPixelsPerDb * juce::jlimit (0.0f, curtainMaxDb, -reductionDb);
    }

    bool isPopupClick (const juce::MouseEvent& e) noexcept
    {
        // On Linux JUCE counts only the right button; a Ctrl-click is the other way
        // people ask for a menu.
        return e.mods.isPopupMenu() || e.mods.isCtrlDown();
    }

    /** Where a line of screen text goes: x is its left edge, centre or right edge by
        the justification, kept within minX .. maxX; y is its baseline. */
    struct TextLine
    {
        juce::Font font;
        float width, left;

        TextLine (const juce::String& text, float x, float size, juce::Justification justification, velko::Weight weight,
                  float minX, float maxX)
            : font (velko::Theme::font (size, weight)),
              width (std::ceil (font.getStringWidthFloat (text))),
              left (textLeftEdge (x, width, justification, minX, maxX))
        {
        }

        /** What its glyphs may cover: they reach a little past their advance and snap
            to the pixel grid. */
        juce::Rectangle<float> box (float baseline) const
        {
            return juce::Rectangle<float> (left, baseline - font.getAscent(), width, font.getHeight()).expanded (2.0f);
        }
    };

    /** One line of screen text in pearl (see TextLine). */
    void screenText (juce::Graphics& g, const juce::String& text, float x, float y, float alpha, float size,
                     juce::Justification justification, velko::Weight weight,
                     float minX = -noLimit, float maxX = noLimit)
    {
        const TextLine line (text, x, size, justification, weight, minX, maxX);
        if (! g.clipRegionIntersects (line.box (y).getSmallestIntegerContainer()))
            return;

        g.setFont (line.font);
        g.setColour (colours::pearl.withAlpha (alpha));
        velko::text::drawSingleLineText (g, text, juce::roundToInt (line.left), juce::roundToInt (y));
    }

    /** Runs `paint` only when `area` meets the region being repainted, with the clip
        reduced to it. A frame repaints a list of small rectangles, and every path a
        paint fills would otherwise be clipped against each of them. */
    template <typename Paint>
    void paintWithin (juce::Graphics& g, juce::Rectangle<float> area, Paint&& paint)
    {
        const auto bounds = area.getSmallestIntegerContainer();
        if (! g.clipRegionIntersects (bounds))
            return;

        const juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (bounds);
        paint();
    }
} // namespace

//==============================================================================
KavriScreen::KavriScreen (KavriProcessor& p)
    : processor (p),
      analyzer (&p.inputFifo, &p.outputFifo)
{
    setOpaque (true);

    analyzer.setShowGrid (false);
    analyzer.setOpacity (0.45f);
    analyzer.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (analyzer);

    for (auto& level : levelSmooth)
        level.value = level.target = levelFloorDb;
    shownLevel.fill (levelFloorDb);

    for (size_t b = 0; b < 4; ++b)
    {
        thresholdParams[b] = processor.bandParams[b].threshold;
        attachments.push_back (std::make_unique<juce::ParameterAttachment> (
            *thresholdParams[b],
            [this, b] (float db)
            {
                geo.thresholds[b] = db;
                repaintVisible();
            },
            &processor.undoManager));
    }

    for (size_t i = 0; i < 3; ++i)
    {
        crossoverParams[i] = processor.crossoverParams[i];
        attachments.push_back (std::make_unique<juce::ParameterAttachment> (
            *crossoverParams[i],
            [this, i] (float hz)
            {
                rawCrossovers[i] = hz;
                geo.crossovers = spaceCrossovers (rawCrossovers);
                repaintVisible();
            },
            &processor.undoManager));
    }

    for (auto& attachment : attachments)
        attachment->sendInitialUpdate();

    updateHelp();
}

KavriScreen::~KavriScreen()
{
    // Closing the editor in the middle of a drag must not leave the host inside an
    // open gesture.
    if (drag.kind != Kind::none)
        attachmentFor (drag).endGesture();
}

//==============================================================================
void KavriScreen::setSelected (int band)
{
    if (band == selected)
        return;
    selected = band;
    repaintVisible();
}

void KavriScreen::setOccluded (const juce::RectangleList<int>& area)
{
    occluded = area;

    auto forAnalyzer = occluded;
    forAnalyzer.offsetAll (-analyzer.getPosition());
    analyzer.setOccluded (forAnalyzer);
}

void KavriScreen::repaintVisible()
{
    if (occluded.isEmpty())
    {
        repaint();
        return;
    }

    juce::RectangleList<int> visible (getLocalBounds());
    for (const auto& r : occluded)
        visible.subtract (r);
    for (const auto& r : visible)
        repaint (r);
}

void KavriScreen::resized()
{
    const auto bounds = getLocalBounds();
    geo.plot = bounds.toFloat();
    analyzer.setBounds (bounds);

    // Where the control plate lies, as the plate places itself.
    geo.plateTop = (float) plate::plateBounds (bounds).getY();

    // The analyzer's 0 dB lies 30 pixels below the top and 96 dB span 1.05 heights.
    const auto h = geo.plot.getHeight();
    if (h > 0.0f)
    {
        analyzer.setAxis (geo.minHz, geo.maxHz, -(h - 30.0f) * 96.0f / (1.05f * h), 30.0f * 96.0f / (1.05f * h));
        analyzer.repaint();
    }

    backgroundKey.clear();
}

//==============================================================================
juce::ParameterAttachment& KavriScreen::attachmentFor (Target target) const
{
    const auto slot = target.kind == Kind::threshold ? target.index : 4 + target.index;
    return *attachments[(size_t) slot];
}

juce::NormalisableRange<float> KavriScreen::rangeOf (Target target) const
{
    const auto* parameter = target.kind == Kind::threshold ? thresholdParams[(size_t) target.index]
                                                           : crossoverParams[(size_t) target.index];
    return parameter->getNormalisableRange();
}

CrossoverLimits KavriScreen::limitsFor (int crossover) const
{
    const auto range = rangeOf ({ Kind::crossover, crossover });
    return crossoverLimits (crossover, geo.crossovers, range.start, range.end);
}

bool KavriScreen::isHot (Target::Kind kind, int index) const noexcept
{
    const Target target { kind, index };
    return target == hot || target == drag;
}

void KavriScreen::setHot (Target target)
{
    if (target == hot)
        return;
    hot = target;
    updateHelp();
    repaintVisible();
}

void KavriScreen::updateHelp()
{
    const auto target = drag.kind != Kind::none ? drag : hot;

    switch (target.kind)
    {
        case Kind::threshold:
            velko::setHelp (*this, juce::String (KavriProcessor::bandNames[target.index])
                                       + " threshold: drag the line or its diamond, wheel = 1 dB, Shift = fine, "
                                         "double-click = default");
            break;
        case Kind::crossover:
            velko::setHelp (*this, "Crossover: drag the line or its circle sideways, wheel = a semitone, "
                                   "Shift = fine, double-click = default");
            break;
        case Kind::none:
            velko::setHelp (*this, "Click a band to edit it below. Drag crossovers (circles) and thresholds (diamonds)");
            break;
    }
}

void KavriScreen::updateHover (const juce::MouseEvent& e, Target target)
{
    const auto p = e.position;
    if (target.kind == Kind::none && p.x >= geo.plot.getX() && p.y >= geo.plot.getY() && p.x < geo.plot.getRight()
        && p.y < geo.plot.getBottom())
        analyzer.setHoverX (p.x - (float) analyzer.getX());
    else
        analyzer.setHoverX (std::nullopt);
}

void KavriScreen::pickBand (int band)
{
    if (band == selected)
        return;

    selected = band;
    repaintVisible();
    if (onBandPicked)
        onBandPicked (band);
}

//==============================================================================
void KavriScreen::mouseMove (const juce::MouseEvent& e)
{
    const auto target = geo.targetAt (e.position);
    setHot (target);

    switch (target.kind)
    {
        case Kind::crossover: setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case Kind::threshold: setMouseCursor (juce::MouseCursor::UpDownResizeCursor); break;
        case Kind::none:      setMouseCursor (juce::MouseCursor::PointingHandCursor); break;
    }

    updateHover (e, target);
}

void KavriScreen::mouseExit (const juce::MouseEvent&)
{
    if (drag.kind == Kind::none)
        setHot ({});
    analyzer.setHoverX (std::nullopt);
}

void KavriScreen::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || isPopupClick (e))
        return;

    drag = geo.targetAt (e.position);
    analyzer.setHoverX (std::nullopt);

    if (drag.kind == Kind::threshold)
    {
        dragAnchor = e.position.y;
        dragValue = geo.thresholds[(size_t) drag.index];
        attachmentFor (drag).beginGesture();
        repaintVisible();
        pickBand (drag.index);
    }
    else if (drag.kind == Kind::crossover)
    {
        dragAnchor = e.position.x;
        dragValue = geo.crossoverX (drag.index);
        attachmentFor (drag).beginGesture();
        repaintVisible();
    }
    else
    {
        pickBand (geo.bandAtX (e.position.x));
    }

    updateHelp();
}

void KavriScreen::mouseDrag (const juce::MouseEvent& e)
{
    if (drag.kind == Kind::none)
        return;

    const auto factor = e.mods.isShiftDown() ? fineDragFactor : 1.0f;

    if (drag.kind == Kind::threshold)
    {
        // The value is clamped at every step, so after pulling beyond the range it
        // moves again as soon as the pointer turns back.
        const auto moved = geo.thresholdForY (e.position.y) - geo.thresholdForY (dragAnchor);
        const auto range = rangeOf (drag);
        dragValue = juce::jlimit (range.start, range.end, dragValue + factor * moved);
        dragAnchor = e.position.y;
        attachmentFor (drag).setValueAsPartOfGesture (dragValue);
        return;
    }

    // The line's position is not clamped: after pulling past a limit the pointer
    // comes back the whole way before the frequency moves again.
    dragValue += factor * (e.position.x - dragAnchor);
    dragAnchor = e.position.x;
    attachmentFor (drag).setValueAsPartOfGesture (limitsFor (drag.index).clamp (geo.frequencyAtX (dragValue)));
}

void KavriScreen::mouseUp (const juce::MouseEvent& e)
{
    if (drag.kind != Kind::none)
    {
        attachmentFor (drag).endGesture();
        drag = {};
        repaintVisible();
    }

    mouseMove (e);
    updateHelp();
}

void KavriScreen::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || isPopupClick (e))
        return;

    const auto target = geo.targetAt (e.position);
    if (target.kind == Kind::none)
        return;

    const auto* parameter = target.kind == Kind::threshold ? thresholdParams[(size_t) target.index]
                                                           : crossoverParams[(size_t) target.index];
    auto value = parameter->convertFrom0to1 (parameter->getDefaultValue());
    if (target.kind == Kind::crossover)
        value = limitsFor (target.index).clamp (value);

    attachmentFor (target).setValueAsCompleteGesture (value);
}

void KavriScreen::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }

    auto target = geo.targetAt (e.position);
    if (target.kind == Kind::none)
        target = { Kind::threshold, geo.bandAtX (e.position.x) };

    const bool isThreshold = target.kind == Kind::threshold;
    (isThreshold ? crossoverWheelRest : thresholdWheelRest) = 0.0f;

    const auto notches = velko::wheel::notches (wheel, isThreshold ? thresholdWheelRest : crossoverWheelRest);
    if (notches == 0)
        return;

    const auto direction = notches > 0 ? 1 : -1;
    const auto fine = e.mods.isShiftDown();

    if (isThreshold)
    {
        const auto range = rangeOf (target);
        const auto start = geo.thresholds[(size_t) target.index];
        auto value = start;
        for (int n = 0; n < std::abs (notches); ++n)
            value = juce::jlimit (range.start, range.end, thresholdWheel (value, direction, fine));

        if (value != start)
            attachmentFor (target).setValueAsCompleteGesture (value);
        return;
    }

    const auto limits = limitsFor (target.index);
    const auto start = geo.crossovers[(size_t) target.index];
    auto value = start;
    for (int n = 0; n < std::abs (notches); ++n)
        value = limits.clamp (stepCrossover (value, direction, fine));

    if (value != start)
        attachmentFor (target).setValueAsCompleteGesture (limits.clamp (value));
}

//==============================================================================
void KavriScreen::onFrame (double seconds)
{
    const auto dt = frameClock.tick (seconds);
    juce::RectangleList<int> dirty;
    int keys = 0;

    for (size_t b = 0; b < 4; ++b)
    {
        const auto band = (int) b;
        const auto left = geo.bandEdge (band), right = geo.bandEdge (band + 1);

        // What moved in the band, joined into as few rectangles as pays: every shape
        // painted is clipped against each rectangle of the repainted area, which costs
        // more than painting a few more pixels.
        juce::Rectangle<int> upper, lower;

        // Curtains and markers are painted where they were last shown and move on when
        // they have moved far enough from there: a frame that repaints a strip across
        // one for something else then draws it where the rest of it is, and a slow one
        // still arrives, a step at a time, instead of stopping short.
        auto& reduction = grSmooth[b];
        reduction.target = processor.gainReductionDb[b].load (std::memory_order_relaxed);
        reduction.advance (dt, reductionTauSeconds);
        const auto depth = curtainDepth (reduction.value), shownDepth = curtainDepth (shownReduction[b]);
        if (std::abs (depth - shownDepth) > 0.05f)
        {
            upper = juce::Rectangle<float> (left + 7.0f, curtainTop - 1.0f, right - left - 14.0f,
                                            std::max (depth, shownDepth) + 3.0f).getSmallestIntegerContainer();
            shownReduction[b] = reduction.value;
        }

        auto& level = levelSmooth[b];
        level.target = std::max (processor.bandLevelDb[b].load (std::memory_order_relaxed), levelFloorDb);
        level.advance (dt, level.target > level.value ? levelRiseTauSeconds : levelFallTauSeconds);
        const auto marker = markerTop (level.value), shownMarker = markerTop (shownLevel[b]);
        const auto threshold = geo.thresholds[b];
        const auto markerLookChanged = (level.value > levelShownAboveDb) != (shownLevel[b] > levelShownAboveDb)
                                    || (level.value > threshold) != (shownLevel[b] > threshold);
        if (std::abs (marker - shownMarker) > 0.3f || markerLookChanged)
        {
            lower = juce::Rectangle<float> ((left + right) / 2.0f - 12.0f, std::min (marker, shownMarker) - 1.0f, 24.0f,
                                            std::abs (marker - shownMarker) + 4.0f).getSmallestIntegerContainer();
            shownLevel[b] = level.value;
        }

        if (heldLowest[b].feed (reduction.target, dt, 0) || heldLabels[b].isEmpty())
        {
            const auto text = decibels (heldLowest[b].held);
            if (text != heldLabels[b])
            {
                const auto before = captionArea (band);
                heldLabels[b] = text;
                const auto caption = before.getUnion (captionArea (band));
                upper = upper.isEmpty() ? caption : upper.getUnion (caption);
            }
        }

        const auto area = [] (juce::Rectangle<int> r) { return r.getWidth() * r.getHeight(); };
        if (! upper.isEmpty() && ! lower.isEmpty() && area (upper.getUnion (lower)) <= area (upper) + area (lower) + joinPixels)
            upper = upper.getUnion (lower), lower = {};
        for (const auto& r : { upper, lower })
            if (! r.isEmpty())
                dirty.add (r);

        const auto& parameters = processor.bandParams[b];
        keys |= (parameters.solo->get() ? 1 : 0) << (2 * band);
        keys |= (parameters.bypass->get() ? 2 : 0) << (2 * band);
    }

    // Solo and bypass shade whole bands. A new analyzer range moves the background's
    // level rules: show it whole, not only where something else happens to repaint.
    const bool rangeChanged = backgroundKey.isNotEmpty() && velko::AnalyzerSettings::rangeDb() != backgroundRangeDb;
    if (keys != keysState || rangeChanged)
    {
        keysState = keys;
        repaintVisible();
        return;
    }

    for (const auto& r : occluded)
        dirty.subtract (r);
    for (const auto& r : dirty)
        repaint (r);
}

float KavriScreen::markerTop (float levelDb) const noexcept
{
    return std::max (ScreenGeometry::zeroDbY, geo.yForThreshold (levelDb)) - 1.0f;
}

juce::Rectangle<int> KavriScreen::captionArea (int band) const
{
    return captionBox (band).getSmallestIntegerContainer();
}

juce::Rectangle<float> KavriScreen::captionBox (int band) const
{
    const auto& parameters = processor.bandParams[(size_t) band];
    const auto text = bandCaption (band == selected, parameters.solo->get(), parameters.bypass->get(), anySolo(),
                                   heldLabels[(size_t) band]).text;
    return TextLine (text, (geo.bandEdge (band) + geo.bandEdge (band + 1)) / 2.0f, captionSize, juce::Justification::centred,
                     velko::Weight::semiBold, textMargin, geo.plot.getRight() - textMargin).box (captionBaseline);
}

juce::Rectangle<float> KavriScreen::nameBox (int band) const
{
    return TextLine (bandLabels[band], (geo.bandEdge (band) + geo.bandEdge (band + 1)) / 2.0f, nameSize,
                     juce::Justification::centred, velko::Weight::bold, textMargin, geo.plot.getRight() - textMargin)
        .box (nameBaseline);
}

bool KavriScreen::anySolo() const noexcept
{
    for (const auto& band : processor.bandParams)
        if (band.solo->get())
            return true;
    return false;
}

//==============================================================================
void KavriScreen::paint (juce::Graphics& g)
{
    const auto scale = velko::onyx::cacheScale (g, *this, 2.0f, 4.0f);
    const auto rangeDb = velko::AnalyzerSettings::rangeDb();
    const auto key = juce::String (getWidth()) + "x" + juce::String (getHeight()) + "@" + juce::String (scale, 2) + "/"
                     + juce::String (rangeDb, 1);

    if (key != backgroundKey || ! background.isValid())
    {
        renderBackground (scale);
        backgroundKey = key;
        backgroundRangeDb = rangeDb;
    }

    // Windows beyond 4 physical pixels per unit draw the base scaled up rather than
    // hold a picture that large.
    const auto physical = juce::jlimit (0.25f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    updateShading (g, physical);
    composeBase (physical, scale);

    // The analyzer lies over the whole screen and paints the base beneath its traces:
    // where the window shows the base pixel for pixel, it draws the traces into a copy of
    // it, so that a frame copies pixels instead of blending the traces over the base.
    analyzer.setBackdrop (base, baseScale);
}

void KavriScreen::setShadingBaked (bool shouldBake)
{
    if (shouldBake == shadingBaked)
        return;
    shadingBaked = shouldBake;
    repaintVisible();
}

bool KavriScreen::BandShading::operator== (const BandShading& other) const noexcept
{
    return under == other.under && muted == other.muted && baked.getNumRectangles() == other.baked.getNumRectangles()
        && std::equal (baked.begin(), baked.end(), other.baked.begin());
}

void KavriScreen::updateShading (juce::Graphics& g, float physicalScale)
{
    const auto grid = velko::onyx::pixelGridOf (g, *this);
    gridOrigin = grid.origin;

    // The base holds shading only where it is drawn pixel for pixel.
    const bool bake = shadingBaked && grid.pixelsPerUnit == physicalScale;
    const bool soloing = anySolo();
    const auto shadow = juce::Colours::black;

    for (int b = 0; b < 4; ++b)
    {
        const auto& parameters = processor.bandParams[(size_t) b];
        const bool bypass = parameters.bypass->get();
        const bool muted = bandCaption (b == selected, parameters.solo->get(), bypass, soloing, {}).muted;

        auto& band = shading[(size_t) b];
        band.under = b == selected ? juce::Colours::transparentBlack : shadow.withAlpha (unselectedShade);
        band.muted = muted ? shadow.withAlpha (bypass ? bypassedShade : soloedAwayShade) : juce::Colours::transparentBlack;
        band.baked.clear();
        if (bake && ! (band.under.isTransparent() && band.muted.isTransparent()))
            if (const auto whole = grid.wholePixelsIn (bandArea (b)); ! whole.isEmpty())
                band.baked.add (whole);
    }

    leaveTextsToTheLayers (grid);

    layered = juce::RectangleList<float> (geo.plot);
    analyzerShades.clear();
    for (const auto& band : shading)
    {
        const auto colour = velko::SpectrumAnalyzer::Shade::stacked (band.under, band.muted);
        for (const auto& r : band.baked)
        {
            layered.subtract (r);
            analyzerShades.push_back ({ r - analyzer.getPosition().toFloat(), colour });
        }
    }

    analyzer.setShades (analyzerShades);
}

void KavriScreen::leaveTextsToTheLayers (const velko::onyx::PixelGrid& grid)
{
    // A band's texts may reach into its neighbours, and into a later band they went
    // under its muted shade. Drawn in colours seen under that shade they would not
    // match (the renderer thickens bright glyphs more than dark ones), so where they
    // reach into a muted band's baked part, that part is painted layer by layer.
    for (int b = 1; b < 4; ++b)
    {
        auto& band = shading[(size_t) b];
        if (band.muted.isTransparent() || band.baked.isEmpty())
            continue;

        const auto area = bandArea (b);
        for (int earlier = 0; earlier < b; ++earlier)
            for (const auto& box : { nameBox (earlier), captionBox (earlier) })
                if (box.intersects (area))
                    band.baked.subtract (grid.wholePixelsAround (box.getIntersection (area)));
    }
}

juce::Rectangle<float> KavriScreen::bandArea (int band) const noexcept
{
    return { geo.bandEdge (band), 0.0f, geo.bandEdge (band + 1) - geo.bandEdge (band), geo.plot.getHeight() };
}

void KavriScreen::composeBase (float physicalScale, float backgroundScale)
{
    const auto left = geo.bandEdge (selected), right = geo.bandEdge (selected + 1);
    const auto displayKey = backgroundKey + "|" + juce::String (physicalScale, 3);
    const auto key = displayKey + "|" + juce::String (left, 2) + "-" + juce::String (right, 2);
    if (key == baseKey && base.isValid() && shading == baseShading)
        return;

    const auto w = geo.plot.getWidth(), h = geo.plot.getHeight();
    if (displayKey != displayBackgroundKey || ! displayBackground.isValid())
    {
        displayBackgroundKey = displayKey;
        if (physicalScale == backgroundScale)
        {
            displayBackground = background;
        }
        else
        {
            displayBackground = juce::Image (juce::Image::RGB, std::max (1, juce::roundToInt (physicalScale * w)),
                                             std::max (1, juce::roundToInt (physicalScale * h)), false);
            juce::Graphics resampled (displayBackground);
            resampled.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            resampled.drawImageTransformed (background, juce::AffineTransform::scale (physicalScale / backgroundScale));
        }
    }

    base = displayBackground.createCopy();
    baseKey = key;
    baseScale = physicalScale;

    juce::Graphics g (base);
    {
        const juce::Graphics::ScopedSaveState keep (g);
        g.addTransform (juce::AffineTransform::scale (physicalScale));
        g.setGradientFill (juce::ColourGradient (glow.withAlpha (0.3f), left, 0.0f, glow.withAlpha (0.14f), right,
                                                 geo.plot.getBottom(), false));
        g.fillRect (juce::Rectangle<float> (left, 0.0f, right - left, h));
    }

    // The bands' shading where it covers whole pixels, in the base's own pixels: its
    // top-left pixel lies at the pixel corner nearest the screen's origin.
    baseShading = shading;
    for (const auto& band : shading)
        for (const auto& r : band.baked)
        {
            const auto pixels = ((r - gridOrigin) * physicalScale).toNearestInt();
            for (const auto colour : { band.under, band.muted })
            {
                if (colour.isTransparent())
                    continue;
                g.setColour (colour);
                g.fillRect (pixels);
            }
        }
}

void KavriScreen::renderBackground (float scale)
{
    ++backgroundRenders;
    const auto w = geo.plot.getWidth(), h = geo.plot.getHeight();
    background = juce::Image (juce::Image::RGB, std::max (1, juce::roundToInt (scale * w)),
                              std::max (1, juce::roundToInt (scale * h)), false);

    juce::Graphics g (background);
    g.addTransform (juce::AffineTransform::scale (scale));

    velko::onyx::paintStone (g, geo.plot);

    const auto axis = analyzer.shownAxis();

    for (const auto hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const auto x = std::round (axis.xOf (hz, geo.plot.getX(), w)) + 0.5f;
        velko::onyx::paintDottedLine (g, { x, 10.0f, x, h - 26.0f }, 0.11f);
    }

    for (const auto level : { -24, -48, -72 })
    {
        const auto y = axis.yOf ((float) level, geo.plot.getY(), h);
        if (y < 136.0f || y > h - 30.0f)
            continue;

        const auto ruleY = std::round (y) + 0.5f;
        velko::onyx::paintDottedLine (g, { 38.0f, ruleY, w - 14.0f, ruleY }, 0.08f);
        screenText (g, velko::onyx::withMinus (juce::String (level)), 6.0f, y + 5.0f, 0.55f, 14.0f,
                    juce::Justification::left, velko::Weight::semiBold);
    }

    struct Label { float hz; const char* text; };
    static constexpr Label labels[] = { { 20.0f, "20" },     { 50.0f, "50" },   { 100.0f, "100" }, { 200.0f, "200" },
                                        { 500.0f, "500" },   { 1000.0f, "1k" }, { 2000.0f, "2k" }, { 5000.0f, "5k" },
                                        { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    for (const auto& label : labels)
    {
        const auto x = juce::jlimit (12.0f, std::max (12.0f, w - 14.0f), axis.xOf (label.hz, geo.plot.getX(), w));
        screenText (g, label.text, x, h - 3.0f, 0.55f, 14.0f, juce::Justification::centred, velko::Weight::semiBold);
    }

    velko::onyx::paintScreenEdge (g, w - 1.0f, 0.0f, h);
}

void KavriScreen::paintOverChildren (juce::Graphics& g)
{
    if (analyzerShades.empty())
    {
        paintGainReduction (g, -1);
    }
    else
    {
        velko::onyx::paintWithinWholePixels (g, layered, [&] { paintGainReduction (g, -1); });
        for (int b = 0; b < 4; ++b)
            velko::onyx::paintWithinWholePixels (g, shading[(size_t) b].baked, [&] { paintGainReduction (g, b); });
    }

    paintHandles (g);
}

void KavriScreen::paintGainReduction (juce::Graphics& g, int bakedBand)
{
    // Layer by layer (bakedBand -1): the shade over the unselected bands, then each band's
    // curtain, its shade when muted, its solo marks and its texts. Within the part of a
    // band whose shading the base holds, the same in the same order without the shades,
    // its curtain drawn as seen under its muted shade.
    const bool layeredPass = bakedBand < 0;
    if (layeredPass)
        for (int b = 0; b < 4; ++b)
            if (! shading[(size_t) b].under.isTransparent())
            {
                g.setColour (shading[(size_t) b].under);
                g.fillRect (bandArea (b));
            }

    const bool soloing = anySolo();
    const auto h = geo.plot.getHeight();
    const auto textMin = textMargin, textMax = geo.plot.getRight() - textMargin;
    const velko::SpectrumAnalyzer::Shade mutedShade { {}, layeredPass ? juce::Colours::transparentBlack
                                                                      : shading[(size_t) bakedBand].muted };

    for (int b = 0; b < 4; ++b)
    {
        const auto& band = processor.bandParams[(size_t) b];
        const bool solo = band.solo->get(), bypass = band.bypass->get();
        const auto left = geo.bandEdge (b), right = geo.bandEdge (b + 1);
        const bool ownBand = layeredPass || b == bakedBand;
        const auto caption = bandCaption (b == selected, solo, bypass, soloing, heldLabels[(size_t) b]);

        if (ownBand && ! bypass)
        {
            const auto x = left + 8.0f, width = right - 8.0f - x;
            const auto depth = curtainDepth (shownReduction[(size_t) b]);
            if (width > 1.0f && depth > 0.3f)
            {
                g.setGradientFill (juce::ColourGradient::vertical (mutedShade.seenUnder (glow.withAlpha (0.26f)), curtainTop,
                                                                   mutedShade.seenUnder (glow.withAlpha (0.08f)), curtainTop + depth));
                g.fillRect (juce::Rectangle<float> (x, curtainTop, width, depth));
                g.setColour (mutedShade.seenUnder (colours::pearlBright));
                g.fillRect (juce::Rectangle<float> (x, curtainTop + depth - 1.0f, width, 1.5f));
            }
        }

        if (layeredPass && caption.muted)
        {
            g.setColour (shading[(size_t) b].muted);
            g.fillRect (bandArea (b));
        }

        if (ownBand && solo)
        {
            g.setColour (colours::pearlBright.withAlpha (0.9f));
            g.fillRect (juce::Rectangle<float> (left + 1.0f, 0.0f, right - left - 2.0f, 2.5f));
            g.setColour (colours::pearlBright.withAlpha (0.35f));
            g.drawRect (juce::Rectangle<float> (left + 1.0f, 0.5f, right - left - 2.0f, h - 1.0f), 1.0f);
        }

        const auto centre = (left + right) / 2.0f;
        screenText (g, bandLabels[b], centre, nameBaseline, caption.nameAlpha, nameSize, juce::Justification::centred,
                    velko::Weight::bold, textMin, textMax);
        screenText (g, caption.text, centre, captionBaseline, caption.textAlpha, captionSize, juce::Justification::centred,
                    velko::Weight::semiBold, textMin, textMax);
    }
}

void KavriScreen::paintHandles (juce::Graphics& g)
{
    for (int b = 0; b < 4; ++b)
    {
        const auto xL = geo.bandEdge (b) + 8.0f, xR = geo.bandEdge (b + 1) - 8.0f;
        if (xR - xL < 2.0f || processor.bandParams[(size_t) b].bypass->get())
            continue;

        const auto threshold = geo.thresholds[(size_t) b];
        const auto y = geo.yForThreshold (threshold);
        const auto alpha = isHot (Kind::threshold, b) ? 0.95f : (b == selected ? 0.7f : 0.35f);
        paintWithin (g, { xL, y - 1.0f, xR - xL, 2.0f },
                     [&] { velko::onyx::paintDashedRule (g, { xL, y, xR, y }, alpha, 4.0f, 3.0f); });

        const auto level = shownLevel[(size_t) b];
        if (xR - xL > 30.0f && level > levelShownAboveDb)
        {
            g.setColour (colours::pearlBright.withAlpha (level > threshold ? 0.85f : 0.35f));
            g.fillRect (juce::Rectangle<float> ((xL + xR) / 2.0f - 11.0f, markerTop (level), 22.0f, 2.0f));
        }
    }

    for (int i = 0; i < 3; ++i)
    {
        const bool lit = isHot (Kind::crossover, i);
        const auto width = lit ? 2.0f : 1.4f;
        g.setColour (colours::pearlBright.withAlpha (lit ? 1.0f : 0.8f));
        g.fillRect (juce::Rectangle<float> (geo.crossoverX (i) - width / 2.0f, 8.0f, width,
                                            geo.plot.getBottom() - 26.0f - 8.0f));
    }

    for (int b = 0; b < 4; ++b)
    {
        const bool lit = isHot (Kind::threshold, b);
        const bool isSelected = b == selected;
        const auto size = (isSelected ? 7.0f : 5.5f) * (lit ? 1.2f : 1.0f);
        const auto m = isSelected || lit ? 1.0f : 0.7f;
        const auto centre = geo.diamondCentre (b);

        paintWithin (g, juce::Rectangle<float> (2.0f * size + 6.0f, 2.0f * size + 6.0f).withCentre (centre), [&]
        {
            g.setColour (glow.withAlpha ((lit ? 0.14f : 0.08f) * m));
            g.fillPath (velko::onyx::diamond (centre, size + 2.5f));
            g.setColour (glow.withAlpha ((lit ? 0.25f : 0.16f) * m));
            g.fillPath (velko::onyx::diamond (centre, size + 1.0f));
            g.setColour (isSelected || lit ? colours::pearlBright : juce::Colour (225, 225, 232).withAlpha (0.75f));
            g.fillPath (velko::onyx::diamond (centre, size));
        });
    }

    // A lit bead reaches 9.4 pixels from its centre.
    for (int i = 0; i < 3; ++i)
        paintWithin (g, juce::Rectangle<float> (24.0f, 24.0f).withCentre (geo.beadCentre (i)), [&]
        {
            velko::onyx::paintHandle (g, geo.beadCentre (i), velko::onyx::Handle::circle, 7.0f,
                                      isHot (Kind::crossover, i), {}, 0.0f);
        });

    paintReadout (g);
}

void KavriScreen::paintReadout (juce::Graphics& g)
{
    const auto target = drag.kind != Kind::none ? drag : hot;
    const auto textMin = textMargin, textMax = geo.plot.getRight() - textMargin;

    if (target.kind == Kind::crossover)
    {
        const auto x = geo.crossoverX (target.index);
        const bool roomOnRight = x + 80.0f < geo.plot.getRight();
        screenText (g, crossoverText (geo.crossovers[(size_t) target.index]), roomOnRight ? x + 13.0f : x - 13.0f,
                    0.52f * geo.plot.getHeight() - 10.0f, 0.95f, 13.0f,
                    roomOnRight ? juce::Justification::left : juce::Justification::right, velko::Weight::bold,
                    textMin, textMax);
    }
    else if (target.kind == Kind::threshold)
    {
        const auto threshold = geo.thresholds[(size_t) target.index];
        screenText (g, "THRESH  " + decibels (threshold), geo.diamondCentre (target.index).x - 14.0f,
                    geo.yForThreshold (threshold) - 10.0f, 0.95f, 13.0f, juce::Justification::right,
                    velko::Weight::bold, textMin, textMax);
    }
}

} // namespace kavri
