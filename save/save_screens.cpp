#include "save/save_screens.h"

namespace save {

bool OpenSaveLoadScreen(std::string&, std::int32_t) { return false; }

}  // namespace save
