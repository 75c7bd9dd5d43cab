// The screens the save commands open: the save/load screen and the
// quick-slot menu. Until they are built each gives its least answer.
#pragma once

#include <cstdint>
#include <string>

namespace save {

// The save/load screen (mode 0 save, 1 load): true when a file was chosen,
// its path then in `path`. Not built yet: false, the path unchanged.
bool OpenSaveLoadScreen(std::string& path, std::int32_t mode);

// The quick-slot menu (mode 0 save, 1 load): the chosen slot 1 to 10, 0 for
// its row that opens the full screen, -1 for cancel (save/quick_slot_menu.h).
std::int32_t ShowQuickSlotMenu(std::int32_t mode);

}  // namespace save
