#include "velko_gui/controls/OutputStrip.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/controls/Knob.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/SegmentSwitch.h"
#include "velko_gui/onyx/WidgetParts.h"

#include <cmath>

namespace velko::onyx
{

namespace
{
    float peakToDb (float peak)
    {
        return peak > 0.0f ? std::max (20.0f * std::log10 (peak), StripMeter::silenceDb) : StripMeter::silenceDb;
    }

    // Where the strip's fixed parts sit, in pixels (design units of 0.8 px).
    constexpr int plateVariant = 37;
    constexpr float tubeWidth = 14.4f;
    constexpr float tubeX[] = { 30.4f, 50.4f };
    constexpr float lampX[] = { 37.6f, 57.6f };
    constexpr float lampY = 68.8f, lampSize = 2.6f;
    constexpr float lowestShownDb = -60.0f;
    const juce::Colour engraving (0xfff2f2f5);
} // namespace

//==============================================================================
StripMeter::StripMeter (LevelMeterSource& meterSource) : source (meterSource)
{
    source.take (0);
    source.take (1);
}

void StripMeter::onFrame (double seconds)
{
    // After a pause (a hidden window, a stalled message thread) the source holds audio
    // that was never shown. It still latches the lamps and the readout, but the bars and
    // holds start from silence instead of replaying it as if it were playing now.
    const auto afterPause = frames.sincePrevious (seconds) > pauseSeconds;
    const auto dt = frames.tick (seconds);
    clock += dt;

    // Channel 0 first; a mono source has nothing in channel 1 and shows channel 0 twice.
    const auto left = source.take (0);
    const auto right = source.channels.load (std::memory_order_relaxed) >= 2 ? source.take (1) : left;

    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        const auto& reading = c == 0 ? left : right;
        const auto peakDb = reading.hasSamples ? peakToDb (reading.peak) : silenceDb;
        const auto barDb = afterPause ? silenceDb : peakDb;

        if (afterPause)
            channel.level = channel.hold = silenceDb;

        channel.level = std::max (std::max (channel.level - fallDbPerSecond * (float) dt, barDb), silenceDb);

        if (barDb >= channel.hold || clock - channel.holdTime > holdSeconds)
        {
            channel.hold = channel.level;
            channel.holdTime = clock;
        }

        if (reading.hasSamples && peakDb >= clipDb)
            channel.clip = true;

        if (! heldReading && reading.hasSamples)
            maxReading = std::max (maxReading, peakDb);
    }

    if (heldReading)
        maxReading = heldReading();
}

void StripMeter::reset()
{
    for (auto& channel : channels)
    {
        channel.clip = false;
        channel.hold = channel.level;
        channel.holdTime = clock;
    }

    maxReading = silenceDb;
}

//==============================================================================
OutputStrip::OutputStrip (LevelMeterSource& source, std::vector<Knob*> knobsToShow, const juce::String& title)
    : knobs (std::move (knobsToShow)), label (title), meter (source)
{
    for (auto* knob : knobs)
        addAndMakeVisible (knob);

    setHelp (*this, "Output: peak meter. Click it to reset the peak and the clip lamps");
}

OutputStrip::~OutputStrip() = default;

void OutputStrip::setAutoKey (SegmentSwitch* key, int row)
{
    autoKey = key;
    autoKeyRow = row;

    if (autoKey != nullptr)
        addAndMakeVisible (autoKey);

    resized();
}

void OutputStrip::setHeldReading (std::function<float()> reading, std::function<void()> reset)
{
    meter.heldReading = std::move (reading);
    heldReset = std::move (reset);
}

void OutputStrip::onFrame (double seconds)
{
    meter.onFrame (seconds);

    auto now = shown();
    if (lastShown == now)
        return;

    if (lastShown.has_value())
        repaintChanges (*lastShown, now);
    else
        repaint (frameArea());

    lastShown = std::move (now);
}

void OutputStrip::repaintChanges (const Shown& before, const Shown& now)
{
    // Painting the strip means the stone, the glass, the scale and the tubes under the
    // bars: only the pixels that can differ are repainted. A bar's top and a hold marker
    // are snapped to the physical pixel grid and lit a pixel around them: 2 pixels of
    // margin cover that at every scale.
    const auto bottom = meterArea.getBottom() - 4.8f;
    const auto yOf = [bottom] (int position) { return position < 0 ? bottom : (float) position / 16.0f; };
    const auto frame = frameArea();

    const auto repaintWithinFrame = [this, frame] (juce::Rectangle<float> area) {
        repaint (area.getSmallestIntegerContainer().getIntersection (frame));
    };

    const auto repaintTube = [&] (int c, float y1, float y2) {
        const auto top = std::min (y1, y2) - 2.0f, low = std::max (y1, y2) + 2.0f;
        repaintWithinFrame ({ tubeX[c] - 1.0f, top, tubeWidth + 2.0f, low - top });
    };

    for (int c = 0; c < 2; ++c)
    {
        const auto i = (size_t) c;

        if (before.bar[i] != now.bar[i])
            repaintTube (c, yOf (before.bar[i]), yOf (now.bar[i]));

        // A hidden hold has nothing to repaint where it is not.
        if (before.hold[i] != now.hold[i] || before.holdClipped[i] != now.holdClipped[i])
            for (const auto position : { before.hold[i], now.hold[i] })
                if (position >= 0)
                    repaintTube (c, yOf (position), yOf (position));

        if (before.clip[i] != now.clip[i])
        {
            constexpr float glowReach = 7.0f * lampSize + 2.0f;
            repaintWithinFrame (juce::Rectangle<float> (2.0f * glowReach, 2.0f * glowReach).withCentre ({ lampX[c], lampY }));
        }
    }

    if (before.readout != now.readout || before.readoutClipped != now.readoutClipped)
        repaintWithinFrame (readoutArea.expanded (4.0f));
}

OutputStrip::Shown OutputStrip::shown() const
{
    // A hidden bar or hold reads as a position no bar takes.
    const auto position = [this] (float db) {
        return db > lowestShownDb ? juce::roundToInt (16.0f * meterYForDb (meterArea, db)) : -1;
    };

    Shown s;
    for (int c = 0; c < 2; ++c)
    {
        const auto& channel = meter.channel (c);
        s.bar[(size_t) c] = position (channel.level);
        s.hold[(size_t) c] = position (channel.hold);
        s.clip[(size_t) c] = channel.clip;
        s.holdClipped[(size_t) c] = channel.hold >= StripMeter::clipDb;
    }

    const auto reading = meter.getMaxReading();
    s.readout = readoutFor (reading);
    s.readoutClipped = reading >= StripMeter::clipDb;
    return s;
}

const juce::String& OutputStrip::readoutFor (float reading) const
{
    // Most frames show the reading of the frame before: no text is formatted for them.
    if (reading != readoutReading)
    {
        readoutReading = reading;
        readoutCache = readoutText (reading);
    }

    return readoutCache;
}

juce::Rectangle<int> OutputStrip::frameArea() const
{
    auto area = meterArea.isEmpty()     ? readoutArea
                : readoutArea.isEmpty() ? meterArea
                                        : meterArea.getUnion (readoutArea);
    area = area.expanded (4.0f);
    return area.withTop (0.0f).toNearestIntEdges();
}

void OutputStrip::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    meter.reset();

    if (heldReset)
        heldReset();

    repaint();
}

void OutputStrip::setCachesFixedParts (bool shouldCache)
{
    cachesFixedParts = shouldCache;
    repaint();
}

void OutputStrip::resized()
{
    fixedImage = {};

    const auto layout = layoutStrip (getWidth(), getHeight(), (int) knobs.size(), autoKey != nullptr, autoKeyRow);
    readoutArea = layout.readout;
    meterArea = layout.meter;

    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setBounds (layout.knobs[i]);

    if (autoKey != nullptr)
        autoKey->setBounds (layout.key);

    barFill = meterGradient (1.0f);
    for (size_t c = 0; c < tubeShades.size(); ++c)
        tubeShades[c] = tubeShade (tubeX[c], tubeWidth);
}

//==============================================================================
juce::ColourGradient OutputStrip::meterGradient (float alpha) const
{
    const auto top = meterArea.getY() + 4.8f, length = meterArea.getHeight() - 9.6f;
    const auto x = meterArea.getCentreX();
    juce::ColourGradient gradient (juce::Colour (0xff6e6a80).withMultipliedAlpha (alpha), x, top + length,
                                   juce::Colour (0xfff6f4fa).withMultipliedAlpha (alpha), x, top, false);

    if (length > 1.0f)
    {
        gradient.addColour (0.38, juce::Colour (0xffa6a2b6).withMultipliedAlpha (alpha));   // -24 dB
        gradient.addColour (0.7675, juce::Colour (0xffd6d3e0).withMultipliedAlpha (alpha)); // -9 dB
    }

    return gradient;
}

juce::ColourGradient OutputStrip::tubeShade (float x, float width)
{
    const juce::Colour ink (0xff100e18);
    juce::ColourGradient shade (ink.withAlpha (0.34f), x, 0.0f, ink.withAlpha (0.42f), x + width, 0.0f, false);
    shade.addColour (0.16, ink.withAlpha (0.08f));
    shade.addColour (0.36, juce::Colours::white.withAlpha (0.16f));
    shade.addColour (0.58, ink.withAlpha (0.0f));
    shade.addColour (0.84, ink.withAlpha (0.18f));
    return shade;
}

namespace
{
    /** Lengths on the physical pixel grid of `g`. */
    struct PixelSnap
    {
        explicit PixelSnap (juce::Graphics& g)
            : scale (std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.5f)) {}

        float operator() (float v) const { return std::round (v * scale) / scale; }

        float scale;
    };
} // namespace

void OutputStrip::paintStatic (juce::Graphics& g, Finish finish)
{
    const auto cx = 0.5f * (float) getWidth();
    plate.paint (g, *this, getLocalBounds(), finish, plateVariant);

    // A dark well behind the engraved title.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), cx, 24.0f,
                                             juce::Colours::transparentBlack, cx + 32.0f, 24.0f, true));
    g.fillRect (cx - 32.0f, 14.4f, 64.0f, 17.6f);
    paintLegend (g, label, cx, 27.2f, 11.5f, 0.92f, 65.6f);

    paintGlass (g, readoutArea, finish);
    for (auto x : lampX)
        paintLed (g, { x, lampY }, false, lampSize);
    paintGlass (g, meterArea, finish);

    // The scale, engraved left of the glass.
    g.setFont (Theme::numeric (10.0f, Weight::bold));
    const auto markWidth = meterArea.getX() - 5.0f;

    for (const auto mark : scaleMarks (meterArea.getHeight()))
    {
        const auto y = meterYForDb (meterArea, (float) -mark);
        const auto text = juce::String (mark);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        text::drawText (g, text, juce::Rectangle<float> (0.0f, y - 5.4f, markWidth, 11.0f), juce::Justification::centredRight, true);
        g.setColour (engraving.withAlpha (mark == 0 ? 0.9f : 0.6f));
        text::drawText (g, text, juce::Rectangle<float> (0.0f, y - 6.0f, markWidth, 11.0f), juce::Justification::centredRight, true);
        g.setColour (engraving.withAlpha (0.35f));
        g.fillRect (meterArea.getX() - 3.5f, y - 0.4f, 2.5f, 0.8f);
    }

    // The tubes unlit: a trace of the bar's colours, rounded by the shade.
    const PixelSnap snap (g);
    const auto top = meterArea.getY() + 4.8f, length = meterArea.getHeight() - 9.6f;

    if (length > 0.0f)
    {
        for (auto x : tubeX)
        {
            const juce::Rectangle<float> tube (x, snap (top), tubeWidth, snap (top + length) - snap (top));
            g.setGradientFill (meterGradient (0.07f));
            g.fillRect (tube);
            g.setGradientFill (tubeShade (x, tubeWidth));
            g.setOpacity (0.5f);
            g.fillRect (tube);
            g.setOpacity (1.0f);
        }
    }

    paintLegend (g, "L", lampX[0], meterArea.getBottom() + 14.4f, 9.0f, 0.7f, 0.0f);
    paintLegend (g, "R", lampX[1], meterArea.getBottom() + 14.4f, 9.0f, 0.7f, 0.0f);
}

void OutputStrip::paintFixedParts (juce::Graphics& g, Finish finish)
{
    // A frame repaints the meter and readout over parts that never change between
    // frames: they are rendered once into an image on the window's physical pixels and
    // copied from it. The image's first pixel is the window's pixel at or before the
    // strip's origin, and the strip lies in it as it lies on the window, a fraction of
    // a pixel in where its origin is not on a pixel: the copy is the painting.
    const auto scale = cacheScale (g, *this, 1.0f, 4.0f);
    const auto* top = getTopLevelComponent();
    const auto onTop = top->getLocalPoint (this, juce::Point<float>());
    const auto topUnitsPerUnit = top->getLocalPoint (this, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (onTop);
    const auto pixelsPerTopUnit = scale / topUnitsPerUnit;

    // In 256ths of a pixel, the renderer's own precision: a rounding error does not
    // move the strip by a whole pixel.
    const auto fraction = [pixelsPerTopUnit] (float v) {
        if (! (pixelsPerTopUnit > 0.0f) || ! std::isfinite (pixelsPerTopUnit))
            return 0.0f;
        const auto steps = std::round ((double) v * pixelsPerTopUnit * 256.0);
        return (float) (steps - 256.0 * std::floor (steps / 256.0)) / 256.0f;
    };

    const FixedKey key { getWidth(), getHeight(), scale, { fraction (onTop.x), fraction (onTop.y) }, finish };

    if (! fixedImage.isValid() || ! (key == fixedKey) || plate.hasNewImage())
    {
        fixedImage = juce::Image (juce::Image::ARGB, std::max (1, (int) std::ceil ((float) key.width * scale + key.offset.x)),
                                  std::max (1, (int) std::ceil ((float) key.height * scale + key.offset.y)), true);
        juce::Graphics image (fixedImage);
        image.addTransform (juce::AffineTransform::scale (scale).translated (key.offset));
        paintStatic (image, finish);
        fixedKey = key;
    }

    drawPixelExact (g, *this, fixedImage, -key.offset / scale, scale);
}

void OutputStrip::paint (juce::Graphics& g)
{
    if (cachesFixedParts)
        paintFixedParts (g, finishOr (getFinish));
    else
        paintStatic (g, finishOr (getFinish));

    const auto reading = meter.getMaxReading();
    readoutGlass.paint (g, readoutArea, readoutFor (reading), 13.5f, {}, 1.0f, juce::Justification::centred,
                        reading >= StripMeter::clipDb ? colours::clip : colours::pearlBright);

    for (int c = 0; c < 2; ++c)
        if (meter.channel (c).clip)
            paintClipLed (g, { lampX[c], lampY }, lampSize);

    if (meterArea.getHeight() <= 9.6f)
        return;

    const PixelSnap snap (g);
    const auto bottom = snap (meterArea.getY() + meterArea.getHeight() - 4.8f);

    for (int c = 0; c < 2; ++c)
    {
        const auto& channel = meter.channel (c);
        const auto x = tubeX[c];

        if (channel.level > lowestShownDb)
        {
            const auto y = snap (meterYForDb (meterArea, channel.level));
            const juce::Rectangle<float> bar (x, y, tubeWidth, bottom - y);
            g.setFillType (barFill);
            g.fillRect (bar);
            g.setFillType (tubeShades[(size_t) c]);
            g.fillRect (bar);

            // One device pixel of light along the bar's top.
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            g.fillRect (x, y, tubeWidth, 1.0f / snap.scale);
        }

        if (channel.hold > lowestShownDb)
        {
            const auto y = snap (meterYForDb (meterArea, channel.hold));
            g.setColour (channel.hold >= StripMeter::clipDb ? colours::clip : juce::Colours::white.withAlpha (0.95f));
            g.fillRect (x, y - 0.75f, tubeWidth, 1.5f);
        }
    }
}

//==============================================================================
float meterYForDb (juce::Rectangle<float> meterArea, float db)
{
    const auto top = meterArea.getY() + 4.8f, length = meterArea.getHeight() - 9.6f;
    const auto p = db > -24.0f ? 0.62f * db / -24.0f : 0.62f + 0.38f * (-24.0f - db) / 36.0f;
    return top + juce::jlimit (0.0f, 1.0f, p) * length;
}

std::vector<int> scaleMarks (float meterHeight)
{
    const auto designHeight = meterHeight / 0.8f;

    if (designHeight > 300.0f)
        return { 0, 3, 6, 9, 12, 18, 24, 36, 48, 60 };
    if (designHeight > 260.0f)
        return { 0, 3, 6, 12, 18, 24, 36, 60 };
    return { 0, 6, 12, 24, 60 };
}

juce::String readoutText (float readingDb)
{
    return readingDb > -100.0f ? withMinus (juce::String (readingDb, 1)) : juce::String ("-");
}

StripLayout layoutStrip (int width, int height, int knobCount, bool hasKey, int keyRow)
{
    const auto h = (float) height, cx = 0.5f * (float) width;
    const auto stack = knobCount > 0 ? ((float) (knobCount - 1) * 127.0f + 171.0f + (hasKey ? 40.0f : 0.0f)) * 0.8f : 32.0f;

    StripLayout layout;
    layout.readout = { cx - 26.4f, 32.8f, 52.8f, 20.8f };
    layout.meter = { 25.6f, 83.2f, 44.0f, std::max (h - 83.2f - stack, 0.0f) };
    layout.knobs.resize ((size_t) std::max (knobCount, 0));

    // Bottom up: the last knob sits lowest; a key under a knob lifts it and all above.
    float bottom = h - 14.4f;

    for (int i = knobCount - 1; i >= 0; --i)
    {
        const auto withKey = hasKey && i == keyRow;

        if (withKey)
            bottom -= 32.0f;

        const auto top = bottom - 85.6f;
        layout.knobs[(size_t) i] = juce::Rectangle<float> (cx - 30.0f, top, 60.0f, 86.0f).toNearestInt();

        if (withKey)
            layout.key = juce::Rectangle<float> (cx - 25.6f, top + 95.2f, 51.0f, 22.0f).toNearestInt();

        bottom -= 101.6f;
    }

    return layout;
}

} // namespace velko::onyx
