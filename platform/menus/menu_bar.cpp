/*
 * Installs menu bars in windows, keeps their strips laid out and turns window messages into runs
 * of the modal menu loop. SetMenu and DrawMenuBar both go through RefitMenuStrip, which reads the
 * menu, lays it out for the window's width, sets the strip's height and then adds, moves or
 * repaints the strip element. What has to last between calls sits in the window's MenuBarState.
 * Keys reach the loop in two steps: MenuDefaultProcedure answers them by sending the window
 * WM_SYSCOMMAND, and the loop starts when that message arrives back in the same function.
 */
#include "platform/menus/menu_bar.h"

#include "platform/menus/menu_bar_internal.h"
#include "platform/menus/menu_elements.h"
#include "platform/menus/menu_tracker.h"
#include "platform/window/message_queue.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_text.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// Below drop-downs and boxes.
constexpr int kStripZOrder = 100;

bool IsBar(HMENU menu) {
    MenuRecord record;
    return ReadMenu(menu, record) && record.isBar;
}

// Whether two top levels look alike on the strip (their drop-downs aside).
bool LookAlike(const std::vector<MenuItemRecord>& a, const std::vector<MenuItemRecord>& b) {
    if (a.size() != b.size()) return false;
    // Identifiers are not compared, because the strip does not draw them.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].type != b[i].type || a[i].state != b[i].state) return false;
    return true;
}

}  // namespace

bool SetMenu(HWND window, HMENU menu) {
    std::shared_ptr<detail::MenuBarState> bar = detail::MenuBarOf(window);
    std::shared_ptr<UiLayer> layer = detail::UiLayerOf(window);
    // Checked before anything changes, so a refused call leaves the installed bar as it was.
    if (!bar || !layer || (menu && !IsBar(menu))) return false;
    bar->bar = menu;
    if (!menu) {
        // The layer is handed a raw pointer, so the element is removed while bar->strip still owns
        // it.
        if (bar->strip) layer->Remove(bar->strip.get());
        bar->strip.reset();
        bar->layout = {};
        bar->shownItems.clear();
        SetMenuStripHeight(window, 0);
        return true;
    }
    if (!bar->strip) bar->strip = std::make_shared<MenuStripElement>(window);
    detail::RefitMenuStrip(window);
    return true;
}

HMENU GetMenu(HWND window) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    // Reads the window state directly rather than through MenuBarOf, so that asking does not
    // create a record.
    return state && state->menuBar ? state->menuBar->bar : nullptr;
}

bool DrawMenuBar(HWND window) {
    if (!GetMenu(window)) return false;
    detail::RefitMenuStrip(window);
    return true;
}

bool GetMenuItemRect(HWND window, HMENU menu, UINT item, WindowRect* rect) {
    if (rect) *rect = {};
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!rect || !state || !state->menuBar || !state->menuBar->loop) return false;
    for (const MenuTracker::OpenMenu& open : state->menuBar->loop->Open()) {
        if (open.menu != menu || item >= open.layout.items.size()) continue;
        const WindowRect& inMenu = open.layout.items[item];
        // Three origins add up: the window on the screen, the drop-down in the window, the item in
        // the drop-down. With 100, 20 and 3 the item's left edge is at 123.
        const std::int32_t left = state->x + open.placement.left;
        const std::int32_t top = state->y + open.placement.top;
        *rect = {left + inMenu.left, top + inMenu.top, left + inMenu.right, top + inMenu.bottom};
        return true;
    }
    return false;
}

namespace detail {

std::shared_ptr<MenuBarState> MenuBarOf(HWND window) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    if (!state) return nullptr;
    if (!state->menuBar) state->menuBar = std::make_shared<MenuBarState>();
    return state->menuBar;
}

std::int32_t MenuTextWidthOf(std::string_view text) { return LayoutUiText(text, 0).width; }

void RefitMenuStrip(HWND window) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    std::shared_ptr<UiLayer> layer = UiLayerOf(window);
    if (!state || !layer || !state->menuBar || !state->menuBar->strip) return;
    MenuBarState& bar = *state->menuBar;
    MenuRecord record;
    // A bar destroyed since it was installed can no longer be read; it is laid out as a bar
    // without items.
    if (!ReadMenu(bar.bar, record)) record.isBar = true;
    bar.layout = LayoutStrip(record, state->width, MenuTextWidthOf);
    // Comes before the area is built, which takes its bottom edge from state->stripHeight.
    SetMenuStripHeight(window, bar.layout.height);
    const WindowRect area{0, 0, state->width, state->stripHeight};
    const WindowRect& was = bar.strip->Rect();
    const bool moved =
        was.left != area.left || was.top != area.top || was.right != area.right || was.bottom != area.bottom;
    // Must be compared before the next line moves the new items into shownItems.
    const bool alike = LookAlike(bar.shownItems, record.items);
    bar.shownItems = std::move(record.items);
    // An element not yet in this layer is added, a changed rectangle moves it, and a changed look
    // alone repaints it. When nothing differs, the strip is left alone.
    if (bar.strip->Layer() != layer.get())
        layer->Add(bar.strip, area, kStripZOrder, false);
    else if (moved)
        layer->MoveTo(bar.strip.get(), area);
    else if (!alike)
        bar.strip->Invalidate();
}

char SystemCharacterOf(WPARAM virtualKey, bool shift) {
    // Without Shift, 'F' (70) becomes 70 - 65 + 97 = 102, which is 'f'.
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char>(shift ? virtualKey : virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9') return static_cast<char>(virtualKey);
    return 0;
}

bool MenuDefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    std::shared_ptr<MenuBarState> bar = MenuBarOf(window);
    if (!bar) return false;
    result = 0;
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits are masked off because they can carry a hit-test code: the strip posts
        // SC_MOUSEMENU combined with HTMENU.
        if ((wParam & 0xFFF0) == SC_MOUSEMENU) {
            RunMenuLoopWithPointer(window, {SignedLoWord(static_cast<std::uintptr_t>(lParam)),
                                            SignedHiWord(static_cast<std::uintptr_t>(lParam))});
            return true;
        }
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            RunMenuLoopWithKeyboard(window, static_cast<char>(lParam & 0xFF));
            return true;
        }
        return false;
    case WM_SYSCHAR: {
        char character = static_cast<char>(wParam & 0xFF);
        // Folded to lower case so that Alt+Shift+F asks for the same menu as Alt+F.
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        // The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended.
        SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, static_cast<unsigned char>(character));
        return true;
    }
    case WM_SYSKEYDOWN:
    // Pressing another key after F10 clears the flag, so the release of F10 then no longer enters
    // the menu. False lets the key press go on to its usual handling.
    case WM_KEYDOWN: bar->f10Down = wParam == VK_F10; return false;
    case WM_SYSKEYUP:
    case WM_KEYUP: {
        bool loneAlt = wParam == VK_MENU && (static_cast<std::uint32_t>(lParam) & kLoneAltReleaseBit);
        // The flag covers one release of Alt: without it, the Alt that closed the menu could open
        // it again when let go.
        if (wParam == VK_MENU && bar->altEndedLoop) {
            bar->altEndedLoop = false;
            loneAlt = false;
        }
        const bool f10 = wParam == VK_F10 && bar->f10Down;
        bar->f10Down = false;
        if (!loneAlt && !f10) return false;
        SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
    }
    default: return false;
    }
}

}  // namespace detail
}  // namespace platform
