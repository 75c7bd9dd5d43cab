/*
 * Remembers which menu bar is installed in which window, in one map that SetMenu writes and
 * GetMenu looks up; with nothing drawn, no item has a rectangle.
 */
#include "platform/menu_bar.h"

#include <map>

namespace platform {
namespace {

// The bar installed in each window. Until the strip is drawn, a bar is only
// remembered.
std::map<HWND, HMENU>& Installed() {
    static std::map<HWND, HMENU> installed;
    return installed;
}

}  // namespace

bool SetMenu(HWND window, HMENU menu) {
    if (!IsWindow(window)) return false;
    if (!menu) {
        Installed().erase(window);
        return true;
    }
    MenuRecord record;
    // A dead handle or a drop-down is refused before the map changes, so the bar installed earlier
    // stays.
    if (!ReadMenu(menu, record) || !record.isBar) return false;
    Installed()[window] = menu;
    return true;
}

HMENU GetMenu(HWND window) {
    const auto found = Installed().find(window);
    if (found == Installed().end()) return nullptr;
    // The entry of a closed window is dropped here, when it is next asked for.
    if (!IsWindow(window)) {
        Installed().erase(found);
        return nullptr;
    }
    return found->second;
}

bool DrawMenuBar(HWND window) { return GetMenu(window) != nullptr; }

bool EndMenu() { return true; }

bool GetMenuItemRect(HWND, HMENU, UINT, WindowRect* rect) {
    if (rect) *rect = {};
    return false;
}

}  // namespace platform
