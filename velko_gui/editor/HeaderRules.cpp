/*
 * Works out in plain arithmetic where the header's controls, its text and the preset browser go.
 * The functions share no state and depend on their arguments alone, apart from one fixed title
 * table. Sizes are clipped step by step, so a bounds too small for the design gives narrow or
 * empty rectangles instead of negative ones.
 */
#include "velko_gui/editor/HeaderRules.h"

#include <cmath>
#include <map>

namespace velko::header
{

juce::Rectangle<int> Layout::presetGroup() const
{
    return field.getUnion (prev).getUnion (save);
}

Layout layout (juce::Rectangle<int> bounds, Skin skin)
{
    const auto x = bounds.getX(), y = bounds.getY(), width = bounds.getWidth(), height = bounds.getHeight();
    const auto rowWidth = juce::jmax (width - 24, 0);
    const auto rowHeight = juce::jmax (juce::jmax (height - 16, 0) - 2, 0);
    const auto top = y + 8;

    Layout l;
    const auto brandWidth = juce::jmin (skin == Skin::instrument ? 330 : (skin == Skin::dark ? 200 : 300), rowWidth);
    l.brand = { x + 12, top, brandWidth, rowHeight };

    // Packed leftwards from the row's right edge; near the brand area each control
    // and each gap gets what is left, so nothing ever lies over the brand.
    auto right = x + 12 + rowWidth;
    // In a 900 wide bar with the dark skin the row ends at 888 and 676 pixels remain beside the
    // brand. The controls and gaps below use 212 of them, which puts the left edge of undo at 676.
    auto space = rowWidth - brandWidth;

    const auto take = [&] (int wanted) {
        const auto taken = juce::jmin (wanted, space);
        right -= taken;
        space -= taken;
        return taken;
    };

    const auto button = [&] (int buttonWidth, int gap) {
        const auto w = take (buttonWidth);
        const juce::Rectangle<int> r { right, top, w, rowHeight };
        take (gap);
        return r;
    };

    const auto chipWidth = skin == Skin::instrument ? 40 : 30;
    const auto chipHeight = juce::jmin (rowHeight, 28);
    const auto chip = [&] (int gap) {
        const auto w = take (chipWidth);
        // Chips are centred in the row: a 34 high row puts a 28 high chip 3 pixels down.
        const juce::Rectangle<int> r { right, top + (rowHeight - chipHeight) / 2, w, chipHeight };
        take (gap);
        return r;
    };

    l.settings = button (30, 12);
    l.copy = button (28, 4);
    l.b = chip (4);
    l.a = chip (16);
    l.redo = button (28, 2);
    l.undo = button (28, 0);

    // At width 900 the group starts at 285, the field at 317 and save ends at 615.
    const auto group = x + (width - 330) / 2;
    l.prev = { group, top, 28, rowHeight };
    l.field = { group + 32, top, 238, rowHeight };
    l.next = { group + 274, top, 28, rowHeight };
    l.save = { group + 302, top, 28, rowHeight };
    return l;
}

juce::String displayName (const juce::String& shortName)
{
    // One row per product of the framework that has a descriptive title.
    static const std::map<juce::String, juce::String> titles { { "Kavri", "Multiband Compressor" } };

    const auto found = titles.find (shortName);
    return found != titles.end() ? found->second : shortName;
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

juce::String fitName (const juce::String& name, const juce::Font& font, int available)
{
    if (textWidth (font, name) <= available)
        return name;

    auto shortened = name;
    // Each pass measures the dots as well, so the result fits once they are added.
    while (shortened.length() > 1 && textWidth (font, shortened + "...") > available)
        shortened = shortened.dropLastCharacters (1);

    return shortened.trimEnd() + "...";
}

FieldText fieldText (juce::Rectangle<int> fieldBounds, bool modified, const juce::Font& starFont)
{
    const auto padded = juce::jmax (fieldBounds.getWidth() - 20, 0);
    const auto chevron = juce::jmin (padded, 12);

    FieldText t;
    t.textLeft = fieldBounds.getX() + 10;
    // A 238 wide field leaves 218 inside its padding, then 202 after the chevron's 12 and a gap of
    // 4.
    t.textWidth = padded - chevron - juce::jmin (padded - chevron, 4);
    t.starReserve = modified ? (textWidth (starFont, "*") + 3) * 2 : 0;
    return t;
}

juce::Rectangle<int> browserBounds (juce::Point<int> parentSize, juce::Rectangle<int> headerBounds,
                                    juce::Rectangle<int> group)
{
    const auto width = juce::jmin (parentSize.x, 416) - 16;
    // In a parent 300 wide the width is 284 and this becomes 8, equal to the left limit, so the
    // browser keeps 8 pixels on both sides.
    const auto largestX = juce::jmax (parentSize.x - width, 16) - 8;

    auto x = headerBounds.getX() + group.getX() + group.getWidth() / 2 - width / 2;
    x = x < 8 ? 8 : juce::jmin (x, largestX);

    const auto y = headerBounds.getBottom() - 4;
    // A parent 600 high with y at 48 gives 552, capped to 478, so 430.
    const auto height = juce::jmin (juce::jmax (parentSize.y - y, 268), 478) - 48;
    return { x, y, width, height };
}

juce::String scaleItemText (float scale)
{
    return juce::String (juce::roundToInt (100.0f * scale)) + "%";
}

bool scaleTicked (float uiScale, float scale)
{
    // The offered sizes lie 0.25 apart, so at most one item is ticked.
    return std::abs (uiScale - scale) < 0.02f;
}

} // namespace velko::header
