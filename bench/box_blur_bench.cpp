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
#include <random>
#include <vector>

#include "bench/pixel_pictures.h"
#include "pixel/box_kernels_simd.h"
#include "pixel/kernel_table.h"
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

#if defined(__x86_64__)

// The row kernels a pass of the screen runs, one row of 1920 pixels an
// iteration, on sums and rows small enough to stay in the first-level
// cache: each kernel's own cost per row, without the picture's memory,
// which the whole blur's figure mixes in (and which a loaded machine moves
// the most). The kernels a pass takes on this processor (its fastest
// tier); skipped where it has no such twin. Arguments: the kernel (below)
// and the box side; the sums are those of noise, every alpha partial.
enum BoxRowKernel : int {
    kBoxRowKeepingUpdate,     // the column update keeping the entering row
    kBoxRowKeepingUpdateDa,   // its weighted twin
    kBoxRowAverage16,         // the 16-bit average told the box's width
    kBoxRowAverage16Da,       // its weighted twin
    kBoxRowAverageNarrow,     // the 32-bit windows' average over 16-bit columns
    kBoxRowAverageNarrowDa,   // its weighted twin
};

constexpr int kBoxBenchRow = 1920;

void BM_BoxRowKernel(benchmark::State& state) {
    InitPixelLibrary();
    const auto kernel = static_cast<int>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    const bool weighted = kernel % 2 != 0;
    const int middle = kBoxBenchRow - side;
    std::mt19937 random(11);
    // Column sums of `side` rows of noise, one box's width of them beyond
    // the row's middle; the rows entering and leaving, noise.
    std::vector<std::uint16_t> columns(4 * static_cast<std::size_t>(kBoxBenchRow + side));
    for (auto& sum : columns) sum = static_cast<std::uint16_t>(random() % (255 * side + 1));
    std::vector<std::uint32_t> entering(kBoxBenchRow), leaving(kBoxBenchRow), kept(kBoxBenchRow), out(kBoxBenchRow);
    for (auto& pixel : entering) pixel = random();
    for (auto& pixel : leaving) pixel = random();
    std::vector<std::uint16_t> sums(columns.begin(), columns.begin() + 4 * kBoxBenchRow);
    std::uint32_t firstWindow[4] = {};
    for (int k = 0; k < side; ++k)
        for (int c = 0; c < 4; ++c) firstWindow[c] += columns[4 * static_cast<std::size_t>(k) + c];
    const std::uint16_t* const enteringColumns = columns.data() + 4 * side;

    if (kernel <= kBoxRowKeepingUpdateDa) {
        BoxColumnUpdateKeepingKernel keeping =
            BoxColumnUpdateKeepingAvx512TwinOf(g_pixelKernels.BoxColumnUpdateLine, weighted);
        if (!keeping) keeping = BoxColumnUpdateKeepingTwinOf(g_pixelKernels.BoxColumnUpdateLine, weighted);
        if (!keeping) return state.SkipWithError("no keeping update here");
        for (auto _ : state) {
            keeping(sums.data(), entering.data(), leaving.data(), kept.data(), kBoxBenchRow);
            benchmark::ClobberMemory();
        }
    } else if (kernel <= kBoxRowAverage16Da) {
        const BoxAverageKernel installed = weighted ? g_pixelKernels.BoxAverageDaLine : g_pixelKernels.BoxAverageLine;
        BoxAverageKnownWidthKernel average = BoxAverageKnownWidthAvx512TwinOf(installed);
        if (!average) average = BoxAverageKnownWidthTwinOf(installed);
        if (!average) return state.SkipWithError("no 16-bit average told the width here");
        for (auto _ : state) {
            std::uint16_t window[4];
            for (int c = 0; c < 4; ++c) window[c] = static_cast<std::uint16_t>(firstWindow[c]);
            average(out.data(), window, enteringColumns, columns.data(), side * side, middle, side);
            benchmark::ClobberMemory();
        }
    } else {
        const BoxAverage32Kernel installed =
            weighted ? g_pixelKernels.BoxAverage32DaLine : g_pixelKernels.BoxAverage32Line;
        BoxAverageNarrowColumnsKernel average = BoxAverageNarrowColumnsAvx512TwinOf(installed);
        if (!average) average = BoxAverageNarrowColumnsTwinOf(installed);
        if (!average) return state.SkipWithError("no average over 16-bit columns here");
        for (auto _ : state) {
            std::uint32_t window[4];
            std::copy_n(firstWindow, 4, window);
            average(out.data(), window, enteringColumns, columns.data(), side * side, middle, side);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBoxBenchRow);
}

void BoxRowKernelArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kernel", "box"});
    for (int kernel : {kBoxRowKeepingUpdate, kBoxRowKeepingUpdateDa}) b->Args({kernel, 3});
    for (int kernel : {kBoxRowAverage16, kBoxRowAverage16Da})
        for (int side : {3, 15}) b->Args({kernel, side});
    for (int kernel : {kBoxRowAverageNarrow, kBoxRowAverageNarrowDa})
        for (int side : {17, 63}) b->Args({kernel, side});
}

BENCHMARK(BM_BoxRowKernel)->Apply(BoxRowKernelArguments);

#endif

}  // namespace
