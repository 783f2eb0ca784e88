#pragma once

#include "velko_gui/Theme.h"
#include <array>

namespace velko::header
{

/** The header bar's layout, text fitting and menu rules as plain functions, so that
    they are checked without a window; HeaderBar only wires them to its components. */

/** Where the header's controls go inside its local bounds. */
struct Layout
{
    juce::Rectangle<int> brand, prev, field, next, save, undo, redo, a, b, copy, settings;

    /** The outline drawn around the preset group: the union of the field, the previous
        and the save button (it covers the next button too); empty rectangles count for
        nothing. */
    juce::Rectangle<int> presetGroup() const;
};

/** The brand area takes a fixed width per skin (cut to the row); the right-hand
    controls are packed from the right edge into what the brand leaves; the preset
    group is centred on the whole bar, independent of the rest. */
Layout layout (juce::Rectangle<int> bounds, Skin skin);

/** The descriptive title of one of the maker's products by its short name; a name the
    table does not know comes back unchanged. */
juce::String displayName (const juce::String& shortName);

/** The width of `text` in `font`, rounded up to whole pixels. */
int textWidth (const juce::Font& font, const juce::String& text);

/** The name as the preset field shows it in `available` pixels: unchanged when it fits;
    else its longest prefix that fits together with "...", trailing blanks removed before
    the dots. A single character is never cut, even when it does not fit. */
juce::String fitName (const juce::String& name, const juce::Font& font, int available);

/** The preset field's text room and the star's reserve. */
struct FieldText
{
    int textLeft = 0, textWidth = 0, starReserve = 0;
};

FieldText fieldText (juce::Rectangle<int> fieldBounds, bool modified, const juce::Font& starFont);

/** Where the preset browser opens in the header's parent of `parentSize`: under the
    preset group (`group`, in header coordinates), overlapping the header's bottom by
    4 pixels, 16 pixels narrower than the parent at most 400 wide, kept 8 pixels inside
    the parent's left edge, 220 to 430 pixels high. */
juce::Rectangle<int> browserBounds (juce::Point<int> parentSize, juce::Rectangle<int> headerBounds,
                                    juce::Rectangle<int> group);

/** The interface sizes the settings menu offers. */
inline constexpr std::array<float, 6> menuScales { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };

/** "75%" ... "200%". */
juce::String scaleItemText (float scale);

/** Whether the size item for `scale` is ticked at the saved UI scale `uiScale`: within
    0.02 of it, so a scale left by a free resize ticks none. */
bool scaleTicked (float uiScale, float scale);

} // namespace velko::header
