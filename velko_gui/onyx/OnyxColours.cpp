/*
 * Holds the two colour tables behind paletteFor as function-local statics, so the returned
 * references stay valid and building them is thread-safe.
 */
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Finish.h"

namespace velko::onyx
{

const Palette& paletteFor (Finish finish)
{
    using C = juce::Colour;

    if (finish == Finish::purple)
    {
        // The order must follow Palette::Slot, because painters look colours up by position: the
        // fourth entry, 0xffded2ff, is `tint`. A swapped pair would still compile.
        static const Palette purple { { C (0xff201940), C (0xff120e26), C (0xff191334), C (0xffded2ff), C (0xffaac3ff),
                                        C (0xffc4b8f2), C (0xff4b3f86), C (0xff1a1533), C (0xff07060d),
                                        C (0xff8d84b3), C (0xff3a3360), C (0xff0d0b18),
                                        C (0xff07060f), C (0xff141127) } };
        return purple;
    }

    static const Palette black { { C (0xff18181b), C (0xff0a0a0c), C (0xff111114), C (0xffe8eaf0), C (0xffd6d8de),
                                   C (0xffcbcbd0), C (0xff4d4d52), C (0xff1b1b1e), C (0xff070709),
                                   C (0xff8c8c92), C (0xff36363c), C (0xff0c0c0e),
                                   C (0xff070709), C (0xff141416) } };
    return black;
}

} // namespace velko::onyx
