/*
 * Builds window, key and quit events and queues them with SDL_PushEvent, for tests to use in place
 * of real input. A window event is dropped when the handle has no SDL window, while a key event
 * still goes out with window id 0. Key and quit events start SDL themselves; window events rely on
 * the window that already exists.
 */
#include "platform/window_testing.h"

#include <SDL.h>

#include "platform/sdl_setup.h"
#include "platform/virtual_keys.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

Uint8 SdlWindowEvent(WindowEventForTesting kind) {
    switch (kind) {
    case WindowEventForTesting::Moved: return SDL_WINDOWEVENT_MOVED;
    case WindowEventForTesting::Resized: return SDL_WINDOWEVENT_SIZE_CHANGED;
    case WindowEventForTesting::Minimized: return SDL_WINDOWEVENT_MINIMIZED;
    case WindowEventForTesting::Maximized: return SDL_WINDOWEVENT_MAXIMIZED;
    case WindowEventForTesting::Restored: return SDL_WINDOWEVENT_RESTORED;
    case WindowEventForTesting::FocusGained: return SDL_WINDOWEVENT_FOCUS_GAINED;
    case WindowEventForTesting::FocusLost: return SDL_WINDOWEVENT_FOCUS_LOST;
    case WindowEventForTesting::Close: return SDL_WINDOWEVENT_CLOSE;
    }
    return SDL_WINDOWEVENT_NONE;
}

// Sets the left-hand keys only: FSHIFT with FALT (0x14) gives KMOD_LSHIFT and KMOD_LALT.
Uint16 SdlModifiers(std::uint8_t modifiers) {
    Uint16 mod = KMOD_NONE;
    if (modifiers & FSHIFT) mod |= KMOD_LSHIFT;
    if (modifiers & FCONTROL) mod |= KMOD_LCTRL;
    if (modifiers & FALT) mod |= KMOD_LALT;
    return mod;
}

}  // namespace

void PushWindowEventForTesting(HWND window, WindowEventForTesting kind, std::int32_t data1, std::int32_t data2) {
    SDL_Window* sdl = detail::SdlWindowOf(window);
    if (!sdl) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(sdl);
    event.window.event = SdlWindowEvent(kind);
    event.window.data1 = data1;
    event.window.data2 = data2;
    SDL_PushEvent(&event);
}

bool PushKeyEventForTesting(HWND window, std::uint8_t virtualKey, bool down, std::uint8_t modifiers) {
    const int scancode = ScancodeFromVirtualKey(virtualKey);
    // The table is asked first, so an unknown key returns without starting SDL. SDL must be up
    // before its keymap is read below.
    if (scancode == SDL_SCANCODE_UNKNOWN || !StartSdl()) return false;
    SDL_Window* sdl = detail::SdlWindowOf(window);
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = sdl ? SDL_GetWindowID(sdl) : 0;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    // The sym follows SDL's current keymap, while the scancode names the physical key.
    event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    event.key.keysym.mod = SdlModifiers(modifiers);
    // A result of 0, when a filter drops the event, counts as failure just like a negative error.
    return SDL_PushEvent(&event) == 1;
}

void PushQuitEventForTesting() {
    if (!StartSdl()) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

}  // namespace platform
