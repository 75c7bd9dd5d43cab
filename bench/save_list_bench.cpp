// Listing a save folder of 1000 saves as the save list reads it: the normal
// enumerator making the records, then each record's name, stars and file
// date; and the save screen's list filled, sorted and marked from them. The root also holds ten quick and ten automatic saves. Anchor: the
// same 1000 files with plain POSIX calls (readdir, then open, a read of the
// 612-byte header, fstat and close).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/cdb_node.h"
#include "engine/builtin_class_table.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/log_file.h"
#include "kernel/ref_ptr.h"
#include "kernel/save_folders.h"
#include "kernel/writable_folders.h"
#include "save/save_list_menu.h"
#include "scenario/save_file_enum.h"
#include "scenario/scenario.h"
#include "scenario/scenario_player.h"

namespace {

constexpr int kSaves = 1000;

class BenchPlayer : public KLibScenario {
public:
    using KLibScenario::m_snapshot;
};

struct SaveRoot {
    std::string osFolder;
    KLibSpecialFolder folders;
    ref_ptr<IKCDBNode> system;
    ref_ptr<BenchPlayer> player;
};

std::string g_createdFolder;

void RemoveCreatedFolder() {
    std::error_code ignored;
    if (!g_createdFolder.empty()) std::filesystem::remove_all(g_createdFolder, ignored);
}

std::string NormalSaveName(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "save20170109%02d%02d%02d%d.sav", index / 600 % 24, index / 10 % 60,
                  index / 6000 % 60, index % 10);
    return name;
}

// Written once: a short game with its thumbnail, saved once and copied to
// the 1000 names (the records read the same bytes either way).
SaveRoot& Root() {
    static SaveRoot* root = [] {
        InstallEngineBuiltinClasses();
        if (!GetInterfaceMng()) CreateInterfaceMng();
        auto* made = new SaveRoot;
        char pattern[] = "/tmp/bench-save-list-XXXXXX";
        made->osFolder = mkdtemp(pattern) ? pattern : "";
        g_createdFolder = made->osFolder;
        std::atexit(RemoveCreatedFolder);
        made->folders.SetNames("maker", "product");
        made->folders.SetBaseKind(KLibSpecialFolder::kGiven, (made->osFolder + "/").c_str());
        SetCurrentSpecialFolderSource([made] { return &made->folders; });
        CreateSaveFolders();
        made->system = ref_ptr<KLibCDBNode>::New();
        made->system->SetString("app/name", "bench");
        made->system->SetString("app/productname_a", "BenchProductName18");
        made->player = ref_ptr<BenchPlayer>::New();
        made->player->Init(made->system.Get(), false);
        made->player->StartNewGame(nullptr);
        // A screen picture with some detail, so the thumbnail is not trivial.
        ref_ptr<IKBg> screen = made->player->m_snapshot.thumbnail;
        if (screen && SUCCEEDED(screen->Create(960, 540, false, false))) {
            std::uint32_t* pixels = screen->GetPixels();
            for (int i = 0; i < 960 * 540; ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        }
        made->player->UpdateSnapshot("");
        SetScenarioPlayerForTests(made->player.Get());
        const std::string normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
        const std::string first = normal + NormalSaveName(0);
        made->player->SaveToFile(first.c_str(), nullptr);
        const std::string osNormal = made->osFolder + "/SAVEDATA/";
        for (int i = 1; i < kSaves; ++i) {
            std::error_code ignored;
            std::filesystem::copy_file(osNormal + NormalSaveName(0), osNormal + NormalSaveName(i), ignored);
        }
        const std::string quick = GetQuickSaveFolder(false) + "\\";
        const std::string automatic = GetAutoSaveFolder(false) + "\\";
        for (int i = 0; i < 10; ++i) {
            made->player->SaveToFile((quick + MakeQuickSaveFileName(i)).c_str(), nullptr);
            made->player->SaveToFile((automatic + "auto2017010900000" + std::to_string(i) + ".sav").c_str(),
                                     "autosave");
        }
        return made;
    }();
    return *root;
}

void BM_ListNormalSaves(benchmark::State& state) {
    Root();
    std::int64_t records = 0;
    for (auto _ : state) {
        AVGNormalSaveFileEnum files;
        std::int64_t stars = 0;
        files.ForEach([&](AVGSaveFileInfo& save) {
            benchmark::DoNotOptimize(save.GetGameName().size());
            stars += save.GetStar();
            benchmark::DoNotOptimize(save.GetFileDate().FileTime());
            ++records;
        });
        benchmark::DoNotOptimize(stars);
    }
    if (records != kSaves * static_cast<std::int64_t>(state.iterations())) state.SkipWithError("saves missing");
    state.counters["saves"] = kSaves;
}
BENCHMARK(BM_ListNormalSaves)->Unit(benchmark::kMillisecond);

void BM_ListNormalSavesPosixAnchor(benchmark::State& state) {
    const std::string folder = Root().osFolder + "/SAVEDATA";
    for (auto _ : state) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            state.SkipWithError("no folder");
            break;
        }
        std::int64_t bytes = 0;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = open((folder + "/" + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char header[612];
            bytes += read(fd, header, sizeof header);
            struct stat facts {};
            fstat(fd, &facts);
            bytes += facts.st_mtime & 1;
            close(fd);
        }
        closedir(dir);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ListNormalSavesPosixAnchor)->Unit(benchmark::kMillisecond);

// The save screen's own work over the same 1000 saves, without drawing: the
// list's items made from the enumerator, the store sorted by each of the
// eight orders, and the "new" marks computed over the three folders.
void BM_FillSaveListSortAndMark(benchmark::State& state) {
    Root();
    for (auto _ : state) {
        const auto list = ref_ptr<AvgSaveDataListMenu>::New(AvgSaveDataListMenu::kNormal, 1, 0);
        list->Fill();
        for (std::int32_t code = 0; code < kSaveSortCodeCount; ++code) list->Sort(code);
        list->UpdateNewMarks();
        if (list->GetItemCount() != kSaves) state.SkipWithError("items missing");
        benchmark::DoNotOptimize(list->GetNewestSaves().size());
    }
    state.counters["saves"] = kSaves;
}
BENCHMARK(BM_FillSaveListSortAndMark)->Unit(benchmark::kMillisecond);

}  // namespace
