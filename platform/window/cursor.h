// The mouse cursor and the pointer: the cursor shown over a window's client
// area, its display count, the pointer's screen position and the capture.
//
// The cursor shows over the client area while the current cursor is not
// null and the display count is 0 or more (the count starts at 0); over the
// menu strip and the platform's UI it is always the arrow. Main thread only.
#pragma once

#include <cstdint>

#include "platform/window/native_window.h"

namespace platform {

inline constexpr int IDC_ARROW = 32512;

// IDC_ARROW: the system arrow. Null for any other id.
HCURSOR LoadCursor(void* instance, int id);
// The previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
// Adds 1 (show) or -1 to the display count; the count after.
int ShowCursor(bool show);

// The pointer in screen coordinates: the window system's where the video
// driver reports it, else the last position the pointer's events gave (SDL's
// dummy driver, Wayland).
bool GetCursorPos(WindowPoint* point);
// Moves the pointer; false where it cannot be moved (then nothing happens).
bool SetCursorPos(std::int32_t x, std::int32_t y);

// Captures the pointer for the window: its moves and releases arrive
// wherever the pointer is (client coordinates may be negative). The window
// that held the capture before gets WM_CAPTURECHANGED; the window that
// already holds it gets nothing. The previous capture window.
HWND SetCapture(HWND window);
// Ends the capture; its window gets WM_CAPTURECHANGED (lParam 0) before the
// call returns. False when no window held it.
bool ReleaseCapture();
HWND GetCapture();

}  // namespace platform
