// The main window's menu bar. Its items are described in a settings tree
// rather than in resources: menus, commands, separators, check marks and
// radio groups are nodes with a few typed values under "rootmenu", and the
// platform menu is rebuilt from that description whenever it changed. Each
// command carries a callback that the bar calls, with the item's parameter,
// when the command is chosen (WM_COMMAND from the menu).
//
// An item node holds "string" (its text), "shortcut" (an accelerator
// description that FormatShortcut turns into the label shown after a tab),
// "type" and "status" (the bits below), "callback_handle" (the command's
// identifier, 0 for none), "callback_param" and, for a menu item, the
// level "submenu". Items are named "0", "1", ... by their position; only
// "0" to "199" of a level are ever read.
//
// Show and Attach are pure: a bar class gives both, normally calling these
// (the engine's) from its own, as the game's bar does. So the class carries
// no code that the window's users would have to link, and the application's
// hook shows the bar through ShowOnMainWindow.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "device/window.h"
#include "kernel/callback.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"
#include "kernel/unknown.h"
#include "platform/menus/menu.h"
#include "platform/menus/menu_bar.h"

struct IKCDBNode;

// Item type bits.
inline constexpr std::int32_t kMenuItemCommand = 0x01;
inline constexpr std::int32_t kMenuItemRadio = 0x02;       // used as 0x03
inline constexpr std::int32_t kMenuItemGroupFirst = 0x04;  // used as 0x07
inline constexpr std::int32_t kMenuItemGroupLast = 0x08;   // used as 0x0B
inline constexpr std::int32_t kMenuItemMenu = 0x10;
inline constexpr std::int32_t kMenuItemSeparator = 0x20;
inline constexpr std::int32_t kMenuItemColumnBreak = 0x40;

// Item status bits, in two pairs.
inline constexpr std::int32_t kMenuStatusChecked = 0x01;
inline constexpr std::int32_t kMenuStatusUnchecked = 0x02;
inline constexpr std::int32_t kMenuStatusDisabled = 0x04;
inline constexpr std::int32_t kMenuStatusEnabled = 0x08;

// What the bar's last showing recorded.
struct KLibMenubarInfo {
    // The client height the bar took when it appeared; 0 while hidden.
    std::int32_t height = 0;
    // Filled only in the copy GetBarInfo gives: a drop-down is on screen.
    bool dropDownOpen = false;
    // The cursor's screen position when the bar appeared.
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
};

// A command's callback: (the item's "callback_param", the item node or null).
using KLibMenuCallback = IKCallbackProc_v2<unsigned long, IKCDBNode*>;

class KLibMenubar : public KLibObject {
public:
    KLibMenubar() = default;
    KLibMenubar(const KLibMenubar&) = delete;
    KLibMenubar& operator=(const KLibMenubar&) = delete;

    // Hides the bar when the main window shows a menu, destroys the platform
    // menu and takes the hook off the main window before the callbacks and
    // the description go, so no message reaches a callback of a bar that is
    // going.
    ~KLibMenubar() override { LetGoOfWindow(); }

    // Refreshes item states; nothing here.
    virtual void Update() {}
    virtual std::int32_t SetUserData(std::int32_t value) { return m_userData = value; }
    virtual std::int32_t GetUserData() { return m_userData; }
    // With a window, hooks the bar to its messages; null does nothing.
    virtual void Attach(IKWindow* window) = 0;
    // Shows (rebuilding a changed description) or hides the bar on a native
    // window; true when something changed.
    virtual bool Show(bool show, void* window) = 0;
    // The label of a "shortcut" value; empty here.
    virtual void FormatShortcut(std::string& label, const char* shortcut) {
        (void)shortcut;
        label.clear();
    }

    // Show on the main window (the published window service), when there is one.
    bool ShowOnMainWindow(bool show) {
        IKInterfaceMng* mng = GetInterfaceMng();
        if (!mng) return false;
        ref_ptr<IKWindow> window;
        if (FAILED(mng->QueryInstance(IID_IKWindow, window.GetOutAddress())) || !window.IsValid()) return false;
        void* handle = window->GetHandle();
        return handle ? Show(show, handle) : false;
    }

    // The description. A null parent means "rootmenu"; a path separates menu
    // levels with a backslash (never the second byte of a double-byte
    // character): menu texts, then the item's text.

    // Makes every menu on the path's way, then a new item in the last level
    // with the path's last component as its text; the item's number.
    std::int32_t AddItemEx(IKCDBNode* parent, const char* path, const char* shortcut, std::int32_t type,
                           std::int32_t status, KLibMenuCallback* callback, std::int32_t parameter);
    std::int32_t AddItem(IKCDBNode* parent, const char* path, std::int32_t type, std::int32_t status,
                         KLibMenuCallback* callback, std::int32_t parameter);
    // Finds or makes each menu of the path; the last level reached.
    IKCDBNode* MakePath(IKCDBNode* parent, const char* path);
    // The level the path's menus lead to; null for an empty path or a
    // missing menu.
    IKCDBNode* FindPath(IKCDBNode* parent, const char* path);
    // The item the path names (the first of that text, of any type).
    IKCDBNode* FindItem(IKCDBNode* parent, const char* path);
    IKCDBNode* FindItemByKey(IKCDBNode* parent, std::int32_t number);
    // A new item in the level: "0", else one more than the largest number.
    IKCDBNode* CreateItem(IKCDBNode* parent);
    // Removes the items "0" to "199" of the node.
    void ClearSubmenu(IKCDBNode* node);
    void SetItemText(IKCDBNode* item, const char* text);
    // The label changes at the next rebuild; this marks nothing dirty.
    void SetItemShortcut(IKCDBNode* item, const char* text);
    // Applies a status request: the check pair (a radio item checks alone in
    // its group), then the enable pair.
    void SetItemStatus(IKCDBNode* item, std::int32_t request);
    // The status; 10 for a null item.
    std::int32_t GetItemStatus(IKCDBNode* item);

    // A handle for the callback (0 for none), below 0x10000.
    std::int32_t RegisterCallback(KLibMenuCallback* callback, std::int32_t parameter);
    // Calls the callback of the handle with the parameter of the item that
    // holds it (0 and a null item when none does).
    void Dispatch(std::int32_t handle);

    // Fills a platform menu from a level of the description.
    void BuildMenu(platform::HMENU menu, IKCDBNode* level);
    // Whether the main window has a menu.
    bool IsShown();
    void GetBarInfo(KLibMenubarInfo& info);
    // The client height the bar took when it appeared (0 while hidden),
    // without GetBarInfo's look at the drop-downs.
    std::int32_t GetRecordedHeight() const { return m_info.height; }

    // The node above "rootmenu"; made on first use.
    IKCDBNode* GetDescription();
    bool IsDirty() const { return m_dirty; }
    // How many callbacks are registered.
    std::size_t CallbackCount() const { return m_callbacks.size(); }

protected:
    // The hook on the window's messages; never marks one handled.
    std::intptr_t OnWindowMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                  KLibWindowCallbackInfo& info);

private:
    IKCDBNode* Level(IKCDBNode* parent);
    platform::HMENU BuildBar();
    void InstallMenu(void* window, platform::HMENU menu);
    void RecordAppearance(void* window, std::int32_t clientHeightBefore);
    void ReleaseStaleCallbacks();
    void MarkDirty() { m_dirty = true; }

    // Inline, so that making and dropping a bar needs nothing but the window
    // interface and the platform's menu calls.
    void LetGoOfWindow() {
        ref_ptr<IKWindow> window;
        if (IKInterfaceMng* mng = GetInterfaceMng())
            if (FAILED(mng->QueryInstance(IID_IKWindow, window.GetOutAddress()))) window.Reset();
        void* handle = window.IsValid() ? window->GetHandle() : nullptr;
        if (handle && platform::GetMenu(handle)) {
            platform::SetMenu(handle, nullptr);
            platform::EndMenu();
        }
        if (m_menu) platform::DestroyMenu(m_menu);
        m_menu = nullptr;
        if (window.IsValid() && m_hook.IsValid()) window->RemoveHook(m_hook.Get());
        m_hook.Reset();
    }

    std::int32_t m_userData = 0;
    ref_ptr<IKCDBNode> m_description;
    std::map<std::int32_t, ref_ptr<KLibMenuCallback>> m_callbacks;
    bool m_dirty = false;
    KLibMenubarInfo m_info;
    platform::HMENU m_menu = nullptr;
    ref_ptr<IKWindowHook> m_hook;
    // Expires with the bar, so a hook call can tell that a callback let go
    // of the bar meanwhile.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
