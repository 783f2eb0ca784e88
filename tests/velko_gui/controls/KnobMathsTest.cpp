/*
 * Checks the knob's static arithmetic, which needs no window, mouse or parameter: where each skin
 * puts the dial, legend and value window, how pixels become a change of value, how a value's text
 * is cut into number and unit, and which text may be pasted. The cases are literal inputs beside
 * literal results and the tests share no state, so a changed margin, cap or rate in Knob has to be
 * matched here by new numbers.
 */
#include "velko_gui/controls/Knob.h"

#include <gtest/gtest.h>

using velko::Knob;
using velko::Skin;

namespace
{
// Rectangles are compared as text, so a failure prints both sets of coordinates.
juce::String describe (juce::Rectangle<int> r) { return r.toString(); }
juce::String describe (juce::Rectangle<float> r) { return r.toString(); }

// The light skin stacks dial, 4 pixels, two rows of 17 and 2 spare pixels, and centres that stack.
// A 70-pixel dial needs 110, so in a height of 140 everything moves down by (140 - 110) / 2 = 15.
// The dark skin keeps 64 pixels for the dial's row, so a dial of 40 starts at (64 - 40) / 2 = 12.
TEST (KnobMaths, LayoutPerSkinAndSize)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        const char* name;
        Skin skin;
        R bounds;
        bool compact;
        Knob::Emphasis emphasis;
        R knob, legend, value;
    };

    // In the first onyx case the value window starts at 86 - 19 = 67 and the legend ends at 16. Of
    // the 51 pixels between them 4 stay free, which leaves a dial of 47.
    const Case cases[] = {
        // The product's plate knob: a 56-wide window (narrower than 62), the knob in what is left.
        { "onyx 60x86", Skin::onyx, { 0, 0, 60, 86 }, false, Knob::normal, { 6, 16, 47, 47 }, { 0, 0, 60, 16 }, { 2, 67, 56, 19 } },
        { "onyx 60x86 moved", Skin::onyx, { 10, 20, 60, 86 }, false, Knob::normal, { 16, 36, 47, 47 }, { 10, 20, 60, 16 }, { 12, 87, 56, 19 } },
        { "onyx wide: window 58, knob 64", Skin::onyx, { 0, 0, 84, 110 }, false, Knob::normal, { 10, 19, 64, 64 }, { 0, 0, 84, 16 }, { 13, 91, 58, 19 } },
        { "onyx short: no room for the knob", Skin::onyx, { 0, 0, 48, 40 }, false, Knob::normal, { 23, 16, 1, 1 }, { 0, 0, 48, 16 }, { 2, 21, 44, 19 } },
        { "onyx shorter than legend and window", Skin::onyx, { 0, 0, 60, 30 }, false, Knob::normal, { 30, 16, 0, 0 }, { 0, 0, 60, 16 }, { 2, 14, 56, 19 } },
        { "onyx shorter than the legend", Skin::onyx, { 0, 0, 40, 10 }, false, Knob::normal, { 20, 10, 0, 0 }, { 0, 0, 40, 10 }, { 2, 1, 36, 19 } },
        { "onyx compact: the window alone", Skin::onyx, { 0, 0, 60, 19 }, true, Knob::normal, {}, {}, { 0, 0, 60, 19 } },
        { "dark", Skin::dark, { 0, 0, 80, 100 }, false, Knob::normal, { 8, 0, 64, 64 }, { 0, 64, 80, 17 }, { 0, 81, 80, 17 } },
        { "dark narrow", Skin::dark, { 0, 0, 40, 100 }, false, Knob::normal, { 0, 12, 40, 40 }, { 0, 64, 40, 17 }, { 0, 81, 40, 17 } },
        { "light normal at its ideal size", Skin::instrument, { 0, 0, 86, 110 }, false, Knob::normal, { 8, 0, 70, 70 }, { 0, 74, 86, 17 }, { 0, 91, 86, 17 } },
        { "light large at its ideal size", Skin::instrument, { 0, 0, 116, 140 }, false, Knob::large, { 8, 0, 100, 100 }, { 0, 104, 116, 17 }, { 0, 121, 116, 17 } },
        { "light small at its ideal size", Skin::instrument, { 0, 0, 84, 92 }, false, Knob::small, { 16, 0, 52, 52 }, { 0, 56, 84, 17 }, { 0, 73, 84, 17 } },
        { "light normal, tall: centred", Skin::instrument, { 0, 0, 86, 140 }, false, Knob::normal, { 8, 15, 70, 70 }, { 0, 89, 86, 17 }, { 0, 106, 86, 17 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = Knob::layoutFor (c.skin, c.bounds, c.compact, c.emphasis);
        // The layout's dial has float coordinates, so the expected integers are converted to be
        // written the same way.
        EXPECT_EQ (describe (c.knob.toFloat()), describe (layout.knob));
        EXPECT_EQ (describe (c.legend), describe (layout.legend));
        EXPECT_EQ (describe (c.value), describe (layout.value));
    }

    // The ideal sizes hold the light knob of each emphasis at its full diameter.
    for (const auto& [emphasis, size] : { std::pair { Knob::large, juce::Point<int> (116, 140) },
                                          { Knob::normal, juce::Point<int> (86, 110) },
                                          { Knob::small, juce::Point<int> (84, 92) } })
    {
        EXPECT_EQ (size, Knob::idealSize (emphasis));
    }
}

TEST (KnobMaths, TextEntrySitsCentredOnTheValueWindow)
{
    // The box is 20 high, and halves are cut towards zero: 67 + (19 - 20) / 2 stays 67, while
    // below 91 + (17 - 20) / 2 gives 90.
    EXPECT_EQ (describe (juce::Rectangle<int> (0, 67, 60, 20)), describe (Knob::textEntryBounds ({ 2, 67, 56, 19 }, 60)));
    EXPECT_EQ (describe (juce::Rectangle<int> (13, 90, 84, 20)), describe (Knob::textEntryBounds ({ 0, 91, 110, 17 }, 110)))
        << "at most 84 wide";
}

TEST (KnobMaths, DragCoversTheRangeIn220PixelsUpOr880Right)
{
    // An anchor away from the origin shows that only the distance from it counts.
    const juce::Point<int> anchor (3, -1);
    EXPECT_FLOAT_EQ (1.0f, Knob::dragDelta (anchor + juce::Point<int> (0, -220), anchor, false));
    EXPECT_FLOAT_EQ (1.0f, Knob::dragDelta (anchor + juce::Point<int> (880, 0), anchor, false));
    EXPECT_FLOAT_EQ (-0.5f, Knob::dragDelta (anchor + juce::Point<int> (0, 110), anchor, false));
    EXPECT_FLOAT_EQ (0.1f, Knob::dragDelta (anchor + juce::Point<int> (0, -220), anchor, true));
    EXPECT_FLOAT_EQ (0.0f, Knob::dragDelta (anchor + juce::Point<int> (40, 10), anchor, false)) << "right 40 and down 10 cancel";
}

TEST (KnobMaths, ValueTextSplitsIntoNumberAndUnit)
{
    // Each case is the text, then the expected number and unit. The cut falls at the last space
    // left after trimming.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "-12.0 dB", "-12.0", "dB" },
        { "  1.20 kHz ", "1.20", "kHz" },
        { "250 ms", "250", "ms" },
        { "4 : 1", "4 : 1", "" }, // the part after the last space holds a digit
        { "100%", "100%", "" },
        { "Peak", "Peak", "" },
        { " dB", "dB", "" }, // trimmed first: no space left after the start
        { "Low Mid band", "Low Mid", "band" },
    };

    for (const auto& [text, number, unit] : cases)
    {
        SCOPED_TRACE (text);
        const auto parts = Knob::splitValueText (juce::String::fromUTF8 (text));
        EXPECT_EQ (juce::String (number), parts.number);
        EXPECT_EQ (juce::String (unit), parts.unit);
    }
}

TEST (KnobMaths, OnlyShortTextWithADigitIsOfferedForPaste)
{
    // The limit of 23 characters holds for the trimmed text: the padded case is 29 long and still
    // passes.
    const std::pair<juce::String, bool> cases[] = {
        { "  -6 dB \n", true },
        { juce::String::repeatedString ("1", 23), true },
        { juce::String::repeatedString ("1", 24), false },
        { "   " + juce::String::repeatedString ("1", 23) + "   ", true },
        { "minus six", false },
        { "", false },
    };

    for (const auto& [text, pastable] : cases)
        EXPECT_EQ (pastable, Knob::isPastableNumber (text)) << "\"" << text << "\"";
}

} // namespace
