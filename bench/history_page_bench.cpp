// The history page list's two costs per entry.
//   (a) `AvgHistoryPageSprite::Realize` of an entry with a name and about
//       150 full-width characters, on the sample as the build packs it in
//       "data.kac" (its "page.png" frame and the history font description:
//       size 28 with a shadow), every glyph drawn anew (the glyph cache
//       emptied outside the timing) and with the cache kept from the
//       previous pass. Anchor: FreeType drawing the same characters straight
//       from the face file at the final size, anti-aliased. Target: within 3x
//       the anchor, so that ten entries fit the list's 30 ms realize budget.
//   (b) The worker's thumbnail step: a 320 x 180 page capture (the JPEG the
//       player stores at "<jpeg quality=50 baseline=enable method=fast>")
//       decoded and resized with Lanczos-3 to the sample's thumbnail area of
//       272 x 153, as AvgHistoryThumbSprite does on the list-item worker.
//       Anchor: libjpeg-turbo decoding the same bytes alone. Target: within
//       2x the anchor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/freetype_anchor.h"
#include "bench/libjpeg_anchor.h"
#include "data/buffer.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "image/bg.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/log_file.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/process.h"
#include "platform/fonts/font_service.h"
#include "platform/text/cp932.h"
#include "scenario/scenario.h"
#include "scenario/scenario_player.h"
#include "screens/history_page_sprite.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "tests/engine/sample_font_sets.h"
#include "tests/engine/sample_mounts.h"
#include "tests/fixtures/manual_clock.h"
#include "ui/history_thumb_sprite.h"

namespace {

constexpr std::int32_t kCaptureWidth = 320;
constexpr std::int32_t kCaptureHeight = 180;
constexpr std::int32_t kThumbWidth = 272;
constexpr std::int32_t kThumbHeight = 153;

// A screen-like capture: a sky and a ground with two markers and a soft
// gradient, not noise (a page capture is mostly flat areas).
const std::vector<std::uint8_t>& Capture() {
    static const std::vector<std::uint8_t> bytes = [] {
        EnsureInterfaceMng();
        ref_ptr<IKBg> picture;
        GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress());
        std::vector<std::uint8_t> out;
        if (!picture || FAILED(picture->Create(kCaptureWidth, kCaptureHeight, false, false))) return out;
        std::uint32_t* pixels = picture->GetPixels();
        for (std::int32_t y = 0; y < kCaptureHeight; ++y)
            for (std::int32_t x = 0; x < kCaptureWidth; ++x) {
                const auto shade = static_cast<std::uint32_t>(x * 255 / kCaptureWidth);
                std::uint32_t colour = y < 100 ? 0xFF6FA8DCu : 0xFFC8B48Cu;
                colour = (colour & 0xFFFFFF00u) | shade;
                if (x >= 26 && x < 54 && y >= 20 && y < 48) colour = 0xFFE03C3Cu;
                if (x >= 266 && x < 294 && y >= 20 && y < 48) colour = 0xFF2040C0u;
                pixels[y * kCaptureWidth + x] = colour;
            }
        ref_ptr<IKBgSaver> saver;
        GetInterfaceMng()->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress());
        ref_ptr<IKBuffer> jpeg = CreateBuffer();
        if (!saver || FAILED(saver->SaveToBuffer(jpeg.Get(), picture.Get(),
                                                 "<jpeg quality=50 baseline=enable method=fast>")))
            return out;
        const auto* first = static_cast<const std::uint8_t*>(jpeg->GetPointer());
        out.assign(first, first + jpeg->GetSize());
        return out;
    }();
    return bytes;
}

ref_ptr<KLibMemStream> StreamOfCapture() {
    auto stream = ref_ptr<KLibMemStream>::New();
    const std::vector<std::uint8_t>& bytes = Capture();
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

// The worker's step: the entry's picture made at the thumbnail's size, the
// capture decoded into it through Lanczos-3.
void BM_ThumbnailWorkerStep(benchmark::State& state) {
    if (Capture().empty()) {
        state.SkipWithError("no capture");
        return;
    }
    const ref_ptr<KLibMemStream> stream = StreamOfCapture();
    for (auto _ : state) {
        auto thumb = ref_ptr<AvgHistoryThumbSprite>::New();
        thumb->Setup(kThumbWidth, kThumbHeight, stream.Get(), nullptr);
        thumb->CreatePicture();
        thumb->LoadFromStream();
        benchmark::DoNotOptimize(thumb->GetPicture());
    }
    state.counters["capture_bytes"] = static_cast<double>(Capture().size());
}
BENCHMARK(BM_ThumbnailWorkerStep)->Unit(benchmark::kMicrosecond);

void BM_AnchorLibjpegTurboDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = Capture();
    if (file.empty()) {
        state.SkipWithError("no capture");
        return;
    }
    for (auto _ : state) DecodeWithLibjpeg(file);
}
BENCHMARK(BM_AnchorLibjpegTurboDecode)->Unit(benchmark::kMicrosecond);

// --- (a) An entry's realize ---

constexpr std::int32_t kHistoryFontSize = 28;

// 150 full-width characters of a page, as one history record's text.
constexpr std::u8string_view kEntryText =
    u8"放課後の教室には、もう誰も残っていなかった。窓の外では夕日が校庭を赤く染めて、"
    u8"運動部の掛け声が遠くから聞こえてくる。僕は鞄を肩に掛けたまま、黒板に書かれた"
    u8"明日の予定をぼんやりと眺めていた。「まだ帰らないの？」振り返ると、幼馴染の"
    u8"彼女が扉の前に立っていた。長い髪が風に揺れて、制服の袖口から白い手首が覗く。";
constexpr std::u8string_view kEntryName = u8"花子";

std::string Cp932(std::u8string_view text) {
    return platform::Utf8ToCp932(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// The engine with the sample mounted as the game's start-up mounts it, its
// player, and the game's font sets from the sample's descriptions.
struct EntryScene {
    EntryScene() {
        EnsureInterfaceMng();
        IKInterfaceMng* mng = GetInterfaceMng();
        platform::SetFontBackend(platform::FontBackend::System);
        SetLogicalScreenSizeForTesting(KLibSize{1920, 1080});
        folders.SetNames("maker", "bench");
        folders.SetBaseKind(folders.GetDefaultKind(), nullptr);
        SetCurrentSpecialFolderSource([this] { return &folders; });
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
        mng->CreateInstance(CLSID_KLibBgMng, pictures.GetOutAddress());
        mng->RegisterInstance(IID_IKBgMng, pictures.Get());
        mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress());
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        KLibIfSingleton<IKFontMaker>::Set(maker.Get(), IID_IKFontMaker);

        const std::string archive = platform::ExecutableFolder() + "/data.kac";
        if (IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng)) {
            streams->AddArchive("pic", archive.c_str());
            streams->AddArchive("parts", (archive + "/parts/").c_str());
        }
        MountSampleArchive(*system, archive);
        system->SetString("app/name", "bench");
        system->SetLong("global_savedata/init", 1);
        player = ref_ptr<KLibScenario>::New();
        if (FAILED(player->Init(system.Get(), false))) std::fputs("history_page: the sample's player fails\n", stderr);
        player->DefaultConfig();
        SetScenarioPlayerForTests(player.Get());
        RegisterSampleFontSets(*maker, *system, nullptr);

        record->SetString("text/text", Cp932(kEntryText));
        record->SetString("text/name", Cp932(kEntryName));
        record->SetString("text/true_name", Cp932(kEntryName));
    }

    // A new entry of the record, as the list makes it (no thumbnail stream,
    // no voice, no load button).
    ref_ptr<AvgHistoryPageSprite> Entry() {
        return ref_ptr<AvgHistoryPageSprite>::New(1, player.Get(), record.Get(), nullptr, AvgUICallback{}, false);
    }

    KLibSpecialFolder folders;
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(10000u);
    ref_ptr<IKBgMng> pictures;
    ref_ptr<IKFontMaker> maker;
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    ref_ptr<KLibScenario> player;
    ref_ptr<IKCDBNode> record = ref_ptr<KLibCDBNode>::New();
};

// Made once; the process ends with it.
EntryScene& Scene() {
    static EntryScene* scene = new EntryScene();
    return *scene;
}

// `cold`: every glyph drawn anew (the glyph cache emptied outside the
// timing); else the cache keeps the previous pass's glyphs.
void BM_EntryRealize(benchmark::State& state) {
    EntryScene& scene = Scene();
    const bool cold = state.range(0) != 0;
    std::int64_t textHeight = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) scene.maker->ClearCache();
        ref_ptr<AvgHistoryPageSprite> entry = scene.Entry();
        state.ResumeTiming();
        entry->Realize();
        state.PauseTiming();
        if (const KLibSize* size = entry->GetSizePtr()) textHeight = size->height;
        entry.Reset();
        state.ResumeTiming();
    }
    state.counters["entry_height"] = static_cast<double>(textHeight);
}
BENCHMARK(BM_EntryRealize)->ArgName("cold")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The entry's characters (text and name) as Unicode code points.
std::vector<char32_t> EntryCharacters() {
    std::vector<char32_t> characters;
    for (const std::u8string_view text : {kEntryName, kEntryText}) {
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
            for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
                code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            characters.push_back(code);
            i += length;
        }
    }
    return characters;
}

void BM_AnchorFreeTypeEntryCharacters(benchmark::State& state) {
    RunFreeTypeAnchor(state, kHistoryFontSize, EntryCharacters());
}
BENCHMARK(BM_AnchorFreeTypeEntryCharacters)->Unit(benchmark::kMillisecond);

}  // namespace
