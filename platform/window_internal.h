// Between the platform's window, message queue and message box files; not
// for engine code.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/window_messages.h"

namespace platform::detail {

// The SDL window behind a handle; null when there is none.
SDL_Window* SdlWindowOf(HWND window);
// The handle of an SDL window id; null when it is not ours.
HWND WindowOfSdlId(std::uint32_t windowId);

// Applies an SDL window event to the window's own record and queues the
// messages it means. Main thread, while pumping.
void HandleWindowEvent(const SDL_WindowEvent& event);
// A request to close the program (a signal, the session ending): WM_CLOSE to
// the main window, or WM_QUIT when there is none.
void HandleQuitRequest();

// Queues an input message in arrival order (main thread).
void QueueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Drops a destroyed window's timers.
void KillWindowTimers(HWND window);

}  // namespace platform::detail
