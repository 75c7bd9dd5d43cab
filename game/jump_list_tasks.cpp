// What the game puts into its jump list: the tasks, the recent saves, and
// the program's icons the entries show.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/mem_stream.h"
#include "game/game_shell.h"
#include "game/jump_list.h"
#include "game/window_icons.h"
#include "image/bg.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/desktop/jump_list.h"

namespace {

constexpr char kRecentSaves[] = "最近のセーブ";
// The cap applies to the normal saves alone. Quick and automatic saves come on top of it, so the
// merged list can hold more than 100 entries.
constexpr std::size_t kMostNormalSaves = 100;

// Icon indexes of the program's icons (101, 103, 104, 105 in order).
constexpr std::int32_t kIconGame = 0;
// An entry carries one of these indexes, and JumpListProgramIcons supplies the drawing under the
// same index, so the two uses must stay in step.
constexpr std::int32_t kIconNormalSave = 2;
constexpr std::int32_t kIconQuickSave = 3;
constexpr std::int32_t kIconAutoSave = 4;
// Stock icons of the shell library: a folder, a folder of pictures.
constexpr std::int32_t kStockFolder = 266;
constexpr std::int32_t kStockPictureFolder = 127;

// Copies the pixels row by row into a picture, lets the PNG saver write it to a memory stream and
// returns the stream's bytes. Pixels that are not empty must hold size * size values, top row
// first. Every failure on the way gives an empty string.
std::string EncodePng(std::int32_t size, const std::vector<std::uint32_t>& pixels) {
    ref_ptr<IKBg> picture;
    if (pixels.empty() || FAILED(CreateBg(picture, size, size, true, false)) || !picture) return {};
    std::uint32_t** lines = picture->GetLines();
    if (!lines) return {};
    for (std::int32_t y = 0; y < size; ++y)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * size, size, lines[y]);
    ref_ptr<IKBgSaver> saver;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress())) || !saver) return {};
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (FAILED(saver->Save(stream.Get(), picture.Get(), nullptr))) return {};
    std::string bytes(stream->GetSize(), '\0');
    // The read has to begin at the first byte, wherever the saver left the position.
    stream->Seek(0);
    // A short read counts as a failure, so a cut-off PNG is not handed on.
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

// "「name」", or nothing for a save without a name.
std::string QuotedName(const AvgSaveFileFacts& save) {
    return save.gameName.empty() ? std::string() : "「" + save.gameName + "」";
}

// One shape for all three kinds of save, so that they can be sorted together by fileTime whatever
// their title and arguments look like.
struct RecentEntry {
    std::string title;
    std::string arguments;
    std::int32_t icon = -1;
    std::uint64_t fileTime = 0;
};

// snprintf returns the length the whole text would need, not what it wrote. The length is
// therefore limited to the buffer less its terminator: a text of 1500 bytes comes back as its
// first 1023. An encoding error, a negative result, gives an empty string.
std::string Format(const char* format, auto... values) {
    char buffer[1024];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// A save named "A" of 7 March, 9:05, gets the title "「A」 03/07 09:05". Without a name the title
// starts with the blank.
RecentEntry NormalSaveEntry(const AvgSaveFileFacts& save) {
    const AvgSaveDate& d = save.date;
    return {Format("%s %02d/%02d %02d:%02d", QuotedName(save).c_str(), d.month, d.day, d.hour, d.minute),
            "load:n00" + save.path, kIconNormalSave, save.fileTime};
}

// Slot 3 gives a title starting "03:" but arguments starting "load:q 3", since %2d pads with a
// blank. The prefix before the path is thus eight characters long, as "load:n00" and "load:a00"
// are for the other kinds.
RecentEntry QuickSaveEntry(const AvgSaveFileFacts& save, int slot) {
    const AvgSaveDate& d = save.date;
    return {Format("%02d:%s %02d/%02d %02d:%02d", slot, QuotedName(save).c_str(), d.month, d.day, d.hour, d.minute),
            Format("load:q%2d", slot) + save.path, kIconQuickSave, save.fileTime};
}

RecentEntry AutoSaveEntry(const AvgSaveFileFacts& save) {
    const AvgSaveDate& d = save.date;
    return {Format("%s %02d/%02d %02d:%02d", QuotedName(save).c_str(), d.month, d.day, d.hour, d.minute),
            "load:a00" + save.path, kIconAutoSave, save.fileTime};
}

// The normal saves' entries, at most the 100 newest (equal times all kept
// up to the count, in listing order).
std::vector<RecentEntry> NewestNormalSaves() {
    std::vector<AvgSaveFileFacts> saves;
    ForEachNormalSave([&saves](const AvgSaveFileFacts& save) { saves.push_back(save); });
    std::stable_sort(saves.begin(), saves.end(),
                     [](const AvgSaveFileFacts& a, const AvgSaveFileFacts& b) { return a.fileTime > b.fileTime; });
    // The cut relies on the sort before it: with the newest in front, resizing drops the oldest.
    if (saves.size() > kMostNormalSaves) saves.resize(kMostNormalSaves);
    std::vector<RecentEntry> entries;
    for (const AvgSaveFileFacts& save : saves) entries.push_back(NormalSaveEntry(save));
    return entries;
}

}  // namespace

std::vector<platform::JumpListIcon> JumpListProgramIcons() {
    // Drawn and encoded only when the jump list writes an icon's file.
    std::vector<platform::JumpListIcon> icons;
    icons.push_back({kIconGame, kBigIconSize, {}, [] { return EncodePng(kBigIconSize, DrawGameIcon(kBigIconSize)); }});
    const std::pair<std::int32_t, SaveKindIcon> saveKinds[] = {
        {kIconNormalSave, SaveKindIcon::Normal}, {kIconQuickSave, SaveKindIcon::Quick}, {kIconAutoSave, SaveKindIcon::Auto}};
    // The kind is copied out of the pair for the capture: not every
    // compiler captures a structured binding.
    for (const auto& [index, saveKind] : saveKinds)
        icons.push_back({index, kSaveKindIconSize, {}, [kind = saveKind] {
                             return EncodePng(kSaveKindIconSize, DrawSaveKindIcon(kind, kSaveKindIconSize));
                         }});
    return icons;
}

// Fills in the fixed tasks, then the recent saves, and commits once at the end so that both parts
// go out together. Does nothing when there is no jump list.
void UpdateJumpListTasks() {
    AvgJumpList* list = GetJumpList();
    if (!list) return;
    list->AddItem(kJumpListTasks, "ゲームを最初から始める", "start_newgame", kIconGame, kJumpListReplace);
    const AvgSaveFileFacts abort = FindFirstAutoSave("abort");
    // Resuming is offered only while a valid abort save exists, as the lookup otherwise returns an
    // invalid record.
    if (abort.valid) {
        const AvgSaveDate& d = abort.date;
        const std::string title = Format("中断したゲームを再開する(%d/%02d/%02d %2d:%02d)", d.year, d.month, d.day,
                                         d.hour, d.minute);
        list->AddItem(kJumpListTasks, title.c_str(), "load_abortdata", -1, kJumpListReplace);
    }
    // The stock flag marks the number as an icon of the shell library; without it 266 would be
    // taken for an index of the program's own icons.
    list->AddItem(kJumpListTasks, "セーブデータのフォルダーを開く", "open_savefolder", kStockFolder,
                  kJumpListReplace | kJumpListStockIcon);
    list->AddItem(kJumpListTasks, "スクリーンキャプチャーのフォルダーを開く", "open_picturefolder",
                  kStockPictureFolder, kJumpListReplace | kJumpListStockIcon);
    UpdateJumpListRecentSaves();
    list->Commit();
}

// Rebuilds the category of recent saves from the files on disk. It does not commit;
// UpdateJumpListTasks does that after calling it.
void UpdateJumpListRecentSaves() {
    AvgJumpList* list = GetJumpList();
    if (!list) return;
    // The old category goes first, so entries of saves that no longer exist do not linger.
    list->RemoveCategory(kRecentSaves);
    std::vector<RecentEntry> entries = NewestNormalSaves();
    int slot = 0;
    ForEachQuickSave([&entries, &slot](const AvgSaveFileFacts& save) {
        // Counted before the validity test, so empty slots use up their number: with slot 1 empty,
        // the save in slot 2 is still titled "02:".
        ++slot;
        if (save.valid) entries.push_back(QuickSaveEntry(save, slot));
    });
    ForEachAutoSave("", [&entries](const AvgSaveFileFacts& save) {
        if (save.valid) entries.push_back(AutoSaveEntry(save));
    });
    // Newest first; of equal times the later-listed one first, so none is
    // lost to another with the same time.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indexes are sorted instead of entries because the index settles ties. File times 50, 70, 70
    // at indexes 0, 1, 2 give the order 2, 1, 0. No two indexes compare equal, so it does not
    // matter that std::sort is not stable.
    std::sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
        if (entries[a].fileTime != entries[b].fileTime) return entries[a].fileTime > entries[b].fileTime;
        return a > b;
    });
    for (std::size_t i : order)
        list->AddItem(kRecentSaves, entries[i].title.c_str(), entries[i].arguments.c_str(), entries[i].icon, 1);
}
