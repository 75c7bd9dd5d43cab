/*
 * Fills the system page's disk usage text and serves its two folder links. Init computes the text
 * or the tip once, and Store opens the folder in question. Both link methods ask for the current
 * special folder first and do nothing without one.
 */
#include "config/cc_system.h"

#include <array>

#include "device/window.h"
#include "game/app_class.h"
#include "kernel/if_singleton.h"
#include "kernel/log_file.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "kernel/writable_folders.h"
#include "platform/window/native_window.h"
#include "platform/window/window_geometry.h"
#include "save/save_data_folder.h"
#include "scenario/scenario_player.h"

namespace {

constexpr std::int32_t kSaveFolderLink = 1413;

// The lead-byte ranges of a two-byte CP932 character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Prefers the window service's handle and falls back to the platform's main window when the
// service or its handle is missing.
void* MainWindow() {
    if (IKWindow* window = KLibIfSingleton<IKWindow>::Get(IID_IKWindow))
        if (void* handle = window->GetHandle()) return handle;
    return platform::GetMainWindow();
}

}  // namespace

// The save folder's own sums: the global save file, the saves its
// enumerators accept and the captures.
std::uint64_t SaveDataDiskUsage() {
    AvgSaveDataFolder folder(GetAppClass(), GetScenarioPlayer());
    return folder.GetSaveDataSize() + folder.GetPictureSize();
}

std::string DiskUsageText(std::uint64_t bytes) { return "セーブデータのディスク使用量：　" + FormatByteSize(bytes); }

std::string DesktopPathForm(const std::string& path) {
    std::string form = path;
    // Walks characters, not bytes: 95 5C 5C 41 becomes 95 5C 2F 41, since the first 5C belongs to
    // the character begun by 95. Replacing every 5C would corrupt such names.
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
    // Only 1413 means the save folder; any other id, here 1414, takes the capture folder. Store
    // chooses the same way.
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
