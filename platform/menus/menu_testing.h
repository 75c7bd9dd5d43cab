// What tests ask of a window's running menu loop, from a timer hook while
// it runs.
#pragma once

#include <vector>

#include "platform/menus/menu.h"
#include "platform/window/native_window.h"

namespace platform {

// The drop-downs on screen, the top-level one first; empty while no loop
// runs or only the strip is highlighted.
std::vector<HMENU> OpenMenusForTesting(HWND window);
// The highlighted top-level item; -1 when none (or no loop).
int HighlightedTopForTesting(HWND window);
// Whether the keyboard drives the running loop (mnemonics underlined).
bool MenuKeyboardModeForTesting(HWND window);

}  // namespace platform
