/*
 * Keeps the table of top-level windows and ties each handle to an SDL window and its WindowState.
 * Creation makes the SDL window first, fills a state from it and registers that under a new
 * handle; nearly every other call starts by looking the handle up again. SDL window events enter
 * through HandleWindowEvent, which updates the state and queues the matching window messages,
 * while SendMessage calls a window's procedure directly and DefWindowProc answers what the
 * procedure leaves. Close requests and session ends take their own routes, since an open modal box
 * or a disabled window delays a close but not a session end.
 */
#include "platform/window/native_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/text/cp932.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/desktop/icon.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/window/message_queue.h"
#include "platform/present/presenter.h"
#include "platform/window/sdl_setup.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_paint.h"

namespace platform {
namespace {

using detail::WindowState;

// The session's end: set on the main thread as a pump hands a termination
// signal on, read by any thread.
struct SessionEnd {
    // Stays true once set, apart from the reset for tests.
    std::atomic<bool> ending{false};
    // The sum of the signal counts handed to HandleSessionEnd, so a repeated request can be told
    // from the first.
    std::atomic<unsigned> requests{0};
};

// A function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once.
SessionEnd& TheSessionEnd() {
    static SessionEnd end;
    return end;
}

// Windows are made, changed and destroyed on the main thread; other threads
// only look them up (PostMessage from anywhere), hence the lock.
struct Registry {
    // Guards the map and the two handles below, not the fields inside a WindowState. It is not
    // recursive: calling any function here that looks up a window while holding it would deadlock.
    std::mutex mutex;
    // Handles are serial numbers, never reused, so a stale handle finds nothing.
    std::uintptr_t lastHandle = 0;
    // Ordered by handle, and handles only grow, so the first entry is the oldest window still
    // registered. The shared pointers let a caller keep a state alive after its entry is erased.
    std::map<HWND, std::shared_ptr<WindowState>> windows;
    // Follows SDL's focus events; null while none of these windows has the focus.
    HWND foreground = nullptr;
    // A close request that came while a modal box was open.
    HWND pendingClose = nullptr;
};

Registry& Windows() {
    static Registry registry;
    return registry;
}

// The current procedure of a class-less window: its own function.
LRESULT CallWindowFunction(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Holding the shared pointer keeps the state alive for the whole call, even when the function
    // destroys its window.
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state || !state->function) return DefWindowProc(window, message, wParam, lParam);
    // A copy: the function may destroy the window, or replace itself.
    WindowProcedure function = state->function;
    return function(window, message, wParam, lParam);
}

// A frame needs WS_CAPTION without WS_POPUP: a popup is borderless even when it asks for a
// caption. Resizable and always-on-top are added independently of that.
Uint32 SdlFlags(DWORD style, DWORD exStyle) {
    Uint32 flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) == 0 || (style & WS_POPUP)) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    return flags;
}

// Records what SDL reports, which is the drawable area without the frame and may differ from what
// was asked for.
void ReadDrawableArea(WindowState& state) {
    SDL_GetWindowPosition(state.sdl, &state.x, &state.y);
    SDL_GetWindowSize(state.sdl, &state.width, &state.height);
}

// Leaves the minimised and maximised flags alone; they change when the resulting SDL event reaches
// HandleWindowEvent. Closing goes through WM_CLOSE so that the window's procedure can refuse it.
LRESULT SystemCommand(HWND window, WPARAM command) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return 0;
    // The low four bits of a system command are reserved for the system, so they are masked off
    // before comparing: 0xF012 is treated as 0xF010.
    switch (command & 0xFFF0) {
    case SC_MAXIMIZE:
        SDL_MaximizeWindow(state->sdl);
        detail::ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_MAXIMIZED);
        break;
    case SC_MINIMIZE:
        SDL_MinimizeWindow(state->sdl);
        detail::ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_MINIMIZED);
        break;
    case SC_RESTORE:
        SDL_RestoreWindow(state->sdl);
        detail::ReportHeadlessStateChange(*state, SDL_WINDOWEVENT_RESTORED);
        break;
    case SC_CLOSE:
        SendMessage(window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

// Every kind other than ICON_SMALL goes into the big slot. The icon previously in that slot is
// returned to the sender, as WM_SETICON promises.
LRESULT SetIconMessage(HWND window, WPARAM kind, LPARAM lParam) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return 0;
    HICON icon = reinterpret_cast<HICON>(lParam);
    HICON& slot = kind == ICON_SMALL ? state->smallIcon : state->bigIcon;
    HICON previous = std::exchange(slot, icon);
    // SDL shows one icon: the big one, else the small one.
    HICON shown = state->bigIcon ? state->bigIcon : state->smallIcon;
    // With both slots empty there is nothing to show and SDL is not called.
    if (shown) detail::ShowIconOn(state->sdl, shown);
    return reinterpret_cast<LRESULT>(previous);
}

LPARAM ClientSizeParameter(const WindowState& state) {
    return MakeLParam(state.ClientWidth(), state.ClientHeight());
}

// The client area begins below the menu strip, so the strip's height is added to y: a drawable at
// y 100 with a strip of 20 gives 120.
LPARAM ClientPositionParameter(const WindowState& state) {
    return MakeLParam(state.x, state.y + state.stripHeight);
}

// A loss clears the record only if it still names this window. When focus moves from A to B and
// B's gain is handled first, A's late loss must not wipe B out.
void SetForeground(HWND window, bool gained) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    if (gained)
        registry.foreground = window;
    else if (registry.foreground == window)
        registry.foreground = nullptr;
}

// Takes ownership of the state and makes the window findable from any thread.
HWND Register(std::shared_ptr<WindowState> state) {
    const bool headless = detail::IsHeadlessVideo();
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    // Incremented before use, so the first handle is 1 and no window ever gets the null handle.
    HWND handle = reinterpret_cast<HWND>(++registry.lastHandle);
    registry.windows.emplace(handle, std::move(state));
    // Without a display the first window takes the foreground here instead of waiting for a focus
    // event.
    if (headless && !registry.foreground) registry.foreground = handle;
    return handle;
}

// The SDL window for an outer rectangle (Windows places the outer
// rectangle; SDL places the drawable area).
SDL_Window* MakeSdlWindow(const std::string& title, DWORD style, DWORD exStyle, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height) {
    // StartSdl alone is not enough: the video subsystem must be up as well before a window can be
    // made.
    if (!StartSdl() || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    const std::string utf8Title = Cp932ToUtf8(title);
    // Sizes of zero or less become 1. The outer rectangle is used as it is for now, because the
    // frame can only be measured on an existing window.
    SDL_Window* sdl = SDL_CreateWindow(utf8Title.c_str(), x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                       SdlFlags(style, exStyle));
    if (!sdl) return nullptr;
    // Shrinks and shifts the window so that frame and drawable together fill the requested
    // rectangle. For 800 by 600 at (100, 100) with a frame of 8 left, 31 top, 8 right and 8
    // bottom, the drawable becomes 784 by 561 at (108, 131).
    const WindowRect frame = detail::FrameOf(sdl);
    if (frame.left || frame.top || frame.right || frame.bottom) {
        SDL_SetWindowSize(sdl, std::max(1, width - frame.left - frame.right),
                          std::max(1, height - frame.top - frame.bottom));
        SDL_SetWindowPosition(sdl, x + frame.left, y + frame.top);
    }
    return sdl;
}

// Position and size are read back from SDL, not taken from the caller, so call this after the
// frame correction in MakeSdlWindow.
std::shared_ptr<WindowState> NewState(SDL_Window* sdl, const std::string& title, DWORD style, DWORD exStyle) {
    auto state = std::make_shared<WindowState>();
    state->sdl = sdl;
    state->sdlId = SDL_GetWindowID(sdl);
    state->title = title;
    state->style = style;
    state->exStyle = exStyle;
    ReadDrawableArea(*state);
    return state;
}

}  // namespace

// The callable is kept in the state, and a plain function that looks it up serves as the
// procedure. SendMessage can thus treat windows with and without a class alike. No creation
// messages are sent here.
HWND CreateNativeWindow(const std::string& title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, WindowProcedure procedure) {
    SDL_Window* sdl = MakeSdlWindow(title, style, 0, x, y, width, height);
    if (!sdl) return nullptr;
    std::shared_ptr<WindowState> state = NewState(sdl, title, style, 0);
    state->function = std::move(procedure);
    state->procedure = &CallWindowFunction;
    return Register(std::move(state));
}

namespace detail {

// The class record's values are copied into the state, and the extra bytes start as zeros. Like
// CreateNativeWindow it sends no creation messages.
HWND CreateClassWindow(const ClassRecord& windowClass, DWORD exStyle, const std::string& title, DWORD style,
                       std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    SDL_Window* sdl = MakeSdlWindow(title, style, exStyle, x, y, width, height);
    if (!sdl) return nullptr;
    std::shared_ptr<WindowState> state = NewState(sdl, title, style, exStyle);
    state->className = windowClass.name;
    state->classStyle = windowClass.style;
    state->procedure = windowClass.procedure;
    state->extraBytes.assign(static_cast<std::size_t>(windowClass.extraBytes), 0);
    return Register(std::move(state));
}

}  // namespace detail

// Tears a window down in a fixed order: dialogs, WM_DESTROY, timers and capture, the registry
// entry, then the SDL objects. False for an unknown handle.
bool DestroyWindow(HWND window) {
    if (detail::IsDialogHandle(window)) return detail::DestroyDialogHandle(window);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    // A WM_DESTROY handler may call DestroyWindow again; the flag makes that inner call succeed at
    // once instead of recursing.
    if (state->destroying) return true;
    state->destroying = true;
    detail::DestroyDialogsOf(window);
    // Sent while the window is still registered, so the handler can look it up and use it. From
    // the erase below on, the handle finds nothing.
    SendMessage(window, WM_DESTROY, 0, 0);
    detail::KillWindowTimers(window);
    detail::ReleaseCaptureOnFocusLoss(window);
    {
        // The inner scope releases the lock before the UI layer, the presenter and SDL are torn
        // down. Both remembered handles are cleared with the entry, so neither can name a
        // destroyed window.
        Registry& registry = Windows();
        std::lock_guard lock(registry.mutex);
        registry.windows.erase(window);
        if (registry.foreground == window) registry.foreground = nullptr;
        if (registry.pendingClose == window) registry.pendingClose = nullptr;
    }
    // The presenter and the UI layer let go of the SDL window first.
    state->ui.reset();
    state->presenter.reset();
    SDL_DestroyWindow(state->sdl);
    return true;
}

bool IsWindow(HWND window) {
    if (detail::IsDialogHandle(window))
        return detail::FindDialog(window) || detail::FindDialogOfControl(window, nullptr) ||
               detail::FindTooltip(window);
    return detail::FindWindowState(window) != nullptr;
}

// Calls the procedure directly on the caller's thread, bypassing the queue, and returns its
// result. The local shared pointer keeps the state alive if the procedure destroys the window. An
// unknown window gives 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (detail::IsDialogHandle(window)) return detail::SendDialogMessage(window, message, wParam, lParam);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state) return 0;
    WNDPROC procedure = state->procedure;
    if (!procedure) return DefWindowProc(window, message, wParam, lParam);
    return procedure(window, message, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!procedure) return DefWindowProc(window, message, wParam, lParam);
    return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The menu code sees each message first; when it claims one, its result is final and the
    // switch below is skipped.
    if (LRESULT result = 0; detail::MenuDefaultProcedure(window, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        return SystemCommand(window, wParam);
    case WM_NCCREATE:
        // Nonzero tells the creator to go on; zero would refuse the window.
        return 1;
    case WM_SETCURSOR:
        return 0;
    case WM_SETICON:
        return SetIconMessage(window, wParam, lParam);
    case WM_PAINT:
        // Validating the area ends the paint request. Otherwise WM_PAINT would keep coming for a
        // window that does not paint itself.
        ValidateRect(window, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

// Reads the flag set from SDL's events, so a change just requested shows up once its event has
// been handled.
bool IsIconic(HWND window) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    return state && state->minimised;
}

bool IsZoomed(HWND window) {
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    return state && state->maximised;
}

// Adds the frame back to the recorded drawable area, the reverse of MakeSdlWindow: 784 by 561 at
// (108, 131) with a frame of 8, 31, 8, 8 gives (100, 100) to (900, 700).
bool GetWindowRect(HWND window, WindowRect* rect) {
    if (detail::IsDialogHandle(window)) return detail::GetDialogHandleRect(window, rect);
    std::shared_ptr<WindowState> state = detail::FindWindowState(window);
    if (!state || !rect) return false;
    const WindowRect frame = detail::FrameOf(state->sdl);
    rect->left = state->x - frame.left;
    rect->top = state->y - frame.top;
    rect->right = state->x + state->width + frame.right;
    rect->bottom = state->y + state->height + frame.bottom;
    return true;
}

HWND GetForegroundWindow() {
    HWND foreground = nullptr;
    {
        // The handle is copied in its own scope so that the modal box check below runs without the
        // lock.
        Registry& registry = Windows();
        std::lock_guard lock(registry.mutex);
        foreground = registry.foreground;
    }
    // The box is in front of its owner while it is open.
    if (foreground && detail::HasModalBox(foreground)) return nullptr;
    return foreground;
}

// Only asks SDL to raise the window. The foreground record changes when the focus event arrives,
// so GetForegroundWindow may still give the old answer right afterwards.
bool SetForegroundWindow(HWND window) {
    SDL_Window* sdl = detail::SdlWindowOf(window);
    if (!sdl) return false;
    SDL_RaiseWindow(sdl);
    return true;
}

// The oldest window still registered counts as the main one. When it is destroyed, the next oldest
// takes its place.
HWND GetMainWindow() {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    return registry.windows.empty() ? nullptr : registry.windows.begin()->first;
}

namespace detail {

// The lock covers only the lookup; the returned pointer keeps the state's memory valid after it.
// Null for an unknown, destroyed or null handle.
std::shared_ptr<WindowState> FindWindowState(HWND window) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(window);
    return found != registry.windows.end() ? found->second : nullptr;
}

// Returns a copy, so a caller may create or destroy windows while looping. A handle in it can
// therefore be stale by the time it is used.
std::vector<HWND> AllWindows() {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    std::vector<HWND> handles;
    for (const auto& [handle, state] : registry.windows) handles.push_back(handle);
    return handles;
}

// The test runs with the registry locked, so it must not call anything that looks up windows. The
// oldest match wins.
HWND FindWindowWhere(bool (*test)(const WindowState& state)) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    for (const auto& [handle, state] : registry.windows)
        if (state && test(*state)) return handle;
    return nullptr;
}

SDL_Window* SdlWindowOf(HWND window) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    return state ? state->sdl : nullptr;
}

HWND WindowOfSdlId(std::uint32_t windowId) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    for (const auto& [handle, state] : registry.windows)
        if (state->sdlId == windowId) return handle;
    return nullptr;
}

// A video subsystem that has not started counts as headless too.
bool IsHeadlessVideo() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0;
}

// Puts the event a window system would send into SDL's queue, so a headless run takes the same
// path through HandleWindowEvent. The sizes stay zero because the handlers of these three changes
// do not read them.
void ReportHeadlessStateChange(const WindowState& state, SDL_WindowEventID change) {
    if (!IsHeadlessVideo()) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = state.sdlId;
    event.window.event = static_cast<Uint8>(change);
    SDL_PushEvent(&event);
}

// SDL gives the borders as top, left, bottom, right, while the result is ordered left, top, right,
// bottom. When SDL cannot tell, the frame is all zeros and the outer and drawable rectangles
// coincide.
WindowRect FrameOf(SDL_Window* window) {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (!window || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return {};
    return {left, top, right, bottom};
}

namespace {

// A size the window did not set itself (SetWindowPos and full screen set
// the window's record at once): the user dragged a border.
bool IsUsersResize(const WindowState& state, std::int32_t width, std::int32_t height) {
    if (width == state.width && height == state.height) return false;
    if (state.minimised || state.maximised || state.fullScreen) return false;
    // The signed difference stays right when the millisecond counter wraps. With a limit of 1000,
    // tick 900 gives -100 and the change counts as the program's own; from tick 1000 on it is the
    // user's.
    return static_cast<std::int32_t>(SDL_GetTicks() - state.sizeChangesOwnUntil) >= 0;
}

// The window system reports a size only once the user has resized: the
// hooks hear WM_SIZING after the fact, and a rectangle they changed is
// applied (a snap); then WM_SIZE and WM_EXITSIZEMOVE.
void ReportUsersResize(HWND window, WindowState& state, std::int32_t width, std::int32_t height) {
    // The old size is kept to work out the edge, then the new one is recorded first, because the
    // strip and GetWindowRect below read it.
    const std::int32_t oldWidth = state.width;
    const std::int32_t oldHeight = state.height;
    state.width = width;
    state.height = height;
    // The strip may not be taller than the window, or the client height would go negative.
    state.stripHeight = std::min(state.stripHeight, state.height);
    // The strip's rows follow the width before the hooks see the client.
    RefitMenuStrip(window);
    // The dragged edge is inferred from which dimension changed: 800 by 600 to 900 by 600 gives
    // the right edge, to 900 by 700 the bottom right corner. A drag of the left or top border
    // cannot be told apart and is reported as right or bottom.
    WPARAM edge = WMSZ_BOTTOMRIGHT;
    if (width != oldWidth && height == oldHeight) edge = WMSZ_RIGHT;
    if (width == oldWidth && height != oldHeight) edge = WMSZ_BOTTOM;
    WindowRect proposed;
    GetWindowRect(window, &proposed);
    // The hook edits this copy in place through lParam; the untouched original shows whether it
    // changed anything.
    WindowRect snapped = proposed;
    SendMessage(window, WM_SIZING, edge, reinterpret_cast<LPARAM>(&snapped));
    // The WM_SIZING handler may have destroyed the window, so it is looked up again before going
    // on.
    std::shared_ptr<WindowState> still = FindWindowState(window);
    if (!still) return;
    if (snapped.left != proposed.left || snapped.top != proposed.top || snapped.right != proposed.right ||
        snapped.bottom != proposed.bottom)
        SetWindowPos(window, nullptr, snapped.left, snapped.top, snapped.right - snapped.left,
                     snapped.bottom - snapped.top, SWP_NOZORDER);
    RelayoutSheetsOf(window);
    // The size is read after a possible snap, so WM_SIZE carries the final client size and not the
    // one the user dragged to.
    QueueInputMessage(window, WM_SIZE, SIZE_RESTORED, ClientSizeParameter(*still));
    QueueInputMessage(window, WM_EXITSIZEMOVE, 0, 0);
    InvalidateWholeClient(window);
}

}  // namespace

void HandleWindowEvent(const SDL_WindowEvent& event) {
    // An event can still be waiting when its window is already gone; the lookup then fails and the
    // event is dropped.
    HWND window = WindowOfSdlId(event.windowID);
    std::shared_ptr<WindowState> state = FindWindowState(window);
    if (!state) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        // What the drawable held may be gone or of another size: the next
        // present draws the whole picture.
        if (std::shared_ptr<Presenter> presenter = FindPresenter(window)) presenter->DrawableLost();
        break;
    default:
        break;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
        state->x = event.data1;
        state->y = event.data2;
        QueueInputMessage(window, WM_MOVE, 0, ClientPositionParameter(*state));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // A user's resize takes the longer route with the sizing hooks. Any other size change is
        // just recorded and reported.
        if (IsUsersResize(*state, event.data1, event.data2)) {
            ReportUsersResize(window, *state, event.data1, event.data2);
            break;
        }
        state->width = event.data1;
        state->height = event.data2;
        // The strip's rows follow the width; its height comes off the client.
        RefitMenuStrip(window);
        RelayoutSheetsOf(window);
        // A minimised or maximised window reports its size with that event.
        if (!state->minimised && !state->maximised)
            QueueInputMessage(window, WM_SIZE, SIZE_RESTORED, ClientSizeParameter(*state));
        InvalidateWholeClient(window);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        state->minimised = true;
        // A minimised window has no visible client area, so the size is sent as 0 by 0. The
        // recorded width and height are kept.
        QueueInputMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        state->minimised = false;
        state->maximised = true;
        QueueInputMessage(window, WM_SIZE, SIZE_MAXIMIZED, ClientSizeParameter(*state));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        state->minimised = false;
        state->maximised = false;
        QueueInputMessage(window, WM_SIZE, SIZE_RESTORED, ClientSizeParameter(*state));
        break;
    case SDL_WINDOWEVENT_SHOWN:
        state->style |= WS_VISIBLE;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        state->style &= ~WS_VISIBLE;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        InvalidateWholeClient(window);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetForeground(window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SetForeground(window, false);
        // Key releases go to whichever window has the focus next, so without this a held key would
        // read as down indefinitely.
        ReleaseAllKeys();
        ReleaseCaptureOnFocusLoss(window);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        HandleCloseRequest(window);
        break;
    default:
        break;
    }
}

// Decides when a close request becomes WM_CLOSE: held in the registry while a modal box is open,
// held in the state while the window is disabled, otherwise queued at once.
void HandleCloseRequest(HWND window) {
    if (OpenModalBoxes() > 0) {
        Registry& registry = Windows();
        std::lock_guard lock(registry.mutex);
        // There is one slot for all windows, so a later request replaces an earlier one.
        registry.pendingClose = window;
        return;
    }
    if (std::shared_ptr<WindowState> state = FindWindowState(window); state && !state->enabled) {
        // The sheet that disabled the window is cancelled as by its close
        // box; the window hears of the request once it is enabled again.
        state->closeWhenEnabled = true;
        CancelSheetsOf(window);
        return;
    }
    QueueInputMessage(window, WM_CLOSE, 0, 0);
}

// Returns whether the window was disabled before, not whether the call succeeded; an unknown
// window also gives false.
bool EnableTopLevelWindow(HWND window, bool enable) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    if (!state) return false;
    const bool wasDisabled = !state->enabled;
    state->enabled = enable;
    if (enable && state->closeWhenEnabled) {
        state->closeWhenEnabled = false;
        QueueInputMessage(window, WM_CLOSE, 0, 0);
    }
    // Equal values mean a real change: disabled and now enabled, or enabled and now disabled.
    // Being sent directly, WM_ENABLE reaches the procedure before the WM_CLOSE queued above.
    if (wasDisabled == enable) SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsTopLevelWindowEnabled(HWND window) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    return state && state->enabled;
}

// Quitting is treated as closing the main window, so its procedure can still refuse. With no
// window left to ask, the queue is told to quit with code 0.
void HandleQuitRequest() {
    HWND window = GetMainWindow();
    if (window) {
        HandleCloseRequest(window);
        return;
    }
    PostQuitMessage(0);
}

void HandleSessionEnd(unsigned signals) {
    SessionEnd& end = TheSessionEnd();
    // The count is raised before the flag, so a thread that sees the session ending also sees the
    // request that ended it.
    end.requests.fetch_add(signals);
    end.ending.store(true);
    HWND window = GetMainWindow();
    if (!window) {
        PostQuitMessage(0);
        return;
    }
    // The sheets are cancelled as by the close box; unlike a close, the
    // message does not wait for them or for an open box: the loops that hold
    // it end on their own once they see the session ending.
    CancelSheetsOf(window);
    // A wParam of 1 says that the session really is ending, not that an end was called off.
    PostMessage(window, WM_ENDSESSION, 1, 0);
}

void DeliverPendingClose() {
    HWND window = nullptr;
    {
        Registry& registry = Windows();
        std::lock_guard lock(registry.mutex);
        // Taken out under the lock but acted on after it, since IsWindow locks the registry again.
        // Emptying the slot ensures the request is delivered once.
        window = std::exchange(registry.pendingClose, nullptr);
    }
    if (window && IsWindow(window)) QueueInputMessage(window, WM_CLOSE, 0, 0);
}

// Lets a caller claim a held close request itself, so DeliverPendingClose will not queue it later.
bool TakePendingCloseOf(HWND window) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    // The null check matters: an empty slot would otherwise equal a null window and report a
    // request nobody made.
    if (!window || registry.pendingClose != window) return false;
    registry.pendingClose = nullptr;
    return true;
}

}  // namespace detail

bool IsSessionEnding() { return TheSessionEnd().ending.load(); }

unsigned SessionEndRequests() { return TheSessionEnd().requests.load(); }

// Clears both the flag and the count, as they otherwise last as long as the process.
void ResetSessionEndForTesting() {
    SessionEnd& end = TheSessionEnd();
    end.ending.store(false);
    end.requests.store(0);
}

}  // namespace platform
