// Showing and hiding the menu bar on a window, its hook on the window's
// messages, and what its showing recorded.
#include "data/cdb_node.h"
#include "device/display.h"
#include "device/menubar.h"
#include "device/window/menubar_tree.h"
#include "kernel/if_singleton.h"
#include "platform/window/cursor.h"
#include "platform/window/window_geometry.h"

using namespace menubar_tree;

namespace {

std::int32_t ClientHeight(void* window) {
    platform::WindowRect client;
    return platform::GetClientRect(window, &client) ? client.bottom - client.top : 0;
}

// Without a display the window counts as not in full screen: the bar stays.
bool DisplayIsFullScreen() {
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    bool fullScreen = false;
    if (display) display->GetMode(nullptr, nullptr, nullptr, &fullScreen);
    return display && fullScreen;
}

}  // namespace

// A null window leaves the present hook as it is. Attaching again to the same window swaps the
// hook, so a message is not handled twice.
void KLibMenubar::Attach(IKWindow* window) {
    if (!window) return;
    if (m_hook.IsValid()) window->RemoveHook(m_hook.Get());
    m_hook = MakeCallback(this, &KLibMenubar::OnWindowMessage);
    window->AddHook(m_hook.Get());
}

// Returns true when it installed or removed a menu, false when there was nothing to do. That early
// exit lets a caller ask for the bar every frame.
bool KLibMenubar::Show(bool show, void* window) {
    const bool hasMenu = platform::GetMenu(window) != nullptr;
    if (!show) {
        if (!hasMenu) return false;
        // The window lets go of the menu before it is destroyed, and EndMenu closes a drop-down
        // that is still open. Clearing the handle afterwards makes the next show build a new bar.
        platform::SetMenu(window, nullptr);
        platform::EndMenu();
        if (m_menu) platform::DestroyMenu(m_menu);
        m_menu = nullptr;
        m_info.height = 0;
        return true;
    }
    if (!m_dirty && hasMenu) return false;
    // Measured before the menu goes in, because the bar takes its height out of the client area.
    const std::int32_t before = ClientHeight(window);
    platform::WindowPoint cursor;
    platform::GetCursorPos(&cursor);
    if (m_dirty || !m_menu || !platform::IsMenu(m_menu))
        InstallMenu(window, BuildBar());
    else
        InstallMenu(window, m_menu);
    // A client height of 480 before and 460 after records a bar of 20. When a bar that is already
    // up is rebuilt, the height before lacks the bar too and the difference says nothing, so the
    // earlier record stays.
    if (!hasMenu) {
        m_info.height = before - ClientHeight(window);
        m_info.cursorX = cursor.x;
        m_info.cursorY = cursor.y;
    }
    return true;
}

// The new menu is on the window before the old one is destroyed, so the window never refers to a
// dead handle. Installing the held menu again must not destroy it, hence the comparison.
void KLibMenubar::InstallMenu(void* window, platform::HMENU menu) {
    platform::HMENU replaced = m_menu;
    m_menu = menu;
    platform::SetMenu(window, menu);
    platform::DrawMenuBar(window);
    if (replaced && replaced != menu) platform::DestroyMenu(replaced);
}

bool KLibMenubar::IsShown() {
    ref_ptr<IKWindow> window;
    if (IKInterfaceMng* mng = GetInterfaceMng())
        if (FAILED(mng->QueryInstance(IID_IKWindow, window.GetOutAddress()))) window.Reset();
    return window.IsValid() && platform::GetMenu(window->GetHandle()) != nullptr;
}

// Height and cursor come from the last showing, but the drop-down state is worked out on each
// call: a submenu whose first item has a non-empty rectangle counts as open, and one is enough.
void KLibMenubar::GetBarInfo(KLibMenubarInfo& info) {
    info = m_info;
    info.dropDownOpen = false;
    platform::MenuRecord bar;
    if (!m_menu || !platform::ReadMenu(m_menu, bar)) return;
    ref_ptr<IKWindow> window;
    if (IKInterfaceMng* mng = GetInterfaceMng())
        if (FAILED(mng->QueryInstance(IID_IKWindow, window.GetOutAddress()))) window.Reset();
    void* handle = window.IsValid() ? window->GetHandle() : nullptr;
    for (const platform::MenuItemRecord& item : bar.items) {
        platform::WindowRect rect;
        if (item.submenu && platform::GetMenuItemRect(handle, item.submenu, 0, &rect) && rect.right > rect.left &&
            rect.bottom > rect.top) {
            info.dropDownOpen = true;
            return;
        }
    }
}

std::intptr_t KLibMenubar::OnWindowMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                           KLibWindowCallbackInfo&) {
    switch (message) {
    case platform::WM_SIZE:
    case platform::WM_EXITSIZEMOVE: Update(); break;
    case platform::WM_COMMAND: {
        // A menu choice has zero in both places; accelerators and controls send the same message
        // with one of them set.
        if (platform::HiWord(wParam) != 0 || lParam != 0) break;
        // The callback may let go of this bar: its end is seen here.
        const std::weak_ptr<int> alive = m_alive;
        Dispatch(platform::LoWord(wParam));
        // Past this point a bar that is gone may not touch its members, and leaving the switch
        // touches none.
        if (alive.expired()) break;
        // In full screen the bar goes as soon as a choice is made, without waiting for the hide
        // delay.
        if (DisplayIsFullScreen()) Show(false, window);
        break;
    }
    // Covers a menu closed without a choice as well.
    case platform::WM_EXITMENULOOP:
        if (platform::GetMenu(window) && DisplayIsFullScreen()) Show(false, window);
        break;
    default: break;
    }
    return 0;
}
