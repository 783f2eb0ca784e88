#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

/** What each host block of a fixed program of blocks costs: the mean, the 99th
    percentile and the most expensive block.

    The same program runs several times from a fresh start, and per block the fastest
    run counts. That keeps what is structural (block ends, transforms, design work) and
    drops what the machine adds (preemption, other processes, cache misses of a first
    run), so the figures describe the code rather than the moment.
*/
struct BlockCostDistribution
{
    double meanUs = 0, p99Us = 0, maxUs = 0;

    /** makeRunner() returns a runner, already settled, whose processBlock() runs the
        next block of the program. */
    template <typename MakeRunner>
    static BlockCostDistribution measure (MakeRunner&& makeRunner, int blocks, int runs)
    {
        std::vector<double> fastest ((size_t) blocks, std::numeric_limits<double>::max());

        for (int run = 0; run < runs; ++run)
        {
            auto runner = makeRunner();

            for (auto& best : fastest)
            {
                const auto start = std::chrono::steady_clock::now();
                runner->processBlock();
                const auto ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
                best = std::min (best, ns);
            }
        }

        std::sort (fastest.begin(), fastest.end());

        BlockCostDistribution d;

        for (auto ns : fastest)
            d.meanUs += ns;

        d.meanUs *= 1e-3 / (double) blocks;
        d.p99Us = fastest[(size_t) std::ceil (0.99 * (double) blocks) - 1] * 1e-3;
        d.maxUs = fastest.back() * 1e-3;
        return d;
    }

    void report (benchmark::State& state) const
    {
        state.counters["mean_us"] = meanUs;
        state.counters["p99_us"] = p99Us;
        state.counters["max_us"] = maxUs;
        state.counters["p99_over_mean"] = p99Us / meanUs;
        state.counters["max_over_mean"] = maxUs / meanUs;
    }
};
