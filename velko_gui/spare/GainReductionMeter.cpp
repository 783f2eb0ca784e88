/*
 * Shows a gain change in dB, negative for reduction, as a falling bar with a held extreme. onFrame
 * reads the level once, eases the bar towards it and updates the held value from the raw reading,
 * so the marker can sit deeper than the bar has yet reached. paint works from these stored values
 * and sends both through fraction, which keeps bar and marker on one scale.
 */
#include "velko_gui/spare/GainReductionMeter.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"
#include "velko_gui/spare/Lcd.h"

namespace velko
{

GainReductionMeter::GainReductionMeter (AtomicLevel& gainChange, float rangeDb)
    : level (gainChange), range (rangeDb)
{
    setHelp (*this, "GR: gain reduction in dB");
}

GainReductionMeter::Layout GainReductionMeter::layoutFor (juce::Rectangle<float> bounds)
{
    Layout layout;
    auto area = bounds;
    // At height 100 the readout takes 0 to 16, the caption 86 to 100 and, after a gap of 9, the
    // bar 25 to 86. The bar gives way first: at height 20 the readout gets 16, the caption 4 and
    // the bar nothing.
    layout.readout = area.removeFromTop (juce::jmin (area.getHeight(), 16.0f));
    layout.caption = area.removeFromBottom (juce::jmin (area.getHeight(), 14.0f));
    area.removeFromTop (juce::jmin (area.getHeight(), 9.0f));
    layout.bar = area;
    return layout;
}

float GainReductionMeter::fraction (float gainChangeDb, float rangeDb) noexcept
{
    // -6 dB in a 24 dB range gives 0.25, and a positive change gives 0. The range is a divisor and
    // must be above 0.
    return juce::jlimit (0.0f, 1.0f, -gainChangeDb / rangeDb);
}

void GainReductionMeter::onFrame (double seconds)
{
    const auto dt = frameClock.tick (seconds);
    clock += dt;

    const auto v = level.db.load (std::memory_order_relaxed);
    timeMs = v < current.value ? attackMs : releaseMs;
    current.target = v;

    const auto moved = current.advance (dt, timeMs / 1000.0);
    const auto deepestBefore = deepest;

    // A deeper reading takes over at once and restarts the hold. Otherwise the present reading
    // replaces the held one after 1.5 s: -8 dB seen at 2.0 s, followed by a steady -3 dB, stays
    // until the first frame past 3.5 s.
    if (v < deepest || clock - deepestTime > holdSeconds)
    {
        deepest = v;
        deepestTime = clock;
    }

    if (moved || deepest != deepestBefore)
        repaint();
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    const auto& screen = Theme::screen();
    const auto layout = layoutFor (getLocalBounds().toFloat());

    g.setFont (Theme::numeric (11.0f, Weight::semiBold));
    g.setColour (screen.text);
    text::drawFittedText (g, juce::String (deepest, 1), layout.readout.getSmallestIntegerContainer(),
                          juce::Justification::centred, 1, 0.7f);

    g.setFont (Theme::screenLabel (11.0f));
    g.setColour (screen.textDim);
    text::drawText (g, "GR", layout.caption, juce::Justification::centred, false);

    const auto bar = layout.bar;
    const auto filled = fraction (current.value, range);
    const auto markerY = bar.getY() + fraction (deepest, range) * bar.getHeight() - 1.0f;

    if (Theme::get().skin == Skin::instrument)
    {
        const auto grid = lcd::gridFor (g, *this);
        lcd::paintSegments (g, grid, bar, 2.0f, 1.0f, screen.text);
        lcd::paintSegments (g, grid, bar, 1.0f - filled, 1.0f, screen.danger);

        if (deepest < -0.05f)
        {
            g.setColour (screen.text);
            g.fillRect (lcd::snap (grid, { bar.getX(), markerY, bar.getWidth(), 2.0f }, 1));
        }
        return;
    }

    g.setColour (screen.base.withAlpha (0.8f));
    g.fillRoundedRectangle (bar, 2.0f);

    // The gradient spans the whole bar rather than the filled part, so a given depth keeps its
    // colour while the fill moves.
    g.setGradientFill (juce::ColourGradient (screen.danger.withAlpha (0.7f), 0.0f, bar.getY(),
                                             screen.danger.brighter (0.3f), 0.0f, bar.getBottom(), false));
    g.fillRect (bar.withHeight (filled * bar.getHeight()));

    g.setColour (screen.text.withAlpha (0.85f));
    g.fillRect (bar.getX(), markerY, bar.getWidth(), 1.5f);
}

} // namespace velko
