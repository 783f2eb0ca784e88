/*
 * Shows a loudness meter's readings as one large number, five smaller rows and the distance to a
 * chosen target. onFrame() loads the meter's atomics and passes them through one Readout each,
 * which holds the displayed value still for a period so that the digits can be read. Painting uses
 * these held values, never the meter directly. resized() places the two click areas that mouseUp()
 * tests: one asks the meter for a reset, the other moves on to the next target.
 */
#include "velko_gui/spare/LoudnessDisplay.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"

#include <cmath>

namespace velko
{

namespace
{
    // Readings at or below this show as not measured.
    constexpr float unmeasured = -69.9f;
    // Lies just below the unmeasured limit: lower loudness readings are raised to this one value,
    // which prints as dashes and causes no repaints while it stays there.
    constexpr float loudnessFloor = -70.0f;
    constexpr float topBlockHeight = 78.0f;
    constexpr int bottomStrip = 24;
} // namespace

// Clicks walk through the targets in this order, and the index wraps by the table's size.
const std::array<LoudnessDisplay::Target, 5>& LoudnessDisplay::targets()
{
    static const std::array<Target, 5> table { {
        { -14.0f, "Spotify / YouTube" },
        { -11.0f, "Pop master" },
        { -9.0f, "Loud master" },
        { -23.0f, "Broadcast (EBU R128)" },
        { -16.0f, "Apple Music" },
    } };
    return table;
}

// The first reading is shown at once; later ones wait until a full period has passed, and readings
// in between are dropped. Returns whether the displayed value changed, which decides on a repaint.
bool LoudnessDisplay::Readout::update (float reading, double dt) noexcept
{
    const auto before = shown;

    if (! started)
    {
        shown = reading;
        started = true;
        timer = 0.0;
    }
    else
    {
        candidate = reading;
        timer += dt;

        // Frame intervals do not add up to the period exactly (twelve 1/60 s frames
        // make 0.19999...): a hair short counts as reached.
        if (timer >= period - 1.0e-9)
        {
            shown = candidate;
            timer = 0.0;
        }
    }

    return shown != before;
}

LoudnessDisplay::LoudnessDisplay (LoudnessMeter& loudnessMeter) : meter (loudnessMeter)
{
    setHelp (*this, "Output loudness (EBU R128). Click the target to change it, click reset to restart");
}

// The 68 are the bottom strip of 24 and the target box of 44; the remainder is shared by five
// rows. A height of 246 gives (246 - 78 - 68) / 5 = 20.
float LoudnessDisplay::rowHeight (int height) noexcept
{
    return juce::jlimit (17.0f, 22.0f, ((float) height - topBlockHeight - 68.0f) / 5.0f);
}

juce::String LoudnessDisplay::lufsText (float lufs)
{
    return lufs > unmeasured ? juce::String (lufs, 1) : juce::String ("--.-");
}

LoudnessDisplay::Distance LoudnessDisplay::distanceTo (float integratedLufs, float targetLufs)
{
    const auto& screen = Theme::screen();
    if (integratedLufs <= unmeasured)
        return { "--", screen.textFaint };

    // At a target of -14, a reading of -12.6 gives "+1.4 LU" in the warning colour, -14.5 gives
    // "-0.5 LU" in the good colour and -17 the accent. The minus sign comes from the number
    // itself, so only the plus is added.
    const auto d = integratedLufs - targetLufs;
    const auto colour = std::abs (d) <= 1.0f ? screen.good : d > 0.0f ? screen.warning
                                                                      : screen.accent.main;
    return { (d >= 0.0f ? "+" : "") + juce::String (d, 1) + " LU", colour };
}

void LoudnessDisplay::resized()
{
    const auto bounds = getLocalBounds();
    const auto aboveStrip = juce::jmax (bounds.getHeight() - bottomStrip, 0);

    // The rightmost 64 units of the bottom strip, or the full width when there is less.
    resetArea = bounds.withTrimmedLeft (bounds.getWidth() - juce::jmin (bounds.getWidth(), 64))
                    .withTrimmedTop (bounds.getHeight() - juce::jmin (bounds.getHeight(), bottomStrip));

    // The target box stands directly on the bottom strip. At height 300 it spans y = 232 to 276
    // with the strip below it; in a very low display it shrinks to nothing.
    const auto targetHeight = juce::jmin (aboveStrip, 44);
    targetArea = { bounds.getX(), bounds.getY() + aboveStrip - targetHeight, bounds.getWidth(), targetHeight };
}

void LoudnessDisplay::onFrame (double seconds)
{
    const auto dt = frameClock.tick (seconds);
    // Relaxed loads are enough, because each value is displayed by itself and none is used to
    // judge whether another is ready.
    const auto raised = [] (const std::atomic<float>& value) { return juce::jmax (value.load (std::memory_order_relaxed), loudnessFloor); };

    // The order must match the row indices by which the paint methods read the readouts.
    const float readings[numRows] = {
        raised (meter.integratedLufs), raised (meter.shortTermLufs), raised (meter.momentaryLufs),
        raised (meter.maxMomentaryLufs), meter.rangeLu.load (std::memory_order_relaxed),
        meter.maxTruePeakDb.load (std::memory_order_relaxed)
    };

    bool changed = false;
    // update() stands left of the || so that it runs for each readout. The other way round, the
    // first change would skip the rest and their timers would fall behind.
    for (size_t i = 0; i < readouts.size(); ++i)
        changed = readouts[i].update (readings[i], dt) || changed;

    if (changed)
        repaint();
}

void LoudnessDisplay::mouseUp (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;

    const auto at = event.getPosition();
    // Raises a flag for the meter and leaves the readouts as they are; they pick up the new values
    // at their next updates.
    if (resetArea.contains (at))
        meter.resetRequest.exchange (true);
    else if (targetArea.contains (at))
        targetIndex = (targetIndex + 1) % (int) targets().size();

    repaint();
}

//==============================================================================
void LoudnessDisplay::paint (juce::Graphics& g)
{
    const auto& screen = Theme::screen();
    auto area = getLocalBounds().toFloat();
    auto block = area.removeFromTop (juce::jmin (area.getHeight(), topBlockHeight));

    g.setFont (Theme::screenLabel (11.0f));
    g.setColour (screen.textDim);
    text::drawText (g, "integrated", block.removeFromTop (juce::jmin (block.getHeight(), 14.0f)),
                    juce::Justification::centredLeft, true);

    const auto valueBox = block.removeFromTop (juce::jmin (block.getHeight(), 46.0f));
    const auto value = lufsText (readouts[integrated].shown);
    const auto valueFont = Theme::numeric (40.0f, Weight::semiBold);
    g.setFont (valueFont);
    g.setColour (screen.text);
    text::drawText (g, value, valueBox, juce::Justification::left, false);

    // The unit follows the measured width of the number, so it moves as digits come and go. It
    // needs the same font the value was drawn with.
    const auto unitLeft = valueBox.getX() + std::ceil (valueFont.getStringWidthFloat (value)) + 6.0f;
    g.setFont (Theme::font (13.0f, Weight::medium));
    g.setColour (screen.textDim);
    text::drawText (g, "LUFS", valueBox.withLeft (unitLeft).withTrimmedBottom (6.0f), juce::Justification::bottomLeft, false);

    paintRows (g, area);
    paintTarget (g);

    g.setFont (Theme::screenLabel (11.0f));
    g.setColour (screen.text);
    text::drawText (g, "reset", resetArea, juce::Justification::centredRight, false);
}

void LoudnessDisplay::paintRows (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& screen = Theme::screen();
    const auto rh = rowHeight (getHeight());
    const auto labelFont = Theme::screenLabel (11.0f);
    const auto valueFont = Theme::numeric (14.0f, Weight::medium);

    // Each call cuts its row off the top of the area, so the order of the calls is the order on
    // screen. When the height runs out, further rows come out empty.
    const auto row = [&] (const juce::String& label, const juce::String& value, juce::Colour valueColour) {
        const auto r = area.removeFromTop (juce::jmin (area.getHeight(), rh));
        g.setFont (labelFont);
        g.setColour (screen.textDim);
        text::drawText (g, label, r, juce::Justification::centredLeft, true);
        g.setFont (valueFont);
        g.setColour (valueColour);
        text::drawText (g, value, r, juce::Justification::centredRight, false);
    };

    const auto plain = screen.text.withAlpha (0.9f);
    row (printCase ("Short-term"), lufsText (readouts[shortTerm].shown), plain);
    row (printCase ("Momentary"), lufsText (readouts[momentary].shown), plain);
    row (printCase ("Momentary max"), lufsText (readouts[maxMomentary].shown), plain);

    // The range is not raised to the loudness floor, so zero is what counts as not measured here.
    const auto lra = readouts[range].shown;
    row (printCase ("Range (LRA)"), lra > 0.0f ? juce::String (lra, 1) + " LU" : juce::String ("--.-"), plain);

    // The warning limit goes with the one printed decimal: -0.94 prints as "-0.9" and warns, while
    // -0.96 prints as "-1.0" and stays plain.
    const auto peak = readouts[truePeak].shown;
    row ("true peak max", peak > unmeasured ? juce::String (peak, 1) + " dBTP" : juce::String ("--.-"),
         peak > -0.95f ? screen.warning : plain);
}

void LoudnessDisplay::paintTarget (juce::Graphics& g) const
{
    const auto& screen = Theme::screen();
    const auto box = targetArea.toFloat().reduced (0.0f, 4.0f);
    g.setColour (screen.raised.withAlpha (0.7f));
    g.fillRoundedRectangle (box, 5.0f);

    const auto& target = targets()[(size_t) targetIndex];
    const auto inner = box.reduced (10.0f, 0.0f);
    g.setFont (Theme::font (11.5f, Weight::medium));
    g.setColour (screen.textDim);
    text::drawText (g, juce::String (target.label) + "  " + juce::String (juce::roundToInt (target.lufs)), inner,
                    juce::Justification::centredLeft, false);

    // Measured from the displayed value, so the distance changes together with the large number
    // above.
    const auto distance = distanceTo (readouts[integrated].shown, target.lufs);
    g.setFont (Theme::numeric (13.0f, Weight::semiBold));
    g.setColour (distance.colour);
    text::drawText (g, distance.text, inner, juce::Justification::centredRight, false);
}

} // namespace velko
