/*
 * Keeps the pointer's state in one shared record and mirrors it into SDL. Changes to the cursor,
 * the display count or the over-client flag end in ApplyVisibility, which decides whether the
 * cursor shows. NotePointer feeds in the position and the flag as pointer events arrive. The
 * capture is kept apart from visibility, and its loss is announced to the old holder by message.
 * Cursor, count and capture are tracked even while SDL's video is not running.
 */
#include "platform/window/cursor.h"

#include <SDL.h>

#include <cstring>

#include "platform/window/window_internal.h"
#include "platform/window/window_testing.h"

namespace platform {

struct CursorObject {
    SDL_Cursor* sdl = nullptr;
};

namespace {

struct PointerState {
    HCURSOR current = nullptr;
    int displayCount = 0;
    bool overClient = false;
    // The visibility last applied; it starts true because SDL shows its cursor by default.
    bool shown = true;
    WindowPoint lastKnown;
    HWND capture = nullptr;
    bool warpForTesting = false;
};

PointerState& ThePointer() {
    static PointerState state;
    return state;
}

// Made on the first call and then kept, so video must be running by then for sdl to hold a system
// cursor. The handle is non-null either way.
CursorObject& Arrow() {
    static CursorObject arrow{SDL_WasInit(SDL_INIT_VIDEO) ? SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW) : nullptr};
    return arrow;
}

// Drivers that know where the pointer is on the whole screen.
bool HasGlobalPointer() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    return std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "windows") == 0 ||
           std::strcmp(driver, "cocoa") == 0;
}

void ApplyVisibility() {
    PointerState& pointer = ThePointer();
    // Outside the client area the cursor shows whatever the count is. Inside, two
    // ShowCursor(false) calls from 0 give -2, so two ShowCursor(true) calls are needed before it
    // shows again.
    const bool visible = !pointer.overClient || (pointer.current && pointer.displayCount >= 0);
    // Only cursors LoadCursor made are ever looked into.
    if (visible && pointer.current == &Arrow() && Arrow().sdl) SDL_SetCursor(Arrow().sdl);
    // The cursor image is set before this return because it can change while the visibility stays
    // the same.
    if (visible == pointer.shown) return;
    pointer.shown = visible;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

HCURSOR LoadCursor(void*, int id) { return id == IDC_ARROW ? &Arrow() : nullptr; }

HCURSOR SetCursor(HCURSOR cursor) {
    PointerState& pointer = ThePointer();
    HCURSOR previous = pointer.current;
    pointer.current = cursor;
    ApplyVisibility();
    return previous;
}

int ShowCursor(bool show) {
    PointerState& pointer = ThePointer();
    pointer.displayCount += show ? 1 : -1;
    ApplyVisibility();
    return pointer.displayCount;
}

bool GetCursorPos(WindowPoint* point) {
    if (!point) return false;
    if (HasGlobalPointer()) {
        SDL_GetGlobalMouseState(&point->x, &point->y);
        return true;
    }
    *point = ThePointer().lastKnown;
    return true;
}

bool SetCursorPos(std::int32_t x, std::int32_t y) {
    PointerState& pointer = ThePointer();
    if (pointer.warpForTesting) {
        pointer.lastKnown = {x, y};
        return true;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_WarpMouseGlobal(x, y) != 0) return false;
    // Recorded at once, so that GetCursorPos gives the new place before any motion event, where
    // the driver reports no global pointer.
    pointer.lastKnown = {x, y};
    return true;
}

HWND SetCapture(HWND window) {
    PointerState& pointer = ThePointer();
    HWND previous = pointer.capture;
    if (previous == window) return previous;
    // Stored before the message goes out, so that a handler calling GetCapture already sees the
    // new holder.
    pointer.capture = window;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(window ? SDL_TRUE : SDL_FALSE);
    if (previous) SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

bool ReleaseCapture() {
    PointerState& pointer = ThePointer();
    HWND previous = pointer.capture;
    if (!previous) return false;
    // Cleared before the message is sent: a handler that calls ReleaseCapture again gets false
    // instead of recursing.
    pointer.capture = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_FALSE);
    SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() { return ThePointer().capture; }

bool IsCursorShownForTesting() { return ThePointer().shown; }

void SetCursorWarpForTesting(bool warp) { ThePointer().warpForTesting = warp; }

void SetPointerPositionForTesting(std::int32_t x, std::int32_t y) { ThePointer().lastKnown = {x, y}; }

void ResetPointerForTesting() {
    PointerState& pointer = ThePointer();
    pointer.capture = nullptr;
    pointer.current = nullptr;
    pointer.displayCount = 0;
    pointer.overClient = false;
    pointer.lastKnown = {};
    pointer.warpForTesting = false;
    // The shown flag is not reset by hand, since it must match what SDL was last told; with
    // overClient false this call shows a hidden cursor again.
    ApplyVisibility();
}

namespace detail {

void NotePointer(WindowPoint screen, bool overClient) {
    PointerState& pointer = ThePointer();
    pointer.lastKnown = screen;
    if (overClient != pointer.overClient) {
        pointer.overClient = overClient;
        ApplyVisibility();
    }
}

void ReleaseCaptureOnFocusLoss(HWND window) {
    // A window that loses the focus must not end a capture held by another.
    if (ThePointer().capture == window) ReleaseCapture();
}

}  // namespace detail
}  // namespace platform
