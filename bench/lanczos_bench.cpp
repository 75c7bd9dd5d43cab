// LanczosResize of a generated 1920 x 1080 picture to 1280 x 720 (r = 1.5,
// 7 x 7 taps), with the configured worker count and with one worker, the
// SSE2 rows on. Anchor: pixman's separable convolution over the same pixels
// (Lanczos-3 sampled at scale 1.5 on both axes, impulse reconstruction, 4
// subsample bits each way, a8r8g8b8 into x8r8g8b8 with PIXMAN_OP_SRC), run
// in the same row bands through the same ParallelFor, pixman being
// single-threaded.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <vector>

#include "bench/pixel_pictures.h"
#include "image/klib_bg.h"
#include "image/lanczos_blt.h"
#include "kernel/cpu.h"
#include "platform/system/parallel.h"

namespace {

constexpr int kSourceWidth = 1920, kSourceHeight = 1080;
constexpr int kTargetWidth = 1280, kTargetHeight = 720;

// A photograph-like background with a figure: ramps, texture and edges.
ref_ptr<KLibBg> SourcePicture() {
    auto picture = ref_ptr<KLibBg>::New();
    picture->Create(kSourceWidth, kSourceHeight, true, false);
    BenchPicture background(kSourceWidth, kSourceHeight);
    background.FillBackground();
    BenchPicture figure(kSourceWidth, kSourceHeight);
    figure.FillFigure();
    std::uint32_t* out = picture->GetPixels();
    for (int i = 0; i < kSourceWidth * kSourceHeight; ++i)
        out[i] = (figure.Pixels()[i] >> 24) > 128 ? figure.Pixels()[i] : background.Pixels()[i];
    return picture;
}

std::int32_t WorkerCount(const benchmark::State& state) {
    return state.range(0) == 0 ? static_cast<std::int32_t>(GetCPU().GetThreadNum()) : 1;
}

void BM_LanczosResize(benchmark::State& state) {
    const ref_ptr<KLibBg> source = SourcePicture();
    auto target = ref_ptr<KLibBg>::New();
    target->Create(kTargetWidth, kTargetHeight, false, false);
    const LanczosSettings settings{WorkerCount(state), true};
    for (auto _ : state) {
        LanczosResizeWith(source.Get(), target.Get(), settings);
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = settings.workers;
    state.SetItemsProcessed(state.iterations() * kTargetWidth * kTargetHeight);
}

// pixman over the same bands: each band has source and destination images
// of its own, so no image is shared between threads.
class PixmanBands {
public:
    PixmanBands(KLibBg& source, KLibBg& target, std::int32_t bands) {
        int count = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &count, pixman_double_to_fixed(1.5), pixman_double_to_fixed(1.5), PIXMAN_KERNEL_IMPULSE,
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4);
        pixman_transform_t scale;
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(1.5), pixman_double_to_fixed(1.5));
        for (std::int32_t i = 0; i < bands; ++i) {
            const int top = static_cast<int>(std::int64_t{i} * kTargetHeight / bands);
            const int bottom = static_cast<int>(std::int64_t{i + 1} * kTargetHeight / bands);
            pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSourceWidth, kSourceHeight,
                                                            source.GetPixels(), kSourceWidth * 4);
            pixman_image_set_transform(from, &scale);
            pixman_image_set_filter(from, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
            pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTargetWidth, bottom - top,
                                                          target.GetPixels() + top * kTargetWidth, kTargetWidth * 4);
            m_bands.push_back({from, to, top, bottom - top});
        }
        std::free(params);
    }
    ~PixmanBands() {
        for (const Band& band : m_bands) {
            pixman_image_unref(band.from);
            pixman_image_unref(band.to);
        }
    }
    PixmanBands(const PixmanBands&) = delete;
    PixmanBands& operator=(const PixmanBands&) = delete;

    void Run() const {
        platform::ParallelFor(m_bands.size(), [this](std::size_t i) {
            const Band& band = m_bands[i];
            pixman_image_composite32(PIXMAN_OP_SRC, band.from, nullptr, band.to, 0, band.top, 0, 0, 0, 0,
                                     kTargetWidth, band.rows);
        });
    }

private:
    struct Band {
        pixman_image_t* from;
        pixman_image_t* to;
        int top;
        int rows;
    };
    std::vector<Band> m_bands;
};

void BM_PixmanSeparableLanczos(benchmark::State& state) {
    const ref_ptr<KLibBg> source = SourcePicture();
    auto target = ref_ptr<KLibBg>::New();
    target->Create(kTargetWidth, kTargetHeight, false, false);
    const std::int32_t workers = WorkerCount(state);
    const PixmanBands bands(*source, *target, workers);
    for (auto _ : state) {
        bands.Run();
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = workers;
    state.SetItemsProcessed(state.iterations() * kTargetWidth * kTargetHeight);
}

// Argument 0: the configured worker count; 1: one worker.
BENCHMARK(BM_LanczosResize)->ArgName("one_worker")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanSeparableLanczos)
    ->ArgName("one_worker")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
