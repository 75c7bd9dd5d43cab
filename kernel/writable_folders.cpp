/*
 * Works out the game's writable paths, creating the folders on the way. A base kind and a given
 * folder describe the save folder: BuildBasePath turns them into a path, and GetFilePath creates
 * it and adds the file name. Screenshots and the trial in SetBaseKind go through GetFilePath too,
 * while the application-data and log paths do not depend on the kind. SetNames comes first,
 * because it resets the kind, and SetBaseKind follows. The last part shows a folder on the desktop
 * and tells the player when that fails.
 */
#include "kernel/writable_folders.h"

#include <optional>
#include <string>

#include "platform/text/cp932.h"
#include "platform/files/folders.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/window_messages.h"
#include "platform/desktop/process.h"

namespace {

// The byte that ends the last character, or 0 when that character is a
// double-byte one (its trail byte may be 0x5C and is still no separator).
char LastSingleByte(const std::string& path) {
    // The walk has to begin at the front, since the last byte alone does not show whether it is a
    // trail byte. A path ending in 0x83 0x5C yields 0 and so still gets its separator.
    char last = 0;
    for (std::size_t pos = 0; pos < path.size();) {
        const std::size_t length = platform::CharacterLength(path, pos);
        last = length == 1 ? path[pos] : 0;
        pos += length;
    }
    return last;
}

// A lone "." and a leading ".." do not qualify.
bool StartsWithDotSeparator(const std::string& path) {
    return path.size() >= 2 && path[0] == '.' && (path[1] == '\\' || path[1] == '/');
}

std::string WithFileName(std::string folder, const char* fileName) {
    if (fileName) folder += fileName;
    return folder;
}

// A null pointer must not reach the std::string constructor, so it becomes an empty name.
std::string BareFileName(const char* fileName) { return fileName ? fileName : ""; }

}  // namespace

void AppendPathSeparator(std::string& path) {
    if (path.empty()) return;
    const char last = LastSingleByte(path);
    if (last != '/' && last != '\\') path += '\\';
}

// The log folder is kept. Since the kind falls back to none, a save folder chosen earlier has to
// be chosen again.
void KLibSpecialFolder::SetNames(const std::string& maker, const std::string& product) {
    m_maker = maker;
    m_product = product;
    m_baseKind = kNone;
    m_givenFolder.clear();
}

bool KLibSpecialFolder::GetMyDocumentsPath(std::string& path) const {
    std::optional<std::string> folder = platform::DocumentsFolder();
    path = folder ? *folder : std::string();
    // An empty path stays empty here, so a failure does not turn into a lone "\".
    AppendPathSeparator(path);
    return folder.has_value();
}

bool KLibSpecialFolder::GetSavedGamesPath(std::string& path) const {
    path.clear();
    if (!m_osVersion.IsVistaOrLater()) return false;
    std::optional<std::string> folder = platform::DataHomeFolder();
    if (!folder) return false;
    path = *folder;
    AppendPathSeparator(path);
    return true;
}

// Asks only whether the system folder can be obtained and creates nothing. The given kind counts
// as not available, even with a folder stored.
bool KLibSpecialFolder::IsKindAvailable(std::int32_t kind) const {
    std::string path;
    if (kind == kMyGames) return GetMyDocumentsPath(path);
    if (kind == kSavedGames) return GetSavedGamesPath(path);
    return false;
}

std::int32_t KLibSpecialFolder::GetDefaultKind() const {
    std::string path;
    if (m_osVersion.IsVistaOrLater() && GetSavedGamesPath(path)) return kSavedGames;
    if (GetMyDocumentsPath(path)) return kMyGames;
    return kGiven;
}

bool KLibSpecialFolder::SetBaseKind(std::int32_t kind, const char* folder) {
    const std::int32_t previousKind = m_baseKind;
    const std::string previousFolder = m_givenFolder;
    // Replaced before it is stored, so GetBaseKind reports the kind really in use.
    if (kind == kSavedGames && !m_osVersion.IsVistaOrLater()) kind = kMyGames;
    m_baseKind = kind;
    if (folder) m_givenFolder = folder;
    // The new choice is tried out by really creating its folder, which therefore exists after a
    // success. GetFilePath reads the members, so they have to be set before the call and put back
    // when it fails. Kind none always fails here, because its base path is empty.
    if (GetFilePath("").empty()) {
        m_baseKind = previousKind;
        m_givenFolder = previousFolder;
        return false;
    }
    return true;
}

// With documents in "C:\Docs\", maker "M" and product "P", kind 1 gives "C:\Docs\My Games\M\P\". A
// given folder comes back just as it was stored, perhaps without a trailing separator; GetFilePath
// adds one.
std::string KLibSpecialFolder::BuildBasePath(std::int32_t kind, const std::string& givenFolder) const {
    std::string base;
    switch (kind) {
    case kMyGames:
        if (!GetMyDocumentsPath(base)) return {};
        return base + "My Games\\" + m_maker + "\\" + m_product + "\\";
    case kSavedGames:
        if (!GetSavedGamesPath(base)) return {};
        return base + m_maker + "\\" + m_product + "\\";
    case kGiven:
        return givenFolder;
    default:
        return {};
    }
}

std::string KLibSpecialFolder::GetFilePath(const char* fileName) const {
    std::string base = BuildBasePath(m_baseKind, m_givenFolder);
    if (!CreateFolderTree(base)) return {};
    AppendPathSeparator(base);
    return WithFileName(std::move(base), fileName);
}

std::string KLibSpecialFolder::GetScreenshotPath(const char* fileName) const {
    // The subfolder is passed as if it were a file name, so GetFilePath creates only the save
    // folder; the next step has to create the subfolder itself.
    const std::string folder = GetFilePath("screenshot\\");
    if (!CreateFolderTree(folder)) return BareFileName(fileName);
    return WithFileName(folder, fileName);
}

// Needs the two names but no base kind, so it can be used before a save folder is chosen.
std::string KLibSpecialFolder::GetAppDataFilePath(const char* fileName) const {
    std::optional<std::string> appData = platform::ConfigHomeFolder();
    if (!appData) return BareFileName(fileName);
    std::string folder = *appData;
    AppendPathSeparator(folder);
    folder += m_maker + "\\" + m_product + "\\";
    if (!CreateFolderTree(folder)) return BareFileName(fileName);
    return WithFileName(std::move(folder), fileName);
}

// Nothing is created yet: a path that does not exist is accepted, and GetLogFilePath makes the
// folder on each call.
void KLibSpecialFolder::SetLogFolder(const std::string& path) {
    if (platform::PathExists(path) && !platform::IsFolder(path)) {
        m_logFolder.clear();
        return;
    }
    m_logFolder = path;
    AppendPathSeparator(m_logFolder);
}

std::string KLibSpecialFolder::GetLogFilePath(const char* fileName) const {
    if (m_logFolder.empty()) return {};
    if (!CreateFolderTree(m_logFolder)) return BareFileName(fileName);
    return WithFileName(m_logFolder, fileName);
}

// GetFilePath creates the folder first, so it can be opened even before anything was saved.
HRESULT KLibSpecialFolder::OpenSaveFolder(void* ownerWindow) const {
    return OpenFolderInExplorer(ownerWindow, GetFilePath("")) ? S_OK : E_FAIL;
}

HRESULT KLibSpecialFolder::OpenScreenshotFolder(void* ownerWindow) const {
    // If the folder cannot be made, the fallback is the empty file name, so the opener is skipped
    // and the player sees the box.
    return OpenFolderInExplorer(ownerWindow, GetScreenshotPath("")) ? S_OK : E_FAIL;
}

bool KLibSpecialFolder::CreateFolderTree(const std::string& path) {
    if (!StartsWithDotSeparator(path)) return platform::MakeFolderTree(path);
    // The program's folder, without its trailing separator, replaces the ".".
    std::string programFolder = platform::ExecutableFolder();
    if (programFolder.empty()) return platform::MakeFolderTree(path);
    programFolder.pop_back();
    // Dropping the "." but keeping its separator joins the parts with exactly one: "C:\Game\" and
    // ".\save" give "C:\Game\save".
    return platform::MakeFolderTree(programFolder + path.substr(1));
}

namespace {

constexpr char kOpenFolderCaption[] = "フォルダーを開く";
constexpr char kFolderNotOpened[] = "フォルダーを開けませんでした。\n";

// Why the folder did not open, in a line for the player.
std::string NotOpenedReason(const platform::DesktopOpenResult& result) {
    switch (result.outcome) {
    case platform::DesktopOpen::NoOpener:
        return std::string("フォルダーを開くプログラム (") + platform::kDesktopOpener + ") が見つかりません。";
    case platform::DesktopOpen::OpenerFailed:
        // A negative status stands for an abnormal end, so no exit code is shown for it.
        if (result.status < 0) return std::string(platform::kDesktopOpener) + " が異常終了しました。";
        return std::string(platform::kDesktopOpener) + " がエラーで終了しました (終了コード " +
               std::to_string(result.status) + ")。";
    case platform::DesktopOpen::NoPath:
    case platform::DesktopOpen::Opened: break;
    }
    return "フォルダーがありません。";
}

}  // namespace

bool OpenFolderInExplorer(void* ownerWindow, const std::string& path) {
    platform::DesktopOpenResult result;
    // For an empty path or one that is no folder, the opener is not started and `result` stays as
    // constructed.
    if (!path.empty() && platform::IsFolder(path)) result = platform::OpenWithDesktop(path);
    if (result.outcome == platform::DesktopOpen::Opened) return true;
    // A click that opens nothing is told, never left without an answer.
    const std::string text = kFolderNotOpened + NotOpenedReason(result) + "\n" + platform::PathForPlayer(path);
    platform::MessageBoxA(ownerWindow, text.c_str(), kOpenFolderCaption,
                          platform::MB_ICONEXCLAMATION | platform::MB_OK);
    return false;
}
