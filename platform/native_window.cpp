/*
 * Keeps a registry of windows that maps serial-number handles to SDL windows, their procedures and
 * their last known geometry and state. SDL events reach HandleWindowEvent from the message pump;
 * it updates the record first and then queues the matching Windows message, which SendMessage
 * later delivers to the procedure. Commands such as minimise go the other way, to SDL, and are
 * recorded when their event comes back. The registry's lock covers lookups and changes of the map
 * but is released before a procedure runs, since procedures call back into these functions.
 */
#include "platform/native_window.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/cp932.h"
#include "platform/message_queue.h"
#include "platform/sdl_setup.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

// Held by shared_ptr, so a function that has looked the state up can go on using it after the
// window has left the registry.
struct WindowState {
    SDL_Window* sdl = nullptr;
    std::uint32_t sdlId = 0;
    WindowProcedure procedure;
    // Client area in screen coordinates.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool minimised = false;
    bool maximised = false;
    bool destroying = false;
};

// Windows are made, changed and destroyed on the main thread; other threads
// only look them up (PostMessage from anywhere), hence the lock.
struct Registry {
    std::mutex mutex;
    // Handles are serial numbers, never reused, so a stale handle finds nothing.
    std::uintptr_t lastHandle = 0;
    std::map<HWND, std::shared_ptr<WindowState>> windows;
    // Null while none of the registered windows has the focus.
    HWND foreground = nullptr;
};

Registry& Windows() {
    static Registry registry;
    return registry;
}

std::shared_ptr<WindowState> Find(HWND window) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(window);
    return found != registry.windows.end() ? found->second : nullptr;
}

bool IsHeadlessVideo() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // No current driver, as when video was never started, counts as headless too.
    return !driver || SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0;
}

Uint32 SdlFlags(DWORD style) {
    Uint32 flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) == 0) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

struct Borders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

Borders FrameOf(SDL_Window* window) {
    Borders borders;
    // A failed query gives zero borders, which makes the outer and the client rectangle the same.
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0)
        return {};
    return borders;
}

void ReadClientArea(WindowState& state) {
    SDL_GetWindowPosition(state.sdl, &state.x, &state.y);
    SDL_GetWindowSize(state.sdl, &state.width, &state.height);
}

// Without a window system nothing reports what a system command did, so
// the window tells itself, through the same events a window system sends.
void ReportHeadlessStateChange(const WindowState& state, SDL_WindowEventID change) {
    if (!IsHeadlessVideo()) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = state.sdlId;
    event.window.event = static_cast<Uint8>(change);
    // The event only enters SDL's queue, so without a display IsIconic and IsZoomed change at the
    // next pump, not when the command returns.
    SDL_PushEvent(&event);
}

LRESULT SystemCommand(HWND window, WPARAM command) {
    std::shared_ptr<WindowState> state = Find(window);
    if (!state) return 0;
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF032
    // still counts as SC_MAXIMIZE, 0xF030.
    switch (command & 0xFFF0) {
    case SC_MAXIMIZE:
        SDL_MaximizeWindow(state->sdl);
        ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_MAXIMIZED);
        break;
    case SC_MINIMIZE:
        SDL_MinimizeWindow(state->sdl);
        ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_MINIMIZED);
        break;
    case SC_RESTORE:
        SDL_RestoreWindow(state->sdl);
        ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_RESTORED);
        break;
    case SC_CLOSE:
        // Goes through the window's procedure, which can keep the window open by not passing
        // WM_CLOSE on to DefWindowProc.
        SendMessage(window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

LPARAM SizeParameter(const WindowState& state) { return MakeLParam(state.width, state.height); }

void SetForeground(HWND window, bool gained) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    // A loss clears the record only if this window still holds it. If B's gain arrives before A's
    // loss, B stays in front.
    if (gained)
        registry.foreground = window;
    else if (registry.foreground == window)
        registry.foreground = nullptr;
}

}  // namespace

HWND CreateNativeWindow(const std::string& title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, WindowProcedure procedure) {
    if (!StartSdl() || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    const std::string utf8Title = Cp932ToUtf8(title);
    SDL_Window* sdl = SDL_CreateWindow(utf8Title.c_str(), x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                       SdlFlags(style));
    if (!sdl) return nullptr;

    // Windows places the outer rectangle; SDL places the client area.
    const Borders borders = FrameOf(sdl);
    // The frame can be measured only once the window exists, hence the correction afterwards. An
    // 800 by 600 window at 100,100 with borders of 8 and a top of 30 gets a client area of 784 by
    // 562 at 108,130.
    if (borders.left || borders.top || borders.right || borders.bottom) {
        SDL_SetWindowSize(sdl, std::max(1, width - borders.left - borders.right),
                          std::max(1, height - borders.top - borders.bottom));
        SDL_SetWindowPosition(sdl, x + borders.left, y + borders.top);
    }

    auto state = std::make_shared<WindowState>();
    state->sdl = sdl;
    state->sdlId = SDL_GetWindowID(sdl);
    state->procedure = std::move(procedure);
    // Read after the correction, so the record starts with the geometry SDL reports and not the
    // one asked for.
    ReadClientArea(*state);

    const bool headless = IsHeadlessVideo();
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    // Counting up before use makes the first handle 1, so no window has the null handle.
    HWND handle = reinterpret_cast<HWND>(++registry.lastHandle);
    registry.windows.emplace(handle, std::move(state));
    // No focus event can be relied on without a display, so the first window is put in front here;
    // later ones do not displace it.
    if (headless && !registry.foreground) registry.foreground = handle;
    return handle;
}

bool DestroyWindow(HWND window) {
    std::shared_ptr<WindowState> state = Find(window);
    if (!state) return false;
    // A procedure that calls DestroyWindow again while handling WM_DESTROY ends here, which stops
    // an endless recursion.
    if (state->destroying) return true;
    state->destroying = true;
    // Sent while the window is still registered, so the procedure can use its handle. Timers are
    // killed afterwards, which also catches any set during WM_DESTROY.
    SendMessage(window, WM_DESTROY, 0, 0);
    detail::KillWindowTimers(window);
    {
        Registry& registry = Windows();
        std::lock_guard lock(registry.mutex);
        registry.windows.erase(window);
        if (registry.foreground == window) registry.foreground = nullptr;
    }
    // Last, after the handle is gone: events SDL still has for this window then match no entry and
    // are dropped.
    SDL_DestroyWindow(state->sdl);
    return true;
}

// Stays true while WM_DESTROY is being handled and turns false when the registry entry is erased.
bool IsWindow(HWND window) { return Find(window) != nullptr; }

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<WindowState> state = Find(window);
    if (!state) return 0;
    // A copy: the procedure may destroy the window, or replace itself.
    WindowProcedure procedure = state->procedure;
    // A window made with an empty procedure gets the default behaviour; calling an empty
    // std::function would throw.
    if (!procedure) return DefWindowProc(window, message, wParam, lParam);
    return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        return SystemCommand(window, wParam);
    default:
        return 0;
    }
}

bool IsIconic(HWND window) {
    std::shared_ptr<WindowState> state = Find(window);
    return state && state->minimised;
}

bool IsZoomed(HWND window) {
    std::shared_ptr<WindowState> state = Find(window);
    return state && state->maximised;
}

bool GetWindowRect(HWND window, WindowRect* rect) {
    std::shared_ptr<WindowState> state = Find(window);
    if (!state || !rect) return false;
    // Undoes the correction made at creation: a client area of 784 by 562 at 108,130 with borders
    // of 8 and a top of 30 gives 100,100 to 900,700. Right and bottom lie just outside the window.
    const Borders borders = FrameOf(state->sdl);
    rect->left = state->x - borders.left;
    rect->top = state->y - borders.top;
    rect->right = state->x + state->width + borders.right;
    rect->bottom = state->y + state->height + borders.bottom;
    return true;
}

HWND GetForegroundWindow() {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    return registry.foreground;
}

HWND GetMainWindow() {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    // The map is ordered by handle and handles only grow, so its first entry is the oldest window.
    // With handles 1, 2 and 3, destroying 1 makes 2 the main window.
    return registry.windows.empty() ? nullptr : registry.windows.begin()->first;
}

namespace detail {

SDL_Window* SdlWindowOf(HWND window) {
    std::shared_ptr<WindowState> state = Find(window);
    return state ? state->sdl : nullptr;
}

HWND WindowOfSdlId(std::uint32_t windowId) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    for (const auto& [handle, state] : registry.windows)
        if (state->sdlId == windowId) return handle;
    return nullptr;
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    HWND window = WindowOfSdlId(event.windowID);
    std::shared_ptr<WindowState> state = Find(window);
    // Also drops events of unknown windows: the lookup gives a null handle, which is never
    // registered.
    if (!state) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
        state->x = event.data1;
        state->y = event.data2;
        QueueInputMessage(window, WM_MOVE, 0, MakeLParam(state->x, state->y));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        state->width = event.data1;
        state->height = event.data2;
        // A minimised or maximised window reports its size with that event.
        if (!state->minimised && !state->maximised)
            QueueInputMessage(window, WM_SIZE, SIZE_RESTORED, SizeParameter(*state));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // The flag changes now but WM_SIZE is only queued, so IsIconic is already true before the
        // procedure hears of it.
        state->minimised = true;
        QueueInputMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        state->minimised = false;
        state->maximised = true;
        QueueInputMessage(window, WM_SIZE, SIZE_MAXIMIZED, SizeParameter(*state));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        state->minimised = false;
        state->maximised = false;
        QueueInputMessage(window, WM_SIZE, SIZE_RESTORED, SizeParameter(*state));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetForeground(window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SetForeground(window, false);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        QueueInputMessage(window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void HandleQuitRequest() {
    // A request to end the program becomes a close request to the oldest window, whose procedure
    // decides. Without a window there is nobody to ask, so the quit is posted directly.
    HWND window = GetMainWindow();
    if (window)
        QueueInputMessage(window, WM_CLOSE, 0, 0);
    else
        PostQuitMessage(0);
}

}  // namespace detail
}  // namespace platform
