// Save files (".sav") from arbitrary bytes, through every reader of the
// player: the header check, the information and thumbnail reader, the state
// tree reader and the whole load as the game flow makes it. The player has
// the seeds' script, so the saved call positions are looked up in it.
#include <cstddef>
#include <cstdint>

#include "kernel/ref_ptr.h"
#include "scenario/scenario.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/save_fuzz_player.h"

namespace {

// A player that knows the application name, cipher key and script the seeds
// are written under (their header passes, so the fuzzer reaches the bodies).
KLibScenario& Player() {
    static ref_ptr<save_fuzz::Player> player = save_fuzz::NewPlayer();
    return *player;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    Player();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KLibScenario& player = Player();
    std::uint8_t header[kScSaveHeaderSize];
    {
        const FuzzInputStream source(data, size);
        IKStream* thumbnail = nullptr;
        IKCDBNode* info = nullptr;
        player.ReadSaveInfo(source.Get(), header, &thumbnail, &info);
        if (thumbnail) thumbnail->Release();
        if (info) info->Release();
    }
    {
        const FuzzInputStream source(data, size);
        IKCDBNode* tree = nullptr;
        player.ReadSaveTree(source.Get(), header, &tree);
        if (tree) tree->Release();
    }
    {
        const FuzzInputStream source(data, size);
        player.StartNewGame(nullptr);
        player.LoadFromStream(source.Get());
    }
    return 0;
}
