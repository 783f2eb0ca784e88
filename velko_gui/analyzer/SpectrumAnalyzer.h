#pragma once

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/analyzer/FrequencyAxis.h"
#include "velko_gui/analyzer/PeakPick.h"
#include "velko_gui/analyzer/SpectrumEngine.h"
#include "velko_gui/analyzer/Trace.h"
#include "velko_gui/analyzer/TraceLayer.h"
#include "velko_gui/analyzer/TraceRaster.h"
#include "velko_plugin/Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace velko
{

/** The live spectra of a processor's input ("pre") and output ("post") as smoothed
    log-frequency curves over an optional grid, with a peak-hold line that fades in
    while the pointer hovers over the display.

    The analyzer reads the processor's two analyzer queues once per display frame,
    switches each queue on only while its trace is shown (so the audio thread pushes
    nothing that is not drawn), and follows the process-wide AnalyzerSettings. A queue
    has a single reader: with two editors open on one processor, the second analyzer
    shows nothing until the first is gone.

    It is transparent and takes no mouse clicks; its owner passes the hover position.
    Message thread only; nothing allocates in a frame. */
class SpectrumAnalyzer : public juce::Component
{
public:
    using Peak = SpectrumPeak;
    /** One analysed signal: the pre or the post trace. */
    using Trace = velko::Trace;

    SpectrumAnalyzer (AnalyzerFifo* preQueue, AnalyzerFifo* postQueue);
    ~SpectrumAnalyzer() override;

    //==============================================================================
    void setAxis (float minHz, float maxHz, float minDb, float maxDb) noexcept;
    void setShowGrid (bool shouldShow) noexcept { grid = shouldShow; }
    void setOpacity (float newOpacity) noexcept { opacity = newOpacity; }
    /** The parts of the analyzer that other components cover, in its own coordinates:
        repaints leave them out. */
    void setOccluded (const juce::RectangleList<int>& covered);
    /** A translucent colour that the analyzer's owner lays over part of it (see
        TraceShade): there the traces are drawn as they look under it. */
    using Shade = TraceShade;

    /** The shades over the analyzer, taking effect at its next paint (no repaint of their
        own: the owner repaints what it changes under them). */
    void setShades (std::span<const Shade> newShades);

    /** The opaque picture that lies beneath the analyzer, rendered at `scale` pixels per
        unit with its top-left pixel where drawPixelExact puts an image drawn at the
        analyzer's origin; the analyzer paints it and its traces over it. When the window
        shows it pixel for pixel (its scale is the window's, up to 4, and no grid is
        drawn), the traces are drawn into a copy of it, so that a repaint is a plain copy
        of pixels. Pass a new image whenever the picture changes, or tell of the columns
        that changed in place (backdropChanged); an invalid image paints nothing beneath
        the traces. Takes effect at the next paint, without a repaint of its own. */
    void setBackdrop (const juce::Image& picture, float scale);

    /** The backdrop's pixels changed in place in these columns (of its own pixels): the
        next paint copies them again from it. */
    void backdropChanged (juce::Range<int> columns) noexcept;

    /** How many pixels of its picture the last paint drew anew. */
    int drawnTracePixels() const noexcept { return raster.lastDrawnPixels(); }

    /** What the analyzer draws as its traces, in its own coordinates. */
    using Traces = TraceRaster::Scene;

    /** Draws the traces with `painter` instead of the analyzer's own rasteriser, over
        the backdrop and the grid; an empty function restores the rasteriser. For tests
        and benchmarks that compare it with another way of drawing the same layers. */
    void setTracePainter (std::function<void (juce::Graphics&, const Traces&)> painter);

    /** The pointer's x over the empty plot, or nothing when it left. */
    void setHoverX (std::optional<float> x);
    void setShowPeakHold (bool shouldShow) noexcept { showPeakHold = shouldShow; }

    /** The axis as drawn: with a range setting above 0 the level span is that many dB
        below the axis top. */
    FrequencyAxis shownAxis() const noexcept;
    bool showsPre() const noexcept;
    bool showsPost() const noexcept;

    /** The peak near x on the shown trace's live or hold curve, without stickiness. */
    std::optional<Peak> findPeakNear (float x, float octaves) const;
    std::optional<Peak> findHoldPeakNear (float x, float octaves) const;

    /** Peak picking on one of the shown trace's curves, refined on its spectrum. */
    std::optional<Peak> pickPeak (std::span<const float> levels, bool fromHold, float x, float searchOctaves,
                                  int previousIndex) const;

    /** The peak under the hover, kept up to date while hovering, for a caller that
        wants to show it; the analyzer itself does not draw it. */
    const std::optional<Peak>& getReadout() const noexcept { return readout; }

    /** "99.5 Hz", "150 Hz", "1.25 kHz", "12.5 kHz". */
    static juce::String formatHz (float hz);

    /** The settings menu for this analyzer's queues (see AnalyzerSettings::createMenu). */
    juce::PopupMenu createSettingsMenu() const;
    /** The settings menu under an "Analyzer" header, shown at a screen point. */
    void showSettingsMenu (juce::Point<int> screenPoint);
    /** Opens the settings menu for a Ctrl-click or a right click; returns whether it did. */
    bool handlePopup (const juce::MouseEvent& event);

    /** One display frame at `seconds`; the display's frame callback calls it. */
    void onFrame (double seconds);

    /** The path of a curve in an area: open (the line) or closed down to below the
        area's bottom (the fill). Levels below the axis sit 2 pixels below the area. */
    juce::Path buildPath (std::span<const float> levels, juce::Rectangle<float> area, bool closed) const;

    const Trace& getPost() const noexcept { return post; }
    int getPointCount() const noexcept { return pointCount; }
    float getOverlay() const noexcept { return overlay.value; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    const Trace* shownTrace() const noexcept;
    void updateActivation() noexcept;
    float topFrequency() const noexcept;
    void refreshHover();
    void repaintVisible();
    void updateVisibleParts();
    bool isOnDisplay() const;
    /** What changes the picture as a whole rather than along the curves. */
    struct Look
    {
        FrequencyAxis axis;
        float preFade = 0.0f, postFade = 0.0f, opacity = 0.0f;
        bool pre = false, post = false, grid = false;

        bool operator== (const Look& other) const noexcept;
    };

    /** The layers to draw now (at most TraceRaster::maxLayers), their curves in the
        analyzer's own buffers. */
    Traces currentTraces();
    std::span<const float> curveOf (std::span<const float> levels, std::vector<float>& ys) const noexcept;
    /** Draws the picture of the traces, its top-left pixel at `origin`, `scale` pixels per unit. */
    void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::Point<float> origin, float scale);
    Look currentLook() const noexcept;
    void measureCurves (std::vector<float>& tops, std::vector<float>& bottoms) const noexcept;
    void repaintChanges();

    std::optional<float> hoverX;
    std::optional<Peak> readout;
    int previousPeakIndex = -1;
    float hoverClock = 0.0f;
    bool showPeakHold = false;
    Animated overlay; // opacity of the peak-hold line, 1 while hovering or asked for
    static constexpr double overlayFadeSeconds = 0.12;
    FrequencyAxis axis;
    Trace pre, post;
    bool grid = true;
    float opacity = 1.0f;
    int pointCount = 0;
    bool changedLastFrame = false;
    FrameClock frameClock;
    double lastShownTime = -1.0;
    juce::RectangleList<int> occluded, visibleParts;
    std::vector<Shade> shades;

    // What the last repaint request showed, so that a frame repaints only the columns'
    // spans where the curves moved: the look that changes the picture as a whole, and
    // per column the top and bottom of the curves drawn there (sized in resized()).
    std::optional<Look> shownLook;
    std::vector<float> shownTops, shownBottoms, nextTops, nextBottoms;

    // The traces as drawn: their layers, the curves' y positions (sized in resized()),
    // and the picture they are drawn into, over the owner's backdrop when it has one.
    std::array<TraceLayer, TraceRaster::maxLayers> layers;
    std::vector<float> preYs, postYs, holdYs;
    TraceRaster raster;
    // The picture in bands of rows, for drawing only the bands a repaint reaches.
    static constexpr int bandRows = 64;
    juce::Image bandsOf;
    std::vector<juce::Image> bands;
    juce::Image backdrop;
    float backdropScale = 1.0f;
    std::function<void (juce::Graphics&, const Traces&)> tracePainter;

    // Last member: detached first when the analyzer goes.
    FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};

} // namespace velko
