/*
 * Holds the palettes of the skins and writes the chosen one into two shared Theme instances, one
 * for controls and one for display screens. Colours are kept as columns of twenty values, matched
 * to the Theme fields purely by position through a table of member pointers. A caller settles the
 * skin with effectiveSkin and passes it to apply, which resets both instances and then overwrites
 * what the skin changes. Painters, and bandColour with them, read whatever the last apply left
 * behind.
 */
#include "velko_gui/Theme.h"

namespace velko
{

namespace
{
    using C = juce::Colour;

    // The order here is the meaning of a slot index. The colour columns and colourSlotNames follow
    // it by position, and the compiler checks only the types, so a new or moved slot has to change
    // in all of them together.
    constexpr juce::Colour Theme::*colourSlots[Theme::numColourSlots] = {
        &Theme::base, &Theme::window, &Theme::well, &Theme::widget, &Theme::surface,
        &Theme::raised, &Theme::raisedHi, &Theme::line, &Theme::lineStrong,
        &Theme::overlayFaint, &Theme::overlay, &Theme::text, &Theme::textDim,
        &Theme::textFaint, &Theme::textDisabled, &Theme::danger, &Theme::warning,
        &Theme::good, &Theme::frame, &Theme::highlight
    };

    // Writes the colours only; dark, accent and skin keep their values, so apply sets those itself
    // where the skin needs it.
    void writeColumn (Theme& theme, const std::array<juce::Colour, Theme::numColourSlots>& column)
    {
        for (int i = 0; i < Theme::numColourSlots; ++i)
            theme.slot (i) = column[(size_t) i];
    }

    // The light skin's main instance: warm light greys with near-black text.
    const std::array<juce::Colour, Theme::numColourSlots> lightMain {
        C (0xffc6c6bf), C (0xffd4d4ce), C (0xffe2e2dc), C (0xffdcdcd6), C (0xffecece7),
        C (0xffecece7), C (0xfff6f6f2), C (0x26141514), C (0x55141514), C (0x14141514),
        C (0x33141514), C (0xff141514), C (0xff4a4c49), C (0xff585a55), C (0xffa3a59f),
        C (0xffd93b2b), C (0xffe0a106), C (0xff2f9e5b), C (0xffbfc1bd), C (0xffdcdcd6)
    };

    // The light skin's screens read like an LCD: greenish grey bodies and dark ink.
    const juce::Colour lcdInk { 0xff1c2218 };

    // Lines, overlays and dimmer texts are the ink at lower opacity, so they blend with whichever
    // screen body lies beneath. An alpha of 0.2 is 51 of 255, the same 0x33 that the main light
    // column uses for its overlay.
    std::array<juce::Colour, Theme::numColourSlots> lightScreen()
    {
        return {
            C (0xffc4cbb3), C (0xffbac1a9), C (0xffb3bba2), C (0xffb3bba2), C (0xffbec5ad),
            C (0xffbec5ad), C (0xffc7cdb6), lcdInk.withAlpha (0.18f), lcdInk.withAlpha (0.38f),
            lcdInk.withAlpha (0.09f), lcdInk.withAlpha (0.2f), lcdInk, lcdInk.withAlpha (0.86f),
            lcdInk.withAlpha (0.78f), lcdInk.withAlpha (0.3f), C (0xff7a2416), C (0xff4f4210),
            lcdInk, C (0xff07090d), C (0xffcfd5c0)
        };
    }

    // Used for both instances, so under this skin controls and screens differ only in their
    // accents.
    const std::array<juce::Colour, Theme::numColourSlots> onyxColumn {
        C (0xff050506), C (0xff0a0a0c), C (0xff101013), C (0xff0d0d10), C (0xff15151a),
        C (0xff17171c), C (0xff222229), C (0x18edeaf2), C (0x2cedeaf2), C (0x10edeaf2),
        C (0x22edeaf2), C (0xffedeaf2), C (0xffaaa7b5), C (0xff8a8796), C (0xff3a3942),
        C (0xffff6b7a), C (0xffffc46b), C (0xff8db8ff), C (0xff000000), C (0xfff2effa)
    };

    const Accent onyxAccent { C (0xffd8ccff), C (0xff9ec0ff), C (0xffd8ccff), C (0xff1b1834) };
} // namespace

// Entry i names the field that slot (i) returns.
const char* const Theme::colourSlotNames[Theme::numColourSlots] = {
    "base", "window", "well", "widget", "surface", "raised", "raisedHi", "line", "lineStrong",
    "overlayFaint", "overlay", "text", "textDim", "textFaint", "textDisabled", "danger",
    "warning", "good", "frame", "highlight"
};

juce::Colour onLightAccent (const Accent& accent)
{
    // A default-constructed juce::Colour is fully transparent, so an accent that leaves onLight
    // unset takes this path. A main colour with full saturation and brightness comes out at 0.85
    // and 0.82.
    if (accent.onLight.isTransparent())
        return accent.main.withMultipliedSaturation (0.85f).withMultipliedBrightness (0.82f);

    return accent.onLight;
}

// This palette is also the base of the dark skin: apply replaces just two text colours and the
// accent there. The dark flag and the skin come from the initialisers in the class.
Theme::Theme()
    : base (0xff07090d), window (0xff0d1117), well (0xff131821), widget (0xff11161e),
      surface (0xff1a212c), raised (0xff222a36), raisedHi (0xff2b3442),
      line (0x14ffffff), lineStrong (0x26ffffff), overlayFaint (0x0dffffff), overlay (0x1affffff),
      text (0xffe9edf3), textDim (0xff8e98a8), textFaint (0xff566070), textDisabled (0xff3c4452),
      danger (0xffff4d5e), warning (0xffffb547), good (0xff3ddc97), frame (0xff07090d),
      highlight (0xffffffff),
      accent { C (0xffff9a3c), C (0xffff3d6e), C (0xffffbf1a), C (0xffe4b09a) }
{
}

// Indices out of range are clamped: -1 reaches base and 20 reaches highlight. Loops should still
// stop at numColourSlots, or they visit the last slot again.
juce::Colour& Theme::slot (int index) { return this->*colourSlots[juce::jlimit (0, numColourSlots - 1, index)]; }
juce::Colour Theme::slot (int index) const { return this->*colourSlots[juce::jlimit (0, numColourSlots - 1, index)]; }

// Built on the first call and the same object from then on. As apply assigns into it, a reference
// held by a painter stays valid and sees the new colours.
Theme& Theme::get()
{
    static Theme instance;
    return instance;
}

Theme& Theme::screen()
{
    static Theme instance;
    return instance;
}

// Hands out the stored optional itself: assigning to it sets the lock and resetting it lifts the
// lock. It starts out empty.
std::optional<Skin>& Theme::lockedSkin()
{
    static std::optional<Skin> lock;
    return lock;
}

std::optional<Skin>& Theme::skinOverride()
{
    static std::optional<Skin> skinOverrideValue;
    return skinOverrideValue;
}

// With a lock on onyx, an override of dark and a choice of instrument, the result is onyx. apply
// does not consult this, so callers have to pass it the result.
Skin Theme::effectiveSkin (Skin chosen)
{
    if (lockedSkin().has_value())
        return *lockedSkin();

    if (skinOverride().has_value())
        return *skinOverride();

    return chosen;
}

void Theme::apply (Skin skin, Accent productAccent)
{
    auto& main = get();
    auto& screenTheme = screen();

    // Each instance is rebuilt from scratch, so nothing of a previous skin survives.
    main = Theme();
    // The branches below rely on this reset. Onyx never sets the dark flag, for example, and would
    // keep the light skin's false without it.
    screenTheme = Theme();

    if (skin == Skin::instrument)
    {
        writeColumn (main, lightMain);
        writeColumn (screenTheme, lightScreen());
        main.dark = screenTheme.dark = false;
        main.accent = screenTheme.accent = productAccent;
        main.skin = screenTheme.skin = skin;

        // Traces on the LCD screen are drawn in its ink, whatever the product's accent.
        screenTheme.accent.main = screenTheme.text;
        // Only main and second are replaced, after the whole accent was copied; onLight and soft
        // remain the product's.
        screenTheme.accent.second = screenTheme.text.withAlpha (0.8f);
    }
    else if (skin == Skin::onyx)
    {
        writeColumn (main, onyxColumn);
        writeColumn (screenTheme, onyxColumn);
        main.accent = screenTheme.accent = onyxAccent;
        main.skin = screenTheme.skin = skin;

        screenTheme.accent.main = C (0xffedeaf2);
        screenTheme.accent.second = C (0xffc9c4dc);
    }
    else
    {
        // Also reached by a skin value outside the enum, which gets the dark colours while the
        // skin field keeps the value as passed.
        for (auto* theme : { &main, &screenTheme })
        {
            // Both texts are lighter than the constructor's, so the palette before the first apply
            // is not quite the dark skin's.
            theme->textDim = C (0xff9aa4b3);
            theme->textFaint = C (0xff808a9a);
            theme->accent = productAccent;
            theme->skin = skin;
        }
    }
}

juce::Colour bandColour (int index)
{
    if (Theme::get().skin == Skin::onyx)
        return Theme::lilac;

    static const std::array<juce::Colour, 8> lcd {
        C (0xff0a5f75), C (0xff5b3fa8), C (0xff9a1f66), C (0xff8f4504),
        C (0xff5f5300), C (0xff236b30), C (0xff2a54b8), C (0xffa02222)
    };
    static const std::array<juce::Colour, 8> neon {
        C (0xff3de0ff), C (0xff8f7bff), C (0xffff5fa8), C (0xffffa53d),
        C (0xffe8e04a), C (0xff5be37d), C (0xff4d9bff), C (0xffff5c5c)
    };

    // The lower bound comes first, so -3 gives entry 0 and not a wrapped 5. The mask then keeps
    // the low three bits: 7 stays 7, 8 becomes 0 and 9 becomes 1. Both tables need exactly eight
    // entries for this.
    const auto position = (size_t) ((index < 1 ? 0 : index) & 7);
    return Theme::get().skin == Skin::instrument ? lcd[position] : neon[position];
}

} // namespace velko
