/*
 * Reads the state of a window's running menu loop straight from its tracker, without changing it,
 * and gives an empty answer when no loop runs.
 */
#include "platform/menus/menu_testing.h"

#include "platform/menus/menu_bar_internal.h"
#include "platform/menus/menu_tracker.h"

namespace platform {
namespace {

// The pointer is good only while the loop runs, as the loop owns the tracker.
const MenuTracker* LoopOf(HWND window) {
    std::shared_ptr<detail::MenuBarState> bar = detail::MenuBarOf(window);
    return bar ? bar->loop : nullptr;
}

}  // namespace

std::vector<HMENU> OpenMenusForTesting(HWND window) {
    std::vector<HMENU> open;
    if (const MenuTracker* loop = LoopOf(window))
        for (const MenuTracker::OpenMenu& menu : loop->Open()) open.push_back(menu.menu);
    return open;
}

int HighlightedTopForTesting(HWND window) {
    const MenuTracker* loop = LoopOf(window);
    return loop ? loop->HotTop() : -1;
}

bool MenuKeyboardModeForTesting(HWND window) {
    const MenuTracker* loop = LoopOf(window);
    return loop && loop->KeyboardMode();
}

}  // namespace platform
