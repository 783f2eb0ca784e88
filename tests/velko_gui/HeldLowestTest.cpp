#include "velko_gui/HeldLowest.h"

#include <gtest/gtest.h>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

using velko::HeldLowest;

namespace
{
constexpr double frame = 1.0 / 60.0;

struct Feed
{
    float value;
    double dt;
    int tag;
    bool changed; // what feed returns
    float held;   // and the report after it
    int heldTag;
};

struct ScriptCase
{
    const char* name;
    std::vector<Feed> feeds;
};

// Intervals are binary fractions, so the clock adds up exactly and the window's
// edges fall where the script says.
const ScriptCase scripts[] = {
    { "a first 0 with tag 0 is no change",
      { { 0.0f, 0.125, 0, false, 0.0f, 0 } } },
    { "a first other value is reported at once",
      { { -3.0f, 0.125, 0, true, -3.0f, 0 } } },
    { "a lower value waits for the next evaluation, 0.25 s after the last",
      { { 0.0f, 0.125, 0, false, 0.0f, 0 },      // evaluates (first call)
        { -4.0f, 0.125, 0, false, 0.0f, 0 },     // 0.125 s since: not yet
        { 0.0f, 0.0625, 0, false, 0.0f, 0 },     // 0.1875 s
        { 0.0f, 0.0625, 0, true, -4.0f, 0 } } }, // exactly 0.25 s evaluates
    { "a reading exactly 1.5 s old stays, older goes",
      { { -5.0f, 0.5, 0, true, -5.0f, 0 },
        { 0.0f, 0.5, 0, false, -5.0f, 0 },
        { 0.0f, 0.5, 0, false, -5.0f, 0 },    // the -5 is exactly 1.5 s old
        { 0.0f, 0.25, 0, true, 0.0f, 0 } } }, // 1.75 s old: gone
    { "equal minima: the newest's tag when it holds the minimum",
      { { -2.0f, 0.5, 1, true, -2.0f, 1 },
        { -2.0f, 0.5, 2, true, -2.0f, 2 } } },
    { "equal minima: the oldest's tag when the newest is higher",
      { { -2.0f, 0.5, 1, true, -2.0f, 1 },
        { -2.0f, 0.5, 2, true, -2.0f, 2 },
        { 0.0f, 0.5, 3, true, -2.0f, 1 } } },
    { "an interval longer than the window keeps the newest reading",
      { { -6.0f, 2.0, 0, true, -6.0f, 0 },
        { -1.0f, 2.0, 0, true, -1.0f, 0 } } },
};

TEST (HeldLowest, FollowsTheWindowAndTheEvaluationSteps)
{
    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.name);
        HeldLowest lowest;

        for (size_t i = 0; i < script.feeds.size(); ++i)
        {
            SCOPED_TRACE ("feed " + std::to_string (i));
            const auto& f = script.feeds[i];
            EXPECT_EQ (f.changed, lowest.feed (f.value, f.dt, f.tag));
            EXPECT_EQ (f.held, lowest.held);
            EXPECT_EQ (f.heldTag, lowest.heldTag);
        }
    }
}

TEST (HeldLowest, ADeepReadingShowsForOneAndAHalfToOneAndThreeQuarterSeconds)
{
    // The band screen's case: one -6 dB frame, then nothing, at 60 frames per second.
    HeldLowest lowest;
    EXPECT_TRUE (lowest.feed (-6.0f, frame, 0));

    std::vector<double> changes;
    double clock = frame;
    for (int i = 0; i < 240; ++i)
    {
        clock += frame; // the object's clock after this reading
        if (lowest.feed (0.0f, frame, 0))
            changes.push_back (clock);

        if (changes.empty())
        {
            EXPECT_EQ (-6.0f, lowest.held) << "at " << clock << " s";
        }
    }

    ASSERT_EQ (1u, changes.size());
    EXPECT_EQ (0.0f, lowest.held);
    EXPECT_GT (changes[0], 1.5);
    EXPECT_LE (changes[0], 1.75 + frame);
}

TEST (HeldLowest, ANaNReadingIsReportedOnlyWhenItIsTheNewest)
{
    HeldLowest lowest;
    lowest.feed (-1.0f, 0.5, 0);
    EXPECT_TRUE (lowest.feed (std::nanf (""), 0.5, 0));
    EXPECT_TRUE (std::isnan (lowest.held));

    // Once older readings follow it, the NaN never wins a comparison.
    EXPECT_TRUE (lowest.feed (-0.5f, 0.5, 0));
    EXPECT_EQ (-1.0f, lowest.held);
}

TEST (HeldLowest, MatchesABruteForceMinimumOverTheWindow)
{
    const auto seed = std::random_device {}();
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> level (-8, 0), tagOf (0, 3), step (0, 12), rare (0, 49);

    struct Reading
    {
        double time;
        float value;
        int tag;
    };
    std::deque<Reading> history;
    HeldLowest lowest;
    double clock = 0.0, sinceUpdate = 0.0;
    float held = 0.0f;
    int heldTag = 0;
    bool evaluated = false;

    for (int call = 0; call < 20000; ++call)
    {
        // Mostly frame-sized steps in 128ths of a second (exact in binary), now and
        // then a stall of up to two seconds.
        const auto dt = rare (random) == 0 ? step (random) * 0.1875 : step (random) / 128.0;
        const auto value = (float) level (random);
        const auto tag = tagOf (random);

        history.push_back ({ clock, value, tag });
        clock += dt;
        sinceUpdate += dt;

        bool changed = false;
        if (! evaluated || sinceUpdate >= HeldLowest::evaluationSeconds)
        {
            evaluated = true;
            sinceUpdate = 0.0;

            // The window: readings at most 1.5 s old, and always the newest.
            std::vector<Reading> window;
            for (const auto& r : history)
                if (clock - r.time <= HeldLowest::windowSeconds)
                    window.push_back (r);
            if (window.empty() || window.back().time != history.back().time)
                window.push_back (history.back());

            auto minimum = window.front().value;
            for (const auto& r : window)
                minimum = std::min (minimum, r.value);

            int tagNow = window.back().tag;
            if (window.back().value != minimum)
                for (const auto& r : window)
                    if (r.value == minimum)
                    {
                        tagNow = r.tag;
                        break;
                    }

            changed = minimum != held || tagNow != heldTag;
            held = minimum;
            heldTag = tagNow;
        }

        ASSERT_EQ (changed, lowest.feed (value, dt, tag)) << "call " << call;
        ASSERT_EQ (held, lowest.held) << "call " << call;
        ASSERT_EQ (heldTag, lowest.heldTag) << "call " << call;

        while (history.size() > 1 && clock - history.front().time > 2.0 * HeldLowest::windowSeconds)
            history.pop_front();
    }
}
} // namespace
