// The platform menu built from the description.
#include <string>

#include "data/cdb_node.h"
#include "device/menubar.h"
#include "device/window/menubar_tree.h"

using namespace menubar_tree;

namespace {

// Both low bits must be set: 0x01 or 0x02 alone is no radio item, while 0x07 and 0x0B are.
bool IsRadio(std::int32_t type) { return (type & 0x03) == 0x03; }

}  // namespace

// Fills the menu from one level and calls itself for each submenu, which is complete before it is
// inserted. The kinds are tested in order, so a type with several kind bits counts as the first
// match. Returning true moves on to the next item.
void KLibMenubar::BuildMenu(platform::HMENU menu, IKCDBNode* level) {
    ForEachItem(level, [&](IKCDBNode* item, std::int32_t number) {
        const std::int32_t type = ReadLong(item, kType);
        const std::int32_t status = ReadLong(item, kStatus);
        std::string text = ReadString(item, kString);
        platform::MENUITEMINFOA info;
        platform::HMENU submenu = nullptr;
        if (type & kMenuItemMenu) {
            submenu = platform::CreatePopupMenu();
            BuildMenu(submenu, SubmenuOf(item));
            info.fMask = platform::MIIM_STRING | platform::MIIM_FTYPE | platform::MIIM_SUBMENU;
            info.hSubMenu = submenu;
            if (status & kMenuStatusDisabled) {
                info.fMask |= platform::MIIM_STATE;
                info.fState |= platform::MFS_DISABLED;
            }
        } else if (type & kMenuItemSeparator) {
            info.fMask = platform::MIIM_TYPE;
            info.fType = platform::MFT_SEPARATOR;
        } else if (type & kMenuItemCommand) {
            const std::string shortcut = ReadString(item, kShortcut);
            if (!shortcut.empty()) {
                std::string label;
                FormatShortcut(label, shortcut.c_str());
                // Windows shows the text after a tab in a separate column of the menu.
                if (!label.empty()) text += '\t' + label;
            }
            info.fMask = platform::MIIM_STRING | platform::MIIM_FTYPE | platform::MIIM_ID;
            // The callback handle serves as the command identifier, which is the key Dispatch
            // looks up; it is 0 for an item without a callback.
            info.wID = static_cast<UINT>(ReadLong(item, kCallbackHandle));
            if (IsRadio(type)) info.fType |= platform::MFT_RADIOCHECK;
            if (type & kMenuItemColumnBreak) info.fType |= platform::MFT_MENUBARBREAK;
            if (status & kMenuStatusChecked) {
                info.fMask |= platform::MIIM_STATE;
                info.fState |= platform::MFS_CHECKED;
            }
            if (status & kMenuStatusDisabled) {
                info.fMask |= platform::MIIM_STATE;
                info.fState |= platform::MFS_DISABLED;
            }
        } else {
            return true;  // none of the kinds: not shown
        }
        info.dwTypeData = text.c_str();
        // Once inserted, a submenu belongs to its parent and is destroyed with it. If the
        // insertion fails nothing owns it, so it is destroyed here.
        if (!platform::InsertMenuItemA(menu, static_cast<UINT>(number), true, &info) && submenu)
            platform::DestroyMenu(submenu);
        return true;
    });
}

// Stale callbacks are released only after the build, when the description holds exactly the
// handles the new bar uses.
platform::HMENU KLibMenubar::BuildBar() {
    platform::HMENU bar = platform::CreateMenu();
    BuildMenu(bar, Level(nullptr));
    m_dirty = false;
    ReleaseStaleCallbacks();
    return bar;
}
