// The font sets the game registers at start-up besides the common one
// (ui/common_window_support.h), by the screens that draw with them.
#pragma once

#include "kernel/guid.h"

// The gallery's buttons.
inline constexpr GUID FontSet_Plain = ParseGuid("{CCFA4661-76A9-464D-BBDF-2D34A9C5D5B5}");
// The save screen's disk-usage display.
inline constexpr GUID FontSet_Save22 = ParseGuid("{B28D020B-1501-4E0A-9CBD-47C035631085}");
// The save screen's list items.
inline constexpr GUID FontSet_SaveSave = ParseGuid("{8CBE3C20-B179-4244-A2C7-C3816D75F7BE}");
// The load screen's list items.
inline constexpr GUID FontSet_SaveLoad = ParseGuid("{39E9B911-1638-46E5-A476-06F05D89A7DD}");
