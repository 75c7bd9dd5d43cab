/*
 * Moves a window into and out of SDL full screen while keeping the window state in step. Both
 * entry functions count the request and go through Enter, which switches SDL, takes the new size
 * and starts a record of the window's placement. LeaveFullScreen switches back, then applies the
 * size and position requests gathered in that record. With injected display modes the SDL calls
 * are skipped, and only the state and the counters change.
 */
#include "platform/window/full_screen.h"

#include <SDL.h>

#include <algorithm>

#include "platform/window/window_internal.h"

namespace platform {
namespace {

// How long after a switch the window's size changes are the switch's.
constexpr std::uint32_t kOwnSizeChangesMs = 1000;

FullScreenCalls g_calls;

// Folds pixel formats into the depths that DisplayModeInfo is compared by: SDL counts 24 bits for
// XRGB8888, which becomes 32 here, while an 8-bit palette format stays 8.
std::int32_t ModeDepthOf(Uint32 format) {
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(format));
    if (format == SDL_PIXELFORMAT_RGB565 || format == SDL_PIXELFORMAT_BGR565) return 16;
    if (bits == 15 || SDL_PIXELFORMAT_RGB555 == format) return 15;
    return bits == 24 || bits == 32 ? 32 : bits;
}

// The SDL mode of the display that is the listed one.
bool FindSdlMode(int display, const DisplayModeInfo& wanted, SDL_DisplayMode& found) {
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        // A wanted refresh rate of 0 accepts any rate, so the first mode with the right size and
        // depth wins.
        if (mode.w == wanted.width && mode.h == wanted.height && ModeDepthOf(mode.format) == wanted.bitsPerPixel &&
            (wanted.refreshRate == 0 || mode.refresh_rate == wanted.refreshRate)) {
            found = mode;
            return true;
        }
    }
    return false;
}

// Called before the SDL switch, so that size events raised during the switch already fall inside
// the period.
void NoteOwnSizeChanges(detail::WindowState& state) { state.sizeChangesOwnUntil = SDL_GetTicks() + kOwnSizeChangesMs; }

// The size SDL gave the window, known at once.
void TakeSdlSize(detail::WindowState& state) {
    if (!state.sdl) return;
    SDL_GetWindowSize(state.sdl, &state.width, &state.height);
    state.stripHeight = std::min(state.stripHeight, state.height);
}

bool Enter(HWND window, Uint32 flags, const SDL_DisplayMode* mode) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    NoteOwnSizeChanges(*state);
    if (!detail::AreDisplayModesInjected()) {
        // The mode has to be set first, since SDL uses it when the window goes full screen.
        // Desktop full screen passes null and skips this.
        if (mode && SDL_SetWindowDisplayMode(state->sdl, mode) != 0) return false;
        if (SDL_SetWindowFullscreen(state->sdl, flags) != 0) return false;
        TakeSdlSize(*state);
    }
    // Going from one kind of full screen to the other skips this block, so requests already
    // waiting survive.
    if (!state->fullScreen) {
        // Requests made from now on wait; they start from where it was.
        WindowRect outer;
        GetWindowRect(window, &outer);
        state->pendingPlacement = outer;
        state->hasPendingSize = state->hasPendingPosition = false;
    }
    state->fullScreen = true;
    return true;
}

}  // namespace

int WindowDisplayIndex(HWND window) {
    SDL_Window* sdl = detail::SdlWindowOf(window);
    const int index = sdl ? SDL_GetWindowDisplayIndex(sdl) : -1;
    return index < 0 ? 0 : index;
}

bool EnterExclusiveFullScreen(HWND window, const DisplayModeInfo& mode) {
    ++g_calls.exclusive;
    g_calls.lastExclusive = mode;
    SDL_DisplayMode sdlMode;
    SDL_zero(sdlMode);
    const bool listed = !detail::AreDisplayModesInjected() && FindSdlMode(WindowDisplayIndex(window), mode, sdlMode);
    // An unlisted mode goes to SDL with its format left at zero, meaning unspecified.
    if (!listed) {
        sdlMode.w = mode.width;
        sdlMode.h = mode.height;
        sdlMode.refresh_rate = mode.refreshRate;
    }
    return Enter(window, SDL_WINDOW_FULLSCREEN, &sdlMode);
}

bool EnterDesktopFullScreen(HWND window) {
    ++g_calls.desktop;
    return Enter(window, SDL_WINDOW_FULLSCREEN_DESKTOP, nullptr);
}

bool LeaveFullScreen(HWND window) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    if (!state->fullScreen) return true;
    ++g_calls.leave;
    NoteOwnSizeChanges(*state);
    if (!detail::AreDisplayModesInjected()) {
        // On failure the window still counts as full screen and its waiting requests are kept, so
        // a later call can try again.
        if (SDL_SetWindowFullscreen(state->sdl, 0) != 0) return false;
        TakeSdlSize(*state);
    }
    state->fullScreen = false;
    // What was asked for meanwhile.
    const WindowRect placement = state->pendingPlacement;
    if (state->hasPendingSize)
        detail::ResizeWindow(*state, placement.right - placement.left, placement.bottom - placement.top);
    if (state->hasPendingPosition) detail::MoveWindow(*state, placement.left, placement.top);
    state->hasPendingSize = state->hasPendingPosition = false;
    return true;
}

bool IsFullScreen(HWND window) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    return state && state->fullScreen;
}

FullScreenCalls FullScreenCallsForTesting() { return g_calls; }

}  // namespace platform
