#pragma once

#include "velko_gui/Theme.h"
#include <optional>
#include <vector>

namespace velko::shell
{

/** The editor shell's sizing, layout and readout rules as plain functions, so that they
    are checked without a window; VelkoEditor only wires them to its components. */

inline constexpr float minimumScale = 0.6f, maximumScale = 3.0f;

/** The nearest integer, an exact half going to the even neighbour. */
int roundHalfEven (double value) noexcept;

/** The size of the design at `scale` after clamping it to the editor's limits. */
juce::Point<int> sizeAtScale (float scale, juce::Point<int> designSize);

/** `scale` within the editor's limits; an unreadable scale is the design size's, 1. */
float clampScale (float scale);

/** The size for a scale the user chose (the saved one when the editor opens, or one
    picked from the menu): the design at that scale within the limits, made smaller
    (keeping the proportions, but never below the smallest scale) when it would not fit
    `userArea`, the part of the display a window may use. An empty area means no display
    is known. */
juce::Point<int> sizeOnDisplay (float scale, juce::Point<int> designSize, juce::Rectangle<int> userArea);

/** What a host's window takes around the editor on the screen (its toolbar, the window
    manager's title bar and borders), in the display's units: assumed where the window
    system cannot tell (no window yet, or the host has not yet sized it around the
    editor). */
inline constexpr juce::Point<int> fallbackHostRoom { 16, 64 };

/** The part of `userArea` the editor itself may take when its host's window needs `room`
    around it. An empty area (no display known) stays empty; otherwise at least a pixel. */
juce::Rectangle<int> areaForEditor (juce::Rectangle<int> userArea, juce::Point<int> room);

/** Whether a view of `size` (in the editor's units) is one its host has not sized yet:
    empty, or a pixel wide or high, as GTK gives a widget until it lays it out (Ardour 7
    shows a plug-in's view so for a moment, longer while it is busy). Nobody picks such
    a size: the editor neither saves it as the user's scale nor settles a resize on it. */
bool isUnsizedView (juce::Point<int> size) noexcept;

/** How content of the design size is shown in a window of `windowSize`: scaled as a whole
    by the smaller of the two size ratios and centred on whole pixels. */
struct ContentPlacement
{
    float scale = 1.0f;
    juce::Point<int> offset;

    juce::AffineTransform transform() const;
};

ContentPlacement placeContent (juce::Point<int> windowSize, juce::Point<int> designSize);

/** The editor's size in the host's pixels at the host's display scale, for a size in the
    editor's own units, and back: rounded as JUCE rounds an editor's bounds through the
    scale transform it would otherwise put on the editor (to the smallest whole-pixel
    rectangle holding them), so that a host sees the sizes it always has. */
juce::Point<int> physicalSize (juce::Point<int> logicalSize, float hostScale);
juce::Point<int> logicalSize (juce::Point<int> physicalSize, float hostScale);

/** Whether the editor can take the host's display scale in its own size and still give
    the host exactly the sizes JUCE's transform gives it: only at a power of two. JUCE's
    VST3 wrapper answers a size the host asks about in the editor's units, through the
    transform and back, and at any other scale the float rounding of that round trip
    makes some of its answers a pixel larger than the same arithmetic in the host's
    pixels (e.g. 879 x 586 instead of 878 x 586 at 1.5). */
bool takesHostScaleItself (float hostScale) noexcept;

/** Where the content component puts the header, the footer and the product's body. The
    light skin draws its panel (`inset`) inside the frame and lays out within it. */
struct ContentLayout
{
    juce::Rectangle<float> inset;
    juce::Rectangle<int> header, footer, body;
};

ContentLayout layoutContent (juce::Rectangle<int> bounds, Skin skin);

/** The size to ask for once a resize has settled, or nothing: a window within 0.4 % of
    the design proportions is left alone, and so is a size asked about before
    (`lastAsked`, which takes the size whenever an answer is given). The dimension that
    moved more against `settledSize` decides the new scale; the size asked for stays
    within `userArea` as `sizeOnDisplay` keeps it. */
std::optional<juce::Point<int>> proportionRequest (juce::Point<int> size, juce::Point<int> settledSize,
                                                   juce::Point<int>& lastAsked, juce::Point<int> designSize,
                                                   juce::Rectangle<int> userArea);

/** The bounds an editor takes when the host window did not follow its request: the
    host window's local bounds, with the size kept within the limits. */
juce::Rectangle<int> hostWindowFill (juce::Rectangle<int> parentBounds, juce::Point<int> designSize);

/** Whether the host window differs from the editor by more than 2 pixels in either
    dimension and has not been answered at this size before (`lastHostSize`, which takes
    the host's size whenever the answer is yes). */
bool needsHostNudge (juce::Point<int> hostSize, juce::Point<int> editorSize, juce::Point<int>& lastHostSize);

/** Which of the screens (their whole areas) a window at `bounds` belongs on: the one it
    covers most, or, lying on none of them (a screen removed or made smaller while it
    was hidden), the one nearest to it. -1 when there is no screen. */
int screenForWindow (juce::Rectangle<int> bounds, const std::vector<juce::Rectangle<int>>& screens);

/** Where a window at `bounds` goes to lie within `area`, the usable part of its screen,
    moved as little as it can be: nothing where it already does, or where no area is
    known. A window wider or taller than the area has its top-left corner (its title bar
    and its host's controls) in the area's. */
std::optional<juce::Point<int>> positionOnScreen (juce::Rectangle<int> bounds, juce::Rectangle<int> area);

/** The text of the "Match" chip: "Match" while Match is off, else the published gain in
    steps of 0.5 dB with its sign, e.g. "Match +1.5", "Match -3.0", "Match 0.0". */
juce::String matchLabel (bool matchOn, float gainDb);

} // namespace velko::shell
