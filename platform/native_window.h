// Native windows on SDL2, driven as the engine expects of a Windows window:
// one window procedure per window, a default procedure, and the window's own
// record of where it is and whether it is minimised, maximised or in front,
// kept up to date from SDL's window events as they are pumped.
//
// Main thread only (the thread that pumps messages).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window_messages.h"

namespace platform {

using WindowProcedure = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Creates a top-level window. The title is CP932; x, y, width and height are
// the outer rectangle, as Windows means them. WS_VISIBLE shows the window,
// WS_CAPTION gives it a frame and caption, WS_THICKFRAME makes it resizable.
// Null when no window can be made (SDL has no video).
HWND CreateNativeWindow(const std::string& title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, WindowProcedure procedure);

// Sends WM_DESTROY to the window's procedure, then closes the window and
// kills its timers. False for a window that does not exist.
bool DestroyWindow(HWND window);

bool IsWindow(HWND window);

// Calls the window's procedure at once; 0 for a window that does not exist.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What a window does with a message nobody handled: WM_CLOSE destroys the
// window; WM_SYSCOMMAND SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE and SC_CLOSE
// act; everything else answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool IsIconic(HWND window);  // minimised
bool IsZoomed(HWND window);  // maximised

// The outer rectangle: the client area widened by the frame (no frame where
// the window system does not tell it, as under the dummy driver).
bool GetWindowRect(HWND window, WindowRect* rect);

// Our window while it has the keyboard focus. Without a display a new window
// counts as in front until it is told it lost the focus.
HWND GetForegroundWindow();

// The first window made that still exists; null when none.
HWND GetMainWindow();

}  // namespace platform
