// Test input and test views: SDL events pushed as a window system, the
// keyboard or the pointer would send them, so tests drive every window state
// and every input headless; they become messages (or go to the platform's
// UI) at the next pump, like real input. Also what tests set (displays,
// pointer) and read (calls made, the cursor shown).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/native_window.h"

namespace platform {

enum class WindowEventForTesting {
    Moved,
    Resized,
    Minimized,
    Maximized,
    Restored,
    FocusGained,
    FocusLost,
    Close,
    Exposed
};

// Moved: data1, data2 are the drawable area's screen x, y; Resized: its
// width, height.
void PushWindowEventForTesting(HWND window, WindowEventForTesting kind, std::int32_t data1 = 0,
                               std::int32_t data2 = 0);

// A key going down or up, with the modifiers held meanwhile (FSHIFT,
// FCONTROL, FALT). False for a key the key table does not know.
bool PushKeyEventForTesting(HWND window, std::uint8_t virtualKey, bool down, std::uint8_t modifiers = 0);
// A key going down, pushed from SDL's timer thread by a timer's callback
// delayMs from now. False when SDL would not add the timer.
bool PushKeyDownFromSdlTimerForTesting(HWND window, std::uint8_t virtualKey, std::uint32_t delayMs);
// The same by SDL scancode, with Num Lock on or off.
bool PushScancodeEventForTesting(HWND window, int scancode, bool down, std::uint8_t modifiers = 0,
                                 bool numLock = true);
// What the last key typed (UTF-8), as SDL's text input reports it.
bool PushTextEventForTesting(HWND window, const std::string& utf8);
// The input method's composition as it changes (UTF-8; empty when it ends),
// as SDL's text-editing event reports it.
bool PushTextEditingEventForTesting(HWND window, const std::string& utf8, std::int32_t cursor = 0);

// Pointer events at a point of the window's drawable area (the menu strip
// at the top, then the client area). touch: SDL made the event from a
// finger. button: 0 left, 1 right, 2 middle.
bool PushPointerMoveForTesting(HWND window, std::int32_t x, std::int32_t y, bool touch = false);
bool PushButtonEventForTesting(HWND window, int button, bool down, std::int32_t x, std::int32_t y,
                               int clicks = 1, bool touch = false);
// Notches away from the user (negative: towards).
bool PushWheelEventForTesting(HWND window, int notches, std::int32_t x, std::int32_t y, bool touch = false);

// SDL's own quit event (its signal handlers are off): heard as the close.
void PushQuitEventForTesting();

// The displays' bounds (first display first); empty restores SDL's.
void SetDisplaysForTesting(std::vector<WindowRect> displays);

// How often the window calls that tests count were made.
struct NativeCallCounts {
    int setWindowPos = 0;
    int showWindow = 0;
};
NativeCallCounts NativeCallCountsForTesting();

// The icons WM_SETICON last gave the window (big, small); nulls without.
std::pair<HICON, HICON> WindowIconsForTesting(HWND window);

// The pointer: whether the cursor is shown; a SetCursorPos that moves the
// pointer where the driver cannot (the dummy driver); where the pointer is;
// everything back to the start (no capture, no cursor, count 0).
bool IsCursorShownForTesting();
void SetCursorWarpForTesting(bool warp);
void SetPointerPositionForTesting(std::int32_t x, std::int32_t y);
void ResetPointerForTesting();

}  // namespace platform
