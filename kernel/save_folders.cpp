/*
 * Builds the paths and file names of the save system and clears leftovers out of its folders. The
 * folder getters all go through FolderUnderRoot, which joins a fixed name to the save root. An
 * empty root gives an empty path, which MakeNormalSaveFileName and the sweep both test before
 * using it. The file name functions only compose names; no save file is opened or reserved here.
 */
#include "kernel/save_folders.h"

#include <cstdio>

#include "kernel/abandoned_temporaries.h"
#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/log_file.h"
#include "kernel/writable_folders.h"
#include "platform/files/file.h"
#include "platform/files/file_facts.h"
#include "platform/files/folder_entries.h"
#include "platform/files/folders.h"
#include "platform/system/local_time.h"
#include "platform/text/wildcard.h"

namespace {

constexpr const char* kNormalFolder = "SAVEDATA";
constexpr const char* kQuickFolder = "QUICKSAVE";
constexpr const char* kAutoFolder = "AUTOSAVE";

// The save root with its trailing separator; empty without one.
std::string SaveRoot(const KLibSpecialFolder* folders) { return folders ? folders->GetFilePath("") : std::string(); }

std::string FolderUnderRoot(const char* name, bool create, const KLibSpecialFolder* folders = nullptr) {
    const std::string root = SaveRoot(folders ? folders : GetCurrentSpecialFolder());
    if (root.empty()) return {};
    const std::string path = root + name;
    // The path is returned whatever MakeFolderTree achieves, so a non-empty result does not prove
    // that the folder exists.
    if (create && !platform::IsFolder(path)) platform::MakeFolderTree(path);
    return path;
}

// The temporaries a killed writer left (kernel/abandoned_temporaries.h); one
// of a process still running may be another instance's write in progress and
// stays.
void RemoveStaleTemporaries(const std::string& folder) {
    if (folder.empty()) return;
    // Folders arrive in both forms: the three save folders without a trailing separator, the save
    // root with one.
    std::string prefix = folder;
    AppendPathSeparator(prefix);
    const auto entries = platform::ListFolder(folder);
    if (!entries) return;
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.kind != platform::EntryKind::File || entry.symbolicLink || !entry.convertible) continue;
        if (!platform::MatchWildcard("*.tmp$", entry.name)) continue;
        // Read after the listing was taken, so a file that has vanished since then is skipped.
        const platform::FileFacts facts = platform::GetFileFacts(prefix + entry.name);
        if (facts.exists && IsAbandonedTemporary(entry.name, facts.lastWriteTime))
            platform::RemoveRegularFile(prefix + entry.name);
    }
}

}  // namespace

std::string GetSaveFolder(std::int32_t listId, bool create) {
    if (listId == kQuickSaveListId) return GetQuickSaveFolder(create);
    if (listId == kAutoSaveListId) return GetAutoSaveFolder(create);
    return FolderUnderRoot(kNormalFolder, create);
}

std::string GetQuickSaveFolder(bool create) { return FolderUnderRoot(kQuickFolder, create); }

std::string GetAutoSaveFolder(bool create) { return FolderUnderRoot(kAutoFolder, create); }

void CreateSaveFolders() {
    if (const KLibSpecialFolder* folders = GetCurrentSpecialFolder()) CreateSaveFolders(*folders);
}

void CreateSaveFolders(const KLibSpecialFolder& folders) {
    // With create set, each folder is made before it is swept, so a first run simply sweeps new,
    // empty folders.
    for (const char* name : {kNormalFolder, kAutoFolder, kQuickFolder})
        RemoveStaleTemporaries(FolderUnderRoot(name, true, &folders));
    // The global data is written in the root itself.
    RemoveStaleTemporaries(SaveRoot(&folders));
}

std::string SaveNameStamp() {
    const platform::LocalDateTime now = platform::LocalTimeNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return stamp;
}

std::string MakeNormalSaveFileName() {
    // Taken once, so all ten candidates share the same second.
    const std::string stamp = SaveNameStamp();
    std::string folder = GetSaveFolder(kNormalSaveListId, true);
    if (folder.empty()) return {};
    AppendPathSeparator(folder);
    // At 2024-03-05 07:08:09 the first candidate is "save202403050708090.sav", then
    // "save202403050708091.sav" if that exists. Nothing is created here, so a second call in the
    // same second returns the same path until the caller has written the file.
    for (int n = 0; n <= 9; ++n) {
        const std::string candidate = folder + "save" + stamp + std::to_string(n) + ".sav";
        if (!platform::PathExists(candidate)) return candidate;
    }
    return {};
}

std::string MakeQuickSaveFileName(std::int32_t slot) {
    char name[32];
    std::snprintf(name, sizeof name, "qsave%02d.sav", slot + 1);
    return name;
}

void* GetMainWindowHandle() {
    // The cast yields null both without an application and for one that is not a KLibApp.
    auto* app = dynamic_cast<KLibApp*>(GetApp());
    return app ? app->GetWindowHandle() : nullptr;
}
