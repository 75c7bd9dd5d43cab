// The transition benchmarks' scene: two 1920 x 1080 pictures to fade between
// (a photograph-like background and a figure scene over its negative) and a
// target, and the timed Draw of a fader plug-in in mid-transition, with a
// frame's memcpy timed right after it as its anchor.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/engine_pictures.h"
#include "bench/frame_anchor.h"
#include "bench/frame_share.h"
#include "bench/pixel_pictures.h"
#include "device/display.h"
#include "platform/system/clock.h"

constexpr int kFaderWidth = 1920;
constexpr int kFaderHeight = 1080;

// The background alone, or (figure) the figure over the background's negative.
inline ref_ptr<IKBg> FaderScenePicture(bool figure) {
    ref_ptr<IKBg> picture = NewEnginePicture(kFaderWidth, kFaderHeight);
    BenchPicture background(kFaderWidth, kFaderHeight);
    background.FillBackground();
    BenchPicture shape(kFaderWidth, kFaderHeight);
    shape.FillFigure();
    std::uint32_t* out = picture->GetPixels();
    for (int i = 0; i < kFaderWidth * kFaderHeight; ++i) {
        const std::uint32_t ground = figure ? ~background.Pixels()[i] : background.Pixels()[i];
        out[i] = ((shape.Pixels()[i] >> 24) > 128 && figure ? shape.Pixels()[i] : ground) & 0x00FFFFFFu;
    }
    return picture;
}

struct FaderPictures {
    ref_ptr<IKBg> old = FaderScenePicture(false);
    ref_ptr<IKBg> current = FaderScenePicture(true);
    ref_ptr<IKBg> target = NewEnginePicture(kFaderWidth, kFaderHeight);
};

// The host's start of the plug-in, a restart and steps up to `elapsed`:
// straight there when `frameStep` is 0, else every `frameStep` ms as frames
// come (so what a plug-in spawns per step is spawned as in a run).
inline void StepFaderTo(FaderPictures& scene, IKFaderPlugin& plugin, std::uint32_t total, std::uint32_t elapsed,
                        std::uint32_t frameStep = 0) {
    plugin.Begin(total, scene.old.Get());
    plugin.Step(total, 16, scene.current.Get());
    plugin.Restart(total, scene.old.Get(), scene.current.Get());
    if (frameStep > 0)
        for (std::uint32_t e = 0; e < elapsed; e += frameStep) plugin.Step(total, e, scene.current.Get());
    plugin.Step(total, elapsed, scene.current.Get());
}

// Times Draw of the plug-in (taken over: released at the end) after
// StepFaderTo.
inline void RunFaderDraw(benchmark::State& state, FaderPictures& scene, IKFaderPlugin& plugin, std::uint32_t total,
                         std::uint32_t elapsed, std::uint32_t frameStep = 0) {
    plugin.AddRef();
    StepFaderTo(scene, plugin, total, elapsed, frameStep);
    const KLibRect clip{0, 0, kFaderWidth, kFaderHeight};
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        plugin.Draw(scene.target.Get(), &clip, scene.current.Get());
        benchmark::ClobberMemory();
    }
    const std::int64_t drawTime = platform::PerformanceCounter() - start;
    ReportFrameShare(state, drawTime);
    ReportMemcpyRatio(state, drawTime, kFaderWidth, kFaderHeight);
    plugin.End();
    plugin.Release();
    state.SetItemsProcessed(state.iterations() * kFaderWidth * kFaderHeight);
}
