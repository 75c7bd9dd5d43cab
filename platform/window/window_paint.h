// Painting: each window keeps an invalid area (one bounding rectangle in
// client coordinates). WM_PAINT comes, like WM_TIMER, only when nothing else
// waits and only while the area is not empty; one at a time per window,
// again and again until something validates the area.
#pragma once

#include "platform/window/native_window.h"

namespace platform {

struct PAINTSTRUCT {
    WindowRect rcPaint;  // the area handed out
};

// Adds the rectangle (null: the whole client area), clipped to the client
// area, to the invalid area. False for no window.
bool InvalidateRect(HWND window, const WindowRect* rect, bool erase);
// Removes everything (rect null) or, when the rectangle covers the whole
// invalid area, empties it. False for no window.
bool ValidateRect(HWND window, const WindowRect* rect);
// The invalid area, or false when it is empty.
bool GetUpdateRect(HWND window, WindowRect* rect);
// Hands out the invalid area and validates it. Null for no window; the
// painting needs no context of ours, so the result is only a token.
void* BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);
// Sends WM_PAINT at once when the window has an invalid area.
bool UpdateWindow(HWND window);

}  // namespace platform
