#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>

namespace benchsupport
{

constexpr double framesPerSecond = 60.0;

/** Times the benchmark loop on the wall clock and reports, per iteration (one display
    frame), the microseconds spent and the share of one core that takes at 60 fps. */
class FrameTimer
{
public:
    explicit FrameTimer (benchmark::State& s) : state (s), start (std::chrono::steady_clock::now()) {}

    ~FrameTimer()
    {
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.counters["us_per_frame"] = benchmark::Counter (seconds * 1.0e6, benchmark::Counter::kAvgIterations);
        state.counters["core_percent_at_60fps"] = benchmark::Counter (seconds * framesPerSecond * 100.0,
                                                                      benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state;
    std::chrono::steady_clock::time_point start;
};

/** Like FrameTimer, for loops that also do work which is not to be counted (feeding
    a display what the audio side would): only the time inside measure() counts, as
    the thread's CPU time, so that a busy machine's other work does not. */
class FrameSections
{
public:
    explicit FrameSections (benchmark::State& s) : state (s) {}

    ~FrameSections()
    {
        state.counters["us_per_frame"] = benchmark::Counter (seconds * 1.0e6, benchmark::Counter::kAvgIterations);
        state.counters["core_percent_at_60fps"] = benchmark::Counter (seconds * framesPerSecond * 100.0,
                                                                      benchmark::Counter::kAvgIterations);
    }

    template <typename Work>
    void measure (Work&& work)
    {
        const auto start = threadSeconds();
        work();
        seconds += threadSeconds() - start;
    }

private:
    static double threadSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    benchmark::State& state;
    double seconds = 0.0;
};

} // namespace benchsupport
