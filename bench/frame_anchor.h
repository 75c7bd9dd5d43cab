// The frame benchmarks' anchor: memcpy of one frame of 32-bit pixels, timed
// and reported like the work it is set beside.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/frame_share.h"
#include "platform/clock.h"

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
