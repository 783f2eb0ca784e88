/*
 * Checks which pixel areas are repainted when the measured readings or the overlay change.
 * repaintsForFrame compares what is shown with what was measured and returns the areas together
 * with the readings shown from then on, which must go into the next call so that small moves can
 * add up. repaintsForMovedOverlay compares two overlays and lists the old and new places of the
 * parts that moved. Both answer with a RepaintList, which can ask for the whole screen instead.
 * Areas are sorted before comparing, so their order in the list does not matter.
 */
#include "DesignGeometry.h"
#include "kavri/editor/ScreenRepaints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

using kavri::ScreenGeometry;
using kavri::ScreenOverlay;
using kavri::ScreenReadings;
using screentest::designGeometry;
using Rect = juce::Rectangle<int>;

namespace
{
/** Every band compressing by 3 dB at -12 dB, held readings under their names. */
ScreenReadings steadyReadings()
{
    ScreenReadings readings;
    readings.reductionDb.fill (-3.0f);
    readings.levelDb.fill (-12.0f);
    readings.held.fill ("-3.0 dB");
    // The captions start at x = 40, 240, 440 and 640; the caption cases below rely on these
    // places.
    for (int b = 0; b < 4; ++b)
        readings.captions[(size_t) b] = { 40 + 200 * b, 106, 60, 18 };
    readings.rangeDb = 96.0f;
    readings.width = 872;
    readings.height = 556;
    return readings;
}

// Ordering by all four numbers makes the result independent of the input order and keeps
// duplicates, so an area listed once too often still fails a comparison. The tuple is needed
// because juce::Rectangle has no less-than.
std::vector<Rect> sorted (std::vector<Rect> rects)
{
    std::sort (rects.begin(), rects.end(), [] (Rect a, Rect b) {
        return std::tuple (a.getX(), a.getY(), a.getWidth(), a.getHeight()) < std::tuple (b.getX(), b.getY(), b.getWidth(), b.getHeight());
    });
    return rects;
}

// The capacity is part of the list's type, so a template lets one helper read lists of different
// sizes.
template <size_t capacity>
std::vector<Rect> areasOf (const kavri::RepaintList<capacity>& list)
{
    return sorted ({ list.begin(), list.end() });
}

TEST (ScreenRepaints, AFrameRepaintsWhatMovedFarEnough)
{
    const auto geometry = designGeometry();
    const auto band = [&] (int b) { return std::pair { geometry.bandEdge (b), geometry.bandEdge (b + 1) }; };

    // A curtain's area: 7 pixels inside its band's edges, from a pixel above its top
    // down 3 pixels past the deeper of where it was and is (7 pixels per dB).
    const auto curtain = [&] (int b, float deeperDb) {
        const auto [left, right] = band (b);
        // For 5 dB the height is 7 * 5 + 3 = 38, from y = 11 to 49. Rounding outwards takes in
        // pixels that are only partly covered at the sides.
        return juce::Rectangle<float> (left + 7.0f, 11.0f, right - left - 14.0f, 7.0f * deeperDb + 3.0f).getSmallestIntegerContainer();
    };
    // A marker's: 24 pixels wide around the band's middle, from a pixel above the
    // higher of its tops to 3 pixels below the lower.
    const auto marker = [&] (int b, float fromDb, float toDb) {
        const auto [left, right] = band (b);
        const auto top = geometry.markerTop (fromDb), otherTop = geometry.markerTop (toDb);
        // The 4 is the pixel above and the 3 below. Taking the distance as an absolute value makes
        // the area the same for a rising and a falling level.
        return juce::Rectangle<float> ((left + right) / 2.0f - 12.0f, std::min (top, otherTop) - 1.0f, 24.0f, std::abs (top - otherTop) + 4.0f)
            .getSmallestIntegerContainer();
    };

    struct Case
    {
        const char* name;
        std::function<void (ScreenReadings&)> change;
        bool whole;
        std::vector<Rect> areas;
    };

    // A move of 0.005 dB is 0.035 pixels and is held back. A curtain that rises from 3 dB to 1
    // still needs its old depth of 3 repainted, or its lower part would stay on screen. Curtains
    // stop at 10 dB, so a reading of -14 repaints down to 11 + 70 + 3 = 84.
    const Case cases[] = {
        { "nothing changed", [] (auto&) {}, false, {} },
        { "a curtain moved a thirtieth of a pixel", [] (auto& r) { r.reductionDb[2] = -3.005f; }, false, {} },
        { "a curtain moved: its area alone", [] (auto& r) { r.reductionDb[2] = -5.0f; }, false, { curtain (2, 5.0f) } },
        { "a curtain rose: its area alone", [] (auto& r) { r.reductionDb[1] = -1.0f; }, false, { curtain (1, 3.0f) } },
        { "a curtain past its deepest: down to it", [] (auto& r) { r.reductionDb[0] = -14.0f; }, false, { curtain (0, 10.0f) } },
        { "a marker moved", [] (auto& r) { r.levelDb[3] = -30.0f; }, false, { marker (3, -12.0f, -30.0f) } },
        { "a marker moved a tenth of a pixel", [] (auto& r) { r.levelDb[3] = -12.02f; }, false, {} },
        { "a marker crossed its threshold by a hair", [] (auto& r) { r.levelDb[1] = -20.01f; }, false, { marker (1, -12.0f, -20.01f) } },
        { "a held reading changed: its caption where it was and is",
          [] (auto& r) {
              // The new caption spans 238 to 302 and contains the old one, 240 to 300, so the area
              // joining both is the new rectangle itself.
              r.held[1] = "-4.0 dB";
              r.captions[1] = { 238, 106, 64, 18 };
          },
          false,
          { Rect (238, 106, 64, 18) } },
        { "a curtain and its band's caption: joined",
          [] (auto& r) {
              // The curtain's area ends at 11 + 45 = 56 and the caption starts at 106, so areas
              // are joined across a gap and need not touch.
              r.reductionDb[0] = -6.0f;
              r.held[0] = "-6.0 dB";
          },
          false,
          { curtain (0, 6.0f).getUnion (Rect (40, 106, 60, 18)) } },
        { "a curtain and a marker far below it: apart",
          [] (auto& r) {
              r.reductionDb[0] = -4.0f;
              r.levelDb[0] = -40.0f;
          },
          false,
          { curtain (0, 4.0f), marker (0, -12.0f, -40.0f) } },
        { "a solo", [] (auto& r) { r.keys = 1; }, true, {} },
        { "a bypass", [] (auto& r) { r.keys = 2 << 6; }, true, {} },
        { "a new analyzer range", [] (auto& r) { r.rangeDb = 60.0f; }, true, {} },
        { "a new size", [] (auto& r) { r.width = 900; }, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shown = steadyReadings();
        // Starting as a copy of what is shown leaves the case's own change as the only difference.
        auto measured = shown;
        c.change (measured);

        const auto frame = kavri::repaintsForFrame (shown, measured, geometry);
        EXPECT_EQ (c.whole, frame.repaints.isWhole());
        if (! c.whole)
        {
            EXPECT_EQ (sorted (c.areas), areasOf (frame.repaints));
        }

        // What is repainted is shown as measured from then on; the rest stays as it was.
        const auto again = kavri::repaintsForFrame (frame.shown, measured, geometry);
        // Without this a reading that had settled would be repainted on every frame.
        EXPECT_TRUE (again.repaints.isEmpty()) << "the same readings again repaint nothing";
        // The shown values must not take over a measured value that was not painted: the distance
        // still to go would be lost, and a slow move would never be drawn.
        if (c.areas.empty() && ! c.whole)
        {
            EXPECT_EQ (shown.reductionDb, frame.shown.reductionDb) << "a curtain that moved too little stays where it is";
            EXPECT_EQ (shown.levelDb, frame.shown.levelDb);
        }
    }
}

// A curtain that creeps, a hundredth of a pixel a frame, is repainted in steps when
// its distance from where it is shown adds up, and so still arrives.
TEST (ScreenRepaints, ASlowCurtainArrivesInSteps)
{
    const auto geometry = designGeometry();
    auto shown = steadyReadings();
    auto measured = shown;

    int repaints = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        // At 7 pixels per dB this is a hundredth of a pixel.
        measured.reductionDb[2] -= 0.01f / 7.0f;
        const auto step = kavri::repaintsForFrame (shown, measured, geometry);
        repaints += step.repaints.isEmpty() ? 0 : 1;
        // Passing the returned readings on, and not the measured ones, is what lets the distance
        // grow from frame to frame.
        shown = step.shown;
    }

    // 60 frames move the curtain 0.6 pixels, so 8 to 12 repaints mean one about every five to
    // seven frames, a step of roughly 0.05 to 0.075 pixels.
    EXPECT_GE (repaints, 8);
    EXPECT_LE (repaints, 12);
    // What is left over at the end must stay too small to have called for another repaint.
    EXPECT_NEAR (ScreenGeometry::curtainDepth (measured.reductionDb[2]), ScreenGeometry::curtainDepth (shown.reductionDb[2]), 0.05f);
}

TEST (ScreenRepaints, AMovedThresholdOrCrossoverRepaintsWhatFollowsIt)
{
    // Three crossovers at x = 225, 500 and 700; each part a place of its own.
    ScreenOverlay steady;
    steady.edges = { 0.0f, 225.0f, 500.0f, 700.0f, 872.0f };
    for (size_t b = 0; b < 4; ++b)
    {
        const auto left = steady.edges[b], right = steady.edges[b + 1];
        // The half pixel makes the outward rounding count: 216.5 to 218.5 becomes rows 216 to 219.
        steady.rules[b] = { left + 8.0f, 216.5f, right - left - 16.0f, 2.0f };
        steady.diamonds[b] = juce::Rectangle<float> (17.0f, 17.0f).withCentre ({ right - 18.0f, 217.5f });
        steady.curtains[b] = { left + 7.0f, 11.0f, right - left - 14.0f, 24.0f };
        steady.names[b] = { (left + right) / 2.0f - 20.0f, 88.0f, 40.0f, 20.0f };
        steady.captions[b] = { (left + right) / 2.0f - 25.0f, 106.0f, 50.0f, 18.0f };
        steady.markers[b] = { (left + right) / 2.0f - 12.0f, 170.0f, 24.0f, 4.0f };
    }
    // Edge 0 is the left end of the plot, so crossover i lies on edge i + 1.
    for (size_t i = 0; i < 3; ++i)
        steady.beads[i] = juce::Rectangle<float> (24.0f, 24.0f).withCentre ({ steady.edges[i + 1], 289.0f });

    const auto around = [] (juce::Rectangle<float> r) { return r.getSmallestIntegerContainer(); };
    const auto movedEdge = [&] (ScreenOverlay& o) {
        // The second crossover 10 pixels right: the bands beside it follow.
        o.edges[2] = 510.0f;
        o.beads[1] = o.beads[1].translated (10.0f, 0.0f);
        o.rules[1] = o.rules[1].withRight (o.rules[1].getRight() + 10.0f);
        o.rules[2] = o.rules[2].withLeft (o.rules[2].getX() + 10.0f);
    };

    struct Case
    {
        const char* name;
        std::function<void (ScreenOverlay&)> change;
        int selected;
        std::vector<Rect> areas;
    };

    // The strip reaches 3 pixels past both places of the edge, 500 - 3 = 497 to 510 + 3 = 513. The
    // selected band's light reaches one pixel outside its edges: 224 to 501 before and 224 to 511
    // after. Old and new places are listed separately even when equal, which is why the marker
    // that only turned bright appears twice.
    const Case cases[] = {
        { "nothing moved", [] (auto&) {}, 0, {} },
        { "a threshold moved: its rule and diamond where they were and are",
          [] (auto& o) {
              o.rules[3] = o.rules[3].translated (0.0f, 30.5f);
              o.diamonds[3] = o.diamonds[3].translated (0.0f, 30.5f);
          },
          0,
          { around (steady.rules[3]), around (steady.rules[3].translated (0.0f, 30.5f)), around (steady.diamonds[3]),
            around (steady.diamonds[3].translated (0.0f, 30.5f)) } },
        { "a marker turned bright over its threshold, in place", [] (auto& o) { o.markersOver[2] = true; }, 0, { around (steady.markers[2]), around (steady.markers[2]) } },
        { "a crossover moved: the strip around it, its bead, the rules beside it", movedEdge, 0, { Rect (497, 0, 16, 556), around (steady.beads[1]), around (steady.beads[1].translated (10.0f, 0.0f)), around (steady.rules[1]), around (steady.rules[1].withRight (steady.rules[1].getRight() + 10.0f)), around (steady.rules[2]), around (steady.rules[2].withLeft (steady.rules[2].getX() + 10.0f)) } },
        { "an edge of the selected band moved: its light where it was and is too", movedEdge, 1, { Rect (497, 0, 16, 556), around (steady.beads[1]), around (steady.beads[1].translated (10.0f, 0.0f)), around (steady.rules[1]), around (steady.rules[1].withRight (steady.rules[1].getRight() + 10.0f)), around (steady.rules[2]), around (steady.rules[2].withLeft (steady.rules[2].getX() + 10.0f)), Rect (224, 0, 277, 556), Rect (224, 0, 287, 556) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto moved = steady;
        c.change (moved);
        const auto repaints = kavri::repaintsForMovedOverlay (steady, moved, c.selected, 556);
        // The last case lists nine areas, and these must still fit without asking for the whole
        // screen.
        EXPECT_FALSE (repaints.isWhole());
        EXPECT_EQ (sorted (c.areas), areasOf (repaints));
    }
}

TEST (ScreenRepaints, AScreenNotLaidOutYetRepaintsOnlyThePartsThatHaveAPlace)
{
    // Before its first layout the screen places its parts at infinities or nowhere; a
    // threshold moved then must neither overflow a pixel count nor repaint anything of it.
    const auto inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    kavri::ScreenOverlay nowhere;
    // NaN is unequal even to its own copy, so edge 3 looks moved to a plain comparison although
    // nothing changed it.
    nowhere.edges = { 0.0f, inf, -inf, nan, 0.0f };
    for (size_t b = 0; b < 4; ++b)
        nowhere.rules[b] = nowhere.diamonds[b] = { -inf, nan, inf, 1.0e30f };

    auto placed = nowhere;
    // The rule had no usable place before, so only its new one is expected, already in whole
    // pixels.
    placed.rules[3] = { 10.0f, 20.0f, 30.0f, 2.0f };
    // This value is finite but far beyond an int, so a test for infinity alone would let it
    // through to a conversion that C++ leaves undefined.
    placed.edges[1] = 1.0e30f;

    // Band 1 is selected so that its light, between the unusable edges 1 and 2, is tried as well.
    const auto repaints = kavri::repaintsForMovedOverlay (nowhere, placed, 1, 556);
    EXPECT_FALSE (repaints.isWhole());
    EXPECT_EQ (std::vector<Rect> { Rect (10, 20, 30, 2) }, areasOf (repaints));
}

TEST (ScreenRepaints, AListPastItsCapacityAsksForTheWhole)
{
    kavri::RepaintList<8> list;
    list.add ({});
    EXPECT_TRUE (list.isEmpty()) << "empty areas are left out";

    // Filling the list to exactly its capacity also shows that the empty area above took no place.
    for (size_t i = 0; i < list.capacity; ++i)
        list.add ({ (int) i, 0, 1, 1 });
    EXPECT_FALSE (list.isWhole());
    // This repeats the first area: duplicates are not merged, so the ninth entry tips the list
    // over.
    list.add ({ 0, 0, 1, 1 });
    EXPECT_TRUE (list.isWhole());
}
} // namespace
