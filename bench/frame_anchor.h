// The frame benchmarks' anchor: memcpy of one frame of 32-bit pixels, timed
// and reported like the work it is set beside.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/frame_share.h"
#include "platform/system/clock.h"

// Copies a width x height frame each iteration; reports the bytes copied and
// the share of a frame each copy takes.
inline void RunFrameMemcpy(benchmark::State& state, int width, int height) {
    std::vector<std::uint32_t> source(static_cast<std::size_t>(width) * height, 0x12345678u);
    std::vector<std::uint32_t> destination(source.size());
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size() * 4);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    ReportFrameShare(state, platform::PerformanceCounter() - start);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()) * 4);
}

// The anchor beside a frame's work: right after the timed loop, a frame of
// memcpy timed in the same run (as many copies as the work's iterations, 5
// to 100), reported as "memcpy_ms" with the work's time over it as
// "x_memcpy". elapsedNanoseconds is the work's time over all iterations.
inline void ReportMemcpyRatio(benchmark::State& state, std::int64_t elapsedNanoseconds, int width, int height) {
    if (state.iterations() == 0) return;
    std::vector<std::uint32_t> source(static_cast<std::size_t>(width) * height, 0x12345678u);
    std::vector<std::uint32_t> destination(source.size());
    std::memcpy(destination.data(), source.data(), source.size() * 4);  // the pages touched before the clock
    const std::int64_t copies = std::clamp<std::int64_t>(static_cast<std::int64_t>(state.iterations()), 5, 100);
    const std::int64_t start = platform::PerformanceCounter();
    for (std::int64_t i = 0; i < copies; ++i) {
        std::memcpy(destination.data(), source.data(), source.size() * 4);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    const double copy = static_cast<double>(platform::PerformanceCounter() - start) / static_cast<double>(copies);
    const double work = static_cast<double>(elapsedNanoseconds) / static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = copy / 1e6;
    state.counters["x_memcpy"] = copy > 0 ? work / copy : 0.0;
}
