// The modal message box drawn in its owner window. The call blocks the
// engine while the platform runs a nested loop: it dispatches posted
// messages, window timers and paint to the owner's window procedure (so the
// sound device's timer keeps refilling its streams), routes every key and
// pointer event of the window to the box only, runs no engine frame, and
// presents the last presented picture with the box over it. Boxes nest; the
// newest is on top and modal.
//
// A close request that arrives while a box is open is kept and delivered as
// WM_CLOSE once the outermost box has closed; a WM_QUIT taken by the loop
// ends the box with its Cancel answer (the default where there is none) and
// is posted again. While a box is open its owner counts as not in front.
//
// A box without an owner window gets a small window of its own, the box's
// size, above the other windows: the same box and the same loop, and a close
// request to that window (its close button, or the program asked to end
// while it is the only window) answers as Esc would.
#pragma once

#include <optional>

#include "platform/message_boxes/message_box.h"
#include "platform/window/native_window.h"

namespace platform {

// Whether a box owned by this window is drawn in it: the window exists and
// is on a real screen (SDL's dummy driver is none, unless withoutScreen).
bool CanDrawMessageBox(void* owner, bool withoutScreen);

// Shows the box over the owner's client area and waits for its answer.
MessageBoxResult RunModalMessageBox(void* owner, const MessageBoxRequest& request);

// Shows the box in a window made for it and destroyed once it is answered.
// No answer where no such window can be made: without a display (SDL's dummy
// driver is none, unless withoutScreen), off the thread that runs the
// windows, or when the window system refuses one.
std::optional<MessageBoxResult> RunMessageBoxInOwnWindow(const MessageBoxRequest& request, bool withoutScreen);

// The window of the newest box of its own still open; null when none is.
HWND OwnBoxWindowForTesting();

}  // namespace platform
