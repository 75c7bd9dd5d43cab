// Save files (".sav") from arbitrary bytes, through every reader of the
// player: the header check, the information and thumbnail reader, the state
// tree reader and the whole load.
#include <cstddef>
#include <cstdint>

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "scenario/scenario.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A player that knows the application name and cipher key the inputs are
// written under (the seeds' header passes, so the fuzzer reaches the bodies).
KLibScenario& Player() {
    static ref_ptr<IKCDBNode> system = [] {
        ref_ptr<IKCDBNode> root = ref_ptr<KLibCDBNode>::New();
        root->SetString("app/name", "fuzz");
        root->SetString("app/productname_a", "FuzzProductName18");
        root->SetLong("global_savedata/init", 1);
        return root;
    }();
    static ref_ptr<KLibScenario> player = [] {
        ref_ptr<KLibScenario> made = ref_ptr<KLibScenario>::New();
        made->Init(system.Get(), false);
        return made;
    }();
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
        player.LoadFromStream(source.Get());
    }
    return 0;
}
