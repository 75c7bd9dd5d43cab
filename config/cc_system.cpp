#include "config/cc_system.h"

#include <array>

#include "data/cdb_node.h"
#include "device/window.h"
#include "kernel/if_singleton.h"
#include "kernel/log_file.h"
#include "kernel/service_ids.h"
#include "kernel/special_folder.h"
#include "kernel/string_util.h"
#include "platform/file_facts.h"
#include "platform/folder_entries.h"
#include "platform/native_window.h"
#include "platform/window_geometry.h"
#include "scenario/sc_player.h"
#include "ui/scenario_player.h"

namespace {

constexpr std::int32_t kSaveFolderLink = 1413;
constexpr const char* kSaveFolders[] = {"SAVEDATA", "QUICKSAVE", "AUTOSAVE"};

bool EndsWithNoCase(const std::string& name, const char* suffix) {
    const std::string tail(suffix);
    if (name.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = name[name.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// The sizes of the folder's files with the extension; a listed file that
// cannot be found adds nothing.
std::uint64_t FolderBytes(const std::string& folder, const char* extension) {
    std::uint64_t total = 0;
    const auto entries = platform::ListFolder(folder);
    if (!entries) return 0;
    for (const platform::FolderEntry& entry : *entries) {
        if (!entry.convertible || entry.kind != platform::EntryKind::File || !EndsWithNoCase(entry.name, extension))
            continue;
        const platform::FileFacts facts = platform::GetFileFacts(folder + "\\" + entry.name);
        if (facts.exists && !facts.isFolder) total += facts.size;
    }
    return total;
}

std::string WithoutTrailingSeparator(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

void* MainWindow() {
    if (IKWindow* window = KLibIfSingleton<IKWindow>::Get(IID_IKWindow))
        if (void* handle = window->GetHandle()) return handle;
    return platform::GetMainWindow();
}

}  // namespace

std::uint64_t SaveDataDiskUsage() {
    std::uint64_t total = 0;
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    if (system) {
        const std::string global = system->GetString("global_savedata/filename");
        const platform::FileFacts facts = platform::GetFileFacts(global);
        if (!global.empty() && facts.exists && !facts.isFolder) total += facts.size;
    }
    KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    if (!folders) return total;
    for (const char* folder : kSaveFolders) {
        const std::string path = WithoutTrailingSeparator(folders->GetFilePath(folder));
        if (!path.empty()) total += FolderBytes(path, ".sav");
    }
    const std::string captures = WithoutTrailingSeparator(folders->GetScreenshotPath(""));
    if (!captures.empty()) total += FolderBytes(captures, ".jpg");
    return total;
}

std::string DiskUsageText(std::uint64_t bytes) { return "セーブデータのディスク使用量：　" + FormatByteSize(bytes); }

std::string DesktopPathForm(const std::string& path) {
    std::string form = path;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const auto c = static_cast<unsigned char>(form[i]);
        if (IsLeadByte(c)) {
            ++i;  // the trail byte may be 0x5C
            continue;
        }
        if (c == '\\') form[i] = '/';
    }
    return form;
}

void AVGCCStaticBody::Init(void*) {
    if (void* item = GetItem()) platform::SetWindowTextA(item, DiskUsageText(SaveDataDiskUsage()).c_str());
}

void AVGCCSysLinkBody::Init(void*) {
    KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    if (!folders) return;
    const std::string path = GetId() == kSaveFolderLink ? folders->GetFilePath("") : folders->GetScreenshotPath("");
    if (!path.empty()) SetToolTip(DesktopPathForm(path).c_str());
}

bool AVGCCSysLinkBody::Store(void*) {
    KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    if (!folders) return false;
    if (GetId() == kSaveFolderLink)
        folders->OpenSaveFolder(MainWindow());
    else
        folders->OpenScreenshotFolder(MainWindow());
    return false;
}
