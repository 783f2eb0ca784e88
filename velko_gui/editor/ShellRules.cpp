/*
 * Turns plain numbers (scales, sizes, rectangles, a gain) into the editor's window sizes, content
 * layout, screen positions and Match text, without touching a component. Sizes that follow from a
 * scale are clamped to the limits, fitted to the display where one is given, and only then rounded
 * to whole pixels. No state is kept here: the two rules that must not repeat an answer write to a
 * size the caller holds and passes by reference.
 */
#include "velko_gui/editor/ShellRules.h"

#include <algorithm>
#include <cmath>

namespace velko::shell
{

namespace
{
    juce::Point<int> sizeAt (double scale, juce::Point<int> designSize)
    {
        return { roundHalfEven (designSize.x * scale), roundHalfEven (scale * designSize.y) };
    }

    double clampScale (double scale)
    {
        // A damaged state can hold anything; an unreadable scale opens at the design size.
        if (! std::isfinite (scale))
            return 1.0;

        // The check above has to come first: NaN compares false with both limits, so jlimit would
        // hand it back unchanged.
        return juce::jlimit ((double) minimumScale, (double) maximumScale, scale);
    }

    // A window larger than the display would hide its resize corner (and, in a host
    // that never shrinks a window, could not be made smaller again).
    double scaleWithin (juce::Rectangle<int> userArea, double scale, juce::Point<int> designSize)
    {
        // With no display known there is nothing to fit to; the design checks also keep zero out
        // of the divisions below.
        if (userArea.isEmpty() || designSize.x <= 0 || designSize.y <= 0)
            return scale;

        const auto fits = std::min ((double) userArea.getWidth() / designSize.x,
                                    (double) userArea.getHeight() / designSize.y);
        // The smallest scale wins over fitting: a 1000 x 600 design in a 500 x 500 area fits at
        // 0.5 but gets 0.6, so 600 x 360.
        return std::max ((double) minimumScale, std::min (scale, fits));
    }
} // namespace

int roundHalfEven (double value) noexcept
{
    // floor, unlike a cast, keeps the fraction from 0 up to 1 for negative values too: -2.5 gives
    // -3 and 0.5, and so ends at -2.
    const auto below = std::floor (value);
    const auto fraction = value - below;

    if (fraction < 0.5)
        return (int) below;

    if (fraction > 0.5)
        return (int) below + 1;

    const auto lower = (int) below;
    // 2.5 gives 2 and 3.5 gives 4. A negative odd number leaves -1, not 1, so the test compares
    // with 0.
    return (lower % 2 == 0) ? lower : lower + 1;
}

juce::Point<int> sizeAtScale (float scale, juce::Point<int> designSize)
{
    return sizeAt (clampScale (scale), designSize);
}

float clampScale (float scale)
{
    // The cast picks the double overload above; without it this function would call itself.
    return (float) clampScale ((double) scale);
}

juce::Point<int> sizeOnDisplay (float scale, juce::Point<int> designSize, juce::Rectangle<int> userArea)
{
    return sizeAt (scaleWithin (userArea, clampScale ((double) scale), designSize), designSize);
}

juce::Rectangle<int> areaForEditor (juce::Rectangle<int> userArea, juce::Point<int> room)
{
    if (userArea.isEmpty())
        return userArea;

    // Negative room counts as none. The floor of one pixel matters because scaleWithin reads an
    // empty area as no display known and would then not limit the size at all.
    return userArea.withSize (std::max (1, userArea.getWidth() - std::max (0, room.x)),
                              std::max (1, userArea.getHeight() - std::max (0, room.y)));
}

bool isUnsizedView (juce::Point<int> size) noexcept
{
    return size.x <= 1 || size.y <= 1;
}

juce::AffineTransform ContentPlacement::transform() const
{
    // Scaling comes before the move, so the offset stays in window units and is not scaled itself.
    return juce::AffineTransform::scale (scale).translated ((float) offset.x, (float) offset.y);
}

ContentPlacement placeContent (juce::Point<int> windowSize, juce::Point<int> designSize)
{
    ContentPlacement placement;
    placement.scale = std::min ((float) windowSize.x / (float) designSize.x,
                                (float) windowSize.y / (float) designSize.y);
    // A 1001 x 500 window with an 800 x 500 design gets scale 1 and an offset of 100 from a
    // leftover of 201; the odd pixel goes to the right.
    placement.offset = { (int) std::floor (((float) windowSize.x - placement.scale * (float) designSize.x) / 2.0f),
                         (int) std::floor (((float) windowSize.y - placement.scale * (float) designSize.y) / 2.0f) };
    return placement;
}

namespace
{
    juce::Point<int> sizeThrough (juce::Point<int> size, const juce::AffineTransform& transform)
    {
        const auto r = juce::Rectangle<int> (size.x, size.y).transformedBy (transform);
        return { r.getWidth(), r.getHeight() };
    }
} // namespace

juce::Point<int> physicalSize (juce::Point<int> logicalSize, float hostScale)
{
    return sizeThrough (logicalSize, juce::AffineTransform::scale (hostScale));
}

juce::Point<int> logicalSize (juce::Point<int> physicalSize, float hostScale)
{
    // Not an exact inverse of physicalSize, as both round outwards: at 1.5, 878 wide becomes 586,
    // and 586 goes back to 879.
    return sizeThrough (physicalSize, juce::AffineTransform::scale (hostScale).inverted());
}

bool takesHostScaleItself (float hostScale) noexcept
{
    int exponent = 0;
    // frexp splits a positive number into a fraction from 0.5 up to 1 and a power of two, so
    // exactly 0.5 marks a power of two: 2 is 0.5 x 4, while 1.5 is 0.75 x 2.
    return hostScale > 0.0f && std::isfinite (hostScale) && std::frexp (hostScale, &exponent) == 0.5f;
}

ContentLayout layoutContent (juce::Rectangle<int> bounds, Skin skin)
{
    ContentLayout layout;
    auto area = bounds;

    if (skin == Skin::instrument)
    {
        layout.inset = juce::Rectangle<int> (bounds.getX() + 12, bounds.getY() + 10,
                                             std::max (bounds.getWidth() - 24, 0),
                                             std::max (bounds.getHeight() - 26, 0))
                           .toFloat();
        // Measured from the frame, not the panel: the content ends up 14 inside the panel at the
        // sides and 4 at top and bottom.
        area = { bounds.getX() + 26, bounds.getY() + 14,
                 std::max (bounds.getWidth() - 52, 0), std::max (bounds.getHeight() - 34, 0) };
    }

    // The header takes its height first, the footer what is left, the body the rest, so none goes
    // negative: a height of 70 gives 52, 18 and 0.
    const auto headerHeight = std::min (52, area.getHeight());
    const auto footerHeight = std::min (32, area.getHeight() - headerHeight);

    layout.header = area.withHeight (headerHeight);
    layout.footer = { area.getX(), area.getBottom() - footerHeight, area.getWidth(), footerHeight };
    layout.body = { area.getX(), area.getY() + headerHeight, area.getWidth(),
                    area.getHeight() - headerHeight - footerHeight };
    return layout;
}

std::optional<juce::Point<int>> proportionRequest (juce::Point<int> size, juce::Point<int> settledSize,
                                                   juce::Point<int>& lastAsked, juce::Point<int> designSize,
                                                   juce::Rectangle<int> userArea)
{
    if (size.y <= 0)
        return {};

    const auto designRatio = (double) designSize.x / designSize.y;
    // Relative to the design ratio: for a 3:2 design 1203 x 800 is off by 0.25 % and stays, 1205 x
    // 800 by 0.42 % and is corrected.
    if (std::abs (((double) size.x / size.y) / designRatio - 1.0) < 0.004)
        return {};

    if (size == lastAsked)
        return {};

    // Stored before the answer is known to work, so a host that puts the same size back is not
    // asked over and over.
    lastAsked = size;

    // The dimension the user changed more decides the scale (ties go to the width).
    const auto widthChange = settledSize.x > 0 ? std::abs ((double) size.x / settledSize.x - 1.0) : 1.0;
    // From 900 x 600 to 990 x 610 the width moved 10 % and the height under 2 %, so a 900 x 600
    // design goes to scale 1.1, 990 x 660. An unknown settled height also leaves the choice to the
    // width.
    const auto byWidth = settledSize.y <= 0
                         || widthChange >= std::abs ((double) size.y / settledSize.y - 1.0);
    const auto scale = byWidth ? (double) size.x / designSize.x : (double) size.y / designSize.y;

    return sizeAt (scaleWithin (userArea, clampScale (scale), designSize), designSize);
}

juce::Rectangle<int> hostWindowFill (juce::Rectangle<int> parentBounds, juce::Point<int> designSize)
{
    const auto smallest = sizeAt (minimumScale, designSize);
    const auto largest = sizeAt (maximumScale, designSize);
    // Each dimension is limited on its own, so the result may be off the design proportions;
    // placeContent then centres the content in it.
    return parentBounds.withSize (juce::jlimit (smallest.x, largest.x, parentBounds.getWidth()),
                                  juce::jlimit (smallest.y, largest.y, parentBounds.getHeight()));
}

int screenForWindow (juce::Rectangle<int> bounds, const std::vector<juce::Rectangle<int>>& screens)
{
    // The gap between two rectangles along one axis, 0 where they overlap on it.
    const auto gap = [] (int start, int end, int otherStart, int otherEnd) {
        return (juce::int64) std::max ({ 0, otherStart - end, start - otherEnd });
    };

    int best = -1;
    juce::int64 mostCovered = 0, leastDistance = 0;

    for (int i = 0; i < (int) screens.size(); ++i)
    {
        const auto& screen = screens[(size_t) i];
        const auto overlap = screen.getIntersection (bounds);
        // Widened before multiplying, so that the area is not computed in int.
        const auto covered = (juce::int64) overlap.getWidth() * overlap.getHeight();
        const auto dx = gap (bounds.getX(), bounds.getRight(), screen.getX(), screen.getRight());
        const auto dy = gap (bounds.getY(), bounds.getBottom(), screen.getY(), screen.getBottom());
        const auto distance = dx * dx + dy * dy;

        // The first screen is taken unconditionally. Distance counts only while no screen is
        // covered, and equal candidates leave the earlier one in place.
        if (best < 0 || covered > mostCovered || (mostCovered == 0 && covered == 0 && distance < leastDistance))
        {
            best = i;
            mostCovered = covered;
            leastDistance = distance;
        }
    }

    return best;
}

std::optional<juce::Point<int>> positionOnScreen (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    if (area.isEmpty() || area.contains (bounds))
        return {};

    // The far edge is pulled in first, so that the near one wins where both cannot fit.
    const auto along = [] (int position, int size, int start, int end) {
        return std::max (start, std::min (position, end - size));
    };

    // In an area from 0 to 1920, a window 600 wide at 1500 moves to 1320; one 2000 wide goes to 0.
    const juce::Point<int> position { along (bounds.getX(), bounds.getWidth(), area.getX(), area.getRight()),
                                      along (bounds.getY(), bounds.getHeight(), area.getY(), area.getBottom()) };
    // An oversized window already at the area's corner is not contained in it, yet has nowhere
    // better to go.
    if (position == bounds.getPosition())
        return {};

    return position;
}

bool needsHostNudge (juce::Point<int> hostSize, juce::Point<int> editorSize, juce::Point<int>& lastHostSize)
{
    if (std::abs (hostSize.x - editorSize.x) <= 2 && std::abs (hostSize.y - editorSize.y) <= 2)
        return false;

    if (hostSize == lastHostSize)
        return false;

    // Agreeing sizes do not clear this: a host size already answered is answered again only after
    // a different one has been.
    lastHostSize = hostSize;
    return true;
}

juce::String matchLabel (bool matchOn, float gainDb)
{
    if (! matchOn)
        return "Match";

    // In steps of half a decibel (halves away from zero), so that the readout does not
    // change with every small move of the gain.
    const auto steps = std::round (2.0 * (double) gainDb) / 2.0;
    // The sign comes from the rounded value, so a gain of -0.2 reads "Match 0.0" without a minus.
    const auto sign = steps > 0.0 ? "+" : (steps < 0.0 ? "-" : "");
    return juce::String ("Match ") + sign + juce::String (std::abs (steps), 1);
}

} // namespace velko::shell
