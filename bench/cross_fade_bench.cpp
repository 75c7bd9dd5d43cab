// The cross-fade and the shading-off blur on whole frames.
//
// Cross-fade Draw over 1920 x 1080 pictures of varied content, plain and
// through a rule (softness 16, level 128), on one worker and on the
// machine's worker count. Anchor: pixman compositing the new frame (opaque)
// OVER a copy of the old one through a solid mask of alpha 128, the same
// interpolation per pixel. Shading-off: one 11 x 11 box pass over a
// 1931 x 1091 work picture (portable and SSE2, one worker and all) and the
// whole mode-0 build (19 passes); anchor memcpy of the same work picture.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/pixel_pictures.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/transitions/sf_shading_off_fade.h"
#include "image/alpha_map.h"
#include "image/blend_tables.h"
#include "image/klib_bg.h"
#include "kernel/cpu.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Makes one opaque-format frame from the shared background; the inverted form gives a fade two
// frames that differ strongly at each pixel.
ref_ptr<IKBg> Picture(bool inverted) {
    // The blend tables are set up once, on the first call, before any picture is made or drawn.
    static const bool tables = (InitBlendTables(), true);
    (void)tables;
    ref_ptr<IKBg> picture = ref_ptr<KLibBg>::New();
    picture->Create(kWidth, kHeight, false, false);
    BenchPicture background(kWidth, kHeight);
    background.FillBackground();
    std::uint32_t* out = picture->GetPixels();
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const std::uint32_t ground = background.Pixels()[i];
        // The product wraps at 32 bits and its top five bits, 0 to 31, are flipped into the low
        // bits of blue, so neighbouring pixels differ: i = 1 gives 19, i = 2 gives 7. The
        // inversion covers all 32 bits, the top byte included.
        out[i] = (inverted ? ~ground : ground) ^ static_cast<std::uint32_t>(i * 2654435761u >> 27);
    }
    return picture;
}

// The members are built in the order they are declared. The benchmarks share old, current and rule
// as input and must leave them unchanged; target is the one to draw into.
struct Scene {
    ref_ptr<IKBg> old = Picture(false);
    ref_ptr<IKBg> current = Picture(true);
    ref_ptr<IKBg> target = Picture(false);
    ref_ptr<IKAlphaMap> rule = [] {
        ref_ptr<IKAlphaMap> map = ref_ptr<KLibAlphaMap>::New();
        map->Create(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                map->GetPixels()[y * kWidth + x] = static_cast<std::uint8_t>((x / 8 + y / 4) * 7);
        return map;
    }();
};

// Built on the first call and kept until exit. Callers fetch it ahead of their loops, so building
// it is never timed.
Scene& SharedScene() {
    static Scene scene;
    return scene;
}

// Arguments: rule form (0, 1), workers (0: the machine's count).
void BM_CrossFadeDraw(benchmark::State& state) {
    Scene& scene = SharedScene();
    const bool withRule = state.range(0) != 0;
    // The option belongs to the whole process, so it is set before the fade is made and put back
    // to auto at the end; otherwise the benchmarks after this one would inherit the worker count.
    GetCPU().SetOption("thread_num", state.range(1) == 0 ? "auto" : std::to_string(state.range(1)));
    ref_ptr<SfCrossFade> fade = withRule ? ref_ptr<SfCrossFade>::New(scene.rule.Get(), 16, false, nullptr, 0)
                                         : ref_ptr<SfCrossFade>::New(0);
    fade->Begin(1000, scene.old.Get());
    // A single step outside the loop fixes the level, so every Draw does the same work. The level
    // has to match the 128 of pixman's mask for the two to be comparable; the level counter below
    // shows what the step really gave.
    fade->Step(1000, 498, scene.current.Get());  // level 128
    const KLibRect clip{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        fade->Draw(scene.target.Get(), &clip, scene.current.Get());
        benchmark::ClobberMemory();
    }
    fade->End();
    // Read before the option goes back to auto, so the counter holds the number this run used.
    state.counters["workers"] = GetCPU().GetThreadNum();
    state.counters["level"] = fade->GetLevel();
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    GetCPU().SetOption("thread_num", "auto");
}

void BM_PixmanOverSolidMask(benchmark::State& state) {
    Scene& scene = SharedScene();
    // pixman blends in place, so it gets a copy of the old frame and the shared scene stays as it
    // was.
    std::vector<std::uint32_t> copy(scene.old->GetPixels(), scene.old->GetPixels() + kWidth * kHeight);
    std::vector<std::uint32_t> source(scene.current->GetPixels(), scene.current->GetPixels() + kWidth * kHeight);
    // The inverted frame's top byte need not be 255, and OVER would take it for alpha; setting it
    // makes the mask the only source of transparency.
    for (auto& pixel : source) pixel |= 0xFF000000u;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, copy.data(), kWidth * 4);
    const pixman_color_t alpha{0, 0, 0, static_cast<std::uint16_t>(128 * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Arguments: the worker count (0: the machine's), SSE2 allowed.
void BM_BoxBlur11Pass(benchmark::State& state) {
    Scene& scene = SharedScene();
    GetCPU().SetOption("thread_num", state.range(0) == 0 ? "auto" : std::to_string(state.range(0)));
    GetCPU().SetOption("enable_sse", state.range(1) ? "true" : "false");
    ref_ptr<IKBg> source = SfShadingOffFade::CreateWorkPicture(kWidth, kHeight);
    ref_ptr<IKBg> destination = SfShadingOffFade::CreateWorkPicture(kWidth, kHeight);
    // An 11 x 11 box reaches 5 pixels to each side. Placing the frame at 5, 5 leaves a margin of 5
    // at the left and top and 6 at the right and bottom. The margin is filled from the frame, so
    // ExtendEdges has to follow the Blt.
    source->Blt(scene.old.Get(), 5, 5, 255, nullptr, nullptr, nullptr, kBltNormal);
    SfShadingOffFade::ExtendEdges(source.Get());
    for (auto _ : state) {
        SfShadingOffFade::BoxBlur11(destination.Get(), source.Get());
        benchmark::ClobberMemory();
    }
    // Counts the whole work picture with its margins, 1931 * 1091 * 4 = 8,426,884 bytes a pass,
    // the same as the memcpy anchor.
    state.SetBytesProcessed(state.iterations() * (kWidth + 11) * (kHeight + 11) * 4);
    GetCPU().SetOption("thread_num", "auto");
    GetCPU().SetOption("enable_sse", "true");
}

// Argument: the worker count (0: the machine's).
void BM_ShadingOffBuildMode0(benchmark::State& state) {
    Scene& scene = SharedScene();
    GetCPU().SetOption("thread_num", state.range(0) == 0 ? "auto" : std::to_string(state.range(0)));
    ref_ptr<SfShadingOffFade> fade = ref_ptr<SfShadingOffFade>::New(0, false);
    for (auto _ : state) {
        // The fade object is reused, and each Restart builds the blurred pictures anew from the
        // same two frames.
        fade->Restart(1000, scene.old.Get(), scene.current.Get());
        benchmark::DoNotOptimize(fade->GetBlurList().data());
    }
    fade->End();
    GetCPU().SetOption("thread_num", "auto");
}

void BM_MemcpyWorkPicture(benchmark::State& state) {
    const std::size_t count = std::size_t(kWidth + 11) * (kHeight + 11);
    std::vector<std::uint32_t> source(count, 0x12345678), destination(count);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), count * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(count) * 4);
}

}  // namespace

// Real time is needed because work done on other threads does not show in the main thread's
// processor time, and rates taken from that would come out too high. Each form runs with one
// worker first, then with the machine's count.
BENCHMARK(BM_CrossFadeDraw)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanOverSolidMask)->Unit(benchmark::kMillisecond);
// Four runs: one worker and all of them, each with SSE2 and then with the portable code.
BENCHMARK(BM_BoxBlur11Pass)
    ->ArgNames({"workers", "sse"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ShadingOffBuildMode0)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyWorkPicture)->Unit(benchmark::kMillisecond);
