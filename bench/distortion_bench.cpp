// The wave distortion's plug-in on a 1920 x 1080 picture with steps of 100
// (21 x 12 points, 20 x 11 cells), one thread, mid-animation: Draw at
// opacity 200 (every cell mapped, then the plain picture over it) into one
// full-screen area, and at 255 (the cells alone), and Update moving the 252
// points. Anchor in the same binary: memcpy of one frame, and beside each
// Draw a frame's memcpy timed right after it (x_memcpy: the Draw's time
// over it). Each result also reports its share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/engine_pictures.h"
#include "bench/frame_anchor.h"
#include "bench/frame_share.h"
#include "bench/pixel_pictures.h"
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
BENCHMARK(BM_DistortionUpdate)->Unit(benchmark::kMicrosecond);
