#include "velko_gui/editor/ShellRules.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

using velko::Skin;
namespace shell = velko::shell;

namespace
{
const juce::Point<int> design { 960, 640 };

TEST (ShellRules, RoundsHalvesToEven)
{
    EXPECT_EQ (0, shell::roundHalfEven (0.5));
    EXPECT_EQ (2, shell::roundHalfEven (1.5));
    EXPECT_EQ (2, shell::roundHalfEven (2.5));
    EXPECT_EQ (0, shell::roundHalfEven (-0.5));
    EXPECT_EQ (-2, shell::roundHalfEven (-1.5));
    EXPECT_EQ (667, shell::roundHalfEven (666.6667));
    EXPECT_EQ (576, shell::roundHalfEven (960.0 * 0.6f)); // a float 0.6 is a hair above 0.6
}

TEST (ShellRules, AChosenSizeKeepsTheLimitsAndFitsTheDisplay)
{
    struct Case
    {
        float savedScale;
        juce::Rectangle<int> userArea;
        juce::Point<int> expected;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 5.0f, {}, { 2880, 1920 } },
        { 0.2f, {}, { 576, 384 } },
        { 1.0f, {}, { 960, 640 } },
        { 1.26f, {}, { 1210, 806 } }, // 1209.6 and 806.4
        { nan, {}, { 960, 640 } },    // a damaged state opens at the design size
        // A laptop: a 3x window would hide its resize corner below the screen's edge.
        { 3.0f, { 0, 0, 1280, 1024 }, { 1280, 853 } },
        { 2.0f, { 0, 27, 1920, 1053 }, { 1580, 1053 } },
        { 1.0f, { 0, 27, 1920, 1053 }, { 960, 640 } },
        // The menu's 200 % on a 1920 x 1200 screen.
        { 2.0f, { 0, 0, 1920, 1200 }, { 1800, 1200 } },
        // A display smaller than the smallest window still gets the smallest one.
        { 1.0f, { 0, 0, 500, 300 }, { 576, 384 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("saved " + juce::String (c.savedScale) + " in " + c.userArea.toString());
        EXPECT_EQ (c.expected, shell::sizeOnDisplay (c.savedScale, design, c.userArea));
    }
}

TEST (ShellRules, TheHostsWindowTakesItsRoomFromTheScreenBeforeTheEditorIsFitted)
{
    // Ardour's toolbar and a window manager's title bar on a 1920 x 1200 screen: 200 %
    // leaves the footer on the screen.
    const auto area = shell::areaForEditor ({ 0, 0, 1920, 1200 }, { 0, 54 });
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 1920, 1146), area);
    EXPECT_EQ (juce::Point<int> (1719, 1146), shell::sizeOnDisplay (2.0f, design, area));

    // No display known stays unknown, whatever the room; a room larger than the screen
    // leaves a pixel, where the smallest size still opens.
    EXPECT_TRUE (shell::areaForEditor ({}, shell::fallbackHostRoom).isEmpty());
    EXPECT_EQ (juce::Rectangle<int> (0, 27, 1, 1), shell::areaForEditor ({ 0, 27, 800, 600 }, { 900, 700 }));
    EXPECT_EQ (juce::Point<int> (576, 384), shell::sizeOnDisplay (1.0f, design, shell::areaForEditor ({ 0, 0, 800, 600 }, { 900, 700 })));
}

TEST (ShellRules, ContentIsScaledByTheSmallerRatioAndCentredOnWholePixels)
{
    struct Case
    {
        juce::Point<int> window;
        float scale;
        juce::Point<int> offset;
    };

    const Case cases[] = {
        { { 1000, 640 }, 1.0f, { 20, 0 } },
        { { 960, 700 }, 1.0f, { 0, 30 } },
        { { 961, 640 }, 1.0f, { 0, 0 } }, // half a pixel of margin rounds down
        { { 1920, 1280 }, 2.0f, { 0, 0 } },
        { { 576, 400 }, 0.6f, { 0, 8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.window.toString());
        const auto placement = shell::placeContent (c.window, design);
        EXPECT_NEAR (c.scale, placement.scale, 1.0e-6f);
        EXPECT_EQ (c.offset, placement.offset);
        EXPECT_EQ (juce::Rectangle<float> ((float) c.offset.x, (float) c.offset.y, 960.0f * c.scale, 640.0f * c.scale),
                   juce::Rectangle<float> (960.0f, 640.0f).transformedBy (placement.transform()));
    }
}

TEST (ShellRules, ContentLayoutPerSkin)
{
    const juce::Rectangle<int> content (960, 640);

    for (const auto skin : { Skin::onyx, Skin::dark })
    {
        const auto layout = shell::layoutContent (content, skin);
        EXPECT_TRUE (layout.inset.isEmpty());
        EXPECT_EQ (juce::Rectangle<int> (0, 0, 960, 52), layout.header);
        EXPECT_EQ (juce::Rectangle<int> (0, 608, 960, 32), layout.footer);
        EXPECT_EQ (juce::Rectangle<int> (0, 52, 960, 556), layout.body);
    }

    // The light skin lays out inside its panel.
    const auto light = shell::layoutContent (content, Skin::instrument);
    EXPECT_EQ (juce::Rectangle<float> (12.0f, 10.0f, 936.0f, 614.0f), light.inset);
    EXPECT_EQ (juce::Rectangle<int> (26, 14, 908, 52), light.header);
    EXPECT_EQ (juce::Rectangle<int> (26, 588, 908, 32), light.footer);
    EXPECT_EQ (juce::Rectangle<int> (26, 66, 908, 522), light.body);

    // Too little height: the header first, then the footer, the body gets what is left.
    const auto cramped = shell::layoutContent ({ 0, 0, 200, 60 }, Skin::onyx);
    EXPECT_EQ (52, cramped.header.getHeight());
    EXPECT_EQ (juce::Rectangle<int> (0, 52, 200, 8), cramped.footer);
    EXPECT_TRUE (cramped.body.isEmpty());
}

TEST (ShellRules, DesignProportionsAreAskedForOncePerSize)
{
    const juce::Point<int> settled { 960, 640 };
    juce::Point<int> lastAsked;

    // The width changed more: the width decides.
    EXPECT_EQ (juce::Point<int> (1000, 667), shell::proportionRequest ({ 1000, 640 }, settled, lastAsked, design, {}));
    EXPECT_EQ (juce::Point<int> (1000, 640), lastAsked);
    EXPECT_FALSE (shell::proportionRequest ({ 1000, 640 }, settled, lastAsked, design, {})) << "never twice";

    struct Case
    {
        juce::Point<int> size, settled;
        std::optional<juce::Point<int>> expected;
        juce::Rectangle<int> userArea;
    };

    const juce::Rectangle<int> screen { 0, 0, 1920, 1200 }, belowAPanel { 0, 27, 1920, 1053 };
    const Case cases[] = {
        { { 961, 640 }, settled, std::nullopt, {} }, // within 0.4 %
        { { 1200, 0 }, settled, std::nullopt, {} },
        { { 960, 700 }, settled, juce::Point<int> (1050, 700), {} },    // the height changed more
        { { 1100, 700 }, settled, juce::Point<int> (1100, 733), {} },   // 14.6 % against 9.4 %
        { { 1000, 700 }, {}, juce::Point<int> (1000, 667), {} },        // nothing settled yet: by width
        { { 4000, 1000 }, settled, juce::Point<int> (2880, 1920), {} }, // within the limits
        { { 400, 300 }, settled, juce::Point<int> (576, 384), {} },
        // Never larger than the display's user area, in proportion.
        { { 1900, 1100 }, settled, juce::Point<int> (1800, 1200), screen },
        { { 1900, 1100 }, settled, juce::Point<int> (1580, 1053), belowAPanel },
        { { 1100, 700 }, settled, juce::Point<int> (1100, 733), screen },
        { { 400, 300 }, settled, juce::Point<int> (576, 384), { 0, 0, 500, 300 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size.toString() + " in " + c.userArea.toString());
        juce::Point<int> asked;
        EXPECT_EQ (c.expected, shell::proportionRequest (c.size, c.settled, asked, design, c.userArea));
    }
}

TEST (ShellRules, FillingTheHostWindowKeepsTheLimits)
{
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 1000, 640), shell::hostWindowFill ({ 0, 0, 1000, 640 }, design));
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 2880, 1920), shell::hostWindowFill ({ 0, 0, 3000, 2000 }, design));
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 576, 384), shell::hostWindowFill ({ 0, 0, 500, 300 }, design));
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 1000, 384), shell::hostWindowFill ({ 0, 0, 1000, 200 }, design));
}

TEST (ShellRules, HostIsNudgedOncePerSizeMoreThanTwoPixelsOff)
{
    const juce::Point<int> editor { 960, 640 };
    juce::Point<int> lastHost;

    EXPECT_FALSE (shell::needsHostNudge ({ 962, 642 }, editor, lastHost));
    EXPECT_FALSE (shell::needsHostNudge ({ 958, 638 }, editor, lastHost));
    EXPECT_TRUE (shell::needsHostNudge ({ 963, 640 }, editor, lastHost));
    EXPECT_FALSE (shell::needsHostNudge ({ 963, 640 }, editor, lastHost)) << "once per host size";
    EXPECT_TRUE (shell::needsHostNudge ({ 960, 637 }, editor, lastHost));
    EXPECT_TRUE (shell::needsHostNudge ({ 963, 640 }, editor, lastHost)) << "a size seen before, but not last";
}

TEST (ShellRules, AWindowPastTheScreensEdgeMovesOnItAsLittleAsItCan)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> window, area;
        std::optional<juce::Point<int>> expected;
    };

    const juce::Rectangle<int> screen { 0, 0, 1920, 1200 };
    const Case cases[] = {
        { "on the screen", { 100, 80, 960, 674 }, screen, std::nullopt },
        { "touching every edge", { 0, 0, 1920, 1200 }, screen, std::nullopt },
        // Ardour's reopening after a reload: placed for its toolbar, grown by the editor.
        { "past the bottom right", { 1005, 1003, 960, 674 }, screen, juce::Point<int> (960, 526) },
        { "past the top left", { -40, -300, 960, 674 }, screen, juce::Point<int> (0, 0) },
        { "past one edge only", { 1500, 200, 960, 674 }, screen, juce::Point<int> (960, 200) },
        { "below a panel", { 300, 10, 960, 674 }, { 0, 30, 1920, 1170 }, juce::Point<int> (300, 30) },
        { "on a second screen", { 3500, 900, 960, 674 }, { 1920, 0, 1920, 1080 }, juce::Point<int> (2880, 406) },
        // Larger than the area: its title bar and the host's controls stay reachable.
        { "larger than the screen", { 500, 500, 2000, 1300 }, screen, juce::Point<int> (0, 0) },
        { "larger, already at the corner", { 0, 0, 2000, 1300 }, screen, std::nullopt },
        { "no screen known", { 1005, 1003, 960, 674 }, {}, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.expected, shell::positionOnScreen (c.window, c.area));
    }
}

TEST (ShellRules, AWindowBelongsOnTheScreenItCoversMostOrElseTheNearest)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> window;
        int expected;
    };

    // Two screens side by side, the right one smaller, and a third far below both.
    const std::vector<juce::Rectangle<int>> screens { { 0, 0, 1920, 1200 }, { 1920, 0, 1280, 1024 }, { 0, 4000, 800, 600 } };
    const Case cases[] = {
        { "on the first", { 100, 80, 960, 674 }, 0 },
        { "mostly on the second", { 1700, 100, 960, 674 }, 1 },
        { "mostly on the first", { 1300, 100, 960, 674 }, 0 },
        // A screen removed or made smaller while the window was hidden: on none of them.
        { "right of the second", { 3500, 100, 960, 674 }, 1 },
        { "below the second", { 2500, 1300, 960, 674 }, 1 },
        { "below the first, nearer the third", { 100, 3000, 960, 674 }, 2 },
        { "above the first", { 100, -2000, 960, 674 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.expected, shell::screenForWindow (c.window, screens));
    }

    EXPECT_EQ (-1, shell::screenForWindow ({ 0, 0, 10, 10 }, {}));
}

TEST (ShellRules, MatchReadoutInHalfDecibels)
{
    struct Case
    {
        bool on;
        float gainDb;
        const char* expected;
    };

    const Case cases[] = {
        { false, 3.0f, "Match" },
        { true, 0.24f, "Match 0.0" },
        { true, 0.25f, "Match +0.5" },
        { true, -1.74f, "Match -1.5" },
        { true, -1.75f, "Match -2.0" },
        { true, -0.2f, "Match 0.0" }, // no minus sign on a zero
        { true, 12.3f, "Match +12.5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::String (c.expected), shell::matchLabel (c.on, c.gainDb)) << c.gainDb;
}

} // namespace
