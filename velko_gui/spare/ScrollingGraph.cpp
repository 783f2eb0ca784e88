/*
 * Shows a scrolling history of levels and gain change with a draggable threshold line and a hover
 * readout. onFrame moves frames from the fifo into a ring that is full from the start, and
 * requests a repaint when something visible changed. paint then has the strip render the columns
 * that are new, and puts labels, threshold, caption and hover tag on top. Mouse edits go to the
 * parameter attachment, and its callback is what updates `threshold`, so the line follows the
 * parameter whoever moves it. framesRead numbers the frames for the strip and must advance
 * together with the ring.
 */
#include "velko_gui/spare/ScrollingGraph.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/PixelGrid.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/spare/Panel.h"
#include "velko_plugin/Params.h"

#include <cmath>
#include <cstring>

namespace velko
{

namespace
{
    constexpr double hoverRefreshSeconds = 0.125;
    constexpr double emphasisFadeSeconds = 0.08;
    constexpr float plotMargin = 4.0f; // above and below the plot: room for the strokes
    constexpr float labelsWidth = 30.0f;
    // The ring is filled with this level before any frame arrives; it lies under the limit in
    // levelText and so reads as "-inf".
    constexpr float silentDb = -120.0f;
    constexpr int nameLength = 24;

    juce::String levelText (float db)
    {
        return db <= -119.0f ? juce::String ("-inf") : juce::String (db, 1);
    }

    bool sameFrame (const HistoryFifo::Frame& a, const HistoryFifo::Frame& b) noexcept
    {
        // This compares bits, not numbers: 0.0 and -0.0 count as different, which costs no more
        // than a repaint.
        return std::memcmp (&a, &b, sizeof (a)) == 0;
    }

    juce::Font labelFont() { return Theme::numeric (11.0f, Weight::medium); }
} // namespace

//==============================================================================
/** The curves (with the grid under them) in an image that scrolls with the history.

    Frame a of the history (counted from the first frame the graph took) lies at
    a * pitch physical pixels of an endless strip; the image holds a window of that
    strip, twice the plot's width, whose columns are rendered once, when the frames
    over them arrive. A column depends only on the frames within a few pixels of it,
    so rendering the new columns, clipped, draws what rendering everything would. The
    plot shows the image's columns from the newest frame back over the plot's width,
    placed on whole device pixels (up to a pixel from the exact place). */
class ScrollingGraph::CurveStrip
{
public:
    void draw (juce::Graphics& g, const ScrollingGraph& graph)
    {
        const auto s = cacheScale (g, graph, 0.5f, 4.0f);
        const auto& plot = graph.plot;
        const auto n = (int) graph.history.size();
        const auto plotWidth = (double) plot.getWidth() * s;
        // An empty plot would make the pitch zero, and render divides by it.
        if (plot.isEmpty())
            return;

        // The key covers what rendered columns depend on besides the frames. The plot's x is left
        // out because it only moves the finished image. A new setting read in render has to join
        // the key, or old columns stay beside new ones.
        auto inputs = hashIn (hashIn (hashIn (hashIn (LayerCache::themeKey(), plot.getY()), plot.getWidth()), plot.getHeight()), s);
        inputs = hashIn (hashIn (hashIn (inputs, (juce::uint64) n), graph.minDb), graph.maxDb);
        // The caption counts only as empty or not, because render uses it just to decide whether
        // input and output are drawn.
        inputs = hashIn (hashIn (hashIn (inputs, (juce::uint64) graph.detectorShown), graph.detectorOffset),
                         (juce::uint64) graph.caption.isEmpty());

        // n points span n - 1 gaps, so the oldest frame falls on the left edge and the newest on
        // the right. 301 frames over 1200 pixels lie 4 apart. The constructor guarantees at least
        // two frames.
        pitch = plotWidth / (n - 1);
        // Before the first frame this is negative, and the ring's silent filling has the frame
        // numbers -n to -1. The strip arithmetic works on either side of zero.
        const auto newest = (double) (graph.framesRead - 1) * pitch;
        const auto left = newest - plotWidth;
        const auto from = (juce::int64) std::floor (left);
        const auto to = (juce::int64) std::ceil (newest) + 1;

        // The columns next to the previous newest frame change when the curves go on
        // from it (joints, ends of fills): they are rendered again.
        const auto redoColumns = (juce::int64) std::ceil (4.0f * s) + 2;

        // Everything is rendered anew when there is no image, when the key differs, when so many
        // frames arrived that no reusable column is left in the window, or when the window starts
        // before the rendered part.
        if (! image.isValid() || inputs != key || renderedTo - redoColumns < from || from < renderedFrom)
        {
            key = inputs;
            scale = s;
            rows = juce::jmax (1, (int) std::ceil ((plot.getHeight() + 2.0f * plotMargin) * s));
            // The window needs about one plot width, so the rest of the image can take new columns
            // for roughly another plot width before moveLeft has to copy anything. A software
            // image keeps its pixels in memory, where moveLeft can shift them.
            image = juce::Image (juce::Image::ARGB, 2 * (int) std::ceil (plotWidth) + 32, rows, true, juce::SoftwareImageType());
            base = renderedFrom = from;
            render (graph, from, to);
            renderedTo = to;
            renderedFrames = graph.framesRead;
        }
        else if (graph.framesRead != renderedFrames)
        {
            const auto redo = juce::jmax (renderedFrom, renderedTo - redoColumns);
            // The columns move only when the new end no longer fits. Afterwards the window starts
            // near column 0 and fits, as the image is more than twice as wide as the plot.
            if (to - base > image.getWidth())
                moveLeft (juce::jmin (from, redo));

            // The curves are translucent, so painting over the old pixels without clearing them
            // would make the repeated columns darker.
            image.clear ({ (int) (redo - base), 0, (int) (to - redo), rows });
            render (graph, redo, to);
            renderedTo = to;
            renderedFrames = graph.framesRead;
        }

        const juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (plot.withY (plot.getY() - plotMargin).withHeight (plot.getHeight() + 2.0f * plotMargin).getSmallestIntegerContainer());
        // The clipped image refers to the same pixels and copies nothing; it spans the columns
        // from the window's left edge to the newest frame.
        const auto shown = image.getClippedImage ({ (int) (from - base), 0, (int) (to - from), rows });
        // `from` is `left` rounded down, so the image starts up to one pixel left of the plot; the
        // fraction is converted from pixels to component units.
        drawPixelExact (g, graph, shown,
                        { plot.getX() - (float) (left - (double) from) / scale, plot.getY() - plotMargin }, scale);
    }

private:
    void moveLeft (juce::int64 newBase)
    {
        const auto shift = (int) (newBase - base);
        // newBase must lie between base and renderedTo, otherwise the shift or this count would be
        // negative.
        const auto keep = (int) (renderedTo - newBase);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        // Source and target overlap when the shift is smaller than the kept part, which memmove
        // allows and memcpy doesn't. It goes row by row because each row starts at its own
        // address.
        for (int y = 0; y < rows; ++y)
            std::memmove (pixels.getPixelPointer (0, y), pixels.getPixelPointer (shift, y), (size_t) keep * (size_t) pixels.pixelStride);

        // To the right of the kept columns the pixels from before the move are still there.
        image.clear ({ keep, 0, image.getWidth() - keep, rows });
        base = renderedFrom = newBase;
    }

    /** Renders the strip's columns [from, to). */
    void render (const ScrollingGraph& graph, juce::int64 from, juce::int64 to)
    {
        const auto& screen = Theme::screen();
        const auto& plot = graph.plot;
        const auto s = scale;
        const auto n = (juce::int64) graph.history.size();
        const auto oldest = graph.framesRead - n;
        const auto reach = 4.0 * s + 2.0; // the widest stroke's half width, and a pixel of smoothing
        // One frame more on each side brings in the line segments that cross the edge of the
        // range. The result is held to the frames that the ring still has.
        const auto first = juce::jmax (oldest, (juce::int64) std::floor (((double) from - reach) / pitch) - 1);
        const auto last = juce::jmin (graph.framesRead - 1, (juce::int64) std::ceil (((double) to + reach) / pitch) + 1);

        juce::Graphics g (image);
        // The paths extend beyond the range on purpose; without the clip they would be painted a
        // second time over finished columns.
        g.reduceClipRegion ({ (int) (from - base), 0, (int) (to - from), rows });

        const auto top = plot.getY() - plotMargin;
        // The base is subtracted in double precision before narrowing. Strip positions grow as
        // long as the graph runs, and a float can't tell neighbouring whole pixels apart above
        // 16,777,216.
        const auto xOf = [&] (juce::int64 a) { return (float) ((double) a * pitch - (double) base); };
        const auto yOf = [&] (float db) { return (graph.yForDb (db) - top) * s; };
        const auto frame = [&] (juce::int64 a) -> const Frame& { return graph.frameAt ((int) (a - oldest)); };

        // The level grid: whole-pixel lines every 6 dB, stronger every 12.
        if (graph.maxDb >= graph.minDb)
        {
            // Lines are counted down from maxDb: a top of 6 gives 6, 0, -6 and -12, of which 0 and
            // -12 are the stronger ones. paintLabels uses the same steps and the same test, so its
            // numbers sit at the strong lines.
            for (auto v = graph.maxDb; v >= graph.minDb; v -= 6.0f)
            {
                const bool major = (int) v % 12 == 0;
                g.setColour (major ? screen.overlay.withMultipliedAlpha (0.85f) : screen.overlayFaint.withMultipliedAlpha (0.8f));
                // The height is rounded in component units before scaling, as paintLabels does, so
                // that line and number agree.
                g.fillRect (juce::Rectangle<float> ((float) (from - base), ((float) juce::roundToInt (graph.yForDb (v)) - top) * s,
                                                    (float) (to - from), s));
            }
        }

        if (first > last)
            return;

        // With closeAtY the path becomes an area between the curve and that height, for filling;
        // without it the path stays an open line for stroking. `level` picks the value to plot
        // from a frame.
        const auto curve = [&] (auto level, std::optional<float> closeAtY) {
            juce::Path path;
            if (closeAtY.has_value())
                path.startNewSubPath (xOf (first), *closeAtY);
            for (auto a = first; a <= last; ++a)
            {
                const juce::Point<float> p { xOf (a), yOf (level (frame (a))) };
                if (a == first && ! closeAtY.has_value())
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }
            if (closeAtY.has_value())
            {
                path.lineTo (xOf (last), *closeAtY);
                path.closeSubPath();
            }
            return path;
        };

        const auto stroke = [&] (const juce::Path& path, float width) {
            g.strokePath (path, juce::PathStrokeType (width * s));
        };

        const auto bottom = (plot.getBottom() - top) * s;
        // The input and output curves are dimmed to 60 % so that the detector curve stands out.
        const auto a = graph.detectorShown ? 0.6f : 1.0f;

        // A caption switches the graph to detector and gain change alone; readoutAt and
        // paintLabels follow the same condition.
        if (graph.caption.isEmpty())
        {
            const auto input = [] (const Frame& f) { return f.inputDb; };
            g.setColour (screen.highlight.withAlpha (0.07f * a));
            g.fillPath (curve (input, bottom));
            g.setColour (screen.highlight.withAlpha (0.28f * a));
            stroke (curve (input, std::nullopt), 1.0f);

            const auto output = [] (const Frame& f) { return f.outputDb; };
            g.setGradientFill (juce::ColourGradient (screen.accent.main.withAlpha (0.3f * a), 0.0f, plotMargin * s,
                                                     screen.accent.second.withAlpha (0.03f * a), 0.0f, bottom, false));
            g.fillPath (curve (output, bottom));
            g.setColour (screen.accent.main.withAlpha (0.9f * a));
            stroke (curve (output, std::nullopt), 1.4f);
        }

        if (graph.detectorShown)
        {
            const auto offset = graph.detectorOffset;
            // The offset moves the drawn curve but not the readout: with an offset of 10, a
            // detector level of -30 is drawn at -40 and still read as -30.
            const auto lane = curve ([offset] (const Frame& f) { return f.detectorDb - offset; }, std::nullopt);
            const auto colour = screen.accent.second.brighter (0.35f);
            // On a dark screen a wide faint stroke goes under the line as a glow.
            if (screen.dark)
            {
                g.setColour (colour.withAlpha (0.1f));
                stroke (lane, 2.6f);
            }
            g.setColour (colour);
            stroke (lane, 1.5f);
        }

        const auto maxDb = graph.maxDb;
        // Gain change hangs from the top edge: with maxDb at 0, a change of -6 is drawn on the -6
        // dB line. A positive change is limited by yForDb and lies flat on the top.
        const auto reduction = [maxDb] (const Frame& f) { return maxDb + f.gainChangeDb; };
        const auto ceiling = yOf (maxDb);
        g.setColour (screen.danger.withAlpha (0.16f));
        g.fillPath (curve (reduction, ceiling));
        const auto reductionLine = curve (reduction, std::nullopt);
        g.setColour (screen.danger.withAlpha (0.25f));
        stroke (reductionLine, 4.0f);
        g.setColour (screen.danger.brighter (0.3f));
        stroke (reductionLine, 1.6f);
    }

    juce::Image image;
    // A hash of the settings the image was rendered with; see draw for what goes into it.
    juce::uint64 key = 0;
    float scale = 1.0f;
    int rows = 0;
    double pitch = 1.0;
    juce::int64 base = 0, renderedFrom = 0, renderedTo = 0; // strip columns: image column 0, what is rendered
    juce::int64 renderedFrames = 0;                         // the graph's frame count when last rendered
};

//==============================================================================
ScrollingGraph::ScrollingGraph (HistoryFifo& historyFifo, double seconds)
    : fifo (historyFifo),
      // Fewer than two frames would put the oldest and the newest at one x.
      history ((size_t) juce::jmax (2, (int) (seconds * framesPerSecond)), Frame { silentDb, silentDb, 0.0f, silentDb }),
      steadyFrames ((juce::int64) history.size()),
      strip (std::make_unique<CurveStrip>())
{
}

ScrollingGraph::~ScrollingGraph()
{
    // A gesture opened in mouseDown has to be closed even if the graph goes away during the drag,
    // or the host would keep regarding the parameter as held.
    if (dragging && thresholdAttachment != nullptr)
        thresholdAttachment->endGesture();
}

const ScrollingGraph::Frame& ScrollingGraph::frameAt (int position) const noexcept
{
    // writeIndex is the slot to be overwritten next and so holds the oldest frame, at position 0.
    // In a ring of 5 with writeIndex 2, position 4 is slot 1, the newest.
    return history[(size_t) ((writeIndex + position) % (int) history.size())];
}

void ScrollingGraph::setRange (float newMinDb, float newMaxDb)
{
    // The maximum has to lie above the minimum, since yForDb divides by their difference. The
    // strip notices the new range through its key.
    minDb = newMinDb;
    maxDb = newMaxDb;
    repaint();
}

void ScrollingGraph::setDetector (bool shown, float offset, const juce::String& label, const juce::String& captionText)
{
    detectorShown = shown;
    detectorOffset = offset;
    detectorLabel = label;
    // Without a detector the caption is dropped too, which brings the input and output curves
    // back.
    caption = shown ? captionText : juce::String();
    repaint();
}

void ScrollingGraph::setThresholdParameter (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager)
{
    // The running gesture must end on the attachment that began it, so this comes before the reset
    // below.
    if (dragging && thresholdAttachment != nullptr)
        thresholdAttachment->endGesture();
    dragging = false;

    thresholdAttachment.reset();
    thresholdParameter = parameter;

    if (parameter != nullptr)
    {
        // The callback runs for changes from the host and for the graph's own drags alike, with
        // the value in the parameter's units. The attachment refers to the parameter, which
        // therefore has to outlive it.
        thresholdAttachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) {
                threshold = value;
                repaint (plotRepaintArea());
            },
            undoManager);
        // Fetches the present value at once, so the line doesn't wait for the first change to be
        // in the right place.
        thresholdAttachment->sendInitialUpdate();
    }

    updateHelp();
    repaint();
}

float ScrollingGraph::yForDb (float db) const noexcept
{
    // Levels outside the range land on the nearest edge. For a plot at y = 4, 120 high, showing
    // -60 to 0, a level of -15 gives 4 + 15 * 120 / 60 = 34.
    return plot.getY() + (maxDb - juce::jlimit (minDb, maxDb, db)) * plot.getHeight() / (maxDb - minDb);
}

float ScrollingGraph::dbForY (float y) const noexcept
{
    // The inverse of yForDb inside the plot, but without its limit: a point above the plot gives
    // more than maxDb, so a drag can go on outside.
    return maxDb - (maxDb - minDb) * (y - plot.getY()) / plot.getHeight();
}

bool ScrollingGraph::isNearThreshold (float y) const noexcept
{
    // Only the height counts, so the line can also be grabbed beside the plot. A threshold outside
    // the range is drawn on the edge and can be caught there.
    return thresholdParameter != nullptr && std::abs (y - yForDb (threshold)) < nearLinePixels;
}

juce::String ScrollingGraph::readoutAt (float x) const
{
    const auto n = (int) history.size();
    // Picks the frame nearest to x. With 301 frames over a width of 600, an x 450 from the left
    // gives position 225, which is 75 frames old.
    const auto i = juce::jlimit (0, n - 1, juce::roundToInt ((float) (n - 1) * (x - plot.getX()) / plot.getWidth()));
    const auto age = (double) (n - 1 - i) / framesPerSecond;
    const auto& frame = frameAt (i);

    // A smaller age would be printed as "-0.0 s".
    auto text = age < 0.05 ? juce::String ("now") : "-" + juce::String (age, 1) + " s";
    if (caption.isEmpty())
        text << "   in " << levelText (frame.inputDb) << "   out " << levelText (frame.outputDb);
    if (detectorShown)
        text << "   " << detectorLabel << " " << levelText (frame.detectorDb);
    text << "   GR " << juce::String (frame.gainChangeDb, 1) << " dB";
    return text;
}

void ScrollingGraph::updateHelp()
{
    // The text depends on the parameter, nearLine and dragging, so code that changes one of them
    // and thereby switches the branch has to call this.
    const auto name = thresholdParameter != nullptr ? thresholdParameter->getName (nameLength) : juce::String();

    if (thresholdParameter != nullptr && (nearLine || dragging))
        setHelp (*this, name + " line: drag, Shift = fine, double-click = default");
    else if (thresholdParameter != nullptr)
        setHelp (*this, "History: hover to read levels. Drag the dashed " + name.toLowerCase() + " line to change it");
    else
        setHelp (*this, "History: hover to read input, output and gain change at that moment");
}

//==============================================================================
void ScrollingGraph::resized()
{
    const auto bounds = getLocalBounds().toFloat();
    // A component of 300 by 128 gets a plot at (2, 4) of 266 by 120. The 4 above and below match
    // plotMargin, and the right side is kept for the level labels.
    plot = { bounds.getX() + 2.0f, bounds.getY() + 4.0f,
             juce::jmax (juce::jmax (bounds.getWidth() - 4.0f, 0.0f) - labelsWidth, 0.0f),
             juce::jmax (bounds.getHeight() - 8.0f, 0.0f) };
}

juce::Rectangle<int> ScrollingGraph::plotRepaintArea() const
{
    // The strokes, the threshold band and its tag reach a little beyond the plot.
    return plot.expanded (0.0f, 2.0f * plotMargin).getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

void ScrollingGraph::onFrame (double seconds)
{
    const auto dt = frameClock.tick (seconds);

    int start1, size1, start2, size2;
    // The fifo is circular, so what is ready may come in two pieces, the second starting again at
    // its beginning. Frames above the limit wait for the next call.
    fifo.fifo.prepareToRead (maxFramesPerDisplayFrame, start1, size1, start2, size2);
    const auto n = (int) history.size();
    for (auto [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
    {
        for (int i = 0; i < size; ++i)
        {
            const auto& frame = fifo.frames[(size_t) (start + i)];
            // Adding n before the modulo keeps the index from going negative when writeIndex is 0.
            const auto& newest = history[(size_t) ((writeIndex + n - 1) % n)];
            // Counts how many frames in a row equalled the one before. The constructor starts it
            // at the ring's size, because the silent filling is already uniform.
            steadyFrames = sameFrame (frame, newest) ? steadyFrames + 1 : 0;
            history[(size_t) writeIndex] = frame;
            writeIndex = (writeIndex + 1) % n;
        }
    }
    const auto received = size1 + size2;
    // This hands the slots back to the writer, so it has to come after the copying.
    fifo.fifo.finishedRead (received);
    // The strip derives its columns from this count and the ring's contents, so both must be up to
    // date before the next paint.
    framesRead += received;

    // New frames change nothing when the whole ring held one frame before them and
    // still does.
    if (received > 0 && steadyFrames < (juce::int64) (n - 1 + received))
        repaint (plotRepaintArea());

    lineEmphasis.target = nearLine || dragging ? 1.0f : 0.0f;
    if (lineEmphasis.advance (dt, emphasisFadeSeconds))
        repaint (plotRepaintArea());

    hoverClock += dt;
    // The text is rebuilt at most eight times a second, and a repaint follows only if it reads
    // differently.
    if (hoverX >= 0.0f && hoverClock >= hoverRefreshSeconds)
    {
        const auto text = readoutAt (hoverX);
        hoverClock = 0.0;
        if (text != readout)
        {
            readout = text;
            repaint (plotRepaintArea());
        }
    }
}

//==============================================================================
void ScrollingGraph::setHoverX (float x)
{
    // A negative x means no hover. Entering or leaving that state always goes through, while moves
    // of less than a pixel are ignored.
    const bool validChanged = (x >= 0.0f) != (hoverX >= 0.0f);
    if (! validChanged && std::abs (x - hoverX) < 1.0f)
        return;

    hoverX = x;
    // Any value above the refresh interval does: the next onFrame then builds the new text without
    // waiting.
    hoverClock = 1.0;
    repaint (plotRepaintArea());
}

void ScrollingGraph::mouseMove (const juce::MouseEvent& event)
{
    const auto at = event.position;
    const auto near = isNearThreshold (at.y);
    const auto inside = at.x >= plot.getX() && at.x < plot.getRight() && at.y >= plot.getY() && at.y < plot.getBottom();
    // Close to the threshold line the hover readout gives way, so that the line can be grabbed
    // without a tag in the way.
    setHoverX (inside && ! near ? at.x : -1.0f);

    if (near != nearLine)
    {
        nearLine = near;
        updateHelp();
    }

    setMouseCursor (near ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}

void ScrollingGraph::mouseExit (const juce::MouseEvent&)
{
    nearLine = false;
    setHoverX (-1.0f);
    // During a drag the help keeps describing the line, because updateHelp looks at `dragging` as
    // well.
    updateHelp();
}

void ScrollingGraph::mouseDown (const juce::MouseEvent& event)
{
    if (! isEnabled() || thresholdAttachment == nullptr || ! isNearThreshold (event.position.y))
        return;

    dragging = true;
    lastDragY = event.position.y;
    // The drag starts from the current threshold and not from the mouse position, so grabbing the
    // line a few pixels off doesn't make it jump.
    dragValue = threshold;
    setHoverX (-1.0f);
    // Opens the gesture that the values sent in mouseDrag belong to; mouseUp closes it.
    thresholdAttachment->beginGesture();
}

void ScrollingGraph::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    const auto y = event.position.y;
    // Each event adds its own small step, so pressing Shift midway changes the speed without a
    // jump. With 60 dB over 120 pixels, 10 pixels up add 5 dB, or 0.75 with Shift.
    const auto step = (dbForY (y) - dbForY (lastDragY)) * (event.mods.isShiftDown() ? 0.15f : 1.0f);
    const auto& range = thresholdParameter->getNormalisableRange();
    // The sum is kept apart from `threshold`, which comes back from the parameter and may have
    // been snapped to its steps; tiny moves would get lost there. Limiting the sum makes the line
    // respond at once when the mouse turns back after overshooting an end.
    dragValue = juce::jlimit (range.start, range.end, dragValue + step);
    lastDragY = y;
    thresholdAttachment->setValueAsPartOfGesture (dragValue);
}

void ScrollingGraph::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // Cleared before updateHelp, which would otherwise still choose the text for a drag.
    dragging = false;
    thresholdAttachment->endGesture();
    updateHelp();
}

void ScrollingGraph::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! isEnabled() || thresholdAttachment == nullptr || ! isNearThreshold (event.position.y))
        return;

    // A parameter reports its default as 0 to 1, but the attachment expects the parameter's own
    // units. This call opens and closes a gesture by itself.
    thresholdAttachment->setValueAsCompleteGesture (thresholdParameter->convertFrom0to1 (thresholdParameter->getDefaultValue()));
}

//==============================================================================
void ScrollingGraph::paint (juce::Graphics& g)
{
    // Painting goes from back to front, with the curves first and the hover tag last. The strip is
    // skipped when the repaint touches only the labels.
    if (g.clipRegionIntersects (plotRepaintArea()))
        strip->draw (g, *this);

    paintLabels (g);

    if (thresholdParameter != nullptr)
        paintThreshold (g);

    if (caption.isNotEmpty())
    {
        g.setFont (Theme::screenLabel (11.0f));
        g.setColour (Theme::screen().textDim);
        text::drawText (g, caption, juce::Rectangle<float> (plot.getX() + 6.0f, plot.getBottom() - 17.0f, plot.getWidth() - 12.0f, 14.0f),
                        juce::Justification::centredLeft, false);
    }

    if (hoverX >= 0.0f && readout.isNotEmpty())
        paintHover (g);
}

void ScrollingGraph::paintLabels (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto area = bounds.withLeft (juce::jmin (bounds.getRight(), (int) std::floor (plot.getRight())));
    // With a caption the input and output curves are hidden, and the level scale goes with them.
    if (caption.isNotEmpty() || maxDb < minDb || ! g.clipRegionIntersects (area))
        return;

    // The hash holds the range and the plot height, which together decide which numbers appear and
    // how high they sit.
    labels.draw (g, *this, area, hashIn (hashIn (hashIn (0, minDb), maxDb), plot.getHeight()), [&] (juce::Graphics& layer) {
        const auto font = labelFont();
        const auto lh = std::ceil (font.getHeight()) + 2.0f;
        layer.setFont (font);
        layer.setColour (Theme::screen().textDim);

        for (auto v = maxDb; v >= minDb; v -= 6.0f)
        {
            if ((int) v % 12 != 0)
                continue;

            // Centres the number on its grid line but keeps it inside the component, so the label
            // at the very top moves down instead of being cut off.
            const auto y = juce::jlimit (0.0f, juce::jmax (0.0f, (float) getHeight() - lh), (float) juce::roundToInt (yForDb (v)) - lh / 2.0f);
            text::drawText (layer, juce::String ((int) v),
                            juce::Rectangle<float> (plot.getRight() + 2.0f, y, (float) getWidth() - 2.0f - (plot.getRight() + 2.0f), lh),
                            juce::Justification::centredRight, false);
        }
    });
}

juce::Rectangle<int> ScrollingGraph::thresholdArea (juce::Rectangle<float>& tag) const
{
    const auto yT = yForDb (threshold);
    const auto font = Theme::numeric (11.0f, Weight::semiBold);
    const auto text = format::db (threshold, false);
    const auto width = Panel::readoutTagWidth (font, text);
    const auto height = std::ceil (font.getHeight()) + 6.0f;
    // The tag sits 3 above the line, or 3 below it if it would stick out over the top of the plot.
    // For a plot from y = 4, a line at 20 and a tag 20 high, -3 is too high and the tag goes to
    // 23.
    auto tagY = yT - height - 3.0f;
    if (tagY < plot.getY())
        tagY = yT + 3.0f;

    tag = { plot.getRight() - width - 6.0f, tagY, width, height };
    const juce::Rectangle<float> band { plot.getX(), yT - 6.0f, plot.getWidth(), 12.0f };
    // Covers the 12-unit band around the line together with the tag, so that both fit into the
    // cached layer.
    return band.getUnion (tag).getSmallestIntegerContainer().expanded (0, 1);
}

void ScrollingGraph::paintThreshold (juce::Graphics& g)
{
    juce::Rectangle<float> tag;
    const auto area = thresholdArea (tag);
    if (! g.clipRegionIntersects (area))
        return;

    const auto e = lineEmphasis.value;
    const auto text = format::db (threshold, false);
    // The line's height is hashed besides the threshold because it also moves when the range or
    // the plot height changes. The emphasis takes part so that its fade shows.
    const auto inputs = hashIn (hashIn (hashIn (hashIn ((juce::uint64) text.hashCode64(), threshold), e), plot.getWidth()), yForDb (threshold));

    thresholdLayer.draw (g, *this, area, inputs, [&] (juce::Graphics& layer) {
        const auto& screen = Theme::screen();
        const auto yT = yForDb (threshold);

        // At rest the band would be invisible, so it isn't drawn at all.
        if (e > 0.01f)
        {
            layer.setColour (screen.text.withAlpha (0.08f * e));
            layer.fillRect (juce::Rectangle<float> (plot.getX(), yT - 6.0f, plot.getWidth(), 12.0f));
        }

        const float dashes[] = { 6.0f, 4.0f };
        layer.setColour (screen.text.withAlpha (0.55f + 0.4f * e));
        // The line grows from 1.2 to 2.2 thick as the emphasis goes from 0 to 1.
        layer.drawDashedLine ({ plot.getX(), yT, plot.getRight(), yT }, dashes, 2, 1.2f + e);

        Panel::paintReadoutTag (layer, tag, text, Theme::numeric (11.0f, Weight::semiBold), 0.6f + 0.4f * e);
    });
}

void ScrollingGraph::paintHover (juce::Graphics& g) const
{
    const auto x = (float) juce::roundToInt (hoverX);
    g.setColour (Theme::screen().text.withAlpha (0.45f));
    g.fillRect (juce::Rectangle<float> (x, plot.getY(), 1.0f, plot.getHeight()));

    const auto font = labelFont();
    const auto width = Panel::readoutTagWidth (font, readout);
    const auto height = std::ceil (font.getHeight()) + 6.0f;
    auto tagX = x + 6.0f;
    // Near the right edge the tag moves to the left of the hover line.
    if (tagX + width > plot.getRight())
        tagX = x - 6.0f - width;
    // The left limit is applied last, so a tag wider than the plot starts at the plot's left edge
    // and runs over on the right.
    tagX = juce::jmax (plot.getX(), juce::jmin (tagX, plot.getRight() - width));

    Panel::paintReadoutTag (g, { tagX, plot.getBottom() - height - 3.0f, width, height }, readout, font, 1.0f);
}

} // namespace velko
