// The live blit: the picture blit's overlay mode reaches StretchBltDriver
// with method 21 at equal sizes, which hands it to RectBltDriver and the
// overlay row kernels. Anchor: pixman's overlay operator on the same
// rectangles (a solid mask of alpha 128 for the opacity variants).
#include <pixman.h>

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/pixel_pictures.h"
#include "pixel/pixel_library.h"
#include "pixel/rect_blt_driver.h"
#include "pixel/stretch_blt_driver.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Arguments: the rectangle (0 the whole screen, 1 a 400 x 400 face), the
// opacity, whether the destination has alpha.
struct LiveCase {
    int width, height, x, y;
    int opacity;
    bool dstAlpha;

    explicit LiveCase(const benchmark::State& state)
        : width(state.range(0) ? 400 : kScreenWidth), height(state.range(0) ? 400 : kScreenHeight),
          x(state.range(0) ? 760 : 0), y(state.range(0) ? 200 : 0), opacity(static_cast<int>(state.range(1))),
          dstAlpha(state.range(2) != 0) {}
};

void BM_LiveBlit(benchmark::State& state) {
    InitPixelLibrary();
    const LiveCase c(state);
    BenchPicture dst(kScreenWidth, kScreenHeight);
    dst.FillBackground();
    BenchPicture src(c.width, c.height);
    src.FillFigure();
    const PixelRect clip{0, 0, kScreenWidth, kScreenHeight};
    const PixelRect dstRect{c.x, c.y, c.x + c.width, c.y + c.height};
    const PixelRect srcRect{0, 0, c.width, c.height};
    for (auto _ : state) {
        benchmark::DoNotOptimize(StretchBltDriver(dst.View(), clip, dstRect, src.View(), srcRect, kBlendLayerOverlay,
                                                  c.opacity, c.dstAlpha, FilterNearest));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.width * c.height);
}

void BM_PixmanOverlay(benchmark::State& state) {
    const LiveCase c(state);
    BenchPicture dst(kScreenWidth, kScreenHeight);
    dst.FillBackground();
    BenchPicture src(c.width, c.height);
    src.FillFigure(true);
    pixman_image_t* dstImage = pixman_image_create_bits(c.dstAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kScreenWidth,
                                                        kScreenHeight, dst.Pixels(), kScreenWidth * 4);
    pixman_image_t* srcImage =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, c.width, c.height, src.Pixels(), c.width * 4);
    pixman_image_t* mask = nullptr;
    if (c.opacity < 255) {
        const pixman_color_t half{0, 0, 0, static_cast<std::uint16_t>(c.opacity * 257)};
        mask = pixman_image_create_solid_fill(&half);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVERLAY, srcImage, mask, dstImage, 0, 0, 0, 0, c.x, c.y, c.width,
                                 c.height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.width * c.height);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(srcImage);
    pixman_image_unref(dstImage);
}

void LiveArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"face", "opacity", "dstAlpha"});
    for (int face : {0, 1})
        for (int opacity : {255, 128})
            for (int alpha : {0, 1}) b->Args({face, opacity, alpha});
}

BENCHMARK(BM_LiveBlit)->Apply(LiveArguments);
BENCHMARK(BM_PixmanOverlay)->Apply(LiveArguments);

// The cost of a row call: 1080 pixels as one column (1080 kernel calls of
// one pixel) against one row (one call of 1080 pixels).
void BM_LiveBlitRowCalls(benchmark::State& state) {
    InitPixelLibrary();
    const bool column = state.range(0) != 0;
    const int width = column ? 1 : 1080, height = column ? 1080 : 1;
    BenchPicture dst(kScreenWidth, kScreenHeight);
    dst.FillBackground();
    BenchPicture src(width, height);
    src.FillFigure();
    const PixelRect clip{0, 0, kScreenWidth, kScreenHeight};
    const PixelRect rect{0, 0, width, height};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            StretchBltDriver(dst.View(), clip, rect, src.View(), rect, kBlendLayerOverlay, 255, 0, FilterNearest));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1080);
}

BENCHMARK(BM_LiveBlitRowCalls)->ArgName("column")->Arg(1)->Arg(0);

}  // namespace
