// The global save file (the player's unlocks, seen flags and configuration:
// a sealed stream holding a settings tree) from arbitrary bytes, read as the
// game reads it when it sets up its global variables. A file the game
// accepts is written back by the game's own writer and read again: the
// second read must accept it and give the same tree, or the target aborts.
// A refused file is set aside by the game under a new name, which the
// harness removes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "scenario/scenario.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"
#include "tests/fuzz/save_fuzz_player.h"

namespace global_save_fuzz {

// A global save is a few kilobytes; larger trees only slow the run.
constexpr std::size_t kLargestGlobalSave = 256 * 1024;

[[noreturn]] void Fail(const char* what) { FuzzFail("global_save_fuzz", what); }

// The game's player with the real global-data reader and writer; every
// load's result is kept.
class GlobalDataPlayer : public KLibScenario {
public:
    ~GlobalDataPlayer() override { Clear(); }
    HRESULT LoadGlobalData() override {
        lastLoad = KLibScenario::LoadGlobalData();
        return lastLoad;
    }
    HRESULT lastLoad = E_FAIL;
};

struct Setup {
    std::string folder;
    std::string file;
    ref_ptr<GlobalDataPlayer> player;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// The player writes its global data when it goes: it goes first (exit
// handlers run last registered first), with no file to write to, and the
// folder is removed after it.
void ForgetPlayer() {
    Setup& setup = TheSetup();
    if (!setup.player) return;
    setup.player->GetSystemRoot()->SetString("global_savedata/filename", "");
    setup.player.Reset();
}

// A player of the seeds' product whose global data lives in a folder of this
// run's own; set up without reading it, as on a first start.
void StartPlayer() {
    Setup& setup = TheSetup();
    setup.folder = MakeFuzzWorkFolder("global_save_fuzz");
    setup.file = setup.folder + "/gsave.dat";
    std::atexit(ForgetPlayer);
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    system->SetString("app/name", save_fuzz::kAppName);
    system->SetString("global_savedata/filename", setup.file.c_str());
    system->SetLong("global_savedata/init", 1);
    setup.player = ref_ptr<GlobalDataPlayer>::New();
    if (FAILED(setup.player->Init(system.Get(), false))) Fail("the player cannot be initialised");
    // From here on every setup of the global variables reads the file.
    system->SetLong("global_savedata/init", 0);
}

// The files the game set aside, and the file itself, gone.
void ClearWorkFolder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(TheSetup().folder, ignored))
        std::filesystem::remove(entry.path(), ignored);
}

}  // namespace global_save_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    global_save_fuzz::StartPlayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace global_save_fuzz;
    if (size > kLargestGlobalSave) return 0;
    Setup& setup = TheSetup();
    ClearWorkFolder();
    if (!WriteWholeFile(setup.file, data, size)) Fail("the input cannot be written to the work folder");

    GlobalDataPlayer& player = *setup.player;
    player.InitGlobalVariables();
    if (FAILED(player.lastLoad)) return 0;
    const save_fuzz::Bytes loaded = save_fuzz::ImageOf(player.GetGlobalNode());

    if (FAILED(player.SaveGlobalData())) Fail("the global data the game read cannot be written back");
    player.InitGlobalVariables();
    if (FAILED(player.lastLoad)) Fail("the game refuses the global save it wrote itself");
    if (save_fuzz::ImageOf(player.GetGlobalNode()) != loaded) Fail("the global data reads otherwise once written");
    return 0;
}
