/*
 * Writes the running game to save files, removes them, and lists and measures saves and captures.
 * Both ways of saving first check the path, the player and the save root, then make the folder and
 * write; after a successful save or deletion AfterSavesChanged runs frames and refreshes the jump
 * list. The totals gather paths through enumerator lists that are filled, walked with a cursor and
 * cleared within one collecting call, then add up the file sizes.
 */
#include "save/save_data_folder.h"

#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/app_base.h"
#include "kernel/app_manager.h"
#include "kernel/log_file.h"
#include "kernel/save_folders.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/files/file.h"
#include "platform/files/file_facts.h"
#include "platform/files/folders.h"
#include "platform/files/trash.h"
#include "scenario/sc_player.h"

namespace {

constexpr int kNewSaveAttempts = 20;

// Asked anew at each use, never stored. An empty result stands for "no save root", and the callers
// test for that.
std::string SaveRoot() {
    const KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    return folders ? folders->GetFilePath("") : std::string();
}

}  // namespace

AvgSaveDataFolder::AvgSaveDataFolder(AppClass* application, IKScPlayer* player)
    : m_application(application), m_player(player) {}

AvgSaveDataFolder::~AvgSaveDataFolder() = default;

bool AvgSaveDataFolder::SaveToFile(const std::string& path) {
    AVGSaveFileInfo replaced(path);
    // Read before the write, because the write replaces the file that holds the mark. A path
    // without a valid save gives 0.
    const std::int32_t star = replaced.IsValid() ? replaced.GetStar() : 0;
    // Never relative to the working folder: no save root, no save.
    if (path.empty() || !m_player || SaveRoot().empty()) return false;
    // A save folder deleted while the game runs is made again.
    platform::MakeFolderOf(path);
    // A failed write returns before AfterSavesChanged, so the jump list is not rebuilt for a save
    // that was not made.
    if (FAILED(m_player->SaveToFile(path.c_str(), nullptr))) return false;
    AfterSavesChanged();
    // The new save is kept whatever happens to its star: a rewrite that
    // fails leaves it whole, without the mark.
    AVGSaveFileInfo written(path);
    if (written.IsValid() && !written.SetStar(star)) SystemLog().Printf("SaveStarRewriteError(%s)", path.c_str());
    return true;
}

bool AvgSaveDataFolder::SaveNewToFile(std::string& path) {
    if (path.empty() || !m_player || SaveRoot().empty()) return false;
    platform::MakeFolderOf(path);
    // Each name taken means another writer placed a save there since the
    // name was chosen; the ten names of a second and the next second's
    // bound the tries.
    for (int attempt = 0; attempt < kNewSaveAttempts; ++attempt) {
        // Each try writes the whole game again into a fresh stream, since a stream whose name was
        // taken is dropped with its temporary.
        switch (WriteNewSave(path)) {
        case KLibAtomicFileStream::Placement::kPlaced:
            AfterSavesChanged();
            return true;
        case KLibAtomicFileStream::Placement::kNotPlaced:
            return false;
        case KLibAtomicFileStream::Placement::kNameTaken:
            // The new name goes into the caller's string, so on success it tells where the save
            // went. On failure it may hold a name that was never written, or be empty.
            path = MakeNormalSaveFileName();
            if (path.empty()) return false;
            break;
        }
    }
    return false;
}

// The player is used without a test; SaveNewToFile has checked it.
KLibAtomicFileStream::Placement AvgSaveDataFolder::WriteNewSave(const std::string& path) {
    ref_ptr<KLibAtomicFileStream> file = ref_ptr<KLibAtomicFileStream>::New();
    if (!file->Open(path.c_str())) return KLibAtomicFileStream::Placement::kNotPlaced;
    // Without a commit the temporary goes with the stream.
    if (FAILED(m_player->SaveToStream(file.Get(), nullptr))) return KLibAtomicFileStream::Placement::kNotPlaced;
    // The commit comes only after the complete game is in the stream, so a half-written save never
    // appears under the final name.
    return file->CommitNew();
}

bool AvgSaveDataFolder::DeleteFile(const std::string& path, bool toTrash) {
    const bool deleted = toTrash ? platform::MoveFileToTrash(path) : platform::RemoveRegularFile(path);
    if (deleted) AfterSavesChanged();
    return deleted;
}

void AvgSaveDataFolder::AfterSavesChanged() {
    // The frames and the jump list are independent: either may be skipped when its object is
    // missing. The frames run inside the caller's save or deletion, before it returns.
    if (IKApp* app = GetApp()) {
        app->DoFrame();
        app->DoFrame();
    }
    if (m_application && m_application->GetJumpList()) {
        UpdateJumpListRecentSaves();
        m_application->GetJumpList()->Commit();
    }
}

void AvgSaveDataFolder::AddSaveFileEnums() {
    // Entries are appended, not replaced, so a second call without ClearSaveFileEnums in between
    // would list every save twice.
    m_saveEnums.push_back(std::make_unique<AVGNormalSaveFileEnum>());
    m_saveEnums.push_back(std::make_unique<AVGQuickSaveFileEnum>());
    m_saveEnums.push_back(std::make_unique<AVGAutoSaveFileEnum>(nullptr));
    m_saveCursor = 0;
}

AVGSaveFileEnum* AvgSaveDataFolder::NextSaveFileEnum() {
    // The pointer stays owned by the list and is valid until the list is cleared. At the end the
    // cursor stands still and further calls keep giving null.
    return m_saveCursor < m_saveEnums.size() ? m_saveEnums[m_saveCursor++].get() : nullptr;
}

void AvgSaveDataFolder::ClearSaveFileEnums() {
    m_saveEnums.clear();
    m_saveCursor = 0;
}

void AvgSaveDataFolder::AddPictureFileEnums() {
    m_pictureEnums.push_back(std::make_unique<AVGPictureFileEnum>("jpg"));
    m_pictureCursor = 0;
}

AVGPictureFileEnum* AvgSaveDataFolder::NextPictureFileEnum() {
    return m_pictureCursor < m_pictureEnums.size() ? m_pictureEnums[m_pictureCursor++].get() : nullptr;
}

void AvgSaveDataFolder::ClearPictureFileEnums() {
    m_pictureEnums.clear();
    m_pictureCursor = 0;
}

// The save root comes from the current user folder, not from the
// application object, so the list needs a root rather than an application.
void AvgSaveDataFolder::CollectSaveFiles(std::vector<std::string>& out) {
    const std::string root = SaveRoot();
    if (root.empty()) return;
    // Joined without a separator, so the root has to end in one. The path is added whether or not
    // the file exists.
    out.push_back(root + "gsave.dat");
    AddSaveFileEnums();
    while (AVGSaveFileEnum* files = NextSaveFileEnum())
        files->ForEach([&out](AVGSaveFileInfo& save) { out.push_back(save.GetPath()); });
    ClearSaveFileEnums();
}

void AvgSaveDataFolder::CollectPictureFiles(std::vector<std::string>& out) {
    AddPictureFileEnums();
    while (AVGPictureFileEnum* files = NextPictureFileEnum())
        files->ForEach([&out](std::string& path) { out.push_back(path); });
    ClearPictureFileEnums();
}

std::uint64_t AvgSaveDataFolder::GetFileSize(const std::string& path) {
    const platform::FileFacts facts = platform::GetFileFacts(path);
    // A folder counts as 0, like a missing file, so the listed paths need not exist: quick slots
    // never used add nothing to the total.
    return facts.exists && !facts.isFolder ? facts.size : 0;
}

std::uint64_t AvgSaveDataFolder::GetSaveDataSize() {
    std::vector<std::string> paths;
    CollectSaveFiles(paths);
    std::uint64_t total = 0;
    for (const std::string& path : paths) total += GetFileSize(path);
    return total;
}

std::uint64_t AvgSaveDataFolder::GetPictureSize() {
    std::vector<std::string> paths;
    CollectPictureFiles(paths);
    std::uint64_t total = 0;
    for (const std::string& path : paths) total += GetFileSize(path);
    return total;
}

std::uint64_t AvgSaveDataFolder::GetFreeSpace() {
    const std::string root = SaveRoot();
    return root.empty() ? 0 : platform::FreeSpaceOf(root);
}
