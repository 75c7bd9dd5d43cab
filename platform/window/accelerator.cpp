/*
 * Looks up a key-down message in a list of key combinations and sends the window the command of
 * the first entry that matches.
 */
#include "platform/window/accelerator.h"

#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"

namespace platform {
namespace {

constexpr std::uint8_t kModifierFlags = FSHIFT | FCONTROL | FALT;

// Only the high bit says that the key is down; the rest of the state, such as a toggle bit, must
// not count.
bool IsDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

std::uint8_t ModifierState() {
    std::uint8_t flags = 0;
    if (IsDown(VK_SHIFT)) flags |= FSHIFT;
    if (IsDown(VK_CONTROL)) flags |= FCONTROL;
    if (IsDown(VK_MENU)) flags |= FALT;
    return flags;
}

}  // namespace

bool TranslateAccelerator(HWND window, std::span<const AcceleratorEntry> entries, const Message& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    if (!IsWindow(window)) return false;
    const std::uint8_t modifiers = ModifierState();
    for (const AcceleratorEntry& entry : entries) {
        if ((entry.flags & FVIRTKEY) == 0 || entry.key != message.wParam) continue;
        // The comparison is exact: an entry with FCONTROL alone does not match while Shift is held
        // too.
        if ((entry.flags & kModifierFlags) != modifiers) continue;
        SendMessage(window, WM_COMMAND, static_cast<WPARAM>(entry.command) | (WPARAM{1} << 16), 0);
        return true;
    }
    return false;
}

}  // namespace platform
