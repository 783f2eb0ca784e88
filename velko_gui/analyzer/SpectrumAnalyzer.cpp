#include "velko_gui/analyzer/SpectrumAnalyzer.h"

#include "velko_gui/Theme.h"

namespace velko
{

namespace
{
constexpr float hoverRefreshSeconds = 0.12f;
constexpr float hoverSearchOctaves = 0.4f;
constexpr float gridStepDb = 12.0f;
constexpr float pointSpacing = 2.0f;  // pixels between display points

// A display that was away longer than the longest stall grace of the engines
// restarts its analysis when it shows again: what its queues gathered meanwhile
// is an old burst, not the signal of the moment.
constexpr double staleAfterSeconds = SpectrumEngine::maxGraceSeconds;
} // namespace

//==============================================================================
SpectrumAnalyzer::Trace::Trace (AnalyzerFifo* q) : queue (q)
{
    if (queue == nullptr)
        return;

    readBuffer.resize ((size_t) AnalyzerFifo::capacity);
    owner = queue->claim (this);
    if (owner)
        queue->active = true;
}

SpectrumAnalyzer::Trace::~Trace()
{
    if (owner)
    {
        queue->active = false;
        queue->release (this);
    }
}

void SpectrumAnalyzer::Trace::setActive (bool on) noexcept
{
    if (queue == nullptr)
        return;

    if (! owner)
    {
        if (! queue->claim (this))
            return;

        // Taken over from another analyzer: what it left in the queue is not ours to show.
        owner = true;
        queue->pull (readBuffer.data(), (int) readBuffer.size());
        active = ! on;
    }

    if (active == on)
        return;

    active = on;
    queue->active = on;
    if (on)
        engine.restart();
}

bool SpectrumAnalyzer::Trace::update (float minHz, float topHz, int numPoints, float dt,
                                      const SpectrumEngine::Feel& feel) noexcept
{
    if (queue == nullptr || ! owner || numPoints <= 0 || ! active)
        return false;

    // The analyzer sizes the engines when it is resized, so this only refills the
    // curves when the span changed.
    engine.setDisplay (minHz, topHz, numPoints);

    const auto received = queue->pull (readBuffer.data(), (int) readBuffer.size());
    engine.write (readBuffer.data(), received);
    return engine.advance (dt, sampleRate(), feel);
}

void SpectrumAnalyzer::Trace::restart() noexcept
{
    if (queue == nullptr || ! owner)
        return;

    queue->pull (readBuffer.data(), (int) readBuffer.size());
    engine.restart();
}

std::pair<float, float> SpectrumAnalyzer::Trace::refinePeak (float lowHz, float highHz, bool fromHold) const noexcept
{
    if (queue == nullptr)
        return { 0.0f, SpectrumEngine::floorDb };
    return engine.refinePeak (lowHz, highHz, sampleRate(), fromHold);
}

float SpectrumAnalyzer::Trace::sampleRate() const noexcept
{
    return queue != nullptr ? (float) queue->sampleRate.load() : 0.0f;
}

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
    if (hz < 100.0f)
        return juce::String (hz, 1) + " Hz";
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    if (hz < 10000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";
    return juce::String (hz / 1000.0f, 1) + " kHz";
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
    if (getTopLevelComponent()->isOnDesktop())
        return isShowing();

    // Without a window (painted off screen, or driven by tests) the analyzer counts
    // as shown while it and its parents are visible.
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
        repaintVisible();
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
    if (levels.empty())
        return path;

    const auto shown = shownAxis();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto below = y + h + 2.0f;
    auto yOf = [&] (float level) { return juce::jlimit (y, below, shown.yOf (level, y, h)); };

    path.preallocateSpace ((int) levels.size() * 3 + 16);
    if (closed)
    {
        path.startNewSubPath (x, below);
        path.lineTo (x, yOf (levels[0]));
    }
    else
    {
        path.startNewSubPath (x, yOf (levels[0]));
    }

    path.lineTo (x + 1.0f, yOf (levels[0]));
    for (size_t i = 1; i < levels.size(); ++i)
        path.lineTo (x + ((float) i + 0.5f) * pointSpacing, yOf (levels[i]));

    if (closed)
    {
        path.lineTo (x + w, below);
        path.closeSubPath();
    }

    return path;
}

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    const auto& theme = Theme::screen();
    const auto area = getLocalBounds().toFloat();

    if (grid)
        shownAxis().paintGrid (g, area, true, gridStepDb);

    const auto withPre = showsPre(), withPost = showsPost();

    if (withPre && pre.engine.getFade() > 0.0f)
    {
        if (withPost)
        {
            // Under the output the input is only a faint outline.
            const auto m = opacity * pre.engine.getFade();
            g.setColour (theme.highlight.withAlpha (0.045f * m));
            g.fillPath (buildPath (pre.engine.points(), area, true));
            g.setColour (theme.highlight.withAlpha (0.16f * m));
            g.strokePath (buildPath (pre.engine.points(), area, false), juce::PathStrokeType (1.0f));
        }
        else
        {
            paintFullTrace (g, pre, area);
        }
    }

    if (withPost && post.engine.getFade() > 0.0f)
        paintFullTrace (g, post, area);

    if (overlay.value > 0.001f)
    {
        if (const auto* trace = shownTrace(); trace != nullptr && trace->engine.getFade() > 0.0f)
        {
            g.setColour (theme.text.withAlpha (overlay.value * 0.55f * trace->engine.getFade()));
            g.strokePath (buildPath (trace->engine.holdPoints(), area, false), juce::PathStrokeType (1.0f));
        }
    }
}

void SpectrumAnalyzer::paintFullTrace (juce::Graphics& g, const Trace& trace, juce::Rectangle<float> area) const
{
    const auto& accent = Theme::screen().accent;
    const auto a = trace.engine.getFade();

    g.setGradientFill (juce::ColourGradient (accent.main.withAlpha (opacity * 0.3f * a), area.getX(), area.getY() + 0.25f * area.getHeight(),
                                             accent.second.withAlpha (0.02f * a), area.getX(), area.getBottom(), false));
    g.fillPath (buildPath (trace.engine.points(), area, true));

    const auto lineAlpha = a * opacity * 0.9f;
    g.setGradientFill (juce::ColourGradient (accent.main.withMultipliedAlpha (lineAlpha), area.getX(), 0.0f,
                                             accent.second.withMultipliedAlpha (lineAlpha), area.getRight(), 0.0f, false));
    g.strokePath (buildPath (trace.engine.points(), area, false), juce::PathStrokeType (1.4f));
}

} // namespace velko
