#include "save/save_screens.h"

namespace save {

bool OpenSaveLoadScreen(std::string&, std::int32_t) { return false; }

std::int32_t ShowQuickSlotMenu(std::int32_t) { return -1; }

}  // namespace save
