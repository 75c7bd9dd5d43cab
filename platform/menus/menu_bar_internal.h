// Between the platform's menu-bar files and its window files; not for
// engine code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/menus/menu.h"
#include "platform/menus/menu_layout.h"
#include "platform/window/native_window.h"
#include "platform/window/window_messages.h"

namespace platform {

class MenuStripElement;
class MenuTracker;

namespace detail {

// Set by the pump in the release message of a lone Alt (pressed and
// released with no other key or button between): one of the bits Windows
// leaves unused in a key message's second parameter.
inline constexpr std::uint32_t kLoneAltReleaseBit = 1u << 25;

// What a window keeps of its menu bar.
struct MenuBarState {
    HMENU bar = nullptr;
    std::shared_ptr<MenuStripElement> strip;
    StripLayout layout;
    // What the strip shows: the top-level items as last laid out. A bar
    // rebuilt with the same top level (only its drop-downs changed) needs
    // no new picture of the strip.
    std::vector<MenuItemRecord> shownItems;
    // The running menu loop's state; null while none runs.
    MenuTracker* loop = nullptr;
    // F10 went down: its release enters the menu.
    bool f10Down = false;
    // Alt ended the menu loop: its release is no lone Alt.
    bool altEndedLoop = false;
};

// The window's menu-bar record, made on first use; null for no window.
std::shared_ptr<MenuBarState> MenuBarOf(HWND window);

// The width of a text as the UI draws it.
std::int32_t MenuTextWidthOf(std::string_view text);

// Lays the strip out again for the window's width from its installed bar;
// the strip's height follows (the client area with it).
void RefitMenuStrip(HWND window);

// What the default window procedure does for menus: WM_SYSCOMMAND with
// SC_MOUSEMENU and SC_KEYMENU runs the menu loop of a window that has a
// bar; WM_SYSCHAR asks for the menu of that mnemonic; the release of a lone
// Alt (the pump marks it) and of F10 ask for the menu. True when the message was the menus'; its result then.
bool MenuDefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The character an Alt key-down types for the menus: a letter (lower-case
// unless Shift is held) or a digit; 0 for any other key.
char SystemCharacterOf(WPARAM virtualKey, bool shift);

// Runs the modal menu loop of the window: entered by a press at a screen
// point on the strip, by the keyboard (mnemonic 0: the first menu
// highlighted) or by a mnemonic (nothing when no menu has it).
void RunMenuLoopWithPointer(HWND window, WindowPoint screen);
void RunMenuLoopWithKeyboard(HWND window, char mnemonic);

// The window has a menu loop running.
bool MenuLoopRuns(HWND window);

}  // namespace detail
}  // namespace platform
