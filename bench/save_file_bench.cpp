// Writing a save of a long game: the player's SaveToStream into memory and
// SaveToFile to local disk (a history of 100 pages, a page-state ring of 100
// entries with a 320 x 180 JPEG each, a game node of 500 variables), with the
// stages measured on their own (state image, ring image, packing with the
// cipher, thumbnail, write and sync). Anchor: zlib's compress2 at level 1
// over the same two images, then writing, syncing and renaming that many
// bytes.
// Capturing one page into the history and the page-state ring, on the quick
// (bilinear) path used while skipping and on the Lanczos path. Anchor:
// libjpeg compressing the same 320 x 180 picture at quality 50.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/buffer.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "engine/builtin_class_table.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "image/bg_codec.h"
#include "kernel/service_ids.h"
#include "scenario/save_image.h"
#include "scenario/scenario.h"

namespace {

constexpr int kPages = 100;

class BenchPlayer : public KLibScenario {
public:
    using KLibScenario::BuildSaveTree;
    using KLibScenario::m_saveWork;
    using KLibScenario::m_snapshot;
};

struct LongGame {
    ref_ptr<IKCDBNode> system;
    ref_ptr<BenchPlayer> player;
};

LongGame& Game() {
    static LongGame game = [] {
        InstallEngineBuiltinClasses();
        if (!GetInterfaceMng()) CreateInterfaceMng();
        LongGame made;
        made.system = ref_ptr<KLibCDBNode>::New();
        made.system->SetString("app/name", "bench");
        made.system->SetString("app/productname_a", "BenchProductName18");
        made.system->SetLong("savedata/thumbnail_size_cx", 320);
        made.system->SetLong("savedata/thumbnail_size_cy", 180);
        made.system->SetLong("global_savedata/init", 1);
        made.player = ref_ptr<BenchPlayer>::New();
        made.player->Init(made.system.Get(), false);
        made.player->StartNewGame(nullptr);
        made.player->SetHistoryLimit(kPages, kPages);
        for (int i = 0; i < 500; ++i)
            made.player->GetLocalNode()->SetLong("vars/v" + std::to_string(i), i * 7);
        // A screen picture with some detail, so the JPEGs are not trivial.
        ref_ptr<IKBg> screen = made.player->m_snapshot.thumbnail;
        if (screen && SUCCEEDED(screen->Create(960, 540, false, false))) {
            std::uint32_t* pixels = screen->GetPixels();
            for (int i = 0; i < 960 * 540; ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        }
        for (int page = 0; page < kPages; ++page) {
            IKCDBNode* node = made.player->GetPageNode();
            node->SetString("text/text", "「今日はいい天気ですね。」ページ " + std::to_string(page));
            node->SetString("text/voice", "hana_" + std::to_string(page));
            node->SetString("plane/bg/name", "bg_park");
            made.player->UpdateSnapshot("");
            made.player->Capture(node, true);
            made.player->NewSaveUid();
        }
        made.player->UpdateSnapshot("");
        return made;
    }();
    return game;
}

void BM_SaveToStream(benchmark::State& state) {
    BenchPlayer& player = *Game().player;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto stream = ref_ptr<KLibMemStream>::New();
        if (FAILED(player.SaveToStream(stream.Get(), nullptr))) state.SkipWithError("save failed");
        bytes = stream->GetSize();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveToStream)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
    BenchPlayer& player = *Game().player;
    const std::string path = (std::filesystem::temp_directory_path() / "bench_save_file.sav").string();
    for (auto _ : state) {
        if (FAILED(player.SaveToFile(path.c_str(), nullptr))) state.SkipWithError("save failed");
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

// The images the save packs: the state tree and the ring.
std::vector<ref_ptr<IKBuffer>> Images() {
    BenchPlayer& player = *Game().player;
    std::vector<ref_ptr<IKBuffer>> images;
    // The built state tree is held here: a pointer into a temporary would
    // outlive it.
    const ref_ptr<IKCDBNode> stateTree = player.BuildSaveTree(player.m_snapshot);
    for (IKCDBNode* tree : {stateTree.Get(), player.m_saveWork.Get()}) {
        IKBuffer* raw = nullptr;
        tree->SaveToBuffer(&raw);
        ref_ptr<IKBuffer> image;
        image.ResetCom(raw);
        if (raw) raw->Release();
        images.push_back(image);
    }
    return images;
}

void BM_StageStateImage(benchmark::State& state) {
    BenchPlayer& player = *Game().player;
    for (auto _ : state) {
        ref_ptr<IKCDBNode> tree = player.BuildSaveTree(player.m_snapshot);
        IKBuffer* raw = nullptr;
        tree->SaveToBuffer(&raw);
        if (raw) raw->Release();
    }
}
BENCHMARK(BM_StageStateImage)->Unit(benchmark::kMillisecond);

void BM_StageRingImage(benchmark::State& state) {
    BenchPlayer& player = *Game().player;
    for (auto _ : state) {
        IKBuffer* raw = nullptr;
        player.m_saveWork->SaveToBuffer(&raw);
        if (raw) raw->Release();
    }
}
BENCHMARK(BM_StageRingImage)->Unit(benchmark::kMillisecond);

void BM_StagePackAndCipher(benchmark::State& state) {
    const std::vector<ref_ptr<IKBuffer>> images = Images();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const ref_ptr<IKBuffer>& image : images) {
            ref_ptr<IKBuffer> body =
                klib_scenario::SealSaveBody(image->GetPointer(), image->GetSize(), "BenchProductName18");
            bytes += image->GetSize();
            benchmark::DoNotOptimize(body.Get());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StagePackAndCipher)->Unit(benchmark::kMillisecond);

// Anchor: zlib level 1 over the same images, then write, sync and rename.
void BM_AnchorZlibWriteSync(benchmark::State& state) {
    const std::vector<ref_ptr<IKBuffer>> images = Images();
    const std::string path = (std::filesystem::temp_directory_path() / "bench_save_anchor.bin").string();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto file = ref_ptr<KLibAtomicFileStream>::New();
        file->Open(path.c_str());
        bytes = 0;
        for (const ref_ptr<IKBuffer>& image : images) {
            uLongf packedSize = compressBound(image->GetSize());
            std::vector<Bytef> packed(packedSize);
            compress2(packed.data(), &packedSize, static_cast<const Bytef*>(image->GetPointer()), image->GetSize(), 1);
            file->Write(packed.data(), static_cast<std::uint32_t>(packedSize));
            bytes += image->GetSize();
        }
        file->Commit();
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AnchorZlibWriteSync)->Unit(benchmark::kMillisecond);

// The snapshot's 960 x 540 screen picture as the save's JPEG thumbnail.
void BM_StageThumbnail(benchmark::State& state) {
    BenchPlayer& player = *Game().player;
    ref_ptr<IKBgSaver> saver;
    GetInterfaceMng()->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress());
    for (auto _ : state) {
        ref_ptr<IKBuffer> jpeg = CreateBuffer();
        if (saver->SaveToBuffer(jpeg.Get(), player.m_snapshot.thumbnail.Get(),
                                player.m_snapshot.thumbnailOptions.c_str()) != kBgSaved)
            state.SkipWithError("thumbnail failed");
    }
}
BENCHMARK(BM_StageThumbnail)->Unit(benchmark::kMillisecond);

// Writing the bytes of one save through the crash-safe stream: write, sync,
// rename and folder sync.
void BM_StageWriteAndSync(benchmark::State& state) {
    BenchPlayer& player = *Game().player;
    auto saved = ref_ptr<KLibMemStream>::New();
    player.SaveToStream(saved.Get(), nullptr);
    std::vector<std::uint8_t> bytes(saved->GetSize());
    saved->Seek(0);
    saved->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::string path = (std::filesystem::temp_directory_path() / "bench_save_stage.bin").string();
    for (auto _ : state) {
        auto file = ref_ptr<KLibAtomicFileStream>::New();
        file->Open(path.c_str());
        file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (FAILED(file->Commit())) state.SkipWithError("commit failed");
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_StageWriteAndSync)->Unit(benchmark::kMillisecond);

// One page captured with the ring at its limit (each capture also drops the
// oldest entry), as while skipping through a long game.
void BM_Capture(benchmark::State& state) {
    BenchPlayer& player = *Game().player;
    const bool quick = state.range(0) != 0;
    Game().system->SetLong("savedata/history/quickprocess", quick ? 1 : 0);
    IKCDBNode* page = player.GetPageNode();
    page->SetString("text/text", "「走って、走って、まだ走る。」");
    for (auto _ : state) {
        player.UpdateSnapshot("");
        player.Capture(page, true);
        player.NewSaveUid();
    }
    Game().system->SetLong("savedata/history/quickprocess", 0);
}
BENCHMARK(BM_Capture)->ArgName("quick")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Anchor of the capture: libjpeg at quality 50 over a 320 x 180 picture.
void BM_AnchorJpeg320x180(benchmark::State& state) {
    constexpr int kWidth = 320;
    constexpr int kHeight = 180;
    std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    for (auto _ : state) {
        jpeg_compress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        jpeg_mem_dest(&info, &out, &outSize);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 50, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = rgb.data() + info.next_scanline * kWidth * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(outSize);
        std::free(out);
    }
}
BENCHMARK(BM_AnchorJpeg320x180)->Unit(benchmark::kMillisecond);

}  // namespace
