#include "AnalyzerSignals.h"
#include "velko_gui/analyzer/PeakPick.h"

#include <gtest/gtest.h>

using namespace velko;

namespace
{
// 300 points over 600 x 300 pixels, 20 Hz to 20 kHz and -84 to +6 dB: about 60
// pixels per octave, so a 0.4-octave search reaches 12 points to each side and
// the prominence is taken over 15 points.
constexpr int numPoints = 300;
const FrequencyAxis axis { 20.0f, 20000.0f, -84.0f, 6.0f };
const juce::Rectangle<float> area { 0.0f, 0.0f, 600.0f, 300.0f };
constexpr float searchOctaves = 0.4f;
constexpr int halfWindow = 12;

struct Bump
{
    int at;
    float heightDb;
};

/** A flat floor with triangular bumps five points wide on each side. */
std::vector<float> levels (float floorDb, std::initializer_list<Bump> bumps)
{
    std::vector<float> v ((size_t) numPoints, floorDb);
    for (const auto& b : bumps)
        for (int i = b.at - 5; i <= b.at + 5; ++i)
            v[(size_t) i] = std::max (v[(size_t) i], floorDb + b.heightDb * (1.0f - (float) std::abs (i - b.at) / 5.0f));
    return v;
}

float cursorAt (int point) { return (float) point * 2.0f + 1.0f; }

struct PickCase
{
    const char* name;
    std::vector<float> levels;
    int cursorPoint, previousIndex, expected;
};

class PickPeakPointTest : public ::testing::TestWithParam<PickCase>
{
};
} // namespace

TEST_P (PickPeakPointTest, ChoosesTheExpectedPoint)
{
    const auto& c = GetParam();
    EXPECT_EQ (pickPeakPoint (c.levels, axis, area, cursorAt (c.cursorPoint), searchOctaves, c.previousIndex), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, PickPeakPointTest, ::testing::Values (
                                                        // Prominence: 3 dB above the lowest level within half an octave.
                                                        PickCase { "ProminentBump", levels (-40, { { 150, 3.5f } }), 150, -1, 150 }, PickCase { "BumpBelow3dB", levels (-40, { { 150, 2.5f } }), 150, -1, -1 },
                                                        // Two equal peaks: the one at the cursor beats the one at the window's edge.
                                                        PickCase { "NearerOfTwoEqualPeaks", levels (-40, { { 150, 10 }, { 150 + halfWindow, 10 } }), 150, -1, 150 }, PickCase { "NearerOfTwoEqualPeaksOtherSide", levels (-40, { { 150, 10 }, { 150 + halfWindow, 10 } }), 150 + halfWindow, -1, 150 + halfWindow },
                                                        // Outside the search window nothing is found.
                                                        PickCase { "PeakOutOfReach", levels (-40, { { 150, 10 } }), 150 + halfWindow + 6, -1, -1 },
                                                        // A peak drawn within 4 pixels of the bottom does not count (y = 300 at -84 dB).
                                                        PickCase { "PeakAtTheBottom", levels (-100, { { 150, 17 } }), 150, -1, -1 }, PickCase { "PeakJustVisible", levels (-100, { { 150, 20 } }), 150, -1, 150 },
                                                        // Stickiness: with the cursor between them, the previous peak stays unless
                                                        // the fresh one scores 3 dB better.
                                                        PickCase { "FreshPeakWithoutHistory", levels (-40, { { 144, 10 }, { 156, 12 } }), 150, -1, 156 }, PickCase { "PreviousPeakStaysAgainst2dB", levels (-40, { { 144, 10 }, { 156, 12 } }), 150, 144, 144 }, PickCase { "PreviousPeakFoundWithinTwoPoints", levels (-40, { { 144, 10 }, { 156, 12 } }), 150, 146, 144 }, PickCase { "FreshPeakWinsBy4dB", levels (-40, { { 144, 10 }, { 156, 14 } }), 150, 144, 156 }, PickCase { "PreviousPeakGoneUsesTheFreshOne", levels (-40, { { 156, 12 } }), 150, 144, 156 },
                                                        // Too few points to search.
                                                        PickCase { "SevenPoints", std::vector<float> { -40, -40, -40, -20, -40, -40, -40 }, 3, -1, -1 }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (PickPeak, RefinesThePickedPointOnTheEngineAndPlacesItOnTheAxis)
{
    // A 1 kHz tone: the display points of a 600-pixel analyzer over the engine.
    SpectrumEngine engine;
    engine.setDisplay (20.0f, axis.frequencyAt (600.0f, 0.0f, 600.0f), numPoints);
    auto tone = analyzertest::sine (1000.0, 48000.0, 0.5f);
    analyzertest::runFrames (engine, tone, 70, 800, 48000.0f, SpectrumEngine::feelForSpeed (1, 0.0f));

    const auto hold = engine.holdPoints();
    const auto toneX = axis.xOf (1000.0f, 0.0f, 600.0f);
    const auto peak = pickPeak (hold, true, toneX + 8.0f, searchOctaves, -1, axis, area, engine, 48000.0f);

    ASSERT_TRUE (peak.has_value());
    EXPECT_NEAR (peak->hz, 1000.0f, 2.0f);
    EXPECT_NEAR (peak->db, -6.02f, 1.0f);
    EXPECT_NEAR (peak->x, toneX, 0.5f);
    const auto k = (size_t) pickPeakPoint (hold, axis, area, toneX + 8.0f, searchOctaves, -1);
    EXPECT_FLOAT_EQ (peak->y, axis.yOf (hold[k], 0.0f, 300.0f));

    // An engine without a transform answers nothing, even over a peak.
    SpectrumEngine empty;
    EXPECT_FALSE (pickPeak (hold, true, toneX, searchOctaves, -1, axis, area, empty, 48000.0f).has_value());
}
