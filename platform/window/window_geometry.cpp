/*
 * Carries out Windows-style placement, stacking, showing and titling on SDL windows, and answers
 * questions about windows and screens. A call looks up the handle's WindowState, acts on the SDL
 * window and keeps the record in step, so that later queries read the record rather than SDL.
 * Where a function serves dialogs too, their handles branch off first to the dialog code. Outer
 * rectangles become SDL's drawable area by way of the frame sizes. Display lists set by tests and
 * the call counters share one record behind a mutex.
 */
#include "platform/window/window_geometry.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "platform/text/cp932.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_paint.h"
#include "platform/window/window_testing.h"

namespace platform {
namespace {

using detail::WindowState;

// The mutex guards both members. While displays holds a list, it replaces what SDL reports.
struct Overrides {
    std::mutex mutex;
    std::optional<std::vector<WindowRect>> displays;
    NativeCallCounts counts;
};

Overrides& TheOverrides() {
    static Overrides overrides;
    return overrides;
}

// Takes a pointer to member, so one function under one lock serves each counter.
void Count(int NativeCallCounts::*counter) {
    Overrides& overrides = TheOverrides();
    std::lock_guard lock(overrides.mutex);
    ++(overrides.counts.*counter);
}

// SDL does not report a position it set itself where no window system
// answers; the window tells itself, as a window system would.
void ReportHeadlessMove(const WindowState& state) {
    // Under a real video driver the window system reports the move, and a second event would only
    // repeat it.
    if (!detail::IsHeadlessVideo()) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = state.sdlId;
    event.window.event = SDL_WINDOWEVENT_MOVED;
    // These are the coordinates Move has just read back, so the record must be updated before this
    // is called.
    event.window.data1 = state.x;
    event.window.data2 = state.y;
    SDL_PushEvent(&event);
}

// Takes the outer corner, while SDL positions the drawable area: with a frame 8 wide at the left
// and 31 high at the top, outer (100, 100) becomes (108, 131). The position is then read back,
// because the window system may have put the window elsewhere.
void Move(WindowState& state, std::int32_t x, std::int32_t y) {
    const WindowRect frame = detail::FrameOf(state.sdl);
    SDL_SetWindowPosition(state.sdl, x + frame.left, y + frame.top);
    SDL_GetWindowPosition(state.sdl, &state.x, &state.y);
    ReportHeadlessMove(state);
}

void Resize(WindowState& state, std::int32_t width, std::int32_t height) {
    const WindowRect frame = detail::FrameOf(state.sdl);
    // Takes the frame off both sides: an outer width of 816 with 8 on each side leaves 800. The
    // lower bound of 1 is needed because SDL accepts only positive sizes.
    SDL_SetWindowSize(state.sdl, std::max(1, width - frame.left - frame.right),
                      std::max(1, height - frame.top - frame.bottom));
    // Known at once, as Windows knows it; the window's event follows.
    SDL_GetWindowSize(state.sdl, &state.width, &state.height);
    // A window made lower than its menu strip shrinks the strip too, so the strip never reaches
    // past the drawable area.
    state.stripHeight = std::min(state.stripHeight, state.height);
}

// The topmost cases also update exStyle, because ApplyStyles sets the stacking from that bit and
// would otherwise undo the change. HWND_TOP is null, so a null insertAfter raises the window; any
// other handle changes nothing.
void Restack(WindowState& state, HWND insertAfter) {
    if (insertAfter == HWND_TOPMOST) {
        state.exStyle |= WS_EX_TOPMOST;
        SDL_SetWindowAlwaysOnTop(state.sdl, SDL_TRUE);
    } else if (insertAfter == HWND_NOTOPMOST) {
        state.exStyle &= ~WS_EX_TOPMOST;
        SDL_SetWindowAlwaysOnTop(state.sdl, SDL_FALSE);
    } else if (insertAfter == HWND_TOP) {
        SDL_RaiseWindow(state.sdl);
    }
}

std::vector<WindowRect> SdlDisplayBounds() {
    std::vector<WindowRect> bounds;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return bounds;
    const int count = SDL_GetNumVideoDisplays();
    // SDL returns a negative count on failure, which skips the loop and leaves the list empty.
    for (int i = 0; i < count; ++i) {
        SDL_Rect rect;
        if (SDL_GetDisplayBounds(i, &rect) != 0) continue;
        // SDL gives a corner and a size, WindowRect holds edges: x 1920 and width 1280 give left
        // 1920 and right 3200.
        bounds.push_back({rect.x, rect.y, rect.x + rect.w, rect.y + rect.h});
    }
    return bounds;
}

WindowRect Union(const std::vector<WindowRect>& rects) {
    // The list must not be empty; GetSystemMetrics checks that before calling.
    WindowRect all = rects.front();
    for (const WindowRect& rect : rects) {
        all.left = std::min(all.left, rect.left);
        all.top = std::min(all.top, rect.top);
        all.right = std::max(all.right, rect.right);
        all.bottom = std::max(all.bottom, rect.bottom);
    }
    return all;
}

// How many bytes of the title fit in room bytes without cutting a character.
std::size_t WholeCharacters(const std::string& text, std::size_t room) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = CharacterLength(text, end);
        if (end + length > room) break;
        end += length;
    }
    return end;
}

}  // namespace

namespace detail {

// Unlike SetWindowPos, these two act at once even in full screen, and add nothing to the call
// counts.
void ResizeWindow(WindowState& state, std::int32_t width, std::int32_t height) { Resize(state, width, height); }

void MoveWindow(WindowState& state, std::int32_t x, std::int32_t y) { Move(state, x, y); }

}  // namespace detail

bool GetClientRect(HWND window, WindowRect* rect) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state || !rect) return false;
    *rect = {0, 0, state->ClientWidth(), state->ClientHeight()};
    return true;
}

bool ClientToScreen(HWND window, WindowPoint* point) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state || !point) return false;
    point->x += state->x;
    // The client area starts below the strip: with the window at (100, 50) and a strip of 20,
    // client (10, 5) is screen (110, 75). ScreenToClient must stay the exact inverse.
    point->y += state->y + state->stripHeight;
    return true;
}

bool ScreenToClient(HWND window, WindowPoint* point) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state || !point) return false;
    point->x -= state->x;
    point->y -= state->y + state->stripHeight;
    return true;
}

bool SetWindowPos(HWND window, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, UINT flags) {
    if (detail::IsDialogHandle(window)) return detail::SetDialogHandlePos(window, x, y, width, height, flags);
    // Counted after the dialog branch but before the lookup, so calls for dialogs are left out and
    // calls with an unknown handle are included.
    Count(&NativeCallCounts::setWindowPos);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    // Goes before the resize and the move, since both read the frame sizes, which a change of
    // border alters.
    if (flags & SWP_FRAMECHANGED) detail::ApplyStyles(*state);
    if (!(flags & SWP_NOZORDER)) Restack(*state, insertAfter);
    if (state->fullScreen) {
        // Kept for when the window leaves full screen.
        if (!(flags & SWP_NOSIZE)) {
            // Size is stored before position, because the move below takes its width and height
            // from the rectangle. From {100, 100, 740, 580}, a size of 800 by 600 gives {100, 100,
            // 900, 700}, and a move to (0, 0) then gives {0, 0, 800, 600}.
            state->hasPendingSize = true;
            state->pendingPlacement.right = state->pendingPlacement.left + width;
            state->pendingPlacement.bottom = state->pendingPlacement.top + height;
        }
        if (!(flags & SWP_NOMOVE)) {
            const std::int32_t w = state->pendingPlacement.right - state->pendingPlacement.left;
            const std::int32_t h = state->pendingPlacement.bottom - state->pendingPlacement.top;
            state->hasPendingPosition = true;
            state->pendingPlacement = {x, y, x + w, y + h};
        }
        return true;
    }
    if (!(flags & SWP_NOSIZE)) Resize(*state, width, height);
    if (!(flags & SWP_NOMOVE)) Move(*state, x, y);
    return true;
}

bool ShowWindow(HWND window, int command) {
    if (detail::IsDialogHandle(window)) return detail::ShowDialogHandle(window, command);
    Count(&NativeCallCounts::showWindow);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    // Read before the switch changes the bit, since the result is the earlier state.
    const bool wasVisible = (state->style & WS_VISIBLE) != 0;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(state->sdl);
        state->style &= ~WS_VISIBLE;
        break;
    case SW_SHOW:
        SDL_ShowWindow(state->sdl);
        state->style |= WS_VISIBLE;
        break;
    case SW_MAXIMIZE:
        SDL_MaximizeWindow(state->sdl);
        state->style |= WS_VISIBLE;
        detail::ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_MAXIMIZED);
        break;
    // Leaves WS_VISIBLE as it was, so a shown window still counts as visible while minimised.
    case SW_MINIMIZE:
        SDL_MinimizeWindow(state->sdl);
        detail::ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_MINIMIZED);
        break;
    case SW_RESTORE:
        SDL_RestoreWindow(state->sdl);
        state->style |= WS_VISIBLE;
        detail::ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_RESTORED);
        break;
    default:
        break;
    }
    return wasVisible;
}

bool IsWindowVisible(HWND window) {
    if (detail::IsDialogHandle(window)) return detail::IsDialogHandleVisible(window);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    return state && (state->style & WS_VISIBLE) != 0;
}

int GetWindowTextA(HWND window, char* buffer, int size) {
    if (detail::IsDialogHandle(window)) return detail::GetDialogHandleText(window, buffer, size);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state || !buffer || size <= 0) return 0;
    // One byte is held back for the NUL. The check above makes size at least 1, so the subtraction
    // cannot wrap; a size of 1 yields an empty string.
    const std::size_t length = WholeCharacters(state->title, static_cast<std::size_t>(size) - 1);
    state->title.copy(buffer, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

bool SetWindowTextA(HWND window, const char* text) {
    if (detail::IsDialogHandle(window)) return detail::SetDialogHandleText(window, text);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    // A null text clears the title. The original bytes are stored, so GetWindowTextA returns them
    // without a round trip through UTF-8.
    state->title = text ? text : "";
    SDL_SetWindowTitle(state->sdl, Cp932ToUtf8(state->title).c_str());
    return true;
}

std::vector<WindowRect> DisplayBounds() {
    {
        Overrides& overrides = TheOverrides();
        std::lock_guard lock(overrides.mutex);
        // Returns a copy made under the lock, so a later change of the list does not affect the
        // caller.
        if (overrides.displays) return *overrides.displays;
    }
    return SdlDisplayBounds();
}

std::int32_t GetSystemMetrics(int index) {
    const std::vector<WindowRect> displays = DisplayBounds();
    if (displays.empty()) return 0;
    const WindowRect& first = displays.front();
    // The virtual screen may start at negative coordinates: displays {0, 0, 1920, 1080} and
    // {-1280, 0, 0, 1024} give a left edge of -1280 and a width of 3200.
    const WindowRect all = Union(displays);
    switch (index) {
    case SM_CXSCREEN: return first.right - first.left;
    case SM_CYSCREEN: return first.bottom - first.top;
    case SM_XVIRTUALSCREEN: return all.left;
    case SM_YVIRTUALSCREEN: return all.top;
    case SM_CXVIRTUALSCREEN: return all.right - all.left;
    case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
    default: return 0;
    }
}

bool SetMenuStripHeight(HWND window, std::int32_t height) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    height = std::clamp(height, 0, state->height);
    // An unchanged height ends here, so repeated calls cause neither WM_SIZE nor a repaint.
    if (height == state->stripHeight) return true;
    state->stripHeight = height;
    // The strip height must already be stored, because ClientHeight subtracts it: 600 drawable
    // with a strip of 20 reports 580. The message is queued, not sent, so the window procedure
    // does not run inside this call.
    detail::QueueInputMessage(window, WM_SIZE, SIZE_RESTORED,
                              MakeLParam(state->ClientWidth(), state->ClientHeight()));
    detail::InvalidateWholeClient(window);
    return true;
}

std::int32_t GetMenuStripHeight(HWND window) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    return state ? state->stripHeight : 0;
}

void SetDisplaysForTesting(std::vector<WindowRect> displays) {
    Overrides& overrides = TheOverrides();
    std::lock_guard lock(overrides.mutex);
    // An empty list removes the override and brings back SDL's displays; it does not simulate a
    // machine without any.
    if (displays.empty())
        overrides.displays.reset();
    else
        overrides.displays = std::move(displays);
}

// A snapshot of running totals, which this call does not reset.
NativeCallCounts NativeCallCountsForTesting() {
    Overrides& overrides = TheOverrides();
    std::lock_guard lock(overrides.mutex);
    return overrides.counts;
}

namespace detail {

void ApplyStyles(WindowState& state) {
    // WS_CAPTION is two bits and either one is enough here, but WS_POPUP wins: 0x80C00000 gives a
    // window without a border.
    const bool framed = (state.style & WS_CAPTION) != 0 && (state.style & WS_POPUP) == 0;
    SDL_SetWindowBordered(state.sdl, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(state.sdl, (state.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(state.sdl, (state.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

}  // namespace detail
}  // namespace platform
