// The folders of the save system under the save root (the user's save folder
// of KLibSpecialFolder): "SAVEDATA" for normal saves, "QUICKSAVE" for the ten
// quick slots, "AUTOSAVE" for automatic and abort saves, and the names of
// normal and quick save files. Paths carry no trailing separator. Without a
// save root every folder is the empty path, so nothing is ever written
// relative to the working folder.
#pragma once

#include <cstdint>
#include <string>

// The list ids of the save screens' three lists.
inline constexpr std::int32_t kNormalSaveListId = 0;
inline constexpr std::int32_t kQuickSaveListId = -10;
inline constexpr std::int32_t kAutoSaveListId = -11;

// The folder of a list: -10 the quick saves, -11 the automatic saves, any
// other id the normal saves. With create, a missing folder is made.
std::string GetSaveFolder(std::int32_t listId, bool create);
std::string GetQuickSaveFolder(bool create);
std::string GetAutoSaveFolder(bool create);

// Makes the three folders when missing and removes the temporaries a killed
// writer left in them and in the save root, where the global data lies
// ("*.tmp$" regular files directly inside whose writer is gone or that are
// older than a day: kernel/abandoned_temporaries.h).
void CreateSaveFolders();
// The same under the save root of the given folders (the application's own,
// also before it becomes the current application).
class KLibSpecialFolder;
void CreateSaveFolders(const KLibSpecialFolder& folders);

// The full path of a free normal save of the current second:
// "save%04d%02d%02d%02d%02d%02d%d.sav" with the first digit from 0 to 9 under
// which nothing exists; empty when all ten exist or there is no save root.
std::string MakeNormalSaveFileName();

// "qsave%02d.sav" with slot + 1 (slots 0 to 9 give 01 to 10).
std::string MakeQuickSaveFileName(std::int32_t slot);

// The time stamp of save and capture names, "%04d%02d%02d%02d%02d%02d", of
// the local time now.
std::string SaveNameStamp();

// The main window's handle, as the current application answers it (the
// owner of dialogs and shell operations); null without an application.
void* GetMainWindowHandle();
