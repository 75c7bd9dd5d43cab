// The wave distortion's plug-in on a 1920 x 1080 picture with steps of 100
// (21 x 12 points, 20 x 11 cells), one thread, mid-animation: Draw at
// opacity 200 (every cell mapped, then the plain picture over it) into one
// full-screen area, and at 255 (the cells alone), and Update moving the 252
// points. Anchor in the same binary: memcpy of one frame, and beside each
// Draw a frame's memcpy timed right after it (x_memcpy: the Draw's time
// over it); beside each Draw, pixman drawing the same frame
// (BM_PixmanDistortionDraw: one composite per cell, nearest pixel, affine
// transform, and the same overlay bands). Each result also reports its
// share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/engine_pictures.h"
#include "bench/frame_anchor.h"
#include "bench/frame_share.h"
#include "bench/pixel_pictures.h"
#include "bench/pixman_quads.h"
#include "director/effects/effect_distortion.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"
#include "platform/system/random15.h"
#include "tests/fixtures/manual_clock.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int32_t kStep = 100;

struct Distortion {
    explicit Distortion(std::uint8_t opacity = 200) {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        BenchPicture background(kWidth, kHeight);
        background.FillBackground();
        std::memcpy(source->GetPixels(), background.Pixels(), background.Bytes());
        platform::SeedRandom15(1);
        effector = ref_ptr<KLibEffectDistortion>::New(kStep, kStep, 1.0f, 1.0f);
        effector->GetDistortion()->Begin(effector.Get());
        effector->SetOpacity(opacity);
        // 4.2 s into the wave: the points are well off their places.
        clock->now += 4200;
        effector->GetDistortion()->Update(source.Get());
    }
    ~Distortion() {
        effector->GetDistortion()->End();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    KLibInterfaceMng scope;
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(1000u);
    ref_ptr<IKBg> source = NewEnginePicture(kWidth, kHeight);
    ref_ptr<IKBg> target = NewEnginePicture(kWidth, kHeight);
    ref_ptr<KLibEffectDistortion> effector;
};

void BM_Memcpy(benchmark::State& state) { RunFrameMemcpy(state, kWidth, kHeight); }

// Argument: the effector's opacity (255: the cells alone, no overlay).
void BM_DistortionDraw(benchmark::State& state) {
    Distortion distortion(static_cast<std::uint8_t>(state.range(0)));
    KLibEffectDistortion::DistortionPulugin& plugin = *distortion.effector->GetDistortion();
    const KLibRect area{0, 0, kWidth, kHeight};
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        plugin.Draw(distortion.target.Get(), &area, distortion.source.Get());
        benchmark::ClobberMemory();
    }
    const std::int64_t elapsed = platform::PerformanceCounter() - start;
    ReportFrameShare(state, elapsed);
    ReportMemcpyRatio(state, elapsed, kWidth, kHeight);
    state.counters["cells"] = static_cast<double>((plugin.GetColumns() - 1) * (plugin.GetRows() - 1));
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

using DistortionPoint = KLibEffectDistortion::DistortionPulugin::GridPoint;

// A cell of the grid as pixman draws it: the cell's rectangle of the
// target filled from the source through the affine transform that takes its
// top-left, top-right and bottom-left corners to their displaced places (the
// bottom-right corner follows the parallelogram where the plug-in bends the
// cell to its own displaced place: the same pixels, a slightly different
// reading). Nearest pixel, copied as the plug-in copies at 255. The edges
// are not padded: pixman's fetch is a third faster without, and only the
// few samples the fourth corner of the parallelogram puts past the
// picture read black.
void AddPixmanCell(PixmanQuadRun& run, IKBg& source, const DistortionPoint* const* corners) {
    const std::array<KLibPoint, 3> cell{KLibPoint{corners[0]->x, corners[0]->y},
                                        KLibPoint{corners[1]->x, corners[1]->y},
                                        KLibPoint{corners[2]->x, corners[2]->y}};
    const std::array<double, 6> displaced{
        static_cast<double>(corners[0]->displacedX), static_cast<double>(corners[0]->displacedY),
        static_cast<double>(corners[1]->displacedX), static_cast<double>(corners[1]->displacedY),
        static_cast<double>(corners[2]->displacedX), static_cast<double>(corners[2]->displacedY)};
    pixman_transform_t transform;
    if (!PixmanAffineThrough(cell, displaced, &transform)) return;
    pixman_image_t* image = run.Own(PixmanPictureOf(source));
    pixman_image_set_transform(image, &transform);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    run.Add({image, nullptr, KLibRect{cell[0].x, cell[0].y, corners[3]->x, corners[3]->y}, PIXMAN_OP_SRC});
}

// Argument: the effector's opacity, as for BM_DistortionDraw. The cells are
// the plug-in's own grid after the same start and update, row by row; below
// 255 each row of cells is followed, as in the plug-in, by the plain picture
// over the rows above the next grid line at the remaining opacity.
void BM_PixmanDistortionDraw(benchmark::State& state) {
    const auto opacity = static_cast<std::uint8_t>(state.range(0));
    Distortion distortion(opacity);
    const KLibEffectDistortion::DistortionPulugin& plugin = *distortion.effector->GetDistortion();
    const auto& grid = plugin.GetGrid();
    const std::size_t columns = static_cast<std::size_t>(plugin.GetColumns());
    const std::size_t rows = static_cast<std::size_t>(plugin.GetRows());
    IKBg& source = *distortion.source;
    PixmanQuadRun run;
    pixman_image_t* plain = run.Own(PixmanPictureOf(source));
    std::int32_t overlaid = 0;
    const auto overlayAbove = [&](std::int32_t bottom) {
        if (opacity == 255 || bottom <= overlaid) return;
        run.Add({plain, run.MaskOf(static_cast<std::uint8_t>(255 - opacity)), KLibRect{0, overlaid, kWidth, bottom}});
        overlaid = bottom;
    };
    for (std::size_t row = 0; row + 1 < rows; ++row) {
        for (std::size_t column = 0; column + 1 < columns; ++column) {
            const std::size_t topLeft = row * columns + column;
            const DistortionPoint* corners[4] = {
                &grid[topLeft], &grid[topLeft + 1], &grid[topLeft + columns], &grid[topLeft + columns + 1]};
            AddPixmanCell(run, source, corners);
        }
        overlayAbove(grid[(row + 1) * columns].y);
    }
    overlayAbove(kHeight);
    RunPixmanQuadFrame(state, run, *distortion.target);
}

void BM_DistortionUpdate(benchmark::State& state) {
    Distortion distortion;
    KLibEffectDistortion::DistortionPulugin& plugin = *distortion.effector->GetDistortion();
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        ++distortion.clock->now;
        benchmark::DoNotOptimize(plugin.Update(distortion.source.Get()));
    }
    ReportFrameShare(state, platform::PerformanceCounter() - start);
    state.counters["points"] = static_cast<double>(plugin.GetGrid().size());
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistortionDraw)->Arg(200)->Arg(255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanDistortionDraw)->Arg(200)->Arg(255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistortionUpdate)->Unit(benchmark::kMicrosecond);
