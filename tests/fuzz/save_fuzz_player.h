// What the save fuzz targets and their seed writer share: a player with a
// short script (pages, a call and its return, a choice menu), under the
// application name and cipher key the seeds are written with, and a director
// that shows pages, answers menus and the history screen as the input says,
// then ends the run after a few pages. A loaded save's call positions are
// looked up in that script, so restoring them is reached, and the pages that
// follow the load use the loaded tree: the history, the page-state ring, the
// call stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "scenario/save_image.h"
#include "scenario/scenario.h"
#include "tests/scenario/null_director.h"

namespace save_fuzz {

inline constexpr const char kAppName[] = "fuzz";
inline constexpr const char kCipherKey[] = "FuzzProductName18";

// The rows after "$menu_begin" continue its line with "↓"; the literal is
// compiled as the engine's own ones are (Shift-JIS in the test build, UTF-8
// in the fuzz build), so the two always match. Everything else is ASCII.
// Every path through it ends: no jump goes back.
inline constexpr const char kScript[] =
    "%line%,%seq%,%text%\r\n"
    "1,@start,\r\n"
    "2,,page one\r\n"
    "3,\"$gosub S,back\",\r\n"
    "4,*back,\r\n"
    "5,,page two\r\n"
    "6,$menu_begin title,\r\n"
    "↓,\"$menu_item 1,One,L1\",\r\n"
    "↓,\"$menu_item 2,Two,L2\",\r\n"
    "↓,\"$menu_item 3,Three,L3\",\r\n"
    "↓,$menu_end,\r\n"
    "7,*L1,\r\n"
    "8,,chose one\r\n"
    "9,$exit one,\r\n"
    "10,*L2,\r\n"
    "11,,chose two\r\n"
    "12,\"$gosub S,after\",\r\n"
    "13,*after,\r\n"
    "14,,after the call\r\n"
    "15,$exit two,\r\n"
    "16,*L3,\r\n"
    "17,,chose three\r\n"
    "18,$exit three,\r\n"
    "19,&S,\r\n"
    "20,,in the call\r\n"
    "21,,still in the call\r\n"
    "22,$return,\r\n";

// The player of the game, with the save system's writes that would reach
// the disk kept in memory: the global data and the abort save are not
// written, an automatic save is written into a memory stream.
class Player : public KLibScenario {
public:
    ~Player() override { Clear(); }
    HRESULT SaveGlobalData() override { return S_OK; }
    HRESULT SaveAbort() override { return S_OK; }
    HRESULT AutoSavePoint() override {
        if (!IsChangedSinceLoad()) return E_FAIL;
        UpdateSnapshot("autosave");
        ref_ptr<KLibMemStream> save = ref_ptr<KLibMemStream>::New();
        return SaveToStream(save.Get(), "autosave");
    }
    std::size_t StackDepth() const { return m_stack.size(); }
    using KLibScenario::m_saveWork;
    using KLibScenario::m_snapshot;
};

// A player set up with the script; empty when it cannot be.
inline ref_ptr<Player> NewPlayer() {
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    system->SetString("app/name", kAppName);
    system->SetString("app/productname_a", kCipherKey);
    system->SetLong("global_savedata/init", 1);
    ref_ptr<Player> player = ref_ptr<Player>::New();
    if (FAILED(player->Init(system.Get(), false))) return {};
    const std::string script = kScript;
    ref_ptr<KLibMemStream> table = ref_ptr<KLibMemStream>::New();
    table->Write(script.data(), static_cast<std::uint32_t>(script.size()));
    table->Seek(0);
    if (FAILED(player->AppendFile(table.Get(), "main"))) return {};
    return player;
}

// Shows pages as the game's director does (each captured into the history
// and the ring), opens the history screen once, answers it and every menu
// with the choice given, and ends the run after the pages given.
class Director : public NullDirector {
public:
    Director(KLibScenario& player, std::int32_t pages, std::int32_t historyAt, std::int32_t choice)
        : m_player(player), m_pages(pages), m_historyAt(historyAt), m_choice(choice) {}

    KLIB_SC_SEQ_RESULT PresentPage() override {
        m_player.Capture(m_player.GetPageNode(), true);
        ++m_shown;
        if (m_shown == m_historyAt) m_player.OpenHistory();
        return m_shown >= m_pages ? kScResultQuit : 1;
    }
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) override {
        if (menu) menu->SetLong("result/id", 1 + m_choice % 3);
        return 1;
    }
    HRESULT ShowHistory(IKCDBNode* request, std::int32_t) override {
        if (!request) return S_OK;
        const std::int32_t count = request->GetLong("info/max");
        request->SetString("result/code", "load");
        request->SetLong("result/pageno", count > 0 ? 1 + m_choice % count : 0);
        return S_OK;
    }
    std::int32_t Shown() const { return m_shown; }

private:
    KLibScenario& m_player;
    std::int32_t m_pages;
    std::int32_t m_historyAt;
    std::int32_t m_choice;
    std::int32_t m_shown = 0;
};

using Bytes = std::vector<std::uint8_t>;

// The input of the save-contents target: two bytes that steer the run (the
// pages to show, the page of the history screen, the choice) and the three
// tree images a save holds unpacked: the state, the page-state ring and the
// information block, each after its 32-bit little-endian length. A length
// past the end takes what is left; missing parts are empty.
struct Contents {
    std::uint8_t steps = 0;
    std::uint8_t choice = 0;
    Bytes state;
    Bytes ring;
    Bytes info;
};

inline Contents ParseContents(const std::uint8_t* data, std::size_t size) {
    Contents contents;
    std::size_t at = 0;
    if (at < size) contents.steps = data[at++];
    if (at < size) contents.choice = data[at++];
    for (Bytes* part : {&contents.state, &contents.ring, &contents.info}) {
        if (size - at < 4) break;
        const std::size_t length = klib_scenario::LoadLittle32(data + at);
        at += 4;
        const std::size_t taken = length < size - at ? length : size - at;
        part->assign(data + at, data + at + taken);
        at += taken;
    }
    return contents;
}

inline Bytes SerializeContents(const Contents& contents) {
    Bytes bytes = {contents.steps, contents.choice};
    for (const Bytes* part : {&contents.state, &contents.ring, &contents.info}) {
        std::uint8_t length[4];
        klib_scenario::StoreLittle32(length, static_cast<std::uint32_t>(part->size()));
        bytes.insert(bytes.end(), length, length + 4);
        bytes.insert(bytes.end(), part->begin(), part->end());
    }
    return bytes;
}

// The save file the game's writer makes of the images: the header with its
// lengths and checksum, the information image, no thumbnail, the packed and
// enciphered state and, unless the ring image is empty, the ring block.
inline Bytes SealedSave(const Contents& contents) {
    using namespace klib_scenario;
    ref_ptr<IKBuffer> state = SealSaveBody(contents.state.data(), static_cast<std::uint32_t>(contents.state.size()),
                                           kCipherKey);
    if (!state) return {};
    Bytes file(kScSaveHeaderSize);
    BuildSaveHeader(file.data(), kAppName, nullptr, static_cast<std::uint32_t>(contents.state.size()),
                    state->GetSize(), static_cast<std::uint32_t>(contents.info.size()));
    const auto append = [&file](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        file.insert(file.end(), bytes, bytes + size);
    };
    const auto append32 = [&append](std::uint32_t value) {
        std::uint8_t bytes[4];
        StoreLittle32(bytes, value);
        append(bytes, 4);
    };
    append(contents.info.data(), contents.info.size());
    append32(0);
    append(state->GetPointer(), state->GetSize());
    if (contents.ring.empty()) return file;
    ref_ptr<IKBuffer> ring = SealSaveBody(contents.ring.data(), static_cast<std::uint32_t>(contents.ring.size()),
                                          kCipherKey);
    if (!ring) return file;
    append32(static_cast<std::uint32_t>(contents.ring.size()));
    append32(ring->GetSize());
    append(ring->GetPointer(), ring->GetSize());
    return file;
}

}  // namespace save_fuzz
