// The frame benchmarks' measure: what share of a 16.7 ms frame an iteration
// takes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

constexpr double kFrameNanoseconds = 16.7e6;

// Adds the "frame_pct" counter: the elapsed time over all iterations, per
// iteration, as a percentage of a frame.
inline void ReportFrameShare(benchmark::State& state, std::int64_t elapsedNanoseconds) {
    state.counters["frame_pct"] =
        benchmark::Counter(100.0 * static_cast<double>(elapsedNanoseconds) / kFrameNanoseconds,
                           benchmark::Counter::kAvgIterations);
}
