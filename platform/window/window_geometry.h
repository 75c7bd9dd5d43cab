// Where a window is, how big, how it looks and what it is called: client
// rectangles and coordinate conversion, placement and stacking, showing, the
// title, the screens' extents and the menu strip.
//
// The client area is the drawable area below the menu strip; screen and
// client coordinates convert through the SDL window's position plus the
// strip. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/native_window.h"

namespace platform {

// {0, 0, client width, client height}; false for no window.
bool GetClientRect(HWND window, WindowRect* rect);
bool ClientToScreen(HWND window, WindowPoint* point);
bool ScreenToClient(HWND window, WindowPoint* point);

// Places the outer rectangle (less SDL's frame) unless SWP_NOMOVE or
// SWP_NOSIZE; HWND_TOPMOST and HWND_NOTOPMOST keep the window above others
// or stop doing so (unless SWP_NOZORDER); SWP_FRAMECHANGED applies the
// window's styles anew: WS_CAPTION a frame, WS_POPUP none, WS_THICKFRAME
// resizing. False for no window.
bool SetWindowPos(HWND window, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, UINT flags);

// SW_SHOW, SW_HIDE, SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE. Whether the window
// was visible before.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);

// The title as it was given (CP932): at most size - 1 bytes and a NUL, cut
// at a character boundary. The bytes copied; 0 for no window or no room.
int GetWindowTextA(HWND window, char* buffer, int size);
// Keeps the bytes; SDL shows them as UTF-8.
bool SetWindowTextA(HWND window, const char* text);

// SM_CXSCREEN, SM_CYSCREEN: the first display's size; the virtual screen
// (SM_XVIRTUALSCREEN ...): the union of every display's bounds. 0 for other
// indices, or without video.
std::int32_t GetSystemMetrics(int index);

// The menu strip's height (0 while no menu is installed); setting it keeps
// the drawable size, so the client area shrinks or grows by the difference,
// and the window gets WM_SIZE.
bool SetMenuStripHeight(HWND window, std::int32_t height);
std::int32_t GetMenuStripHeight(HWND window);

// The displays' bounds in screen coordinates, first display first.
std::vector<WindowRect> DisplayBounds();

}  // namespace platform
