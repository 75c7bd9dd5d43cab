#include "platform/menus/menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// A menu object: what a handle points to. Handles are only ever compared and
// looked up in the table of live menus, never followed unless found there.
struct MenuObject {
    MenuRecord record;
};

namespace {

struct MenuTable {
    std::mutex mutex;
    std::map<MenuObject*, std::unique_ptr<MenuObject>> menus;
};

MenuTable& TheMenus() {
    static MenuTable table;
    return table;
}

// The live menu behind a handle; null for a handle that is not one. Table
// lock held.
MenuObject* Find(MenuTable& table, HMENU menu) {
    const auto found = table.menus.find(menu);
    return found == table.menus.end() ? nullptr : found->second.get();
}

HMENU Make(bool isBar) {
    auto object = std::make_unique<MenuObject>();
    object->record.isBar = isBar;
    MenuObject* handle = object.get();
    MenuTable& table = TheMenus();
    std::lock_guard lock(table.mutex);
    table.menus.emplace(handle, std::move(object));
    return handle;
}

// The item as the record's mask describes it.
MenuItemRecord ItemFrom(const MENUITEMINFOA& info) {
    MenuItemRecord item;
    const UINT mask = info.fMask;
    if (mask & (MIIM_TYPE | MIIM_FTYPE)) item.type = info.fType;
    const bool typedString = (mask & MIIM_TYPE) && !(info.fType & MFT_SEPARATOR);
    if (((mask & MIIM_STRING) || typedString) && info.dwTypeData) item.text = info.dwTypeData;
    if (mask & MIIM_STATE) item.state = info.fState;
    if (mask & MIIM_ID) item.id = info.wID;
    if (mask & MIIM_SUBMENU) item.submenu = info.hSubMenu;
    return item;
}

}  // namespace

HMENU CreateMenu() { return Make(true); }

HMENU CreatePopupMenu() { return Make(false); }

bool InsertMenuItemA(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOA* info) {
    if (!info) return false;
    MenuTable& table = TheMenus();
    std::lock_guard lock(table.mutex);
    MenuObject* object = Find(table, menu);
    if (!object) return false;
    std::vector<MenuItemRecord>& items = object->record.items;
    std::size_t position = items.size();
    if (byPosition) {
        position = std::min<std::size_t>(item, items.size());
    } else {
        position = 0;
        while (position < items.size() && items[position].id != item) ++position;
        if (position == items.size()) return false;
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), ItemFrom(*info));
    return true;
}

bool DestroyMenu(HMENU menu) {
    MenuTable& table = TheMenus();
    std::lock_guard lock(table.mutex);
    if (!Find(table, menu)) return false;
    // Walked with a list of handles still to go rather than by recursion: a
    // menu that (wrongly) opens itself, or one shared by two items, is
    // destroyed once and the walk ends.
    std::vector<MenuObject*> pending{menu};
    while (!pending.empty()) {
        MenuObject* next = pending.back();
        pending.pop_back();
        const auto found = table.menus.find(next);
        if (found == table.menus.end()) continue;
        const std::unique_ptr<MenuObject> object = std::move(found->second);
        table.menus.erase(found);
        for (const MenuItemRecord& item : object->record.items)
            if (item.submenu) pending.push_back(item.submenu);
    }
    return true;
}

bool IsMenu(HMENU menu) {
    MenuTable& table = TheMenus();
    std::lock_guard lock(table.mutex);
    return Find(table, menu) != nullptr;
}

int GetMenuItemCount(HMENU menu) {
    MenuTable& table = TheMenus();
    std::lock_guard lock(table.mutex);
    MenuObject* object = Find(table, menu);
    return object ? static_cast<int>(object->record.items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position) {
    MenuTable& table = TheMenus();
    std::lock_guard lock(table.mutex);
    MenuObject* object = Find(table, menu);
    if (!object || position < 0 || static_cast<std::size_t>(position) >= object->record.items.size()) return nullptr;
    HMENU submenu = object->record.items[static_cast<std::size_t>(position)].submenu;
    return Find(table, submenu) ? submenu : nullptr;
}

bool ReadMenu(HMENU menu, MenuRecord& record) {
    MenuTable& table = TheMenus();
    std::lock_guard lock(table.mutex);
    MenuObject* object = Find(table, menu);
    if (!object) return false;
    record = object->record;
    return true;
}

}  // namespace platform
