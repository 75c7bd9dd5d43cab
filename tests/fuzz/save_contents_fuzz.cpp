// Save contents: the unpacked tree images of a save (the state, the
// page-state ring and the information block) made into a save file as the
// game's writer makes one (packed, enciphered, the header's lengths and
// checksum; save_fuzz_player.h says how the packing differs), so that every input passes the cipher, and loaded through the
// player's load path; the game then goes on for a few pages, opens the
// history screen and resumes from it (writing the resume image, a save of
// the loaded ring, and loading it), so the loaded tree reaches the code that
// uses it. The raw-bytes target (save_file_fuzz.cpp) almost never gets past
// the cipher.
//
// Mutations keep the input's framing: one part is changed at a time, either
// byte by byte or as a tree (a value set to a telling number or text, an
// entry removed or repeated under another number), then framed again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/save_fuzz_player.h"

// libFuzzer's own mutation; absent where the target only replays its corpus.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize)
    __attribute__((weak));

namespace {

using save_fuzz::Bytes;
using save_fuzz::ImageOf;
using save_fuzz::TreeOf;

save_fuzz::Player& ThePlayer() {
    static ref_ptr<save_fuzz::Player> player = save_fuzz::NewPlayer();
    return *player;
}

// Loads a save as the game flow does: a fresh game, then the load.
HRESULT Load(save_fuzz::Player& player, IKStream* stream) {
    player.StartNewGame(nullptr);
    return player.LoadFromStream(stream);
}

// The run after a load, and once more after a resume from the history.
void Play(save_fuzz::Player& player, const save_fuzz::Contents& contents) {
    const std::int32_t pages = 1 + contents.steps % 6;
    const std::int32_t historyAt = (contents.steps / 6) % 4;  // 0: never
    // The limit the configuration gives: 0 keeps every page.
    player.SetHistoryLimit(contents.steps / 24 % 4, contents.steps / 24 % 4);
    ref_ptr<save_fuzz::Director> director =
        ref_ptr<save_fuzz::Director>::New(player, pages, historyAt, contents.choice);
    player.Run(director.Get());
    if (player.HasLoadStream()) {
        IKStream* taken = nullptr;
        player.GetLoadStream(&taken);
        ref_ptr<IKStream> resume;
        resume.ResetCom(taken);
        if (taken) taken->Release();
        player.ClearLoadStream();
        if (resume && SUCCEEDED(Load(player, resume.Get()))) {
            ref_ptr<save_fuzz::Director> again = ref_ptr<save_fuzz::Director>::New(player, 2, 0, contents.choice);
            player.Run(again.Get());
        }
    }
}

// --- Structure-aware mutation -------------------------------------------------

// Every node of the tree, the root first; a few thousand at most.
std::vector<IKCDBNode*> NodesOf(IKCDBNode* root) {
    std::vector<IKCDBNode*> nodes = {root};
    for (std::size_t i = 0; i < nodes.size() && nodes.size() < 4096; ++i)
        nodes[i]->ForEachNode([&nodes](IKCDBNode* child) { nodes.push_back(child); });
    return nodes;
}

std::int32_t TellingNumber(std::minstd_rand& random) {
    static const std::int32_t numbers[] = {0,   1,   -1,         2,           3,
                                           5,   7,   100,        255,         2000000000,
                                           -2000000000, std::numeric_limits<std::int32_t>::max(),
                                           std::numeric_limits<std::int32_t>::min()};
    if (random() % 4 == 0) return static_cast<std::int32_t>(random());
    return numbers[random() % std::size(numbers)];
}

std::string TellingText(std::minstd_rand& random) {
    static const char* const texts[] = {"",        "start", "S",           "back",    "after",       "U",
                                        "T",       "last",  "U.back_in_u", "done",    "__label_1__", "nowhere",
                                        "$menu$",  "0",     "-1",          "2000000000"};
    if (random() % 8 == 0) return std::string(random() % 300, 'x');
    return texts[random() % std::size(texts)];
}

// One change to one node of the tree; false when the node offered nothing
// to change.
bool ChangeTree(IKCDBNode* root, std::minstd_rand& random) {
    const std::vector<IKCDBNode*> nodes = NodesOf(root);
    IKCDBNode* node = nodes[random() % nodes.size()];
    std::vector<IKCDBData*> values;
    node->ForEachData([&values](IKCDBData* value) { values.push_back(value); });
    std::vector<IKCDBNode*> children;
    node->ForEachNode([&children](IKCDBNode* child) { children.push_back(child); });
    switch (random() % 4) {
        case 0: {  // a value becomes a telling number or text
            if (values.empty()) return false;
            IKCDBData* value = values[random() % values.size()];
            if (value->GetType() == CDB_TYPE_LONG)
                return SUCCEEDED(static_cast<IKCDBDataLong*>(value)->Set(TellingNumber(random)));
            if (value->GetType() == CDB_TYPE_STRING)
                return SUCCEEDED(static_cast<IKCDBDataString*>(value)->Set(TellingText(random)));
            return false;
        }
        case 1: {  // a number where a text or nothing was
            const std::string name = values.empty() || random() % 3 == 0 ? TellingText(random)
                                                                         : values[random() % values.size()]->GetName();
            if (name.empty()) return false;
            node->RemoveData(name.c_str());
            return SUCCEEDED(node->SetLong(name, TellingNumber(random)));
        }
        case 2: {  // an entry goes
            if (children.empty()) return false;
            return SUCCEEDED(node->RemoveChild(children[random() % children.size()]->GetName()));
        }
        default: {  // an entry repeated under another number
            if (children.empty()) return false;
            IKCDBNode* copied = children[random() % children.size()];
            const std::string name = std::to_string(random() % 2 ? children.size() : static_cast<std::size_t>(random() % 64));
            if (name == copied->GetName()) return false;
            IKCDBNode* copy = node->GetOrCreateNode(name.c_str());
            return copy && SUCCEEDED(copy->Copy(copied));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    ThePlayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const save_fuzz::Contents contents = save_fuzz::ParseContents(data, size);
    const Bytes file = save_fuzz::SealedSave(contents);
    if (file.empty()) return 0;
    save_fuzz::Player& player = ThePlayer();
    {
        const FuzzInputStream source(file.data(), file.size());
        std::uint8_t header[kScSaveHeaderSize];
        IKStream* thumbnail = nullptr;
        IKCDBNode* info = nullptr;
        player.ReadSaveInfo(source.Get(), header, &thumbnail, &info);
        if (thumbnail) thumbnail->Release();
        if (info) info->Release();
    }
    const FuzzInputStream source(file.data(), file.size());
    if (SUCCEEDED(Load(player, source.Get()))) Play(player, contents);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    if (!LLVMFuzzerMutate) return size;
    std::minstd_rand random(seed);
    save_fuzz::Contents contents = save_fuzz::ParseContents(data, size);
    Bytes* parts[] = {&contents.state, &contents.ring, &contents.info};
    const std::size_t pick = random() % 8;
    if (pick == 7) {
        contents.steps = static_cast<std::uint8_t>(random());
        contents.choice = static_cast<std::uint8_t>(random());
    } else {
        Bytes& part = *parts[pick % 3];
        bool changed = false;
        if (pick < 3) {
            if (ref_ptr<IKCDBNode> tree = TreeOf(part)) {
                for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) changed |= ChangeTree(tree.Get(), random);
                if (changed) {
                    Bytes image = ImageOf(tree.Get());
                    changed = !image.empty();
                    if (changed) part.swap(image);
                }
            }
        }
        if (!changed) {
            const std::size_t others = save_fuzz::SerializeContents(contents).size() - part.size();
            if (others >= maxSize) return LLVMFuzzerMutate(data, size, maxSize);
            const std::size_t room = maxSize - others;
            const std::size_t kept = part.size();
            part.resize(std::max(kept, room));
            part.resize(LLVMFuzzerMutate(part.data(), std::min(kept, room), room));
        }
    }
    const Bytes framed = save_fuzz::SerializeContents(contents);
    if (framed.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::copy(framed.begin(), framed.end(), data);
    return framed.size();
}
