// One frame of a presented page through the real root job and frame target:
// the sample's first story page as the build packs it in "data.kac" (the
// 1920 x 1080 "bg_school", "hana" standing in "制服" with face 1, the game's
// message window with its name plate "花子" and a text of 40 characters
// revealing at the message speed).
//   (a) a reveal frame: the clock moves on one frame (16 ms), so one or two
//       characters' fades advance (a small dirty area); when the text is all
//       shown it is set again, outside the timing;
//   (b) a full redraw: the background invalidated, so the whole frame is
//       drawn again.
// Each runs with the pixel library's SIMD tiers as installed and forced off
// (feature word 0). The anchor is memcpy of one 1920 x 1080 x 4 frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

#include "bench/frame_anchor.h"
#include "bench/scoped_feature_word.h"
#include "data/cdb_node.h"
#include "data/stream_mng.h"
#include "engine/builtin_class_table.h"
#include "image/bg.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/app.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/log_file.h"
#include "kernel/logical_screen.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/writable_folders.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/simd_selection.h"
#include "platform/desktop/process.h"
#include "platform/fonts/font_service.h"
#include "scenario/scenario.h"
#include "scenario/scenario_player.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/picture/stx_file.h"
#include "sprite/picture/stx_sprite.h"
#include "tests/engine/sample_font_sets.h"
#include "tests/engine/sample_mounts.h"
#include "tests/fixtures/manual_clock.h"
#include "ui/text_window.h"

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::uint32_t kFrameMs = 16;
constexpr std::int32_t kTextWindowKey = 100;

// 40 characters, as a page of the sample's length.
constexpr char kPageText[] = "おはよう、太郎くん。今日もいい天気だね。放課後は公園へ行こうよ。桜が満開なんだって。";

struct PageScene {
    PageScene() {
        InstallEngineBuiltinClasses();
        CreateInterfaceMng();
        mng = GetInterfaceMng();
        platform::SetFontBackend(platform::FontBackend::System);
        SetLogicalScreenSizeForTesting(KLibSize{kWidth, kHeight});
        folders.SetNames("maker", "bench");
        folders.SetBaseKind(folders.GetDefaultKind(), nullptr);
        SetCurrentSpecialFolderSource([this] { return &folders; });

        root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{kWidth, kHeight};
        root->SetFrameSize(&size);
        mng->RegisterInstance(IID_KLibRootJob, root.Get());
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
        mng->CreateInstance(CLSID_KLibBgMng, pictures.GetOutAddress());
        mng->RegisterInstance(IID_IKBgMng, pictures.Get());
        MakeFontMaker();
        MountSample();

        player = ref_ptr<KLibScenario>::New();
        if (FAILED(player->Init(system.Get(), false))) std::fputs("page_frame: the sample's player fails\n", stderr);
        player->DefaultConfig();
        SetScenarioPlayerForTests(player.Get());
        RegisterSampleFontSets(*maker, *system, LoadBg("parts/font/heart32.png", 5).Get());

        background = MakeBackground();
        root->AddChild(background.Get(), 0);
        stand = MakeStand();
        if (stand) root->AddChild(stand.Get(), 10);
        window = ref_ptr<AVG_TextWindow>::New(nullptr);
        root->AddChild(window.Get(), kTextWindowKey);
        StartText();
        Frames(20);
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock->now += kFrameMs;
            root->RunFrame();
        }
    }

    // Frames until the text is all shown (at most a minute of them).
    void FinishText() {
        for (int i = 0; i < 3750 && window->IsBusy(); ++i) Frames(1);
    }

    // The page's speaker and text, revealing from the first character.
    void StartText() {
        window->ClearText();
        window->SetSpeaker("花子", "山田花子", "", 0);
        window->SetText(kPageText);
        window->SetState("text_effect");
    }

    ref_ptr<KLibSpriteBg> MakeBackground() {
        ref_ptr<KLibSpriteBg> sprite;
        CreateSpriteBg(sprite);
        sprite->SetBg(LoadBg("pic/bg_school", 5).Get());
        return sprite;
    }

    ref_ptr<KLibStxSprite> MakeStand() {
        file = ref_ptr<KLibStxFile>::New();
        if (FAILED(file->Open(OpenStreamByPath("pic/hana.stx").Get()))) return {};
        auto sprite = ref_ptr<KLibStxSprite>::New();
        sprite->SetStxFile(file.Get());
        sprite->SetStand("制服", 1, 0, 0);
        return sprite;
    }

    // The engine's two default font sets, as the application's start-up
    // makes them.
    void MakeFontMaker() {
        mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress());
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        KLibIfSingleton<IKFontMaker>::Set(maker.Get(), IID_IKFontMaker);
        FontStyle style;
        style.flags = kFontText;
        style.textColor = style.textColor2 = 0xFFFFFFFFu;
        for (const auto& [set, size] : {std::pair{&kDefaultFontSetLarge, 32}, std::pair{&kDefaultFontSetSmall, 20}}) {
            ref_ptr<IKFont> font;
            mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress());
            if (!font) continue;
            font->Create(size, "ＭＳ Ｐゴシック", 4);
            maker->SetFontSet(set, font.Get(), &style);
        }
    }

    // The start-up's mounts of "data.kac" beside the benchmark.
    void MountSample() {
        const std::string archive = platform::ExecutableFolder() + "/data.kac";
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        if (streams) {
            streams->AddArchive("pic", archive.c_str());
            streams->AddArchive("parts", (archive + "/parts/").c_str());
        }
        MountSampleArchive(*system, archive);
        system->SetString("app/name", "bench");
        system->SetLong("global_savedata/init", 1);
        system->SetLong("app/displaysetting/width", kWidth);
    }

    IKInterfaceMng* mng = nullptr;
    KLibSpecialFolder folders;
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(10000u);
    ref_ptr<KLibRootJob> root;
    ref_ptr<IKBgMng> pictures;
    ref_ptr<IKFontMaker> maker;
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    ref_ptr<KLibScenario> player;
    ref_ptr<KLibSpriteBg> background;
    ref_ptr<KLibStxFile> file;
    ref_ptr<KLibStxSprite> stand;
    ref_ptr<AVG_TextWindow> window;
};

// Made once; the process ends with it.
PageScene& Scene() {
    static PageScene* scene = new PageScene();
    return *scene;
}

void BM_RevealFrame(benchmark::State& state) {
    PageScene& scene = Scene();
    const ScopedFeatureWord word(state.range(0) != 0);
    scene.FinishText();
    scene.StartText();
    long restarts = 0;
    for (auto _ : state) {
        scene.Frames(1);
        if (!scene.window->IsBusy()) {
            state.PauseTiming();
            scene.StartText();
            ++restarts;
            state.ResumeTiming();
        }
    }
    state.counters["text_restarts"] = static_cast<double>(restarts);
    state.counters["stand"] = scene.stand ? 1.0 : 0.0;
}

void BM_FullRedraw(benchmark::State& state) {
    PageScene& scene = Scene();
    const ScopedFeatureWord word(state.range(0) != 0);
    scene.FinishText();
    for (auto _ : state) {
        scene.background->Invalidate();
        scene.root->RunFrame();
    }
}

void BM_MemcpyFrame(benchmark::State& state) { RunFrameMemcpy(state, kWidth, kHeight); }

BENCHMARK(BM_RevealFrame)->ArgName("simd")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedraw)->ArgName("simd")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
