// Writes the seed corpora of the save fuzz targets: saves of the fuzz
// player's script (tests/fuzz/save_fuzz_player.h) stopped at a few points, as
// files for the save-file target (with cut forms of them), and as the
// unpacked images for the save-contents target; and the global save files of
// the fuzz player's product for the global-save target.
//   write_save_seeds <folder of tests/fuzz/corpus>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "scenario/save_image.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"
#include "tests/fuzz/save_fuzz_player.h"

namespace {

using save_fuzz::Bytes;
using save_fuzz::ImageOf;
using save_fuzz::TreeOf;

bool WriteFile(const std::string& path, const Bytes& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size()) && !bytes.empty();
}

Bytes Cut(const Bytes& bytes, std::size_t keep) {
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(keep, bytes.size())));
}

// Where the game stands when it is saved.
struct Point {
    const char* name;
    std::int32_t pages;   // shown from the start before the save; 0: not started
    std::int32_t choice;  // a choice answered after that page (0: none)
    bool picture;         // the save carries a thumbnail
};

// The game played from the start to the point, then saved into memory.
Bytes SavedGame(const Point& point) {
    ref_ptr<save_fuzz::Player> player = save_fuzz::NewPlayer();
    if (!player) return {};
    player->GetSystemRoot()->SetLong("savedata/thumbnail_size_cx", 16);
    player->GetSystemRoot()->SetLong("savedata/thumbnail_size_cy", 9);
    player->StartNewGame(point.pages > 0 ? "start" : nullptr);
    player->NewSaveUid();
    player->SetHistoryLimit(4, 4);
    player->GetLocalNode()->SetLong("vars/met_hana", 1);
    player->GetLocalNode()->SetString("vars/place", "park");
    if (point.picture && player->m_snapshot.thumbnail &&
        SUCCEEDED(player->m_snapshot.thumbnail->Create(32, 18, false, false))) {
        std::uint32_t* pixels = player->m_snapshot.thumbnail->GetPixels();
        for (int i = 0; i < 32 * 18; ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010305);
    }
    if (point.pages > 0) {
        ref_ptr<save_fuzz::Director> director =
            ref_ptr<save_fuzz::Director>::New(*player, point.pages, 0, point.choice);
        player->Run(director.Get());
    } else {
        player->UpdateSnapshot("");
    }
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (FAILED(player->SaveToStream(stream.Get(), nullptr))) return {};
    Bytes bytes(stream->GetSize());
    stream->Seek(0);
    stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

// The unpacked images of a save, read back by the player's own readers.
save_fuzz::Contents ContentsOf(const Bytes& save, std::uint8_t steps, std::uint8_t choice) {
    save_fuzz::Contents contents;
    contents.steps = steps;
    contents.choice = choice;
    ref_ptr<save_fuzz::Player> player = save_fuzz::NewPlayer();
    if (!player || save.empty()) return contents;
    const FuzzInputStream source(save.data(), save.size());
    std::uint8_t header[kScSaveHeaderSize];
    if (FAILED(player->ReadSaveHeader(source.Get(), header))) return contents;
    ref_ptr<IKCDBNode> info = player->ReadSaveInfoBlock(source.Get(), header, false);
    player->ReadSaveThumbnail(source.Get(), header, true);
    ref_ptr<IKCDBNode> ring;
    ref_ptr<IKCDBNode> state = player->ReadSaveBody(source.Get(), header, ring);
    contents.state = ImageOf(state.Get());
    contents.ring = ImageOf(ring.Get());
    // The director fills the information block in the game.
    if (!info) info = ref_ptr<KLibCDBNode>::New();
    info->SetString("game/name", "fuzz save");
    info->SetString("game/chapter", "one");
    info->SetLong("game/favorite", 3);
    contents.info = ImageOf(info.Get());
    return contents;
}

// Whether the save loads back into a fresh player with its call positions
// found in the script (a started game has at least one) and plays on from
// there: the page saved at, then the one after it. The seeds are there to
// reach that restore.
bool RestoresItsPosition(const Bytes& save, const Point& point) {
    ref_ptr<save_fuzz::Player> player = save_fuzz::NewPlayer();
    if (!player || save.empty()) return false;
    const FuzzInputStream source(save.data(), save.size());
    player->StartNewGame(nullptr);
    if (FAILED(player->LoadFromStream(source.Get()))) return false;
    const std::size_t depth = player->StackDepth();
    const char* text = player->GetPageNode()->GetString("text/text");
    std::printf("%s: %zu call positions, page \"%s\", %u history entries", point.name, depth, text ? text : "",
                player->GetHistoryCount());
    if (point.pages == 0) {
        std::printf("\n");
        return true;
    }
    ref_ptr<save_fuzz::Director> director = ref_ptr<save_fuzz::Director>::New(*player, 2, 0, 0);
    player->Run(director.Get());
    const char* next = player->GetPageNode()->GetString("text/text");
    const std::string expected = save_fuzz::kPageTexts[point.pages];
    std::printf(", plays on to \"%s\"\n", next ? next : "");
    return depth > 0 && director->Shown() == 2 && next && expected == next;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The global data written by the game's own writer: as a first start leaves
// it, after a game played (lines seen, a choice, settings changed), as
// another product wrote it, and cut short.
bool WriteGlobalSaves(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ref_ptr<save_fuzz::Player> player = save_fuzz::NewPlayer();
    if (!player || error) return false;
    IKCDBNode* system = player->GetSystemRoot();
    const auto save = [&](const char* name) {
        system->SetString("global_savedata/filename", (folder + "/" + name).c_str());
        // The fuzz player's own writer writes nothing; the game's does.
        return SUCCEEDED(player->KLibScenario::SaveGlobalData());
    };
    bool ok = save("first_start");
    player->StartNewGame("start");
    ref_ptr<save_fuzz::Director> director = ref_ptr<save_fuzz::Director>::New(*player, 7, 0, 2);
    player->Run(director.Get());
    player->GetGlobalNode()->SetLong("vars/seen_ending", 1);
    player->GetConfigNode()->SetLong("sound/mute", 1);
    player->GetConfigNode()->SetString("control/history_mode", "multi");
    ok &= save("played");
    player->GetGlobalNode()->SetString("app/name", "another product");
    ok &= save("another_product");
    const Bytes played = ReadFile(folder + "/played");
    ok &= WriteFile(folder + "/cut_short", Cut(played, played.size() / 2));
    return ok;
}

// Steps: 5 pages, the history screen at the third, a history limit of 3;
// the choice also picks the page resumed from.
constexpr std::uint8_t kSeedSteps = 4 + 6 * 3 + 24 * 3;

// The game's ring with its entries renumbered to end just below the 32-bit
// top, emptied there, or wrapped past it as a game left it when its next
// number was stored as n + 1 in 32 bits (trimming then stopped for good).
bool WriteRingsAtTheTop(const std::string& corpus, const Bytes& game) {
    constexpr std::int64_t kTop = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kBottom = std::numeric_limits<std::int32_t>::min();
    enum class Kind { FullToTheTop, EmptyAtTheTop, WrappedPastTheTop };
    const struct {
        const char* name;
        Kind kind;
    } rings[] = {
        {"ring_full_to_the_top", Kind::FullToTheTop},
        {"ring_empty_at_the_top", Kind::EmptyAtTheTop},
        {"ring_wrapped_past_the_top", Kind::WrappedPastTheTop},
    };
    bool ok = true;
    for (const auto& r : rings) {
        save_fuzz::Contents contents = ContentsOf(game, kSeedSteps, 0);
        ref_ptr<IKCDBNode> ring = TreeOf(contents.ring);
        if (!ring) return false;
        const std::int64_t first = ring->GetLong("first_node");
        const std::int64_t count = ring->GetLong("last_node") - first;
        // The number entry k gets.
        const auto numbered = [&](std::int64_t k) {
            if (r.kind == Kind::WrappedPastTheTop) return k == 0 ? kTop : kBottom + k - 1;
            return kTop - count + k;
        };
        ref_ptr<IKCDBNode> moved = ref_ptr<KLibCDBNode>::New();
        if (r.kind == Kind::EmptyAtTheTop) {
            moved->SetLong("first_node", static_cast<std::int32_t>(kTop));
            moved->SetLong("last_node", static_cast<std::int32_t>(kTop));
        } else {
            moved->SetLong("first_node", static_cast<std::int32_t>(numbered(0)));
            moved->SetLong("last_node", static_cast<std::int32_t>(r.kind == Kind::FullToTheTop ? kTop : numbered(count)));
            for (std::int64_t k = 0; k < count; ++k) {
                IKCDBNode* entry = ring->FindChild(std::to_string(first + k).c_str());
                if (entry) moved->GetOrCreateNode(std::to_string(numbered(k)).c_str())->Copy(entry);
            }
        }
        contents.ring = ImageOf(moved.Get());
        ok &= WriteFile(corpus + "/save_contents/" + r.name, SerializeContents(contents));
    }
    return ok;
}

// The game's call stack repeated to the deepest the player makes, and one
// frame deeper (a load refuses that before seeking any frame; a million
// frames once held the load for most of a minute).
bool WriteDeepCallStacks(const std::string& corpus, const Bytes& game) {
    bool ok = true;
    for (const std::int32_t frames : {kScMostCallFrames, kScMostCallFrames + 1}) {
        save_fuzz::Contents contents = ContentsOf(game, kSeedSteps, 0);
        ref_ptr<IKCDBNode> state = TreeOf(contents.state);
        IKCDBNode* bottom = state ? state->FindNode("sequence/0") : nullptr;
        if (!bottom) return false;
        for (std::int32_t i = 1; i < frames; ++i)
            state->GetOrCreateNode(("sequence/" + std::to_string(i)).c_str())->Copy(bottom);
        contents.state = ImageOf(state.Get());
        const std::string name = frames > kScMostCallFrames ? "call_stack_too_deep" : "call_stack_at_the_deepest";
        ok &= WriteFile(corpus + "/save_contents/" + name, SerializeContents(contents));
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_save_seeds <corpus folder>\n");
        return 2;
    }
    StartEngineForFuzzing();
    const std::string corpus = argv[1];
    const Point points[] = {
        {"new_game", 0, 0, false},
        {"short_game", 3, 0, true},
        {"in_call", 2, 0, false},
        {"second_call_after_choice", 6, 1, false},
        {"after_the_calls", 7, 2, false},
        {"in_the_other_table", 8, 0, false},
        {"two_calls_deep", 9, 3, false},
        {"back_in_the_other_table", 10, 0, false},
    };
    bool ok = true;
    Bytes game;
    for (const Point& point : points) {
        const Bytes save = SavedGame(point);
        ok &= RestoresItsPosition(save, point);
        if (std::string(point.name) == "short_game") game = save;
        ok &= WriteFile(corpus + "/save_file/" + point.name + ".sav", save);
        ok &= WriteFile(corpus + "/save_contents/" + point.name,
                        SerializeContents(ContentsOf(save, kSeedSteps, static_cast<std::uint8_t>(point.choice))));
    }
    ok &= WriteFile(corpus + "/save_file/header_only.sav", Cut(game, kScSaveHeaderSize));
    ok &= WriteFile(corpus + "/save_file/cut_in_body.sav", Cut(game, game.size() - game.size() / 4));

    // A shared save whose ring counters lie two billion apart (once they
    // made the next page remove two billion entries one by one).
    save_fuzz::Contents far = ContentsOf(game, kSeedSteps, 0);
    ref_ptr<IKCDBNode> ring = TreeOf(far.ring);
    if (!ring) ring = ref_ptr<KLibCDBNode>::New();
    ring->SetLong("first_node", 0);
    ring->SetLong("last_node", 2000000000);
    far.ring = ImageOf(ring.Get());
    ok &= WriteFile(corpus + "/save_contents/ring_counters_far_apart", SerializeContents(far));
    ok &= WriteRingsAtTheTop(corpus, game);
    ok &= WriteDeepCallStacks(corpus, game);
    ok &= WriteGlobalSaves(corpus + "/global_save");
    return ok ? 0 : 1;
}
