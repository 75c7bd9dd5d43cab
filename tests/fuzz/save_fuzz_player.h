// What the save fuzz targets and their seed writer share: a player with a
// short script in two tables (pages, calls and their returns, the last call
// into the second table, which calls once more), under the
// application name and cipher key the seeds are written with, and a director
// that shows pages, records an answered choice and answers the history
// screen as the input says, then ends the run after a few pages. A loaded save's call positions are
// looked up in that script, so restoring them is reached, and the pages that
// follow the load use the loaded tree: the history, the page-state ring, the
// call stack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "data/buffer.h"
#include "data/mem_stream.h"
#include "data/secure_bf.h"
#include "kernel/ref_ptr.h"
#include "scenario/save_image.h"
#include "scenario/scenario.h"
#include "tests/scenario/null_director.h"

namespace save_fuzz {

inline constexpr const char kAppName[] = "fuzz";
inline constexpr const char kCipherKey[] = "FuzzProductName18";

// ASCII only: the fuzz build keeps the engine's literals in UTF-8, and its
// table reader would take a UTF-8 "↓" (the continuation a choice menu's rows
// need) for other characters, so the script has no menu; the director
// records the answered choices. Every path through it ends: no jump goes
// back.
inline constexpr const char kScript[] =
    "%line%,%seq%,%text%\r\n"
    "1,@start,\r\n"
    "2,,page one\r\n"
    "3,\"$gosub S,back\",\r\n"
    "4,*back,\r\n"
    "5,,page two\r\n"
    "6,\"$gosub S,after\",\r\n"
    "7,*after,\r\n"
    "8,,page three\r\n"
    "9,\"$gosub U,last\",\r\n"
    "10,*last,\r\n"
    "11,,page four\r\n"
    "12,$exit done,\r\n"
    "13,&S,\r\n"
    "14,,in the call\r\n"
    "15,,still in the call\r\n"
    "16,$return,\r\n";
inline constexpr const char kMoreScript[] =
    "%line%,%seq%,%text%\r\n"
    "1,&U,\r\n"
    "2,,in the other table\r\n"
    "3,\"$gosub T,back_in_u\",\r\n"
    "4,*back_in_u,\r\n"
    "5,,back in the other table\r\n"
    "6,$return,\r\n"
    "7,&T,\r\n"
    "8,,two calls deep\r\n"
    "9,$return,\r\n";
// The text of every page the script shows from "start", in order.
inline constexpr const char* kPageTexts[] = {
    "page one",       "in the call",        "still in the call", "page two",
    "in the call",    "still in the call",  "page three",        "in the other table",
    "two calls deep", "back in the other table", "page four"};

// The player of the game, without the save system's writes that would reach
// the disk: the global data and the abort save are not written.
class Player : public KLibScenario {
public:
    ~Player() override { Clear(); }
    HRESULT SaveGlobalData() override { return S_OK; }
    HRESULT SaveAbort() override { return S_OK; }
    std::size_t StackDepth() const { return m_stack.size(); }
    using KLibScenario::m_saveWork;
    using KLibScenario::m_snapshot;
};

// A player set up with the script; empty, after a line on stderr, when it
// cannot be.
inline ref_ptr<Player> NewPlayer() {
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    system->SetString("app/name", kAppName);
    system->SetString("app/productname_a", kCipherKey);
    system->SetLong("global_savedata/init", 1);
    ref_ptr<Player> player = ref_ptr<Player>::New();
    if (FAILED(player->Init(system.Get(), false))) {
        std::fprintf(stderr, "the fuzz player cannot be initialised\n");
        return {};
    }
    for (const auto& [name, script] : {std::pair{"main", kScript}, std::pair{"more", kMoreScript}}) {
        const std::string text = script;
        ref_ptr<KLibMemStream> table = ref_ptr<KLibMemStream>::New();
        table->Write(text.data(), static_cast<std::uint32_t>(text.size()));
        table->Seek(0);
        if (FAILED(player->AppendFile(table.Get(), name))) {
            std::fprintf(stderr, "the fuzz player's script is refused\n");
            return {};
        }
    }
    return player;
}

// Shows pages as the game's director does (each captured into the history
// and the ring); after the page the choice names (none for 0) records an
// answered choice menu as the menu command does; opens the history screen
// once and answers it with the choice; ends the run after the pages given.
class Director : public NullDirector {
public:
    Director(KLibScenario& player, std::int32_t pages, std::int32_t historyAt, std::int32_t choice)
        : m_player(player), m_pages(pages), m_historyAt(historyAt), m_choice(choice) {}

    KLIB_SC_SEQ_RESULT PresentPage() override {
        m_player.Capture(m_player.GetPageNode(), true);
        ++m_shown;
        if (m_shown == m_choice % 4) m_player.RecordMenu({"one", "two", "three"}, m_choice % 3);
        if (m_shown == m_historyAt) m_player.OpenHistory();
        return m_shown >= m_pages ? kScResultQuit : 1;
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

// The tree's image; empty when it cannot be taken.
inline Bytes ImageOf(IKCDBNode* tree) {
    IKBuffer* raw = nullptr;
    const std::uint32_t size = tree ? tree->SaveToBuffer(&raw) : 0;
    ref_ptr<IKBuffer> image;
    image.ResetCom(raw);
    if (raw) raw->Release();
    if (!image || size == 0 || image->GetSize() != size) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(image->GetPointer());
    return Bytes(bytes, bytes + size);
}

// The tree an image holds; empty for an image that does not load.
inline ref_ptr<IKCDBNode> TreeOf(const Bytes& image) {
    if (image.empty()) return {};
    ref_ptr<IKBuffer> buffer = CreateBuffer(static_cast<std::uint32_t>(image.size()));
    if (!buffer) return {};
    std::copy(image.begin(), image.end(), static_cast<std::uint8_t*>(buffer->GetPointer()));
    ref_ptr<IKCDBNode> tree = ref_ptr<KLibCDBNode>::New();
    if (tree->LoadFromBuffer(buffer.Get()) == 0) return {};
    return tree;
}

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

// The image as a packed stream of literals only (a flag byte of ones before
// every eight bytes), which the reader unpacks as it does the writer's
// packing. The writer's packer, instrumented, would cost most of a run; its
// own target (lzss_fuzz.cpp) covers it.
inline ref_ptr<IKBuffer> PackAsLiterals(const Bytes& image) {
    if (image.empty()) return {};
    const std::size_t groups = (image.size() + 7) / 8;
    ref_ptr<IKBuffer> packed = CreateBuffer(static_cast<std::uint32_t>(image.size() + groups));
    if (!packed) return {};
    auto* out = static_cast<std::uint8_t*>(packed->GetPointer());
    for (std::size_t at = 0; at < image.size(); at += 8) {
        const std::size_t count = image.size() - at < 8 ? image.size() - at : 8;
        *out++ = static_cast<std::uint8_t>((1u << count) - 1u);
        for (std::size_t i = 0; i < count; ++i) *out++ = image[at + i];
    }
    return packed;
}

// A save body as the writer seals one (klib_scenario::SealSaveBody): packed,
// then enciphered; with one key schedule for the program's life, which the
// instrumented fuzz build makes costly.
inline ref_ptr<IKBuffer> SealBody(const Bytes& image) {
    static const ref_ptr<KLibSecureBf> cipher = ref_ptr<KLibSecureBf>::New(std::string(kCipherKey));
    ref_ptr<IKBuffer> packed = PackAsLiterals(image);
    if (!packed) return {};
    ref_ptr<IKBuffer> sealed = cipher->Encode(packed, packed->GetSize());
    if (!sealed || sealed->GetSize() != packed->GetSize()) return {};
    return sealed;
}

// The save file the game's writer makes of the images: the header with its
// lengths and checksum, the information image, no thumbnail, the packed and
// enciphered state and, unless the ring image is empty, the ring block.
inline Bytes SealedSave(const Contents& contents) {
    using namespace klib_scenario;
    ref_ptr<IKBuffer> state = SealBody(contents.state);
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
    ref_ptr<IKBuffer> ring = SealBody(contents.ring);
    if (!ring) return file;
    append32(static_cast<std::uint32_t>(contents.ring.size()));
    append32(ring->GetSize());
    append(ring->GetPointer(), ring->GetSize());
    return file;
}

}  // namespace save_fuzz
