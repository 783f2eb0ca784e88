#pragma once

#include "velko_gui/Theme.h"
#include <juce_graphics/juce_graphics.h>
#include <array>

namespace velko::onyx
{

enum class Finish : int;

/** The fixed colours every onyx painter and widget shares. */
namespace colours
{
    inline const juce::Colour stone { 0xff050506 };
    inline const juce::Colour pearl { 0xffeeeef1 };
    inline const juce::Colour pearlBright { 0xfff4f4f7 };
    inline const juce::Colour& lilac = Theme::lilac; // the bands' colour belongs to the theme
    inline const juce::Colour ice { 0xffd4d5da };
    inline const juce::Colour bolt { 0xffe6e6ea };
    inline const juce::Colour boltBright { 0xfff4f4f7 };
    inline const juce::Colour slabViolet { 0xff1b1834 };
    inline const juce::Colour slabBlue { 0xff131a32 };
    inline const juce::Colour clip { 0xffff3b30 };
} // namespace colours

/** One plate finish's fourteen colours, indexed by slot. */
struct Palette
{
    enum Slot : int
    {
        stoneStart,
        stoneMiddle,
        stoneEnd,
        tint,
        tintAlt,
        faceStart,
        faceEarly,
        faceLate,
        faceEnd,
        screwLight,
        screwMid,
        screwDark,
        glassTop,
        glassBottom,
        numSlots
    };

    std::array<juce::Colour, numSlots> colours;

    juce::Colour operator[] (int slot) const noexcept { return colours[(size_t) slot]; }
};

/** The purple palette for Finish::purple, the black one for every other value. Both
    are built once on first use and live for the process. */
const Palette& paletteFor (Finish finish);

} // namespace velko::onyx
