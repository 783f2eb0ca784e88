#include <gtest/gtest.h>
#include "kavri/CrossoverSpacing.h"

// The crossovers in use: the first as set, each other one at least 1.26 times the one
// below it, a raised one pushing the next one up in turn.
TEST (CrossoverSpacing, EachCrossoverKeepsItsDistanceFromTheOneBelow)
{
    struct Case
    {
        const char* name;
        std::array<float, 3> raw, spaced;
    };

    const Case cases[] {
        { "far apart: as set", { 120.0f, 1000.0f, 6000.0f }, { 120.0f, 1000.0f, 6000.0f } },
        { "second too close, pushing the third", { 400.0f, 450.0f, 500.0f }, { 400.0f, 504.0f, 504.0f * 1.26f } },
        { "third too close", { 120.0f, 1000.0f, 1100.0f }, { 120.0f, 1000.0f, 1260.0f } },
        { "exactly the spacing", { 1000.0f, 1260.0f, 1587.6f }, { 1000.0f, 1260.0f, 1587.6f } },
        { "second below the first", { 500.0f, 200.0f, 6000.0f }, { 500.0f, 630.0f, 6000.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto spaced = kavri::spaceCrossovers (c.raw);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ (c.spaced[i], spaced[i]) << "crossover " << i + 1;
    }
}
