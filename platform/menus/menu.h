// Menus as the engine builds them: a bar (CreateMenu) or a drop-down
// (CreatePopupMenu) holding items that are commands, separators or openers of
// another drop-down. There is no native menu behind them: the platform keeps
// them as its own objects and draws them with its UI in the window that shows
// them (platform/menus/menu_bar.h).
//
// A menu belongs to whoever holds its handle; destroying it destroys the
// menus its items open too, as Windows does. A handle that was destroyed (or
// never made) is refused by every call, so a stale handle is harmless.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/wintypes.h"

namespace platform {

using HMENU = struct MenuObject*;

// Which fields of a MENUITEMINFOA count.
inline constexpr UINT MIIM_STATE = 0x1;
inline constexpr UINT MIIM_ID = 0x2;
inline constexpr UINT MIIM_SUBMENU = 0x4;
inline constexpr UINT MIIM_TYPE = 0x10;  // type and, for a string item, the text
inline constexpr UINT MIIM_STRING = 0x40;
inline constexpr UINT MIIM_FTYPE = 0x100;

// Item types.
inline constexpr UINT MFT_STRING = 0x0;
inline constexpr UINT MFT_MENUBARBREAK = 0x20;  // starts a row of a bar, a column of a drop-down
inline constexpr UINT MFT_RADIOCHECK = 0x200;   // a checked item shows a round bullet
inline constexpr UINT MFT_SEPARATOR = 0x800;

// Item states.
inline constexpr UINT MFS_CHECKED = 0x8;
inline constexpr UINT MFS_DISABLED = 0x3;

// An item as it is inserted: the mask says which of the fields are meant.
// The text is CP932; a tab in it starts the accelerator label, "&x" marks a
// mnemonic and "&&" shows "&".
struct MENUITEMINFOA {
    UINT cbSize = sizeof(MENUITEMINFOA);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    const char* dwTypeData = nullptr;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();

// Inserts the item before the item at that position (byPosition) or before
// the item with that identifier; a position past the end appends. False for
// a menu that does not exist, a missing record, or an identifier not found.
bool InsertMenuItemA(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOA* info);

// Destroys the menu and every drop-down its items open. False for a menu
// that does not exist.
bool DestroyMenu(HMENU menu);

bool IsMenu(HMENU menu);
// The number of items; -1 for a menu that does not exist.
int GetMenuItemCount(HMENU menu);
// The drop-down the item at the position opens; null when none.
HMENU GetSubMenu(HMENU menu, int position);

// What a menu holds, copied out: the drawing and the menu loop read this.
struct MenuItemRecord {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    HMENU submenu = nullptr;  // checked live with IsMenu before use
    std::string text;

    bool IsSeparator() const { return (type & MFT_SEPARATOR) != 0; }
    bool IsDisabled() const { return (state & MFS_DISABLED) != 0; }
    bool IsChecked() const { return (state & MFS_CHECKED) != 0; }
};

struct MenuRecord {
    bool isBar = false;
    std::vector<MenuItemRecord> items;
};

// A copy of the menu; false for a menu that does not exist.
bool ReadMenu(HMENU menu, MenuRecord& record);

}  // namespace platform
