// The scaled blit: StretchBltDriver copying (method 0, nearest and
// bilinear) and laying a premultiplied picture over (method 11, bilinear)
// onto a destination without alpha, enlarging 960 x 540 to 1920 x 1080,
// reducing 1920 x 1080 to 1280 x 720 (destination rows sharing source rows),
// to 640 x 360 (each destination row its own two source rows, every sample
// on a whole pixel) and to 630 x 354 (the same off whole pixels). Anchor:
// pixman with a scale transform, the matching filter, and the source or over
// operator.
#include <pixman.h>

#include <benchmark/benchmark.h>

#include "bench/pixel_pictures.h"
#include "pixel/pixel_library.h"
#include "pixel/rect_blt_driver.h"
#include "pixel/stretch_blt_driver.h"

namespace {

// Arguments: the request (0 copy nearest, 1 copy bilinear, 2 premultiplied
// over bilinear) and the direction (0 enlarge, 1 reduce by 1.5, 2 reduce by 3,
// 3 reduce by about 3.05).
struct ScaleCase {
    int method;
    bool bilinear;
    int srcWidth, srcHeight, dstWidth, dstHeight;

    explicit ScaleCase(const benchmark::State& state)
        : method(state.range(0) == 2 ? kBlendPremulAlpha : kBlendCopy), bilinear(state.range(0) != 0),
          srcWidth(state.range(1) ? 1920 : 960), srcHeight(state.range(1) ? 1080 : 540),
          dstWidth(kDestinationWidths[state.range(1)]), dstHeight(kDestinationWidths[state.range(1)] * 9 / 16) {}

    static constexpr int kDestinationWidths[] = {1920, 1280, 640, 630};
};

void BM_Stretch(benchmark::State& state) {
    InitPixelLibrary();
    const ScaleCase c(state);
    BenchPicture src(c.srcWidth, c.srcHeight);
    src.FillFigure(c.method == kBlendPremulAlpha);
    BenchPicture dst(c.dstWidth, c.dstHeight);
    dst.FillBackground();
    const PixelRect whole{0, 0, c.dstWidth, c.dstHeight};
    const PixelRect srcRect{0, 0, c.srcWidth, c.srcHeight};
    for (auto _ : state) {
        benchmark::DoNotOptimize(StretchBltDriver(dst.View(), whole, whole, src.View(), srcRect, c.method, 255, 0,
                                                  c.bilinear ? FilterBilinear : FilterNearest));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.dstWidth * c.dstHeight);
}

void BM_PixmanScale(benchmark::State& state) {
    const ScaleCase c(state);
    BenchPicture src(c.srcWidth, c.srcHeight);
    src.FillFigure(true);
    BenchPicture dst(c.dstWidth, c.dstHeight);
    dst.FillBackground();
    pixman_image_t* srcImage =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, c.srcWidth, c.srcHeight, src.Pixels(), c.srcWidth * 4);
    pixman_image_t* dstImage =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, c.dstWidth, c.dstHeight, dst.Pixels(), c.dstWidth * 4);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(static_cast<double>(c.srcWidth) / c.dstWidth),
                                pixman_double_to_fixed(static_cast<double>(c.srcHeight) / c.dstHeight));
    pixman_image_set_transform(srcImage, &scale);
    pixman_image_set_filter(srcImage, c.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    const pixman_op_t op = c.method == kBlendPremulAlpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    for (auto _ : state) {
        pixman_image_composite32(op, srcImage, nullptr, dstImage, 0, 0, 0, 0, 0, 0, c.dstWidth, c.dstHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.dstWidth * c.dstHeight);
    pixman_image_unref(srcImage);
    pixman_image_unref(dstImage);
}

void ScaleArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"request", "reduce"});
    for (int request : {0, 1, 2})
        for (int reduce : {0, 1, 2, 3}) b->Args({request, reduce});
}

BENCHMARK(BM_Stretch)->Apply(ScaleArguments);
BENCHMARK(BM_PixmanScale)->Apply(ScaleArguments);

}  // namespace
