// A window's menu bar: the strip at the top of the window's drawable area
// that shows an installed bar, its drop-downs and cascades, and the modal
// menu loop, all drawn by the platform's UI inside the window (never in the
// frame the game draws, so captures never show them).
//
// Installing a bar keeps the window's outer size, so the client area below
// the strip shrinks by the strip's height and the window gets WM_SIZE, as on
// Windows. A window does not own its bar: whoever made it destroys it.
// Main thread only.
#pragma once

#include "platform/menus/menu.h"
#include "platform/window/native_window.h"
#include "platform/window/window_messages.h"

namespace platform {

// Installs the bar (replacing one installed before), or removes it with
// null. False for a window that does not exist or a menu that is not a bar.
bool SetMenu(HWND window, HMENU menu);
// The installed bar; null when none.
HMENU GetMenu(HWND window);
// Lays the strip out again from the installed bar and shows it at once.
bool DrawMenuBar(HWND window);
// Closes every drop-down and ends the menu loop, if one runs.
bool EndMenu();
// The screen rectangle of an item of a drop-down that is on screen; false
// (and an empty rectangle) for anything else.
bool GetMenuItemRect(HWND window, HMENU menu, UINT item, WindowRect* rect);

}  // namespace platform
