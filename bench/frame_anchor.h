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

// The anchor timed again beside a frame benchmark, right after its loop:
// the mean nanoseconds of a width x height frame memcpy over `copies` copies
// (after one untimed copy), so the ratio is taken under the same load.
inline double FrameMemcpyNanoseconds(int width, int height, int copies = 16) {
    std::vector<std::uint32_t> source(static_cast<std::size_t>(width) * height, 0x12345678u);
    std::vector<std::uint32_t> destination(source.size());
    std::memcpy(destination.data(), source.data(), source.size() * 4);
    const std::int64_t start = platform::PerformanceCounter();
    for (int i = 0; i < copies; ++i) {
        std::memcpy(destination.data(), source.data(), source.size() * 4);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    return static_cast<double>(platform::PerformanceCounter() - start) / copies;
}

// Adds "anchor_ms", a frame memcpy timed now, and "x_anchor", the time of
// one iteration (elapsedNanoseconds over all of them) over it.
inline void ReportBesideFrameMemcpy(benchmark::State& state, std::int64_t elapsedNanoseconds, int width, int height) {
    const double anchor = FrameMemcpyNanoseconds(width, height);
    const double perIteration =
        state.iterations() > 0 ? static_cast<double>(elapsedNanoseconds) / static_cast<double>(state.iterations()) : 0;
    state.counters["anchor_ms"] = anchor / 1e6;
    state.counters["x_anchor"] = anchor > 0 ? perIteration / anchor : 0;
}

