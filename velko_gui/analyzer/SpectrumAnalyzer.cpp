#include "velko_gui/analyzer/SpectrumAnalyzer.h"
#include "velko_gui/Draw.h"

#include "velko_gui/PixelGrid.h"
#include "velko_gui/Theme.h"
#include "velko_plugin/Params.h"

#include <algorithm>
#include <limits>

namespace velko
{

namespace
{
    constexpr float hoverRefreshSeconds = 0.12f;
    constexpr float hoverSearchOctaves = 0.4f;
    constexpr float gridStepDb = 12.0f;
    constexpr float pointSpacing = 2.0f; // pixels between display points

    // A frame repaints, per column of this many display points, the span between the
    // highest and the lowest point of the curves drawn there, before and after. A column
    // looks a few points to each side (a line's mitred corner reaches up to three line
    // widths from its point) and adds a margin above and below for the corners and the
    // edges' anti-aliasing.
    constexpr int columnPoints = 8;
    constexpr int columnReachPoints = 3;
    constexpr float columnMarginPixels = 6.0f;
    // What one more rectangle in the repainted area costs, in pixels painted.
    constexpr int rectanglePixels = 3000;

    // A display that was away longer than the longest stall grace of the engines
    // restarts its analysis when it shows again: what its queues gathered meanwhile
    // is an old burst, not the signal of the moment.
    constexpr double staleAfterSeconds = SpectrumEngine::maxGraceSeconds;
} // namespace

//==============================================================================
SpectrumAnalyzer::SpectrumAnalyzer (AnalyzerFifo* preQueue, AnalyzerFifo* postQueue)
    : pre (preQueue), post (postQueue)
{
    setInterceptsMouseClicks (false, false);
}

SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::setAxis (float minHz, float maxHz, float minDb, float maxDb) noexcept
{
    axis = { minHz, maxHz, minDb, maxDb };
}

void SpectrumAnalyzer::setShades (std::span<const Shade> newShades)
{
    if (! std::equal (newShades.begin(), newShades.end(), shades.begin(), shades.end()))
        shades.assign (newShades.begin(), newShades.end());
}

void SpectrumAnalyzer::setBackdrop (const juce::Image& picture, float scale)
{
    backdrop = picture;
    backdropScale = scale;
}

void SpectrumAnalyzer::backdropChanged (juce::Range<int> columns) noexcept
{
    raster.backdropChanged (columns.getStart(), columns.getEnd());
}

void SpectrumAnalyzer::setTracePainter (std::function<void (juce::Graphics&, const Traces&)> painter)
{
    tracePainter = std::move (painter);
    raster.invalidate();
}

void SpectrumAnalyzer::setOccluded (const juce::RectangleList<int>& covered)
{
    occluded = covered;
    updateVisibleParts();
}

FrequencyAxis SpectrumAnalyzer::shownAxis() const noexcept
{
    auto shown = axis;
    if (const auto range = AnalyzerSettings::rangeDb(); range > 0.0f)
        shown.dbMin = shown.dbMax - range;
    return shown;
}

bool SpectrumAnalyzer::showsPre() const noexcept
{
    const auto view = AnalyzerSettings::view();
    return pre.hasQueue()
           && (view == AnalyzerSettings::preAndPost || view == AnalyzerSettings::preOnly
               || (view == AnalyzerSettings::postOnly && ! post.hasQueue()));
}

bool SpectrumAnalyzer::showsPost() const noexcept
{
    const auto view = AnalyzerSettings::view();
    return post.hasQueue()
           && (view == AnalyzerSettings::preAndPost || view == AnalyzerSettings::postOnly
               || (view == AnalyzerSettings::preOnly && ! pre.hasQueue()));
}

const SpectrumAnalyzer::Trace* SpectrumAnalyzer::shownTrace() const noexcept
{
    if (showsPost())
        return &post;
    if (showsPre())
        return &pre;
    return nullptr;
}

std::optional<SpectrumAnalyzer::Peak> SpectrumAnalyzer::pickPeak (std::span<const float> levels, bool fromHold, float x,
                                                                  float searchOctaves, int previousIndex) const
{
    const auto* trace = shownTrace();
    if (trace == nullptr)
        return std::nullopt;

    return velko::pickPeak (levels, fromHold, x, searchOctaves, previousIndex, shownAxis(),
                            getLocalBounds().toFloat(), trace->engine, trace->sampleRate());
}

std::optional<SpectrumAnalyzer::Peak> SpectrumAnalyzer::findPeakNear (float x, float octaves) const
{
    if (const auto* trace = shownTrace())
        return pickPeak (trace->engine.points(), false, x, octaves, -1);
    return std::nullopt;
}

std::optional<SpectrumAnalyzer::Peak> SpectrumAnalyzer::findHoldPeakNear (float x, float octaves) const
{
    if (const auto* trace = shownTrace())
        return pickPeak (trace->engine.holdPoints(), true, x, octaves, -1);
    return std::nullopt;
}

juce::String SpectrumAnalyzer::formatHz (float hz)
{
    // The parameters' frequency text, except below 10 Hz: the readout keeps one decimal
    // there where the parameter text shows two.
    if (hz < 10.0f)
        return juce::String (hz, 1) + " Hz";
    return format::hz (hz);
}

//==============================================================================
juce::PopupMenu SpectrumAnalyzer::createSettingsMenu() const
{
    return AnalyzerSettings::createMenu (pre.hasQueue() && post.hasQueue());
}

void SpectrumAnalyzer::showSettingsMenu (juce::Point<int> screenPoint)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Analyzer");

    const auto settings = createSettingsMenu();
    for (juce::PopupMenu::MenuItemIterator it (settings); it.next();)
        menu.addItem (it.getItem());

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 })
                            .withMinimumWidth (170));
}

bool SpectrumAnalyzer::handlePopup (const juce::MouseEvent& event)
{
    if (! event.mods.isCtrlDown() && ! event.mods.isRightButtonDown())
        return false;

    showSettingsMenu (event.getScreenPosition());
    return true;
}

//==============================================================================
void SpectrumAnalyzer::resized()
{
    const auto points = (int) std::ceil ((float) getWidth() / pointSpacing);
    pointCount = points >= 2 ? points : 1;

    // The curves are sized here, so that no frame allocates.
    const auto top = topFrequency();
    pre.engine.setDisplay (axis.fMin, top, pointCount);
    post.engine.setDisplay (axis.fMin, top, pointCount);

    const auto columns = (size_t) ((pointCount + columnPoints - 1) / columnPoints);
    for (auto* v : { &shownTops, &shownBottoms, &nextTops, &nextBottoms })
        v->resize (columns);
    for (auto* v : { &preYs, &postYs, &holdYs })
        v->resize ((size_t) pointCount);
    shownLook.reset();

    updateVisibleParts();
}

float SpectrumAnalyzer::topFrequency() const noexcept
{
    // The points sit 2 pixels apart from the left edge; the last one's right edge may
    // lie up to a pixel beyond the width.
    const auto bounds = getLocalBounds().toFloat();
    if (bounds.getWidth() < 1.0f)
        return axis.fMax;
    return axis.fMin * std::pow (axis.fMax / axis.fMin, (pointSpacing * (float) pointCount - bounds.getX()) / bounds.getWidth());
}

void SpectrumAnalyzer::updateActivation() noexcept
{
    pre.setActive (showsPre());
    post.setActive (showsPost());
}

bool SpectrumAnalyzer::isOnDisplay() const
{
    // Hidden here or in a parent: a few flags, read every frame. A window that cannot
    // be seen gets no frames at all (FrameCallback).
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

void SpectrumAnalyzer::onFrame (double seconds)
{
    const auto dt = (float) frameClock.tick (seconds);
    if (lastShownTime < 0.0)
        lastShownTime = seconds;

    if (! isOnDisplay())
        return;

    if (seconds - lastShownTime > staleAfterSeconds)
    {
        pre.restart();
        post.restart();
    }
    lastShownTime = seconds;

    bool changed = false;
    if (! AnalyzerSettings::frozen() && getWidth() >= 1)
    {
        updateActivation();
        const auto feel = SpectrumEngine::feelForSpeed (AnalyzerSettings::speed(), AnalyzerSettings::tiltDb());
        const auto top = topFrequency();
        const auto preChanged = pre.update (axis.fMin, top, pointCount, dt, feel);
        const auto postChanged = post.update (axis.fMin, top, pointCount, dt, feel);
        changed = preChanged || postChanged;
    }

    overlay.target = hoverX.has_value() || showPeakHold ? 1.0f : 0.0f;
    const auto overlayMoving = overlay.value != overlay.target;
    overlay.advance (dt, overlayFadeSeconds);

    hoverClock += dt;
    if (hoverClock >= hoverRefreshSeconds)
    {
        hoverClock = 0.0f;
        refreshHover();
    }

    // A trace that stops changing gets one more repaint in the following frame.
    if (overlayMoving || changed || changedLastFrame)
        repaintChanges();
    changedLastFrame = changed;
}

//==============================================================================
void SpectrumAnalyzer::setHoverX (std::optional<float> x)
{
    if (x.has_value())
    {
        const auto wasHovering = hoverX.has_value();
        hoverX = x;
        if (! wasHovering)
        {
            refreshHover();
            hoverClock = 0.0f;
        }
        return;
    }

    hoverX.reset();
    previousPeakIndex = -1;
    if (readout.has_value())
    {
        readout.reset();
        repaint();
    }
}

void SpectrumAnalyzer::refreshHover()
{
    if (! hoverX.has_value())
        return;

    std::optional<Peak> found;
    if (const auto* trace = shownTrace(); trace != nullptr && trace->engine.getFade() > 0.0f)
        found = pickPeak (trace->engine.holdPoints(), true, *hoverX, hoverSearchOctaves, previousPeakIndex);

    if (! found.has_value())
    {
        previousPeakIndex = -1;
        if (readout.has_value())
        {
            readout.reset();
            repaintVisible();
        }
        return;
    }

    previousPeakIndex = (int) (found->x * 0.5f);

    if (! readout.has_value())
    {
        readout = found;
        repaintVisible();
        return;
    }

    // The same peak (within a 24th of an octave) keeps its frequency, and its level
    // unless that moved by a decibel or more, so the readout does not flicker.
    auto next = *found;
    if (std::abs (std::log2 (found->hz / readout->hz)) < 1.0f / 24)
    {
        next.hz = readout->hz;
        if (std::abs (found->db - readout->db) < 1.0f)
            next.db = readout->db;
    }

    const auto moved = std::abs (next.hz - readout->hz) > 0.001f || next.x != readout->x || next.y != readout->y
                       || std::round (next.db) != std::round (readout->db);
    readout = next;
    if (moved)
        repaintVisible();
}

bool SpectrumAnalyzer::Look::operator== (const Look& other) const noexcept
{
    return axis.fMin == other.axis.fMin && axis.fMax == other.axis.fMax && axis.dbMin == other.axis.dbMin
           && axis.dbMax == other.axis.dbMax && preFade == other.preFade && postFade == other.postFade
           && opacity == other.opacity && pre == other.pre && post == other.post && grid == other.grid;
}

SpectrumAnalyzer::Look SpectrumAnalyzer::currentLook() const noexcept
{
    return { shownAxis(), pre.engine.getFade(), post.engine.getFade(), opacity, showsPre(), showsPost(), grid };
}

void SpectrumAnalyzer::measureCurves (std::vector<float>& tops, std::vector<float>& bottoms) const noexcept
{
    std::fill (tops.begin(), tops.end(), std::numeric_limits<float>::max());
    std::fill (bottoms.begin(), bottoms.end(), std::numeric_limits<float>::lowest());

    const auto h = (float) getHeight();
    const auto shown = shownAxis();
    const auto measure = [&] (std::span<const float> levels, bool filled) {
        const auto count = (int) levels.size();
        for (int column = 0; column < (int) tops.size(); ++column)
        {
            const auto first = std::max (0, column * columnPoints - columnReachPoints);
            const auto last = std::min (count - 1, (column + 1) * columnPoints + columnReachPoints - 1);
            if (first > last)
                continue;

            auto highest = levels[(size_t) first], lowest = highest;
            for (int i = first + 1; i <= last; ++i)
            {
                highest = std::max (highest, levels[(size_t) i]);
                lowest = std::min (lowest, levels[(size_t) i]);
            }

            auto& top = tops[(size_t) column];
            auto& bottom = bottoms[(size_t) column];
            top = std::min (top, juce::jlimit (0.0f, h + 2.0f, shown.yOf (highest, 0.0f, h)) - columnMarginPixels);
            bottom = std::max (bottom, juce::jlimit (0.0f, h + 2.0f, shown.yOf (lowest, 0.0f, h)) + columnMarginPixels);

            // The fill closes from the last point down to the bottom right corner.
            if (filled && column == (int) tops.size() - 1)
                bottom = h + 2.0f;
        }
    };

    const auto withPre = showsPre() && pre.engine.getFade() > 0.0f;
    const auto withPost = showsPost() && post.engine.getFade() > 0.0f;
    if (withPre)
        measure (pre.engine.points(), true);
    if (withPost)
        measure (post.engine.points(), true);

    if (overlay.value > 0.001f)
        if (const auto* trace = shownTrace(); trace != nullptr && trace->engine.getFade() > 0.0f)
            measure (trace->engine.holdPoints(), false);
}

void SpectrumAnalyzer::repaintChanges()
{
    const auto look = currentLook();
    measureCurves (nextTops, nextBottoms);

    // A new look (a fade, the view, the range) changes everything under the curves.
    if (! shownLook.has_value() || ! (*shownLook == look) || nextTops.empty())
    {
        repaintVisible();
    }
    else
    {
        // Neighbouring columns are joined while that adds less than a rectangle costs:
        // every shape painted is clipped against each rectangle of the repainted area.
        const auto columnWidth = (int) pointSpacing * columnPoints;
        const auto bounds = getLocalBounds();
        juce::Rectangle<int> run;
        const auto flush = [this, &run] {
            if (run.isEmpty())
                return;

            if (occluded.isEmpty() || ! occluded.intersects (run))
            {
                repaint (run);
            }
            else
            {
                // The run within the parts no cover hides (bounds minus the covers).
                for (const auto& r : visibleParts)
                    if (const auto part = r.getIntersection (run); ! part.isEmpty())
                        repaint (part);
            }
            run = {};
        };

        for (size_t column = 0; column < nextTops.size(); ++column)
        {
            const auto top = std::min (shownTops[column], nextTops[column]);
            const auto bottom = std::max (shownBottoms[column], nextBottoms[column]);
            if (top > bottom)
            {
                flush(); // no curve here, before or now
                continue;
            }

            const auto y = (int) std::floor (top);
            const auto changed = juce::Rectangle<int> ((int) column * columnWidth, y, columnWidth, (int) std::ceil (bottom) - y)
                                     .getIntersection (bounds);
            if (changed.isEmpty())
            {
                flush();
                continue;
            }

            const auto joined = run.isEmpty() ? changed : run.getUnion (changed);
            if (! run.isEmpty() && joined.getWidth() * joined.getHeight() > run.getWidth() * run.getHeight() + changed.getWidth() * changed.getHeight() + rectanglePixels)
            {
                flush();
                run = changed;
            }
            else
            {
                run = joined;
            }
        }
        flush();
    }

    shownLook = look;
    std::swap (shownTops, nextTops);
    std::swap (shownBottoms, nextBottoms);
}

void SpectrumAnalyzer::updateVisibleParts()
{
    visibleParts.clear();
    visibleParts.add (getLocalBounds());
    for (const auto& r : occluded)
        visibleParts.subtract (r);
}

void SpectrumAnalyzer::repaintVisible()
{
    if (occluded.isEmpty())
    {
        repaint();
        return;
    }

    for (const auto& r : visibleParts)
        repaint (r);
}

//==============================================================================
juce::Path SpectrumAnalyzer::buildPath (std::span<const float> levels, juce::Rectangle<float> area, bool closed) const
{
    juce::Path path;
    const auto count = (int) levels.size();
    if (count == 0)
        return path;

    const auto shown = shownAxis();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto below = y + h + 2.0f;
    auto yOf = [&] (int i) { return juce::jlimit (y, below, shown.yOf (levels[(size_t) i], y, h)); };
    auto xOf = [&] (int i) { return x + ((float) i + 0.5f) * pointSpacing; };

    path.preallocateSpace (count * 3 + 16);
    if (closed)
    {
        path.startNewSubPath (x, below);
        path.lineTo (x, yOf (0));
    }
    else
    {
        path.startNewSubPath (x, yOf (0));
    }

    // The first point is drawn from the left edge.
    path.lineTo (x + 1.0f, yOf (0));
    for (int i = 1; i < count; ++i)
        path.lineTo (xOf (i), yOf (i));

    if (closed)
    {
        path.lineTo (x + w, below);
        path.closeSubPath();
    }

    return path;
}

std::span<const float> SpectrumAnalyzer::curveOf (std::span<const float> levels, std::vector<float>& ys) const noexcept
{
    // As buildPath places the points: levels below the axis sit 2 pixels below the area.
    const auto shown = shownAxis();
    const auto h = (float) getHeight();
    const auto count = std::min (levels.size(), ys.size());
    for (size_t i = 0; i < count; ++i)
        ys[i] = juce::jlimit (0.0f, h + 2.0f, shown.yOf (levels[i], 0.0f, h));
    return { ys.data(), count };
}

SpectrumAnalyzer::Traces SpectrumAnalyzer::currentTraces()
{
    const auto& theme = Theme::screen();
    const auto w = (float) getWidth(), h = (float) getHeight();
    size_t count = 0;

    const auto addTrace = [&] (const Trace& trace, std::vector<float>& ys) {
        const auto& accent = theme.accent;
        const auto a = trace.engine.getFade();
        const auto lineAlpha = a * opacity * 0.9f;
        const auto curve = curveOf (trace.engine.points(), ys);
        layers[count++] = { curve, 0.0f, accent.main.withAlpha (opacity * 0.3f * a), accent.second.withAlpha (0.02f * a),
                            0.25f * h, h, true };
        layers[count++] = { curve, 1.4f, accent.main.withMultipliedAlpha (lineAlpha),
                            accent.second.withMultipliedAlpha (lineAlpha), 0.0f, w, false };
    };

    const auto withPre = showsPre(), withPost = showsPost();

    if (withPre && pre.engine.getFade() > 0.0f)
    {
        if (withPost)
        {
            // Under the output the input is only a faint outline.
            const auto m = opacity * pre.engine.getFade();
            const auto curve = curveOf (pre.engine.points(), preYs);
            const auto fill = theme.highlight.withAlpha (0.045f * m), line = theme.highlight.withAlpha (0.16f * m);
            layers[count++] = { curve, 0.0f, fill, fill, 0.0f, h, true };
            layers[count++] = { curve, 1.0f, line, line, 0.0f, w, false };
        }
        else
        {
            addTrace (pre, preYs);
        }
    }

    if (withPost && post.engine.getFade() > 0.0f)
        addTrace (post, postYs);

    if (overlay.value > 0.001f)
        if (const auto* trace = shownTrace(); trace != nullptr && trace->engine.getFade() > 0.0f)
        {
            const auto colour = theme.text.withAlpha (overlay.value * 0.55f * trace->engine.getFade());
            layers[count++] = { curveOf (trace->engine.holdPoints(), holdYs), 1.0f, colour, colour, 0.0f, w, false };
        }

    return { std::span<const TraceLayer> (layers.data(), count), shades, w, h, pointSpacing, h + 2.0f };
}

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    const auto pixelGrid = pixelGridOf (g, *this);
    const auto physical = pixelGrid.pixelsPerUnit;
    // Beyond this the traces are drawn scaled up rather than held in a picture that large.
    const auto rasterScale = std::min (physical, 4.0f);

    // The traces go into a copy of the backdrop when the window shows it pixel for pixel
    // and nothing lies between the two; else the backdrop is drawn first.
    const auto traces = currentTraces();
    const auto intoBackdrop = backdrop.isValid() && ! grid && ! tracePainter && backdropScale == physical
                              && rasterScale == physical;
    if (backdrop.isValid() && ! intoBackdrop)
        drawPixelExact (g, *this, backdrop, {}, backdropScale);

    if (grid)
        shownAxis().paintGrid (g, getLocalBounds().toFloat(), true, gridStepDb);

    if (pointCount <= 0 || getWidth() <= 0 || getHeight() <= 0 || (traces.layers.empty() && ! intoBackdrop))
        return;

    if (tracePainter)
    {
        tracePainter (g, traces);
        return;
    }

    drawPicture (g, raster.update (traces, pixelGrid.origin, rasterScale, intoBackdrop ? backdrop : juce::Image()),
                 pixelGrid.origin, rasterScale);
}

void SpectrumAnalyzer::drawPicture (juce::Graphics& g, const juce::Image& picture, juce::Point<float> origin, float scale)
{
    // JUCE draws an image through an edge table of the image's area that it clips to the
    // repainted region, at a cost that grows with the image's height times the region's
    // rectangles, while a frame repaints a few short spans here and there. The picture
    // is drawn a band of rows at a time, only where a band meets the region.
    if (picture.getPixelData() != bandsOf.getPixelData())
    {
        bandsOf = picture;
        bands.clear();
        for (int y = 0; y < picture.getHeight(); y += bandRows)
            bands.push_back (picture.getClippedImage ({ 0, y, picture.getWidth(), std::min (bandRows, picture.getHeight() - y) }));
    }

    for (size_t band = 0; band < bands.size(); ++band)
    {
        const auto top = (float) ((int) band * bandRows) / scale;
        const auto area = juce::Rectangle<float> (origin.x, origin.y + top, (float) picture.getWidth() / scale,
                                                  (float) bands[band].getHeight() / scale);
        if (draw::clipRegionIntersects (g, area.getSmallestIntegerContainer()))
            drawPixelExact (g, *this, bands[band], { 0.0f, top }, scale);
    }
}

} // namespace velko
