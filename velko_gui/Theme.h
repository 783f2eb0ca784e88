#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

namespace velko
{

/** The editor skins. Stored as an int in settings and passed around by value. */
enum class Skin : int
{
    instrument = 0, // the light skin
    dark = 1,
    onyx = 2
};

/** The accent colours a product supplies; the onyx skin replaces them with its own. */
struct Accent
{
    juce::Colour main, second;
    juce::Colour onLight; // fully transparent: derived from main (see onLightAccent)
    juce::Colour soft;
};

/** The accent to draw with on light backgrounds: the product's own on-light colour,
    or, when it left that transparent, its main colour desaturated and darkened so it
    still reads against a light panel. */
juce::Colour onLightAccent (const Accent& accent);

/** A font weight of the theme's fonts, 0 to 4; plain ints convert both ways so painters
    can write Theme::font (13, selected ? 2 : 1). */
struct Weight
{
    constexpr Weight (int weightIndex = 0) noexcept : value (weightIndex) {}
    constexpr operator int() const noexcept { return value; }

    static const Weight regular, medium, semiBold, bold, extraBold;

    int value;
};

inline constexpr Weight Weight::regular { 0 };
inline constexpr Weight Weight::medium { 1 };
inline constexpr Weight Weight::semiBold { 2 };
inline constexpr Weight Weight::bold { 3 };
inline constexpr Weight Weight::extraBold { 4 };

/** The look record every painter reads.

    Two process-wide instances exist: get() for the editor's controls, menus and
    onyx painters, screen() for the painters of display screens. apply() rebuilds
    both in place for a skin; before the first apply both hold the dark palette that
    the constructor gives. Message thread only.
*/
struct Theme
{
    Theme();

    juce::Colour base, window, well, widget, surface, raised, raisedHi,
        line, lineStrong, overlayFaint, overlay,
        text, textDim, textFaint, textDisabled,
        danger, warning, good, frame, highlight;
    bool dark = true;
    Accent accent;
    Skin skin = Skin::dark;

    /** The onyx skin's band colour, a pale lilac grey, the same for every band; the onyx
        painters read it as onyx::colours::lilac. */
    static inline const juce::Colour lilac { 0xffdcdde2 };

    static Theme& get();
    static Theme& screen();

    /** The process-wide skin lock; a product that shows only one skin sets it
        before it builds its editor. It beats every other choice. */
    static std::optional<Skin>& lockedSkin();
    /** An override below the lock and above the user's stored choice. */
    static std::optional<Skin>& skinOverride();
    /** The lock if set, else the override if set, else `chosen`. */
    static Skin effectiveSkin (Skin chosen);

    /** Rebuilds both instances for `skin`; the onyx skin discards `productAccent`. */
    static void apply (Skin skin, Accent productAccent);

    //==============================================================================
    // Font roles. The family, weight, height, kerning and figure style depend on the
    // main instance's skin; the returned fonts are light values around cached typefaces.
    static juce::Font font (float size, Weight weight = Weight::regular);
    static juce::Font numeric (float size, Weight weight = Weight::regular);
    static juce::Font label (float size);
    static juce::Font display (float size, float cssWeight);
    static juce::Font screenLabel (float size);
    static juce::Font hand (float size, bool displayCut = false);
    static juce::Typeface::Ptr typeface (Weight weight);
    static juce::Font condensed (float size, Weight weight = Weight::regular);
    static juce::Font mono (float size, bool bold = false);
    static juce::Font pixel (float size);

    /** The colour slots in their declared order, for code that walks all of them. */
    static constexpr int numColourSlots = 20;
    static const char* const colourSlotNames[numColourSlots];
    juce::Colour& slot (int index);
    juce::Colour slot (int index) const;
};

/** A band's colour: lilac under onyx, else the light skin's LCD or the dark skin's neon
    table. Negative indices give the first entry and indices wrap every eight. */
juce::Colour bandColour (int index);

} // namespace velko
