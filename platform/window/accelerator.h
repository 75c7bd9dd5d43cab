// Keyboard accelerators: key combinations that become WM_COMMAND messages
// before the key message is translated or dispatched.
#pragma once

#include <cstdint>
#include <span>

#include "platform/window/window_messages.h"

namespace platform {

struct AcceleratorEntry {
    std::uint8_t flags = FVIRTKEY;  // FVIRTKEY with FSHIFT, FCONTROL, FALT
    std::uint16_t key = 0;          // virtual key
    std::uint16_t command = 0;
};

// A WM_KEYDOWN or WM_SYSKEYDOWN whose key is an entry's and whose Shift,
// Ctrl and Alt state (as of that message, GetKeyState) equals the entry's
// flags sends WM_COMMAND (low word the command, high word 1, lParam 0) to the
// window's procedure at once. True when an entry matched: the message is then
// neither translated nor dispatched.
bool TranslateAccelerator(HWND window, std::span<const AcceleratorEntry> entries, const Message& message);

}  // namespace platform
