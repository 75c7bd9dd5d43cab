// The window menu's quick-slot and automatic-save submenus, and the look-ups
// of the "abort" save and the game's last automatic save.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "game/app_class.h"
#include "game/game_shell.h"
#include "game/window_menu.h"
#include "kernel/writable_folders.h"
#include "platform/files/file_facts.h"
#include "platform/system/local_time.h"
#include "scenario/sc_player.h"

namespace {

// Slots are numbered 1 to 10, and those numbers are also their keys in m_slotTimes; the two
// special keys lie far above them.
constexpr std::int32_t kSlots = 10;
constexpr char kQuickSaveMenu[] = "セーブ(&S)\\クイックセーブ(&Q)";
constexpr char kQuickLoadMenu[] = "ロード(&L)\\クイックロード(&Q)";
constexpr char kAutoSaveMenu[] = "ロード(&L)\\オートセーブされたデータ(&A)";

IKScPlayer* Player() { return GetAppClass() ? GetAppClass()->GetScenarioPlayer() : nullptr; }

// Slot 3 gives the full path of QUICKSAVE\qsave03.sav. The result is empty while the app or its
// folders are missing.
std::string SlotPath(std::int32_t slot) {
    AppClass* app = GetAppClass();
    const KLibSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    if (!folders) return {};
    char name[64];
    std::snprintf(name, sizeof name, "QUICKSAVE\\qsave%02d.sav", slot);
    return folders->GetFilePath(name);
}

// A file time as a local calendar date; false for a zero low half or a time
// the calendar cannot take.
bool LocalDate(std::uint64_t fileTime, platform::CalendarTime& date) {
    if ((fileTime & 0xFFFFFFFFu) == 0) return false;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    platform::FromWindowsFileTime(fileTime, &seconds, &nanoseconds);
    return platform::LocalCalendarTime(seconds, date);
}

std::string DateText(const platform::CalendarTime& d) {
    char text[64];
    // Zero-padded to a fixed width, month 3 as "03", so the entries of a submenu line up.
    std::snprintf(text, sizeof text, "[%04d/%02d/%02d %02d:%02d:%02d]", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return text;
}

// One listed save. The index is its place in the listing; it stays with the save through sorting
// and serves as the menu parameter and as the key of m_autoSavePaths.
struct AutoSave {
    std::string path;
    std::uint64_t time = 0;
    std::int32_t index = 0;
};

std::vector<AutoSave> ListAutoSaves(IKScPlayer& player) {
    std::vector<AutoSave> saves;
    // A listing that fails to begin gives an empty list and is not ended; one that has begun is
    // always ended below.
    if (FAILED(player.BeginAutoSaveEnum("autosave"))) return saves;
    ScAutoSaveEntry entry{};
    while (player.NextAutoSaveFile(&entry)) {
        // Ends the text inside the buffer before it is turned into a string, even if the path
        // fills the whole array.
        entry.path[sizeof entry.path - 1] = '\0';
        saves.push_back({entry.path, entry.lastWriteTime, static_cast<std::int32_t>(saves.size())});
    }
    player.EndAutoSaveEnum();
    return saves;
}

std::string StringOf(IKCDBNode* node, const char* path) {
    // A null pointer cannot be made into a std::string, so a missing node or value becomes empty
    // text.
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? text : "";
}

}  // namespace

// Brings the cached times up to date and tells whether the submenus need building. An empty cache
// counts as a change, so after SetUserData has cleared it they are rebuilt even if no file was
// touched.
bool AVGMenubar::RefreshSlotTimes() {
    bool changed = m_slotTimes.empty();
    const auto note = [this, &changed](std::int32_t key, std::uint64_t time) {
        const auto found = m_slotTimes.find(key);
        // A key not seen before compares as 0, so a slot without a time is no change by itself. A
        // slot cached as 0 that now has a time is one, and so is the reverse.
        if ((found == m_slotTimes.end() ? 0 : found->second) != time) changed = true;
        m_slotTimes[key] = time;
    };
    for (std::int32_t slot = 1; slot <= kSlots; ++slot) {
        // A slot file that does not open for reading has no time: it is
        // listed as unusable.
        const std::string path = SlotPath(slot);
        const platform::FileFacts facts = platform::GetFileFacts(path);
        note(slot, facts.exists && !facts.isFolder && platform::CanReadFile(path) ? facts.lastWriteTime : 0);
    }
    std::string path;
    std::uint64_t time = 0;
    GetAbortSavePath(path, &time);
    if (!path.empty()) note(kAbortKey, time);
    // Both look-ups leave their outputs alone when they find nothing. Without this reset the path
    // of the abort save would be taken for a last automatic save.
    path.clear();
    time = 0;
    GetLastAutoSavePath(path, &time);
    if (!path.empty()) note(kLastAutoKey, time);
    return changed;
}

void AVGMenubar::BuildQuickSlotMenus() {
    IKScPlayer* player = Player();
    // The order matters: the builders below use the player without testing it, and the slot items
    // read the times that RefreshSlotTimes has just stored.
    if (!player || !RefreshSlotTimes()) return;
    BuildQuickSlotItems(false);
    BuildQuickSlotItems(true);
    BuildAutoSaveItems();
}

// Builds the save or the load submenu from the same ten files. An empty slot can be chosen for
// saving but not for loading; an unusable one is disabled in both.
void AVGMenubar::BuildQuickSlotItems(bool forLoading) {
    IKCDBNode* menu = MakePath(nullptr, forLoading ? kQuickLoadMenu : kQuickSaveMenu);
    // The old items go first, or each rebuild would add another ten.
    ClearSubmenu(menu);
    IKCDBNode* system = Player()->GetSystemRoot();
    IKCDBNode* flags = system ? system->GetOrCreateNode("savedata/quicksave") : nullptr;
    constexpr std::int32_t kEnabled = kMenuStatusEnabled | kMenuStatusUnchecked;
    constexpr std::int32_t kDisabled = kMenuStatusDisabled | kMenuStatusUnchecked;
    const auto handler = forLoading ? &AVGMenubar::OnQuickLoad : &AVGMenubar::OnQuickSave;
    for (std::int32_t slot = 1; slot <= kSlots; ++slot) {
        char head[32];
        std::snprintf(head, sizeof head, "no.%2d    ", slot);
        const std::string exist = std::to_string(slot) + "/exist";
        // The flag, "3/exist" for slot 3, starts at 0 and is raised only for a usable slot. Only
        // the save pass writes it, so the load pass leaves the flags as they are.
        if (!forLoading && flags) flags->SetLong(exist, 0);
        const std::string path = SlotPath(slot);
        const platform::FileFacts facts = platform::GetFileFacts(path);
        platform::CalendarTime date{};
        if (!facts.exists) {
            // Stays null for an empty slot in the load submenu, whose disabled item has no command
            // to run.
            ref_ptr<KLibMenuCallback> callback;
            if (!forLoading) callback = MakeCallback(this, handler);
            AddItem(menu, (std::string(head) + "[データなし]").c_str(), kMenuItemCommand,
                    forLoading ? kDisabled : kEnabled, callback.Get(), forLoading ? 0 : slot);
        } else if (!facts.isFolder && platform::CanWriteFile(path) && LocalDate(m_slotTimes[slot], date)) {
            // Reached only with a writable file and a valid date. RefreshSlotTimes stores 0 for a
            // slot it could not read, and LocalDate refuses that.
            if (!forLoading && flags) flags->SetLong(exist, 1);
            ref_ptr<KLibMenuCallback> callback = MakeCallback(this, handler);
            AddItem(menu, (head + DateText(date)).c_str(), kMenuItemCommand, kEnabled, callback.Get(), slot);
        } else {
            AddItem(menu, (std::string(head) + "[使用不可]").c_str(), kMenuItemCommand, kDisabled, nullptr, 0);
        }
    }
}

void AVGMenubar::BuildAutoSaveItems() {
    m_autoSavePaths.clear();
    IKCDBNode* menu = MakePath(nullptr, kAutoSaveMenu);
    ClearSubmenu(menu);
    std::vector<AutoSave> saves = ListAutoSaves(*Player());
    // Newest first; of equal times the later-listed one first, so none is
    // lost to another with the same time.
    std::stable_sort(saves.begin(), saves.end(), [](const AutoSave& a, const AutoSave& b) {
        // Times 50, 70 and 70 at indexes 0, 1 and 2 come out in the order 2, 1, 0.
        return a.time != b.time ? a.time > b.time : a.index > b.index;
    });
    // Cleared only after an entry has passed the date test, so a skipped save does not use up the
    // mark for the newest one.
    bool first = true;
    for (const AutoSave& save : saves) {
        platform::CalendarTime date{};
        if (!LocalDate(save.time, date)) continue;
        // Keyed by the listing index, which is also the item's parameter, so OnLoadAutoSave finds
        // the right path whatever the sorted order.
        m_autoSavePaths[save.index] = save.path;
        std::string text = DateText(date);
        const std::string name = GetSaveFileFacts(save.path.c_str()).gameName;
        if (!name.empty()) text += "「" + name + "」";
        if (first) text += "<最新>";
        first = false;
        ref_ptr<KLibMenuCallback> callback = MakeCallback(this, &AVGMenubar::OnLoadAutoSave);
        AddItem(menu, text.c_str(), kMenuItemCommand, kMenuStatusEnabled | kMenuStatusUnchecked, callback.Get(),
                save.index);
    }
}

void AVGMenubar::GetAbortSavePath(std::string& path, std::uint64_t* fileTime) {
    if (!Player()) return;
    ForEachAutoSave("abort", [&path, fileTime](const AvgSaveFileFacts& save) {
        // Each save listed overwrites the one before, so the last stands. With none listed, both
        // outputs keep the caller's values.
        path = save.path;
        if (fileTime) *fileTime = save.fileTime;
    });
}

void AVGMenubar::GetLastAutoSavePath(std::string& path, std::uint64_t* fileTime) {
    IKScPlayer* player = Player();
    if (!player) return;
    std::vector<AutoSave> saves = ListAutoSaves(*player);
    // Sorting by path makes the search independent of the listing order: if several saves match,
    // the one with the lowest path wins.
    std::sort(saves.begin(), saves.end(), [](const AutoSave& a, const AutoSave& b) { return a.path < b.path; });
    IKCDBNode* local = player->GetLocalNode();
    if (!local) return;
    const std::string gameUid = StringOf(local, "game/uid");
    // The game records the id of its last automatic save under this name, while the save file
    // holds its own under "save/uid".
    const std::string saveUid = StringOf(local, "game/lastautosave/save_uid");
    for (const AutoSave& save : saves) {
        std::uint8_t header[kScSaveHeaderSize];
        IKCDBNode* raw = nullptr;
        const HRESULT read = player->ReadSaveInfoFile(save.path.c_str(), header, nullptr, &raw);
        ref_ptr<IKCDBNode> info;
        info.ResetCom(raw);
        // Released before the tests below, so the branches that skip a save need no clean-up; info
        // keeps the node for the comparisons.
        if (raw) raw->Release();
        // A file that cannot be read is passed over and the search goes on.
        if (FAILED(read) || !info) continue;
        if (StringOf(info.Get(), "game/uid") != gameUid || StringOf(info.Get(), "save/uid") != saveUid) continue;
        // The outputs are written only on a match, so callers pass in an empty path and test
        // whether it is still empty.
        path = save.path;
        if (fileTime) *fileTime = save.time;
        return;
    }
}
