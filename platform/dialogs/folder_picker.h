// The folder picker: a modal dialog of the platform over a window, drawn on
// the dialog host like every dialog, so it looks and behaves the same on a
// desktop, under Xvfb and headless with the test hooks, and stays inside the
// game window also at full screen.
//
// It shows "フォルダー：" with an edit holding the current folder (a path may
// be typed there; Enter in it goes to that folder), a list of the current
// folder's subfolders in byte order with ".." first (names starting with "."
// and names without a CP932 form are left out), and "OK" and "キャンセル".
// Enter on a row of the list, or a double click on it, goes into that
// folder. OK answers the folder selected in the list, else the edit's
// folder. Paths are CP932 engine paths.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/native_window.h"

namespace platform {

// Told the folder selected now, on the opening and on every change of the
// selection; answers whether OK may take it.
using FolderSelectionCheck = std::function<bool(const std::string& folder)>;

// Runs the picker over the owner (a window or one of its dialogs, which is
// disabled meanwhile) starting in startFolder, or in the user's home folder
// when that is empty or not a folder. The chosen folder, or nothing on
// Cancel, Esc, a close or a quit request (which is posted again), and at
// once when no one can answer dialogs.
std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title, const std::string& startFolder,
                                           const FolderSelectionCheck& onSelection);

// The picker's subfolder names of a folder, as it lists them: ".." first
// (except at "/"), then the subfolders in byte order of their names; hidden
// names and names without a CP932 form left out.
std::vector<std::string> PickerRows(const std::string& folder);

// The folder a row leads to from the folder ("/a/b" and ".." give "/a").
std::string PickerFolderOf(const std::string& folder, const std::string& row);

// Tests: called on every pass of the picker's loop with the picker dialog,
// after the queue has been served (null: none). The hook drives the picker
// through the usual test hooks (keys, the pointer, messages).
void SetFolderPickerStepForTesting(std::function<void(HWND picker)> step);

// The picker's control ids, for tests that drive it.
inline constexpr int kFolderPickerEdit = 0x4F1;
inline constexpr int kFolderPickerList = 0x4F2;

}  // namespace platform
