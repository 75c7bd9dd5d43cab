// The panel, strip and sparkle wipes' Draw on 1920 x 1080 pictures (a
// photograph-like background and a figure scene), one full-screen clip
// rectangle, one thread, in mid-transition states: the panel fade (40
// panels turning and growing), the strip wipe "right" (1920 one-column
// strips with a screen-wide soft edge) and "down" (1080 one-row strips), the
// strip layout (Restart), and the sparkle wipe "right" with a 200-pixel band
// picture and the default particles (10 per 100 pixels, 0.1 of the time).
// Anchors in the same binary: memcpy of one frame, and beside each Draw a
// frame's memcpy timed right after it with the Draw's time over it
// (x_memcpy); pixman drawing the panel fade's quads beside it
// (BM_PixmanPanelFadeDraw: one composite per panel, nearest pixel, affine
// transform). Each result also reports its share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/engine_pictures.h"
#include "bench/fader_scene.h"
#include "bench/frame_anchor.h"
#include "bench/frame_share.h"
#include "bench/pixel_pictures.h"
#include "bench/pixman_quads.h"
#include "director/transitions/kira_wipe.h"
#include "director/transitions/sf_panel_fade.h"
#include "director/transitions/sf_wipe.h"
#include "engine/builtin_class_table.h"
#include "kernel/builtin_classes.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "platform/system/random15.h"
#include "tests/fixtures/stub_bg_mng.h"

namespace {

constexpr int kWidth = kFaderWidth;
constexpr int kHeight = kFaderHeight;

// A picture with alpha whose opacity falls from the middle to the sides.
ref_ptr<IKBg> Glow(int width, int height, std::uint32_t colour) {
    ref_ptr<IKBg> picture = NewEnginePicture(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = std::abs(2 * x - width) * 255 / width;
            const auto alpha = static_cast<std::uint32_t>(255 - dx);
            picture->GetLines()[y][x] = alpha << 24 | colour;
        }
    return picture;
}

// Serves the band and particle pictures by name.
class BenchPictures final : public StubBgMng {
public:
    HRESULT Load(const char* name, IKBg** out, std::int32_t) override {
        const auto found = files.find(name ? name : "");
        if (!out || found == files.end()) return E_FAIL;
        return found->second.CopyTo(out);
    }
    std::map<std::string, ref_ptr<IKBg>> files;
};

struct Scene {
    Scene() {
        SetBuiltinClassTable(&EngineBuiltinClassTable());
        CreateInterfaceMng();
        SetLogicalScreenSizeForTesting(KLibSize{kWidth, kHeight});
        pictures->files["band"] = Glow(200, kHeight, 0xFFF0C0);
        pictures->files["kira1"] = Glow(32, 32, 0xFFFFFF);
        pictures->files["kira2"] = Glow(24, 24, 0xC0E0FF);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
    }
    FaderPictures frames;
    ref_ptr<BenchPictures> pictures = ref_ptr<BenchPictures>::New();
};

Scene& SharedScene() {
    static Scene scene;
    return scene;
}

// Draw of the plug-in after the host's start and steps up to `elapsed`
// (every 16 ms, as frames come, so particles are spawned as in a run).
void RunDraw(benchmark::State& state, IKFaderPlugin& plugin, std::uint32_t total, std::uint32_t elapsed) {
    RunFaderDraw(state, SharedScene().frames, plugin, total, elapsed, 16);
}

void BM_Memcpy(benchmark::State& state) { RunFrameMemcpy(state, kWidth, kHeight); }

// Pattern 0 at 400 ms of 1000: most panels turning, growing and fading.
void BM_PanelFadeDraw(benchmark::State& state) { RunDraw(state, *new SfPanelFade(0), 1000, 400); }

// pixman drawing the panel fade's frame: the new picture copied, then each
// panel still showing, in the plug-in's order (latest start first), as its
// own composite. The quads are the plug-in's own after the same start and
// steps: the panel's square of the canvas (the old picture centred on a
// whole number of panels) onto the four corners it was turned and grown to,
// at its opacity.
void BM_PixmanPanelFadeDraw(benchmark::State& state) {
    FaderPictures& scene = SharedScene().frames;
    ref_ptr<SfPanelFade> fade = ref_ptr<SfPanelFade>::New(0);
    StepFaderTo(scene, *fade, 1000, 400, 16);
    const KLibRect screen{0, 0, kWidth, kHeight};
    PixmanQuadRun run;
    run.Add({run.Own(PixmanPictureOf(*scene.current)), nullptr, screen, PIXMAN_OP_SRC});
    if (IKBg* canvas = fade->GetCanvas())
        for (const SfPanelFade::Panel& panel : fade->GetPanels()) {
            const KLibRect piece{panel.source[0].x, panel.source[0].y, panel.source[3].x, panel.source[3].y};
            run.AddQuad(*canvas, piece, panel.drawn, panel.alpha, screen);
        }
    RunPixmanQuadFrame(state, run, *scene.target);
}

// Argument: 0 "right" (1920 column strips), 1 "down" (1080 row strips); the
// soft edge as wide as the screen, half way.
void BM_WipeDraw(benchmark::State& state) {
    const bool down = state.range(0) != 0;
    RunDraw(state, *new SfWipe(kWidth, down ? "down" : "right", 0, 0), 1000, 500);
}

void BM_WipeRestart(benchmark::State& state) {
    FaderPictures& scene = SharedScene().frames;
    ref_ptr<SfWipe> wipe = ref_ptr<SfWipe>::New(kWidth, "right", 0, 0);
    wipe->Begin(1000, scene.old.Get());
    for (auto _ : state) {
        wipe->Restart(1000, scene.old.Get(), scene.current.Get());
        benchmark::DoNotOptimize(wipe->GetStrips().data());
    }
    state.counters["strips"] = static_cast<double>(wipe->GetStrips().size());
}

// "right" with the band and the selection's default particles, half way.
void BM_KiraWipeDraw(benchmark::State& state) {
    platform::SeedRandom15(1);
    auto* wipe = new KiraWipe("right", "band", "kira1,kira2", 10, "1.0,1.0", 0.1, 1.0, 0, 8, "normal", kWidth, false);
    RunDraw(state, *wipe, 1000, 450);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_PanelFadeDraw);
BENCHMARK(BM_PixmanPanelFadeDraw);
BENCHMARK(BM_WipeDraw)->ArgName("down")->Arg(0)->Arg(1);
BENCHMARK(BM_WipeRestart);
BENCHMARK(BM_KiraWipeDraw);

}  // namespace
