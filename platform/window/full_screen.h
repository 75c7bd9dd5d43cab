// SDL's full screen for a window: exclusive in a display mode (the desktop
// resolution changes), or the desktop's own mode (a borderless window over
// the whole display), and back. Position and size requests made while full
// screen is in force are kept by the window and applied when it leaves.
// Main thread only.
#pragma once

#include "platform/window/display_modes.h"
#include "platform/window/native_window.h"

namespace platform {

// The display the window is on (0 without one).
int WindowDisplayIndex(HWND window);

bool EnterExclusiveFullScreen(HWND window, const DisplayModeInfo& mode);
bool EnterDesktopFullScreen(HWND window);
// Back to a window; the desktop's mode comes back. True also when the window
// was not in full screen.
bool LeaveFullScreen(HWND window);
bool IsFullScreen(HWND window);

// Tests: how often each call was made, and the last exclusive mode.
struct FullScreenCalls {
    int exclusive = 0;
    int desktop = 0;
    int leave = 0;
    DisplayModeInfo lastExclusive;
};
FullScreenCalls FullScreenCallsForTesting();

}  // namespace platform
