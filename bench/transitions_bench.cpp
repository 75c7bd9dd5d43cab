// The transition plug-ins' Draw on 1920 x 1080 pictures (a photograph-like
// background and a figure scene), one full-screen clip rectangle, one
// thread, in mid-transition states: the block fade (size 10, 20736 blocks,
// plain and spinning) and its Restart, the raster fade, the white-out and
// white-in in their complex form, the rotate fade with both pictures
// spinning at scale 1.5, the zoom fade at scale 1.5. Anchors in the same
// binary: memcpy of one frame; pixman doing the white-in's passes (a copy
// and two ADD composites through a constant mask), the zoom's scaled
// pictures (bilinear, the second through a constant mask), and the spinning
// blocks' and the rotate fade's quads (BM_Pixman<Name> beside BM_<Name>: one
// composite per quad, nearest pixel, affine transform). pixman works on
// premultiplied pixels: the work is alike, the arithmetic is not. Each
// result also reports its share of a 16.7 ms frame, and each Draw a frame's
// memcpy timed right after it with the Draw's time over it (x_memcpy).
#include <benchmark/benchmark.h>
#include <pixman.h>


#include "bench/engine_pictures.h"
#include "bench/fader_scene.h"
#include "bench/frame_anchor.h"
#include "bench/frame_share.h"
#include "bench/pixel_pictures.h"
#include "bench/pixman_quads.h"
#include "director/transitions/fade_math.h"
#include "director/transitions/sf_block_fade.h"
#include "director/transitions/sf_raster_fade.h"
#include "director/transitions/sf_rotate_fade.h"
#include "director/transitions/sf_saturation.h"
#include "director/transitions/sf_zoom_fade.h"
#include "kernel/logical_screen.h"
#include "platform/system/clock.h"
#include "platform/system/random15.h"

namespace {

constexpr int kWidth = kFaderWidth;
constexpr int kHeight = kFaderHeight;

FaderPictures& SharedScene() {
    static FaderPictures scene;
    return scene;
}

// Draw of the plug-in after the host's start and a step to `elapsed`.
void RunDraw(benchmark::State& state, IKFaderPlugin& plugin, std::uint32_t total, std::uint32_t elapsed) {
    RunFaderDraw(state, SharedScene(), plugin, total, elapsed);
}

void BM_Memcpy(benchmark::State& state) { RunFrameMemcpy(state, kWidth, kHeight); }

// Argument: spinning blocks (0, 1). Half way through a downward sweep.
void BM_BlockFadeDraw(benchmark::State& state) {
    platform::SeedRandom15(1);
    auto* fade = new SfBlockFade(10, 100, 60, 0.5, state.range(0) != 0, "down");
    RunDraw(state, *fade, 1000, 500);
}

// pixman drawing the spinning blocks' frame: the new picture copied, then
// each block still showing, in the plug-in's order, as its own composite.
// The quads are the plug-in's own after the same start and steps: the
// block's rectangle of the old picture onto the four corners it was turned
// and moved to, at its opacity.
void BM_PixmanBlockFadeDraw(benchmark::State& state) {
    FaderPictures& scene = SharedScene();
    platform::SeedRandom15(1);
    ref_ptr<SfBlockFade> fade = ref_ptr<SfBlockFade>::New(10, 100, 60, 0.5, true, "down");
    StepFaderTo(scene, *fade, 1000, 500);
    const KLibRect screen{0, 0, kWidth, kHeight};
    PixmanQuadRun run;
    run.Add({run.Own(PixmanPictureOf(*scene.current)), nullptr, screen, PIXMAN_OP_SRC});
    const int size = fade->GetBlockWidth();
    for (const SfBlockFade::Block& block : fade->GetBlocks()) {
        KLibRect piece{block.x, block.y, block.x + size, block.y + size};
        if (!RectIntersect(piece, piece, screen)) continue;
        run.AddQuad(*scene.old, piece, block.drawn, block.alpha, screen);
    }
    RunPixmanQuadFrame(state, run, *scene.target);
    fade->End();
}

void BM_BlockFadeRestart(benchmark::State& state) {
    FaderPictures& scene = SharedScene();
    ref_ptr<SfBlockFade> fade = ref_ptr<SfBlockFade>::New(10, 100, 60, 0.5, false, "down");
    fade->Begin(1000, scene.old.Get());
    for (auto _ : state) {
        fade->Restart(1000, scene.old.Get(), scene.current.Get());
        benchmark::DoNotOptimize(fade->GetBlocks().data());
    }
    state.counters["blocks"] = static_cast<double>(fade->GetBlocks().size());
}

// 400 ms of 1000: both waves running, the flash rising.
void BM_RasterFadeDraw(benchmark::State& state) {
    RunDraw(state, *new SfRasterFade(1500, 150, 500, kWidth), 1000, 400);
}

// Argument: 0 white-out at 800 ms, 1 white-in at 200 ms (both phases
// running), complex form.
void BM_SaturationDraw(benchmark::State& state) {
    if (state.range(0) == 0)
        RunDraw(state, *new SfSaturationWO("complex"), 1000, 800);
    else
        RunDraw(state, *new SfSaturationWI("complex"), 1000, 200);
}

pixman_image_t* ConstantMask(int alpha) {
    const pixman_color_t colour{0, 0, 0, static_cast<std::uint16_t>(alpha * 257)};
    return pixman_image_create_solid_fill(&colour);
}

// The white-in's passes: copy the current picture, add the old one and the
// current one at two levels.
void BM_PixmanSaturation(benchmark::State& state) {
    FaderPictures& scene = SharedScene();
    pixman_image_t* old = PixmanPictureOf(*scene.old);
    pixman_image_t* current = PixmanPictureOf(*scene.current);
    pixman_image_t* target = PixmanPictureOf(*scene.target);
    pixman_image_t* phase = ConstantMask(120);
    pixman_image_t* main = ConstantMask(230);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, current, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_composite32(PIXMAN_OP_ADD, old, phase, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_composite32(PIXMAN_OP_ADD, current, main, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    ReportFrameShare(state, platform::PerformanceCounter() - start);
    for (pixman_image_t* image : {old, current, target, phase, main}) pixman_image_unref(image);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Flags 0x33 at progress 0.293: the new picture at scale 1.5 (and turned),
// the old one turned and grown.
void BM_RotateFadeDraw(benchmark::State& state) { RunDraw(state, *new SfRotateFade(0x33, 0.5f), 10000, 1592); }

// The corners the rotate fade turns a whole picture to: its corners about
// the screen's centre, turned by `angle`, scaled, rounded to pixels.
std::array<KLibPoint, 4> SpinningCornersForPixman(float angle, float scale) {
    const std::int32_t hw = kWidth / 2;
    const std::int32_t hh = kHeight / 2;
    const std::int32_t offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    const float cosine = fade::Cos(angle);
    const float sine = fade::Sin(angle);
    std::array<KLibPoint, 4> corners;
    for (int i = 0; i < 4; ++i) {
        const auto px = static_cast<float>(offsets[i][0]);
        const auto py = static_cast<float>(offsets[i][1]);
        corners[static_cast<std::size_t>(i)] = {
            TruncToInt32((px * cosine - py * sine) * scale + 0.5f + static_cast<float>(hw)),
            TruncToInt32((px * sine + py * cosine) * scale + 0.5f + static_cast<float>(hh))};
    }
    return corners;
}

// pixman drawing the rotate fade's frame: the old picture and then the new
// one, each whole, onto the corners its pose (the plug-in's, after the same
// steps) turns and scales it to, the new one at the pose's opacity.
void BM_PixmanRotateFadeDraw(benchmark::State& state) {
    FaderPictures& scene = SharedScene();
    ref_ptr<SfRotateFade> fade = ref_ptr<SfRotateFade>::New(0x33, 0.5f);
    StepFaderTo(scene, *fade, 10000, 1592);
    const SfRotateFade::Pose pose = fade->PoseOf(fade->GetProgress());
    const KLibRect screen{0, 0, kWidth, kHeight};
    PixmanQuadRun run;
    run.AddQuad(*scene.old, screen, SpinningCornersForPixman(pose.oldAngle, pose.oldScale).data(), 255, screen);
    run.AddQuad(*scene.current, screen, SpinningCornersForPixman(pose.newAngle, pose.newScale).data(),
                pose.newOpacity, screen);
    RunPixmanQuadFrame(state, run, *scene.target);
}

// Both views at scale 1.5, two pictures, half way.
void BM_ZoomFadeDraw(benchmark::State& state) {
    SetLogicalScreenSizeForTesting(KLibSize{kWidth, kHeight});
    FaderPictures& scene = SharedScene();
    SfZoomFade::PlaneView from;
    from.scaleX = from.scaleY = 1.5f;
    from.picture = scene.old;
    SfZoomFade::PlaneView to = from;
    to.picture = scene.current;
    RunDraw(state, *new SfZoomFade(from, to), 1000, 500);
}

// pixman scaling both pictures to 1.5 about the centre, bilinear, the
// second through a constant mask.
void BM_PixmanZoom(benchmark::State& state) {
    FaderPictures& scene = SharedScene();
    pixman_image_t* old = PixmanPictureOf(*scene.old);
    pixman_image_t* current = PixmanPictureOf(*scene.current);
    pixman_image_t* target = PixmanPictureOf(*scene.target);
    pixman_image_t* half = ConstantMask(127);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(1 / 1.5), pixman_double_to_fixed(1 / 1.5));
    for (pixman_image_t* image : {old, current}) {
        pixman_image_set_transform(image, &scale);
        pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    const int left = kWidth / 4;
    const int top = kHeight / 4;
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, old, nullptr, target, left, top, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_composite32(PIXMAN_OP_OVER, current, half, target, left, top, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    ReportFrameShare(state, platform::PerformanceCounter() - start);
    for (pixman_image_t* image : {old, current, target, half}) pixman_image_unref(image);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BlockFadeDraw)->ArgName("rotate")->Arg(0)->Arg(1);
BENCHMARK(BM_PixmanBlockFadeDraw)->ArgName("rotate")->Arg(1);
BENCHMARK(BM_BlockFadeRestart);
BENCHMARK(BM_RasterFadeDraw);
BENCHMARK(BM_SaturationDraw)->ArgName("whiteIn")->Arg(0)->Arg(1);
BENCHMARK(BM_PixmanSaturation);
BENCHMARK(BM_RotateFadeDraw);
BENCHMARK(BM_PixmanRotateFadeDraw);
BENCHMARK(BM_ZoomFadeDraw);
BENCHMARK(BM_PixmanZoom);

}  // namespace
