#include "kavri/editor/KavriScreen.h"
#include "velko_gui/Draw.h"

#include "kavri/KavriProcessor.h"
#include "kavri/editor/KavriPlate.h"
#include "kavri/editor/ScreenRepaints.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/PlateRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kavri
{

namespace
{
    using Kind = ScreenTarget::Kind;
    namespace colours = velko::onyx::colours;

    const juce::String bandLabels[4] { "LOW", "LOW MID", "HIGH MID", "HIGH" };

    // The screen's own light: a cool white for fills, shading and the diamonds' glow.
    const juce::Colour glow { 240, 240, 244 };

    constexpr double reductionTauSeconds = 0.040;
    constexpr double levelRiseTauSeconds = 0.030;
    constexpr double levelFallTauSeconds = 0.320;
    constexpr float levelFloorDb = -66.0f; // the level marker rests here

    // Where the curtains hang and the markers show, shared with the repaint rules.
    constexpr float curtainTop = ScreenGeometry::curtainTop;
    constexpr float levelShownAboveDb = ScreenGeometry::levelShownAboveDb;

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
        const juce::Font& font;
        float width, left;

        TextLine (const juce::String& text, const juce::Font& f, float x, juce::Justification justification,
                  float minX, float maxX)
            : font (f),
              width (std::ceil (font.getStringWidthFloat (text))),
              left (textLeftEdge (x, width, justification, minX, maxX))
        {
        }

        /** What its glyphs may cover, drawn from the whole pixel they start at: they reach
            a little past their advance and snap to the pixel grid. */
        juce::Rectangle<float> box (float baseline) const
        {
            return juce::Rectangle<float> ((float) juce::roundToInt (left), (float) juce::roundToInt (baseline) - font.getAscent(),
                                           width, font.getHeight())
                .expanded (2.0f);
        }
    };

    /** One line of screen text in pearl (see TextLine), drawn through `cache` when given. */
    void screenText (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y, float alpha,
                     juce::Justification justification, float minX = -noLimit, float maxX = noLimit,
                     velko::text::CachedLine* cache = nullptr)
    {
        const TextLine line (text, font, x, justification, minX, maxX);
        if (! velko::draw::clipRegionIntersects (g, line.box (y).getSmallestIntegerContainer()))
            return;

        g.setColour (colours::pearl.withAlpha (alpha));
        if (cache != nullptr)
        {
            cache->draw (g, text, font, juce::roundToInt (line.left), juce::roundToInt (y));
            return;
        }

        g.setFont (font);
        velko::text::drawSingleLineText (g, text, juce::roundToInt (line.left), juce::roundToInt (y));
    }

    /** decibels() of a held reading. Held readings change many times a second while a
        mix plays, and the screen shows them to a tenth of a decibel: each text is made
        once, the first time a reading prints as it, and shared from then on. The tenths
        are found by printing the reading as juce::String does, into a buffer of the
        stack. */
    const juce::String& heldText (float db)
    {
        static std::array<juce::String, 1001> texts; // 0.0 down to -100.0 dB
        static juce::String other;

        char digits[48];
        std::snprintf (digits, sizeof (digits), "%.1f", std::abs (db) < 0.05f ? 0.0 : std::abs ((double) db));
        long tenths = 0;
        for (const auto* c = digits; *c != 0 && tenths < 100000; ++c)
            if (*c >= '0' && *c <= '9')
                tenths = 10 * tenths + (*c - '0');

        if (db > 0.0f || tenths >= (long) texts.size())
            return other = decibels (db);

        auto& text = texts[(size_t) tenths];
        if (text.isEmpty())
            text = decibels (db);
        return text;
    }

    /** Runs `paint` only when `area` meets the region being repainted, with the clip
        reduced to it. A frame repaints a list of small rectangles, and every path a
        paint fills would otherwise be clipped against each of them. */
    template <typename Paint>
    void paintWithin (juce::Graphics& g, juce::Rectangle<float> area, Paint&& paint)
    {
        const auto bounds = area.getSmallestIntegerContainer();
        if (! velko::draw::clipRegionIntersects (g, bounds))
            return;

        const juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (bounds);
        paint();
    }
} // namespace

//==============================================================================
KavriScreen::KavriScreen (KavriProcessor& p)
    : processor (p),
      analyzer (&p.inputFifo, &p.outputFifo),
      curtainFill (juce::ColourGradient::vertical (glow, curtainTop, glow, curtainTop + 1.0f)),
      images (glow)
{
    setOpaque (true);
    lookAndFeelChanged();

    analyzer.setShowGrid (false);
    analyzer.setOpacity (0.45f);
    analyzer.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (analyzer);

    for (auto& level : levelSmooth)
        level.value = level.target = levelFloorDb;
    shown.levelDb.fill (levelFloorDb);

    for (size_t b = 0; b < 4; ++b)
    {
        thresholdParams[b] = processor.bandParams[b].threshold;
        attachments.push_back (std::make_unique<juce::ParameterAttachment> (
            *thresholdParams[b],
            [this, b] (float db) {
                const auto before = overlay();
                geo.thresholds[b] = db;
                geometryChanged (before);
            },
            &processor.undoManager));
    }

    for (size_t i = 0; i < 3; ++i)
    {
        crossoverParams[i] = processor.crossoverParams[i];
        attachments.push_back (std::make_unique<juce::ParameterAttachment> (
            *crossoverParams[i],
            [this, i] (float hz) {
                const auto before = overlay();
                rawCrossovers[i] = hz;
                geo.crossovers = spaceCrossovers (rawCrossovers);
                geometryChanged (before);
            },
            &processor.undoManager));
    }

    for (auto& attachment : attachments)
        attachment->sendInitialUpdate();

    refreshCaptions();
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
    refreshCaptions();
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
    repaintOutsidePlate (getLocalBounds());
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

    images.invalidateBackground();

    // A new size repaints the whole screen (JUCE does so on a resize): frames go on
    // from what it shows at this size.
    shown.width = getWidth();
    shown.height = getHeight();
}

void KavriScreen::lookAndFeelChanged()
{
    fonts = { velko::Theme::font (nameSize, velko::Weight::bold), velko::Theme::font (captionSize, velko::Weight::semiBold),
              velko::Theme::font (13.0f, velko::Weight::bold), velko::Theme::font (14.0f, velko::Weight::semiBold) };
    images.invalidateBackground();
    repaint();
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
    refreshCaptions();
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
        case Kind::none: setMouseCursor (juce::MouseCursor::PointingHandCursor); break;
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

    if (drag.kind != Kind::none)
    {
        dragState = gestures::startDrag (geo, drag, e.position);
        attachmentFor (drag).beginGesture();
        repaintVisible();
        if (drag.kind == Kind::threshold)
            pickBand (drag.index);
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

    const auto fine = e.mods.isShiftDown();
    gestures::DragStep step;
    if (drag.kind == Kind::threshold)
    {
        const auto range = rangeOf (drag);
        step = gestures::dragThreshold (geo, dragState, e.position.y, fine, range.start, range.end);
    }
    else
    {
        step = gestures::dragCrossover (geo, dragState, e.position.x, fine, limitsFor (drag.index));
    }

    dragState = step.drag;
    attachmentFor (drag).setValueAsPartOfGesture (step.parameterValue);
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

    const auto target = gestures::wheelTargetAt (geo, e.position);
    const bool isThreshold = target.kind == Kind::threshold;
    const auto notches = wheelRests.notches (wheel, isThreshold);
    if (notches == 0)
        return;

    const auto fine = e.mods.isShiftDown();
    float start = 0.0f, value = 0.0f;
    if (isThreshold)
    {
        const auto range = rangeOf (target);
        start = geo.thresholds[(size_t) target.index];
        value = gestures::wheelThreshold (start, notches, fine, range.start, range.end, thresholdWheel);
    }
    else
    {
        start = geo.crossovers[(size_t) target.index];
        value = gestures::wheelCrossover (start, notches, fine, limitsFor (target.index));
    }

    if (value != start)
        attachmentFor (target).setValueAsCompleteGesture (value);
}

//==============================================================================
void KavriScreen::onFrame (double seconds)
{
    readMeters (frameClock.tick (seconds));
    placeChangedCaptions();

    // The background shows the range it was rendered for until the next paint.
    shown.rangeDb = images.backgroundRangeDb().value_or (measured.rangeDb);

    auto frame = repaintsForFrame (std::move (shown), measured, geo);
    shown = std::move (frame.shown);

    if (frame.repaints.isWhole())
    {
        refreshCaptions();
        repaintVisible();
        return;
    }

    for (const auto& area : frame.repaints)
        repaintOutsidePlate (area);
}

void KavriScreen::readMeters (double dt)
{
    auto& now = measured;

    for (size_t b = 0; b < 4; ++b)
    {
        auto& reduction = grSmooth[b];
        reduction.target = processor.gainReductionDb[b].load (std::memory_order_relaxed);
        reduction.advance (dt, reductionTauSeconds);
        now.reductionDb[b] = reduction.value;

        auto& level = levelSmooth[b];
        level.target = std::max (processor.bandLevelDb[b].load (std::memory_order_relaxed), levelFloorDb);
        level.advance (dt, level.target > level.value ? levelRiseTauSeconds : levelFallTauSeconds);
        now.levelDb[b] = level.value;

        if (heldLowest[b].feed (reduction.target, dt, 0) || now.held[b].isEmpty())
        {
            if (const auto& text = heldText (heldLowest[b].held); text != now.held[b])
                now.held[b] = text;
        }
    }

    now.keys = readKeys();
    now.rangeDb = velko::AnalyzerSettings::rangeDb();
    now.width = getWidth();
    now.height = getHeight();
}

void KavriScreen::placeChangedCaptions()
{
    // Measured only where a held reading changed: a caption's place takes its text's
    // width, and most frames change none.
    std::array<bool, 4> changed {};
    for (size_t b = 0; b < 4; ++b)
        if ((changed[b] = measured.heldDiffers (shown, b)))
            shown.captions[b] = captionArea ((int) b);

    if (changed == std::array<bool, 4> {})
        return;

    refreshCaptions (measured.held);
    for (size_t b = 0; b < 4; ++b)
        if (changed[b])
            measured.captions[b] = captionArea ((int) b);
}

int KavriScreen::readKeys() const noexcept
{
    int keys = 0;
    for (size_t b = 0; b < 4; ++b)
    {
        const auto& parameters = processor.bandParams[b];
        keys |= (parameters.solo->get() ? 1 : 0) << (2 * b);
        keys |= (parameters.bypass->get() ? 2 : 0) << (2 * b);
    }
    return keys;
}

void KavriScreen::refreshCaptions()
{
    refreshCaptions (shown.held);
}

void KavriScreen::refreshCaptions (const std::array<juce::String, 4>& held)
{
    // Captions are strings built from the held readings and the keys: only when one of
    // those changes, not at every paint.
    const auto keys = readKeys();
    if (keys == captionsKeys && selected == captionsSelected && held == captionsHeld)
        return;

    const bool soloing = anySolo();
    for (size_t b = 0; b < 4; ++b)
    {
        const auto& parameters = processor.bandParams[b];
        captions[b] = bandCaption ((int) b == selected, parameters.solo->get(), parameters.bypass->get(), soloing, held[b]);
    }

    captionsKeys = keys;
    captionsSelected = selected;
    captionsHeld = held;
}

juce::Rectangle<int> KavriScreen::captionArea (int band) const
{
    return captionBox (band).getSmallestIntegerContainer();
}

juce::Rectangle<float> KavriScreen::captionBox (int band) const
{
    return TextLine (captions[(size_t) band].text, fonts.caption, (geo.bandEdge (band) + geo.bandEdge (band + 1)) / 2.0f,
                     juce::Justification::centred, textMargin, geo.plot.getRight() - textMargin)
        .box (captionBaseline);
}

juce::Rectangle<float> KavriScreen::nameBox (int band) const
{
    return TextLine (bandLabels[band], fonts.name, (geo.bandEdge (band) + geo.bandEdge (band + 1)) / 2.0f,
                     juce::Justification::centred, textMargin, geo.plot.getRight() - textMargin)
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
    const auto scale = velko::cacheScale (g, *this, 2.0f, 4.0f);
    images.updateBackground ({ getWidth(), getHeight(), scale, velko::AnalyzerSettings::rangeDb() },
                             [this] (juce::Graphics& background) { paintBackground (background); });

    // Windows beyond 4 physical pixels per unit draw the base scaled up rather than
    // hold a picture that large.
    const auto physical = juce::jlimit (0.25f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    refreshCaptions();
    updateShading (g, physical);
    images.updateBase ({ physical, gridOrigin, selected, geo.bandEdge (selected), geo.bandEdge (selected + 1) }, shading);

    // The analyzer lies over the whole screen and paints the base beneath its traces:
    // where the window shows the base pixel for pixel, it draws the traces into a copy of
    // it, so that a frame copies pixels instead of blending the traces over the base.
    // With the analyzer hidden nothing would, so the screen draws the base itself.
    analyzer.setBackdrop (images.getBase(), images.getBaseScale());
    if (const auto recomposed = images.takeComposedColumns(); ! recomposed.isEmpty())
        analyzer.backdropChanged (recomposed);

    if (! analyzer.isVisible())
        velko::drawPixelExact (g, *this, images.getBase(), {}, images.getBaseScale());
}

void KavriScreen::setShadingBaked (bool shouldBake)
{
    if (shouldBake == shadingBaked)
        return;
    shadingBaked = shouldBake;
    repaintVisible();
}

void KavriScreen::updateShading (juce::Graphics& g, float physicalScale)
{
    const auto grid = velko::pixelGridOf (g, *this);
    gridOrigin = grid.origin;

    // The base holds shading only where it is drawn pixel for pixel.
    const bool bake = shadingBaked && grid.pixelsPerUnit == physicalScale;
    const auto shadow = juce::Colours::black;

    for (int b = 0; b < 4; ++b)
    {
        const bool bypass = processor.bandParams[(size_t) b].bypass->get();
        const bool muted = captions[(size_t) b].muted;

        auto& band = shading[(size_t) b];
        band.under = b == selected ? juce::Colours::transparentBlack : shadow.withAlpha (unselectedShade);
        band.muted = muted ? shadow.withAlpha (bypass ? bypassedShade : soloedAwayShade) : juce::Colours::transparentBlack;
        band.baked.clear();
        if (bake && ! (band.under.isTransparent() && band.muted.isTransparent()))
            if (const auto whole = grid.wholePixelsIn (bandArea (b)); ! whole.isEmpty())
                band.baked.add (whole);
    }

    leaveTextsToTheLayers (grid);

    layered.clear();
    layered.add (geo.plot);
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

void KavriScreen::leaveTextsToTheLayers (const velko::PixelGrid& grid)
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

void KavriScreen::paintBackground (juce::Graphics& g)
{
    const auto w = geo.plot.getWidth(), h = geo.plot.getHeight();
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
        screenText (g, velko::onyx::withMinus (juce::String (level)), fonts.scale, 6.0f, y + 5.0f, 0.55f,
                    juce::Justification::left);
    }

    struct Label
    {
        float hz;
        const char* text;
    };
    static constexpr Label labels[] = { { 20.0f, "20" }, { 50.0f, "50" }, { 100.0f, "100" }, { 200.0f, "200" }, { 500.0f, "500" }, { 1000.0f, "1k" }, { 2000.0f, "2k" }, { 5000.0f, "5k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    for (const auto& label : labels)
    {
        const auto x = juce::jlimit (12.0f, std::max (12.0f, w - 14.0f), axis.xOf (label.hz, geo.plot.getX(), w));
        screenText (g, label.text, fonts.scale, x, h - 3.0f, 0.55f, juce::Justification::centred);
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
        velko::paintWithinWholePixels (g, layered, [&] { paintGainReduction (g, -1); });
        for (int b = 0; b < 4; ++b)
            velko::paintWithinWholePixels (g, shading[(size_t) b].baked, [&] { paintGainReduction (g, b); });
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

    const auto h = geo.plot.getHeight();
    const auto textMin = textMargin, textMax = geo.plot.getRight() - textMargin;
    const velko::SpectrumAnalyzer::Shade mutedShade { {}, layeredPass ? juce::Colours::transparentBlack : shading[(size_t) bakedBand].muted };

    for (int b = 0; b < 4; ++b)
    {
        const auto& band = processor.bandParams[(size_t) b];
        const bool solo = band.solo->get(), bypass = band.bypass->get();
        const auto left = geo.bandEdge (b), right = geo.bandEdge (b + 1);
        const bool ownBand = layeredPass || b == bakedBand;
        const auto& caption = captions[(size_t) b];

        if (ownBand && ! bypass)
        {
            const auto x = left + 8.0f, width = right - 8.0f - x;
            const auto depth = ScreenGeometry::curtainDepth (shown.reductionDb[(size_t) b]);
            if (width > 1.0f && depth > 0.3f)
            {
                // The curtain's gradient is kept and moved, not made anew at every paint.
                auto& gradient = *curtainFill.gradient;
                gradient.point1 = { 0.0f, curtainTop };
                gradient.point2 = { 0.0f, curtainTop + depth };
                gradient.setColour (0, mutedShade.seenUnder (glow.withAlpha (0.26f)));
                gradient.setColour (1, mutedShade.seenUnder (glow.withAlpha (0.08f)));
                g.setFillType (curtainFill);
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
        screenText (g, bandLabels[b], fonts.name, centre, nameBaseline, caption.nameAlpha, juce::Justification::centred,
                    textMin, textMax, &nameLines[(size_t) b]);
        screenText (g, caption.text, fonts.caption, centre, captionBaseline, caption.textAlpha,
                    juce::Justification::centred, textMin, textMax, &captionLines[(size_t) b]);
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

        const auto level = shown.levelDb[(size_t) b];
        if (xR - xL > 30.0f && level > levelShownAboveDb)
        {
            g.setColour (colours::pearlBright.withAlpha (level > threshold ? 0.85f : 0.35f));
            g.fillRect (juce::Rectangle<float> ((xL + xR) / 2.0f - 11.0f, geo.markerTop (level), 22.0f, 2.0f));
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

        paintWithin (g, juce::Rectangle<float> (2.0f * size + 6.0f, 2.0f * size + 6.0f).withCentre (centre), [&] {
            // The three layers' outlines, made again only when the diamond moves.
            auto& shape = diamondShapes[(size_t) b];
            if (shape.centre != centre || shape.size != size || shape.face.isEmpty())
            {
                shape.glow = velko::onyx::diamond (centre, size + 2.5f);
                shape.halo = velko::onyx::diamond (centre, size + 1.0f);
                shape.face = velko::onyx::diamond (centre, size);
                shape.centre = centre;
                shape.size = size;
            }

            g.setColour (glow.withAlpha ((lit ? 0.14f : 0.08f) * m));
            g.fillPath (shape.glow);
            g.setColour (glow.withAlpha ((lit ? 0.25f : 0.16f) * m));
            g.fillPath (shape.halo);
            g.setColour (isSelected || lit ? colours::pearlBright : juce::Colour (225, 225, 232).withAlpha (0.75f));
            g.fillPath (shape.face);
        });
    }

    // A lit bead reaches 9.4 pixels from its centre.
    for (int i = 0; i < 3; ++i)
        paintWithin (g, juce::Rectangle<float> (24.0f, 24.0f).withCentre (geo.beadCentre (i)), [&] {
            beadShapes[(size_t) i].paint (g, geo.beadCentre (i), velko::onyx::Handle::circle, 7.0f, isHot (Kind::crossover, i));
        });

    paintReadout (g);
}

const juce::String& KavriScreen::readoutText (Target target)
{
    // Formatted when what it reads changes, not at every paint.
    const auto value = target.kind == Kind::crossover ? geo.crossovers[(size_t) target.index]
                                                      : geo.thresholds[(size_t) target.index];
    if (! (target == readoutTarget) || value != readoutValue || readoutShown.isEmpty())
    {
        readoutShown = target.kind == Kind::crossover ? crossoverText (value) : "THRESH  " + decibels (value);
        readoutTarget = target;
        readoutValue = value;
    }

    return readoutShown;
}

juce::Rectangle<float> KavriScreen::readoutArea (Target target)
{
    if (target.kind == Kind::none)
        return {};

    const auto textMin = textMargin, textMax = geo.plot.getRight() - textMargin;
    if (target.kind == Kind::crossover)
    {
        const auto x = geo.crossoverX (target.index);
        const bool roomOnRight = x + 80.0f < geo.plot.getRight();
        return TextLine (readoutText (target), fonts.readout, roomOnRight ? x + 13.0f : x - 13.0f,
                         roomOnRight ? juce::Justification::left : juce::Justification::right, textMin, textMax)
            .box (0.52f * geo.plot.getHeight() - 10.0f);
    }

    const auto threshold = geo.thresholds[(size_t) target.index];
    return TextLine (readoutText (target), fonts.readout, geo.diamondCentre (target.index).x - 14.0f,
                     juce::Justification::right, textMin, textMax)
        .box (geo.yForThreshold (threshold) - 10.0f);
}

void KavriScreen::paintReadout (juce::Graphics& g)
{
    const auto target = drag.kind != Kind::none ? drag : hot;
    const auto textMin = textMargin, textMax = geo.plot.getRight() - textMargin;

    if (target.kind == Kind::crossover)
    {
        const auto x = geo.crossoverX (target.index);
        const bool roomOnRight = x + 80.0f < geo.plot.getRight();
        screenText (g, readoutText (target), fonts.readout, roomOnRight ? x + 13.0f : x - 13.0f,
                    0.52f * geo.plot.getHeight() - 10.0f, 0.95f,
                    roomOnRight ? juce::Justification::left : juce::Justification::right, textMin, textMax, &readoutLine);
    }
    else if (target.kind == Kind::threshold)
    {
        const auto threshold = geo.thresholds[(size_t) target.index];
        screenText (g, readoutText (target), fonts.readout, geo.diamondCentre (target.index).x - 14.0f,
                    geo.yForThreshold (threshold) - 10.0f, 0.95f, juce::Justification::right, textMin, textMax,
                    &readoutLine);
    }
}

//==============================================================================
ScreenOverlay KavriScreen::overlay()
{
    ScreenOverlay o;
    const auto textMin = textMargin, textMax = geo.plot.getRight() - textMargin;

    for (int b = 0; b <= 4; ++b)
        o.edges[(size_t) b] = geo.bandEdge (b);

    for (int b = 0; b < 4; ++b)
    {
        const auto i = (size_t) b;
        const auto left = geo.bandEdge (b), right = geo.bandEdge (b + 1);
        const auto xL = left + 8.0f, xR = right - 8.0f;
        const auto y = geo.yForThreshold (geo.thresholds[i]);
        const bool bypass = processor.bandParams[i].bypass->get();

        if (xR - xL >= 2.0f && ! bypass)
            o.rules[i] = { xL, y - 1.0f, xR - xL, 2.0f };

        const auto level = shown.levelDb[i];
        if (xR - xL > 30.0f && level > levelShownAboveDb)
            o.markers[i] = juce::Rectangle<float> ((xL + xR) / 2.0f - 11.0f, geo.markerTop (level), 22.0f, 2.0f).expanded (1.0f);
        o.markersOver[i] = level > geo.thresholds[i];

        const auto size = (b == selected ? 7.0f : 5.5f) * (isHot (Kind::threshold, b) ? 1.2f : 1.0f);
        o.diamonds[i] = juce::Rectangle<float> (2.0f * size + 6.0f, 2.0f * size + 6.0f).withCentre (geo.diamondCentre (b));

        const auto depth = ScreenGeometry::curtainDepth (shown.reductionDb[i]);
        if (! bypass && right - 16.0f - left > 1.0f && depth > 0.3f)
            o.curtains[i] = { left + 7.0f, curtainTop - 1.0f, right - left - 14.0f, depth + 3.0f };

        // The texts' boxes one pixel wider: a muted band's baked shading leaves out the
        // whole pixels around them.
        const auto centre = (left + right) / 2.0f;
        o.names[i] = TextLine (bandLabels[b], fonts.name, centre, juce::Justification::centred, textMin, textMax)
                         .box (nameBaseline)
                         .expanded (1.0f);
        o.captions[i] = TextLine (captions[i].text, fonts.caption, centre, juce::Justification::centred, textMin, textMax)
                            .box (captionBaseline)
                            .expanded (1.0f);
    }

    for (int i = 0; i < 3; ++i)
        o.beads[(size_t) i] = juce::Rectangle<float> (24.0f, 24.0f).withCentre (geo.beadCentre (i));

    o.readout = readoutArea (drag.kind != Kind::none ? drag : hot);
    return o;
}

void KavriScreen::repaintOutsidePlate (juce::Rectangle<int> area)
{
    // What lies outside the plate, cut out without a list (a frame does this several
    // times, and lists allocate as they grow): each occluding rectangle splits a piece
    // into at most four, and the plate is two of them.
    constexpr size_t capacity = 32;
    std::array<juce::Rectangle<int>, capacity> pieces, next;
    size_t count = 0;

    area = area.getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    pieces[count++] = area;

    for (const auto& cover : occluded)
    {
        size_t kept = 0;
        const auto keep = [&] (juce::Rectangle<int> r) {
            if (! r.isEmpty())
                next[kept++] = r;
        };

        for (size_t i = 0; i < count; ++i)
        {
            const auto p = pieces[i];
            if (! p.intersects (cover) || kept + 4 > capacity)
            {
                next[kept++] = p;
                continue;
            }

            const auto top = std::max (p.getY(), cover.getY()), bottom = std::min (p.getBottom(), cover.getBottom());
            keep (juce::Rectangle<int>::leftTopRightBottom (p.getX(), p.getY(), p.getRight(), top));
            keep (juce::Rectangle<int>::leftTopRightBottom (p.getX(), bottom, p.getRight(), p.getBottom()));
            keep (juce::Rectangle<int>::leftTopRightBottom (p.getX(), top, std::max (p.getX(), cover.getX()), bottom));
            keep (juce::Rectangle<int>::leftTopRightBottom (std::min (p.getRight(), cover.getRight()), top, p.getRight(), bottom));
        }

        pieces = next;
        count = kept;
    }

    for (size_t i = 0; i < count; ++i)
        repaint (pieces[i]);
}

void KavriScreen::geometryChanged (const ScreenOverlay& was)
{
    // A threshold or crossover moved (a drag, the host's automation): repaint where what
    // follows it was and is, not the whole screen. Before the first layout (the
    // parameters' first values arrive in the constructor) there is nothing on screen,
    // and the places are not finite.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto repaints = repaintsForMovedOverlay (was, overlay(), selected, getHeight());
    if (repaints.isWhole())
    {
        repaintVisible();
        return;
    }

    for (const auto& area : repaints)
        repaintOutsidePlate (area);
}

} // namespace kavri
