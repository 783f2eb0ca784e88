/*
 * Turns the audio thread's accumulated peaks and RMS into moving bars and paints them. onFrame()
 * takes the readings, applies the ballistics to the two channel states and invalidates the readout
 * and the meter area separately. paint() draws a cached background, then the bars in one of two
 * styles, then the 0 dB line. Both sides use layoutFor(), so the invalidated regions match what is
 * drawn. The clip lamps and the highest peak last until a click.
 */
#include "velko_gui/spare/LevelMeter.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/spare/Lcd.h"

#include <cmath>

namespace velko
{

namespace
{
    // Half gain gives about -6.02 dB. Zero, negative and NaN gains fail the comparison and give
    // the floor, so the logarithm never sees them.
    float toDb (float gain) noexcept
    {
        return gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), LevelMeter::silenceDb) : LevelMeter::silenceDb;
    }
} // namespace

LevelMeter::LevelMeter (LevelMeterSource& meterSource, const juce::String& captionText)
    : source (meterSource), caption (captionText)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setHelp (*this, "Level: peak meter. Click to reset the peak hold");
}

// The two ends must differ, because dbToY and normalised divide by their distance.
void LevelMeter::setRange (float newMinDb, float newMaxDb)
{
    minDb = newMinDb;
    maxDb = newMaxDb;
    repaint();
}

// With -60 to 6 dB, 0 dB lies 60/66 or about 0.909 of the height above the bottom. Levels outside
// the range stick to its ends.
float LevelMeter::dbToY (float db, juce::Rectangle<float> area, float lowDb, float highDb)
{
    return area.getBottom() - area.getHeight() * juce::jlimit (0.0f, 1.0f, (db - lowDb) / (highDb - lowDb));
}

float LevelMeter::normalised (float db) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (db - minDb) / (maxDb - minDb));
}

juce::String LevelMeter::readoutText (float peakDb)
{
    return peakDb <= -99.0f ? juce::String ("-inf") : juce::String (peakDb, 1);
}

// Each strip takes at most the height that is left, so a tiny meter gets empty parts and no
// negative sizes. At height 200 with a caption, the readout takes 16, the caption 14, the gaps 2
// and 3 and the lamps 4, which leaves bars 161 high starting at y = 25.
LevelMeter::Layout LevelMeter::layoutFor (juce::Rectangle<float> bounds, bool withCaption)
{
    Layout layout;
    auto area = bounds;
    layout.readout = area.removeFromTop (juce::jmin (area.getHeight(), 16.0f));

    if (withCaption)
        layout.caption = area.removeFromBottom (juce::jmin (area.getHeight(), 14.0f));

    area.removeFromTop (juce::jmin (area.getHeight(), 2.0f));
    layout.lampTop = area.getY();
    layout.lampHeight = area.removeFromTop (juce::jmin (area.getHeight(), 4.0f)).getHeight();
    area.removeFromTop (juce::jmin (area.getHeight(), 3.0f));
    layout.barTop = area.getY();
    layout.barHeight = area.getHeight();

    // The columns share the width around a gap of 2: a width of 42 gives two columns of 20, the
    // second starting at 22.
    const auto columnWidth = (bounds.getWidth() - 2.0f) / 2.0f;
    for (int c = 0; c < 2; ++c)
        layout.column[c] = { bounds.getX() + (float) c * (columnWidth + 2.0f), layout.barTop, columnWidth, layout.barHeight };

    return layout;
}

void LevelMeter::onFrame (double seconds)
{
    const auto dt = frameClock.tick (seconds);
    clock += dt;

    // The source is read in the same order the audio thread writes it (count, peak,
    // sum), each taken by an exchange, so every block counts exactly once.
    LevelMeterSource::Reading readings[2];
    readings[0] = source.take (0);
    // A source with fewer than two channels shows its one reading in both columns. It is copied,
    // since taking channel 0 again would find it already emptied.
    readings[1] = source.channels.load() < 2 ? readings[0] : source.take (1);

    const ChannelState before[2] = { channels[0], channels[1] };
    const auto maxPeakBefore = maxPeak;
    // Both rates follow the elapsed time, so the motion looks the same at any frame rate. A 1/60 s
    // frame lowers a bar by 0.25 dB and moves the RMS about 5.4 % of the way to its new value.
    const auto fall = fallDbPerSecond * (float) dt;
    const auto rmsCoefficient = (float) (1.0 - std::exp (-1000.0 * dt / rmsTimeMs));

    for (int c = 0; c < 2; ++c)
    {
        auto& state = channels[c];
        const auto& reading = readings[c];
        const auto peakDb = toDb (reading.peak);

        if (reading.hasSamples)
        {
            // The peak bar jumps up at once and falls at a fixed rate: from -10 dB, with a new
            // peak of -20 dB, a 1/60 s frame shows -10.25 dB.
            state.bar = juce::jmax (state.bar - fall, peakDb);
            state.rms += (toDb (reading.rms) - state.rms) * rmsCoefficient;
        }
        else
        {
            // Without new samples there is no level to follow, so both bars sink at the same fixed
            // rate.
            state.bar -= fall;
            state.rms -= fall;
        }

        // Stopping at the floor lets a silent meter settle on equal values, after which the
        // comparison below finds no change and repainting ends.
        state.bar = juce::jmax (state.bar, silenceDb);
        state.rms = juce::jmax (state.rms, silenceDb);

        // A peak that reaches the marker restarts its hold time. Once the time runs out, the
        // marker drops to the bar's present level and waits there again.
        if (peakDb >= state.hold || clock - state.holdTime > holdSeconds)
        {
            state.hold = state.bar;
            state.holdTime = clock;
        }

        // Only sets the lamp; mouseDown clears it, so a single short clip stays visible.
        if (peakDb >= clipDb)
            state.clip = true;

        maxPeak = juce::jmax (maxPeak, peakDb);
    }

    // The hold time moves on every 1.5 s even when nothing else does; it is not drawn.
    const auto shown = [] (const ChannelState& a, const ChannelState& b) {
        return a.bar == b.bar && a.rms == b.rms && a.hold == b.hold && a.clip == b.clip;
    };

    const auto layout = layoutFor (getLocalBounds().toFloat(), caption.isNotEmpty());
    // The number changes far less often than the bars, so it has its own region, and paint() skips
    // whichever part lies outside the clip.
    if (maxPeak != maxPeakBefore)
        repaint (layout.readout.getSmallestIntegerContainer());
    if (! shown (before[0], channels[0]) || ! shown (before[1], channels[1]))
        repaint (meterArea (layout));
}

juce::Rectangle<int> LevelMeter::meterArea (const Layout& layout) const
{
    // The lamps, the bars and the 0 dB line, which is a device pixel high.
    return juce::Rectangle<float>::leftTopRightBottom (0.0f, layout.lampTop, (float) getWidth(), layout.barBottom() + 1.0f)
        .getSmallestIntegerContainer();
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // The bars and hold markers are left alone and carry on with their own fall.
    channels[0].clip = channels[1].clip = false;
    maxPeak = silenceDb;
    repaint();
}

//==============================================================================
void LevelMeter::paint (juce::Graphics& g)
{
    const auto& screen = Theme::screen();
    const auto bounds = getLocalBounds().toFloat();
    const auto layout = layoutFor (bounds, caption.isNotEmpty());
    const bool segments = Theme::get().skin == Skin::instrument;
    // What the cached layers depend on besides the theme and their area. The range counts for the
    // gradient layers in paintBars, whose colour stops move with it.
    const auto inputs = hashIn (hashIn (hashIn ((juce::uint64) caption.hashCode64(), minDb), maxDb), (juce::uint64) segments);

    background.draw (g, *this, getLocalBounds(), inputs, [&] (juce::Graphics& layer) {
        if (caption.isNotEmpty())
        {
            layer.setFont (Theme::screenLabel (11.0f));
            layer.setColour (screen.textDim);
            text::drawText (layer, printCase (caption), layout.caption, juce::Justification::centred, false);
        }

        // Segment bars need no trough here, as paintSegments draws their unlit rows itself.
        if (! segments)
        {
            layer.setColour (screen.base.withAlpha (0.8f));
            for (const auto& column : layout.column)
                layer.fillRoundedRectangle (column, 2.0f);
        }
    });

    if (g.clipRegionIntersects (layout.readout.getSmallestIntegerContainer()))
    {
        g.setFont (Theme::numeric (11.0f, Weight::semiBold));
        g.setColour (maxPeak >= clipDb ? screen.danger : screen.text);
        text::drawFittedText (g, readoutText (maxPeak), layout.readout.getSmallestIntegerContainer(),
                              juce::Justification::centred, 1, 0.7f);
    }

    if (! g.clipRegionIntersects (meterArea (layout)))
        return;

    if (segments)
        paintSegments (g, layout);
    else
        paintBars (g, layout, inputs);

    // Drawn after the bars so that the 0 dB line stays visible across them.
    const auto grid = lcd::gridFor (g, *this);
    const auto zeroY = dbToY (0.0f, layout.bar(), minDb, maxDb);
    g.setColour (screen.lineStrong);
    g.fillRect (lcd::snap (grid, { bounds.getX(), zeroY, bounds.getWidth(), 1.0f / grid.scale }, 1));
}

void LevelMeter::paintBars (juce::Graphics& g, const Layout& layout, juce::uint64 inputs)
{
    const auto& screen = Theme::screen();

    // The gradient of a whole column, at the peak bar's opacity and at full opacity,
    // rendered once: a bar is the part of it below the bar's level. JUCE's gradient
    // fills cost several times an image's pixels.
    const auto fillLayer = [&] (LayerCache& cache, float opacity) {
        // Opacity is not part of the key, so each opacity needs a cache of its own. Both channels
        // can share one, because the layer holds both columns and the caller's clip picks out the
        // part to show.
        cache.draw (g, *this, layout.bar().getSmallestIntegerContainer(), inputs, [&] (juce::Graphics& layer) {
            juce::ColourGradient fill (screen.accent.second.withAlpha (0.9f), 0.0f, layout.barBottom(),
                                       screen.danger, 0.0f, layout.barTop, false);
            // Stops are positions within the range: with -60 to 6 dB, -12 dB sits at 48/66, about
            // 0.727 of the way up.
            fill.addColour (normalised (-12.0f), screen.accent.main);
            fill.addColour (normalised (-0.5f), screen.warning);
            layer.setGradientFill (fill);
            // Has to follow the gradient, since setting a fill also replaces the opacity.
            layer.setOpacity (opacity);
            for (const auto& column : layout.column)
                layer.fillRect (column);
        });
    };

    // Clips to the column from the level down to its bottom. A path keeps the fractional y, so a
    // slow fall moves smoothly between pixels.
    const auto below = [this] (juce::Rectangle<float> column, float db) {
        juce::Path clip;
        clip.addRectangle (column.withTop (dbToY (db, column, minDb, maxDb)));
        return clip;
    };

    for (int c = 0; c < 2; ++c)
    {
        const auto& state = channels[c];
        const auto column = layout.column[c];

        // The faint peak bar goes first and the opaque RMS bar over it, so the peak shows as a
        // lighter stretch above the RMS.
        for (auto [cache, db, opacity] : { std::tuple { &peakFill, state.bar, 0.35f }, std::tuple { &rmsFill, state.rms, 1.0f } })
        {
            if (db <= minDb)
                continue;

            // Restores the clip after each bar; otherwise the next one would be cut by this one as
            // well.
            const juce::Graphics::ScopedSaveState keep (g);
            g.reduceClipRegion (below (column, db));
            fillLayer (*cache, opacity);
        }

        if (state.hold > minDb)
        {
            g.setColour (state.hold >= clipDb ? screen.danger : screen.text.withAlpha (0.85f));
            g.fillRect (column.getX(), dbToY (state.hold, column, minDb, maxDb) - 1.0f, column.getWidth(), 1.5f);
        }

        g.setColour (state.clip ? screen.danger : screen.base.withAlpha (0.8f));
        g.fillRoundedRectangle (layout.lamp (c), 1.5f);
    }
}

void LevelMeter::paintSegments (juce::Graphics& g, const Layout& layout) const
{
    const auto& screen = Theme::screen();
    const auto grid = lcd::gridFor (g, *this);
    // The 0 dB position as a fraction of the height, where the rows change from the text colour to
    // the danger colour.
    const auto zero = normalised (0.0f);

    for (int c = 0; c < 2; ++c)
    {
        const auto& state = channels[c];
        const auto column = lcd::snap (grid, layout.column[c]);
        const auto bar = normalised (state.bar);

        // The rows line up with the window's device pixels, which a cached image
        // drawn on whole device pixels does not guarantee at every scale: all of
        // them are drawn here.
        lcd::paintSegments (g, grid, column, 2.0f, 1.0f, screen.text);
        // Later calls paint over earlier rows: unlit, faint peak, full RMS, then the part above 0
        // dB. With -60 to 6 dB and a peak of 3 dB, rows centred up to 0.909 of the height get the
        // faint text colour and those from there to 0.955 the danger colour.
        lcd::paintSegments (g, grid, column, 0.0f, juce::jmin (zero, bar), screen.text.withAlpha (0.42f));
        lcd::paintSegments (g, grid, column, 0.0f, juce::jmin (zero, normalised (state.rms)), screen.text);
        if (bar > zero)
            lcd::paintSegments (g, grid, column, zero, bar, screen.danger);

        if (state.hold > minDb)
        {
            const auto holdY = dbToY (state.hold, layout.column[c], minDb, maxDb);
            g.setColour (state.hold >= clipDb ? screen.danger : screen.text);
            g.fillRect (lcd::snap (grid, { column.getX(), holdY - 1.0f, column.getWidth(), 2.0f }, 1));
        }

        g.setColour (state.clip ? screen.danger : screen.text.withAlpha (0.12f));
        g.fillRect (lcd::snap (grid, layout.lamp (c)));
    }
}

} // namespace velko
