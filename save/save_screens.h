// The screens the save commands open: the save/load screen and the
// quick-slot menu.
#pragma once

#include <cstdint>
#include <string>

class AvgSaveDataListMenu;

namespace save {

// The screen's results of one tab run.
inline constexpr std::int32_t kScreenClosed = 0;
inline constexpr std::int32_t kScreenLoadChosen = 1;
inline constexpr std::int32_t kScreenSwitchTab = 2;

// The save/load screen (mode 0 save, 1 load), run modally: true when a file
// was chosen for loading, its path then in `path` (left as it was
// otherwise). In save mode the screen writes the saves itself.
bool OpenSaveLoadScreen(std::string& path, std::int32_t mode);

// One tab of the screen until it is left: 0 closed (or a request waits),
// 1 a load chosen, 2 another tab chosen (its id in `nextTab`).
std::int32_t RunSaveLoadScreen(std::string& path, std::int32_t tab, std::int32_t mode, std::int32_t& nextTab);

// The save with its question, busy box and notice; true when written. With
// newSavePath it is a new save, which replaces nothing: when another
// instance took its name meanwhile, it goes under the next free name, and
// newSavePath says where it went.
bool SaveToListItem(const std::string& savePath, std::string* newSavePath = nullptr);
// The load question; true when agreed and the save reads completely, `out`
// then holds the path. A damaged save is refused with the load's message.
bool LoadFromListItem(std::string& out, const std::string& savePath);

// The sort code of a sort type's letter ("d", "u", "n", "f") and direction;
// -1 for any other letter.
std::int32_t SortCodeOf(char letter, bool normal);
// Sorts the list by the letter and the direction, in a short cross-fade; the
// cursor stays on the item it was on.
void ApplySaveListSort(AvgSaveDataListMenu* list, const std::string& sortType, bool normal);

// The quick-slot menu (mode 0 save, 1 load): the chosen slot 1 to 10, 0 for
// its row that opens the full screen, -1 for cancel (save/quick_slot_menu.h).
std::int32_t ShowQuickSlotMenu(std::int32_t mode);

}  // namespace save
