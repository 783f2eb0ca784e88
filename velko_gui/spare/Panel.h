#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velko
{

/** A container that groups controls or a display under a small title.

    It paints a background (a raised surface, or in the light skin a recessed LCD
    window for the screen style) and the title line, and tells its owner where the
    content goes. The panel itself takes no clicks; its children do.

    The static painters work without a panel: a display can draw the same surface,
    LCD window or readout tag into its own area.
*/
class Panel : public juce::Component
{
public:
    enum class Style : int
    {
        surface = 0, // a raised panel
        screen = 1   // a display window
    };

    Panel (const juce::String& title, Style style);
    ~Panel() override;

    /** The local bounds less 12 on the sides, 10 at top and bottom and, under a title,
        up to 18 more at the top; never negative. */
    juce::Rectangle<int> getContentBounds() const;

    void paint (juce::Graphics&) override;

    //==============================================================================
    /** A raised surface with a faint top light; nothing in the light skin. */
    static void paintSurface (juce::Graphics&, juce::Rectangle<float> r, float cornerSize);

    /** A display background: the LCD window in the light skin, else a surface. */
    static void paintScreen (juce::Graphics&, juce::Rectangle<float> r, float cornerSize);

    /** The light skin's recessed LCD window: rim, bezel and glass with its glare. */
    static void paintLcdWindow (juce::Graphics&, juce::Rectangle<float> r);

    /** The glass area of an LCD window drawn into `r`. */
    static juce::Rectangle<float> lcdGlass (juce::Rectangle<float> r);

    /** The width a readout tag needs for `text` in `font`. */
    static float readoutTagWidth (const juce::Font& font, const juce::String& text);

    /** A small floating label on a display; `emphasis` (0..1) strengthens its outline
        and text, e.g. while the reading it belongs to is hovered. */
    static void paintReadoutTag (juce::Graphics&, juce::Rectangle<float> r, const juce::String& text,
                                 const juce::Font& font, float emphasis);

    /** Moves coordinate `v` of component `c` (x, or y when `vertical`) onto the nearest
        physical pixel of the window `g` draws into, so that hairlines stay crisp at
        any scale. Unchanged when the context reports no pixel scale. */
    static float snapToDevice (const juce::Component& c, juce::Graphics& g, float v, bool vertical);

private:
    void paintTitle (juce::Graphics&, juce::Rectangle<float> titleBox) const;

    juce::String title;
    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace velko
