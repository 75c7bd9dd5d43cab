// Writes the seed corpus of the save-file fuzz target: saves of a short game
// made by the player itself under the application name and cipher key the
// target reads with, and cut forms of them.
//   write_save_seeds <folder of tests/fuzz/corpus>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "engine/builtin_class_table.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "scenario/save_image.h"
#include "scenario/scenario.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SeedPlayer : public KLibScenario {
public:
    ~SeedPlayer() override { Clear(); }
    using KLibScenario::m_snapshot;
};

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written && !bytes.empty();
}

Bytes Cut(const Bytes& bytes, std::size_t keep) {
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(keep, bytes.size())));
}

// A game of a few pages with a small screen picture, saved into memory.
Bytes SavedGame(int pages, bool withPicture) {
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    system->SetString("app/name", "fuzz");
    system->SetString("app/productname_a", "FuzzProductName18");
    system->SetLong("global_savedata/init", 1);
    system->SetLong("savedata/thumbnail_size_cx", 16);
    system->SetLong("savedata/thumbnail_size_cy", 9);
    ref_ptr<SeedPlayer> player = ref_ptr<SeedPlayer>::New();
    player->Init(system.Get(), false);
    player->StartNewGame(nullptr);
    player->NewSaveUid();
    player->GetLocalNode()->SetLong("vars/met_hana", 1);
    player->GetLocalNode()->SetString("vars/place", "park");
    if (withPicture && player->m_snapshot.thumbnail &&
        SUCCEEDED(player->m_snapshot.thumbnail->Create(32, 18, false, false))) {
        std::uint32_t* pixels = player->m_snapshot.thumbnail->GetPixels();
        for (int i = 0; i < 32 * 18; ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010305);
    }
    for (int page = 0; page < pages; ++page) {
        IKCDBNode* node = player->GetPageNode();
        node->SetString("text/text", "page " + std::to_string(page));
        node->SetString("text/voice", "hana_" + std::to_string(page));
        player->UpdateSnapshot("");
        player->Capture(node, page % 2 == 0);
        player->NewSaveUid();
    }
    player->UpdateSnapshot("");
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (FAILED(player->SaveToStream(stream.Get(), nullptr))) return {};
    Bytes bytes(stream->GetSize());
    stream->Seek(0);
    stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_save_seeds <corpus folder>\n");
        return 2;
    }
    InstallEngineBuiltinClasses();
    CreateInterfaceMng();
    const std::string folder = std::string(argv[1]) + "/save_file/";
    const Bytes game = SavedGame(3, true);
    const Bytes bare = SavedGame(0, false);
    bool ok = !game.empty() && !bare.empty();
    ok &= WriteFile(folder + "short_game.sav", game);
    ok &= WriteFile(folder + "new_game_no_picture.sav", bare);
    ok &= WriteFile(folder + "header_only.sav", Cut(game, kScSaveHeaderSize));
    ok &= WriteFile(folder + "cut_in_body.sav", Cut(game, game.size() - game.size() / 4));
    ReleaseInterfaceMng();
    return ok ? 0 : 1;
}
