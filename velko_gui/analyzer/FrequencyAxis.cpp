/*
 * Draws the grid behind a spectrum display in layers: vertical frequency lines, then horizontal
 * level lines, then the text on top of both. The axis's own mappings place everything, so the grid
 * lines up with whatever else uses the same axis and area. Nothing is stored between calls, but
 * the graphics context keeps the last colour and font set here.
 */
#include "velko_gui/analyzer/FrequencyAxis.h"

#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"
#include "velko_gui/Theme.h"

namespace velko
{

namespace
{
    constexpr float gridFrequencies[] = { 20, 30, 40, 50, 60, 70, 80, 90,
                                          100, 200, 300, 400, 500, 600, 700, 800, 900,
                                          1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000,
                                          10000, 20000 };

    struct FrequencyLabel
    {
        float hz;
        const char* text;
    };
    constexpr FrequencyLabel frequencyLabels[] = { { 50, "50" }, { 100, "100" }, { 200, "200" }, { 500, "500" }, { 1000, "1k" }, { 2000, "2k" }, { 5000, "5k" }, { 10000, "10k" } };

    // Exact comparison works because the table holds whole numbers that a float represents
    // exactly.
    bool isDecade (float hz) { return hz == 100.0f || hz == 1000.0f || hz == 10000.0f; }
} // namespace

void FrequencyAxis::paintGrid (juce::Graphics& g, juce::Rectangle<float> area, bool labels, float stepDb) const
{
    const auto& theme = Theme::screen();
    const auto x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    auto inSpan = [this] (float hz) { return hz >= fMin && hz <= fMax; };

    for (const auto hz : gridFrequencies)
    {
        if (! inSpan (hz))
            continue;
        g.setColour (isDecade (hz) ? theme.overlay.withMultipliedAlpha (0.85f)
                                   : theme.overlayFaint.withMultipliedAlpha (0.75f));
        g.drawVerticalLine (juce::roundToInt (xOf (hz, x0, w)), y0, y0 + h);
    }

    // Without a positive step there are no level lines (and no endless loop).
    const auto firstLevel = stepDb > 0.0f ? std::ceil (dbMin / stepDb) * stepDb : dbMax + 1.0f;
    // With dbMin -84, dbMax 6 and a step of 12, the lines run from -84 to 0, as 12 is past the
    // top. The brighter line needs a level of exactly 0, which whole-number steps reach.
    for (auto db = firstLevel; db <= dbMax; db += stepDb)
    {
        g.setColour (db == 0.0f ? theme.overlay.withMultipliedAlpha (0.85f)
                                : theme.overlayFaint.withMultipliedAlpha (0.9f));
        g.drawHorizontalLine (juce::roundToInt (yOf (db, y0, h)), x0, x0 + w);
    }

    if (! labels)
        return;

    g.setFont (Theme::numeric (11.0f, Weight::medium));
    g.setColour (theme.textDim);
    // Measured after setFont, since the height comes from the context's current font.
    const auto labelHeight = std::ceil (g.getCurrentFont().getHeight()) + 2.0f;

    for (const auto& label : frequencyLabels)
    {
        if (! inSpan (label.hz))
            continue;
        const auto boxWidth = std::ceil (stringBounds (g.getCurrentFont(), label.text).getWidth()) + 2.0f;
        // Centred on the line, but kept 3 pixels inside the area's edges.
        const auto left = std::max (x0 + 3.0f, std::min (x0 + w - 3.0f - boxWidth, xOf (label.hz, x0, w) - boxWidth * 0.5f));
        text::drawText (g, label.text, juce::Rectangle<float> { left, y0 + h - labelHeight - 3.0f, boxWidth, labelHeight },
                        juce::Justification::centred, false);
    }

    for (auto db = firstLevel; db <= dbMax; db += stepDb)
    {
        // With a label height of 14 in an area 200 high, y from 8 to 176 is kept. A label at 176
        // ends at 183, just where the frequency labels begin.
        const auto y = yOf (db, y0, h);
        // Labels that would touch the top or the frequency labels are left out.
        if (y < y0 + 0.5f * labelHeight + 1.0f || y > y0 + h - 1.5f * labelHeight - 3.0f)
            continue;
        text::drawText (g, juce::String (juce::roundToInt (db)), juce::Rectangle<float> { x0 + w - 4.0f - 34.0f, y - labelHeight * 0.5f, 34.0f, labelHeight },
                        juce::Justification::centredRight, false);
    }
}

} // namespace velko
