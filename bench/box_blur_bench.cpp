// The box blur's four passes on a 1920 x 1080 picture and a 256 x 64 glyph
// strip: boxes 3 x 3 and 15 x 15 (16-bit sums), 17 x 17 and 63 x 63 (32-bit
// sums), plain and alpha-weighted. The cost per pixel should not grow with
// the box. Anchor: memcpy of the picture's bytes twice (one read and one
// write per pixel, and the copy back from the row ring), as its own
// benchmark and timed again right after each blur's loop: "anchor_us" and
// "throughput", the anchor's time over the blur's. Every iteration blurs
// the same input: the blur works in place, and a picture blurred again and
// again drifts toward a smooth one, which would change the weighted passes'
// opaque and transparent shortcuts with the iteration count. The picture is
// copied back from a kept source between iterations, outside the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bench/pixel_pictures.h"
#include "pixel/pixel_library.h"
#include "platform/system/clock.h"

namespace {

// The two copies of the anchor, timed as many times as the blur ran (5 to
// 100), beside the blur's time over all its iterations.
void ReportAnchor(benchmark::State& state, std::int64_t elapsedNanoseconds, int width, int height) {
    if (state.iterations() == 0) return;
    BenchPicture picture(width, height), copy(width, height);
    picture.FillNoise(3);
    std::memcpy(copy.Pixels(), picture.Pixels(), picture.Bytes());  // the pages touched before the clock
    const std::int64_t copies = std::clamp<std::int64_t>(static_cast<std::int64_t>(state.iterations()), 5, 100);
    const std::int64_t start = platform::PerformanceCounter();
    for (std::int64_t i = 0; i < copies; ++i) {
        std::memcpy(copy.Pixels(), picture.Pixels(), picture.Bytes());
        std::memcpy(picture.Pixels(), copy.Pixels(), picture.Bytes());
        benchmark::ClobberMemory();
    }
    const double anchor = static_cast<double>(platform::PerformanceCounter() - start) / static_cast<double>(copies);
    const double blur = static_cast<double>(elapsedNanoseconds) / static_cast<double>(state.iterations());
    state.counters["anchor_us"] = anchor / 1e3;
    state.counters["throughput"] = blur > 0 ? anchor / blur : 0.0;
}

// Arguments: the picture (0 the screen, 1 the glyph strip), the box side,
// whether the colour is weighted by alpha, the content (0 a figure on a
// transparent ground, mostly opaque or transparent; 1 noise, every alpha
// partial, the weighted passes' worst case).
void BM_BoxBlur(benchmark::State& state) {
    InitPixelLibrary();
    const bool strip = state.range(0) != 0;
    const int width = strip ? 256 : 1920, height = strip ? 64 : 1080;
    const int reach = static_cast<int>(state.range(1)) / 2;
    BenchPicture source(width, height), picture(width, height);
    if (state.range(3))
        source.FillNoise(7);
    else
        source.FillFigure();
    const PixelRect whole{0, 0, width, height};
    const PixelRect box{-reach, -reach, reach, reach};
    const PixelView view = picture.View();
    const double frequency = static_cast<double>(platform::PerformanceFrequency());
    std::int64_t elapsed = 0;
    for (auto _ : state) {
        std::memcpy(picture.Pixels(), source.Pixels(), picture.Bytes());
        benchmark::ClobberMemory();
        const std::int64_t start = platform::PerformanceCounter();
        benchmark::DoNotOptimize(state.range(2) ? view.BoxBlurDa(&whole, &box) : view.BoxBlur(&whole, &box));
        benchmark::ClobberMemory();
        const std::int64_t blur = platform::PerformanceCounter() - start;
        elapsed += blur;
        state.SetIterationTime(static_cast<double>(blur) / frequency);
    }
    ReportAnchor(state, elapsed, width, height);
    state.SetItemsProcessed(state.iterations() * width * height);
}

void BoxArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"strip", "box", "weighted", "noise"});
    for (int noise : {0, 1})
        for (int strip : {0, 1})
            for (int weighted : {0, 1})
                for (int side : {3, 15, 17, 63}) b->Args({strip, side, weighted, noise});
}

BENCHMARK(BM_BoxBlur)->Apply(BoxArguments)->UseManualTime();

void BM_MemcpyTwice(benchmark::State& state) {
    const bool strip = state.range(0) != 0;
    const int width = strip ? 256 : 1920, height = strip ? 64 : 1080;
    BenchPicture picture(width, height), copy(width, height);
    picture.FillNoise(3);
    for (auto _ : state) {
        std::memcpy(copy.Pixels(), picture.Pixels(), picture.Bytes());
        std::memcpy(picture.Pixels(), copy.Pixels(), picture.Bytes());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK(BM_MemcpyTwice)->ArgName("strip")->Arg(0)->Arg(1);

}  // namespace
