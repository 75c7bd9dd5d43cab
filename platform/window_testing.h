// Test input: SDL events pushed as a window system or the keyboard would
// send them, so tests drive every window state and key headless. They become
// messages at the next pump, like real input.
#pragma once

#include <cstdint>

#include "platform/window_messages.h"

namespace platform {

enum class WindowEventForTesting { Moved, Resized, Minimized, Maximized, Restored, FocusGained, FocusLost, Close };

// Moved: data1, data2 are the client x, y; Resized: the client width, height.
void PushWindowEventForTesting(HWND window, WindowEventForTesting kind, std::int32_t data1 = 0,
                               std::int32_t data2 = 0);

// A key going down or up, with the modifiers held meanwhile (FSHIFT,
// FCONTROL, FALT). False for a key the key table does not know.
bool PushKeyEventForTesting(HWND window, std::uint8_t virtualKey, bool down, std::uint8_t modifiers = 0);

// What SDL reports for SIGINT and SIGTERM.
void PushQuitEventForTesting();

}  // namespace platform
