/*
 * Walks the save folders and the capture folder one item per step. The folder-based walks list and
 * filter names once, through AvgFolderSearch at their first step, and then hand them out; the save
 * walks among them turn each name into a record and pass over those whose header check fails. The
 * quick walk builds its paths from slot numbers instead, and an automatic walk with a kind asks
 * the scenario player. A walk that has ended stays ended: its open flag is not set again, so a
 * second pass needs a new enumerator.
 */
#include "scenario/save_file_enum.h"

#include <cstring>

#include "kernel/log_file.h"
#include "kernel/save_folders.h"
#include "kernel/writable_folders.h"
#include "platform/files/folder_entries.h"
#include "platform/text/wildcard.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"

namespace {

constexpr std::int32_t kQuickSlots = 10;
// "save", fifteen digits, ".sav".
constexpr std::size_t kNormalSaveNameLength = 23;

std::string WithSeparator(std::string folder) {
    AppendPathSeparator(folder);
    return folder;
}

// A record of a found file, dated with its last-write time in local time.
AVGSaveFileInfo FoundRecord(const std::string& path) {
    AVGSaveFileInfo record(path);
    // The date is read for its effect: it is kept in the record and travels with the copies. An
    // invalid record is about to be dropped, so its file is not asked.
    if (record.IsValid()) record.GetFileDate();
    return record;
}

// The search's next file that reads as a save (of the name's length when one
// is given) into the record.
bool NextValidRecord(AvgFolderSearch& search, const std::string& folder, std::size_t nameLength,
                     AVGSaveFileInfo& out) {
    std::string name;
    while (search.Next(name)) {
        // The length counts bytes: 4 + 15 + 4 = 23 for normal saves, whatever the pattern let
        // through. The automatic walk passes 0, which turns the test off.
        if (nameLength != 0 && name.size() != nameLength) continue;
        AVGSaveFileInfo record = FoundRecord(folder + name);
        // A file that fails the check is passed over and does not end the walk.
        if (!record.IsValid()) continue;
        // The record is written only on success, so after the last file the caller's current item
        // is still the last valid save.
        out = record;
        return true;
    }
    return false;
}

}  // namespace

// ---- AvgFolderSearch -----------------------------------------------------

bool AvgFolderSearch::Start(const std::string& folder, const char* pattern, bool foldersToo) {
    m_names.clear();
    m_next = 0;
    // Set before anything can fail, so a search that found nothing also counts as started and is
    // not listed again until Close().
    m_started = true;
    // No folder is no search: never the working folder.
    if (folder.empty()) return false;
    const auto entries = platform::ListFolder(folder);
    if (!entries) return false;
    for (const platform::FolderEntry& entry : *entries) {
        const bool wanted = entry.kind == platform::EntryKind::File ||
                            (foldersToo && entry.kind == platform::EntryKind::Folder);
        if (wanted && entry.convertible && platform::MatchWildcard(pattern, entry.name)) m_names.push_back(entry.name);
    }
    // No match reports the same false as an unreadable folder; the enumerators close on either.
    return !m_names.empty();
}

bool AvgFolderSearch::Next(std::string& name) {
    if (m_next >= m_names.size()) return false;
    name = m_names[m_next++];
    return true;
}

void AvgFolderSearch::Close() {
    m_names.clear();
    m_next = 0;
    m_started = false;
}

// ---- AVGSaveFileEnum ------------------------------------------------------

void AVGSaveFileEnum::ForEach(const std::function<void(AVGSaveFileInfo&)>& callback) {
    while (Next()) callback(m_current);
}

// The test matters for walks whose Next() does not filter, such as the player's enumeration of one
// kind. The callback gets the current item itself, so its changes stay until the next step.
void AVGSaveFileEnum::ForEachValid(const std::function<void(AVGSaveFileInfo&)>& callback) {
    while (Next()) {
        if (m_current.IsValid()) callback(m_current);
    }
}

std::string AVGSaveFileEnum::GetKind() { return {}; }

// ---- AVGNormalSaveFileEnum -----------------------------------------------

AVGNormalSaveFileEnum::AVGNormalSaveFileEnum() : m_folder(WithSeparator(GetSaveFolder(kNormalSaveListId, false))) {
    // The base class starts closed; without this the first Next() would report the end.
    m_open = true;
}

AVGNormalSaveFileEnum::~AVGNormalSaveFileEnum() { Close(); }

bool AVGNormalSaveFileEnum::Next() {
    if (!m_open) return false;
    // The names are a snapshot taken here: a save written later in the walk is not seen.
    if (!m_search.IsStarted() && !m_search.Start(m_folder, "save???????????????.sav", false)) {
        Close();
        return false;
    }
    if (NextValidRecord(m_search, m_folder, kNormalSaveNameLength, m_current)) return true;
    Close();
    return false;
}

void AVGNormalSaveFileEnum::ForEach(const std::function<void(AVGSaveFileInfo&)>& callback) { ForEachValid(callback); }

std::string AVGNormalSaveFileEnum::GetFolder() { return GetSaveFolder(kNormalSaveListId, false); }

std::string AVGNormalSaveFileEnum::GetKind() { return "normal"; }

void AVGNormalSaveFileEnum::Close() {
    m_search.Close();
    m_open = false;
}

// ---- AVGQuickSaveFileEnum ------------------------------------------------

AVGQuickSaveFileEnum::AVGQuickSaveFileEnum() { m_open = true; }

bool AVGQuickSaveFileEnum::Next() {
    // Slots run from 0 to 9; when m_nextSlot reaches 10 the walk ends.
    if (m_open && m_nextSlot < kQuickSlots) {
        // The slot is yielded even if its header check fails, so the position in the walk is the
        // slot number and callers must look at IsValid().
        m_current = AVGSaveFileInfo(WithSeparator(GetFolder()) + MakeQuickSaveFileName(m_nextSlot));
        ++m_nextSlot;
        return true;
    }
    m_current = AVGSaveFileInfo();
    m_open = false;
    return false;
}

std::string AVGQuickSaveFileEnum::GetFolder() { return GetQuickSaveFolder(false); }

std::string AVGQuickSaveFileEnum::GetKind() { return "quick"; }

// ---- AVGAutoSaveFileEnum -------------------------------------------------

AVGAutoSaveFileEnum::AVGAutoSaveFileEnum(const char* kind)
    : m_kind(kind ? kind : ""), m_folder(WithSeparator(GetAutoSaveFolder(false))) {}

// A walk left halfway still has the player's enumeration open; this ends it.
AVGAutoSaveFileEnum::~AVGAutoSaveFileEnum() { Close(); }

bool AVGAutoSaveFileEnum::Next() {
    // Opening waits for the first step, so an enumerator that was never stepped has nothing to end
    // in the player.
    if (m_firstCall) {
        m_firstCall = false;
        m_open = true;
    }
    if (!m_open) return false;
    return m_kind.empty() ? NextOfFolder() : NextOfKind();
}

bool AVGAutoSaveFileEnum::NextOfKind() {
    IKScPlayer* player = GetScenarioPlayer();
    // Begun once, on the first step. If there is no player or the begin fails, the flag stays
    // false and the code below ends the walk.
    if (!m_playerEnum) m_playerEnum = player && SUCCEEDED(player->BeginAutoSaveEnum(m_kind.c_str()));
    ScAutoSaveEntry entry{};
    if (m_playerEnum && player && player->NextAutoSaveFile(&entry)) {
        // The last byte is forced to zero so that building the string cannot run past the array
        // when the path fills it.
        entry.path[sizeof entry.path - 1] = '\0';
        m_current = AVGSaveFileInfo(entry.path);
        return true;
    }
    // Unlike the folder walk, the end leaves an empty, invalid record as the current item.
    m_current = AVGSaveFileInfo();
    Close();
    return false;
}

bool AVGAutoSaveFileEnum::NextOfFolder() {
    if (!m_search.IsStarted() && !m_search.Start(m_folder, "*.sav", false)) {
        Close();
        return false;
    }
    if (NextValidRecord(m_search, m_folder, 0, m_current)) return true;
    Close();
    return false;
}

void AVGAutoSaveFileEnum::ForEach(const std::function<void(AVGSaveFileInfo&)>& callback) { ForEachValid(callback); }

std::string AVGAutoSaveFileEnum::GetFolder() { return GetAutoSaveFolder(false); }

std::string AVGAutoSaveFileEnum::GetKind() { return m_kind; }

void AVGAutoSaveFileEnum::Close() {
    // Cleared before the open test, so closing before the first step also prevents a later Next()
    // from opening the walk.
    m_firstCall = false;
    // A second Close(), such as the destructor's after a finished walk, stops here, and the
    // player's enumeration is not ended twice.
    if (!m_open) return;
    if (m_playerEnum) {
        // The player is fetched anew, as it may be gone since the enumeration began.
        if (IKScPlayer* player = GetScenarioPlayer()) player->EndAutoSaveEnum();
        m_playerEnum = false;
    }
    m_search.Close();
    m_open = false;
}

// ---- AVGPictureFileEnum --------------------------------------------------

AVGPictureFileEnum::AVGPictureFileEnum(const char* extension)
    : m_folder(GetFolder()), m_pattern(std::string("*.") + (extension ? extension : "")) {}

AVGPictureFileEnum::~AVGPictureFileEnum() { Close(); }

// Entries are yielded by name alone, folders included; nothing checks that they are pictures.
bool AVGPictureFileEnum::Next() {
    if (!m_open) return false;
    if (!m_search.IsStarted() && !m_search.Start(m_folder, m_pattern.c_str(), true)) {
        Close();
        return false;
    }
    std::string name;
    if (m_search.Next(name)) {
        m_current = m_folder + name;
        return true;
    }
    Close();
    return false;
}

// The callback works on a copy, so changing the string leaves GetCurrent() as it was.
void AVGPictureFileEnum::ForEach(const std::function<void(std::string&)>& callback) {
    while (Next()) {
        std::string path = m_current;
        callback(path);
    }
}

// The capture folder with its separator; made when missing, as captures
// make it. Without a save root there is none.
std::string AVGPictureFileEnum::GetFolder() {
    const KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    // The empty result makes AvgFolderSearch::Start() refuse, so the walk ends at its first step.
    if (!folders || folders->GetFilePath("").empty()) return {};
    return WithSeparator(folders->GetScreenshotPath(""));
}

void AVGPictureFileEnum::Close() {
    m_search.Close();
    m_open = false;
}
