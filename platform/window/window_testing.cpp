/*
 * Builds SDL events by hand and puts them on SDL's queue, so tests can drive windows, keys, text
 * and the pointer without real devices. Each pusher zeroes an SDL_Event, fills the member that
 * fits its type and queues it, mostly through Push, which starts SDL first. Virtual keys are
 * turned into scancodes and share the scancode path. A handle without an SDL window gives window
 * id 0, except for window events, which are dropped.
 */
#include "platform/window/window_testing.h"

#include <SDL.h>

#include <cstring>
#include <memory>

#include "platform/window/sdl_setup.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// A new size goes out as SIZE_CHANGED, which SDL sends for every change of size, not as RESIZED,
// which it keeps for changes from outside the program.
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
    case WindowEventForTesting::Exposed: return SDL_WINDOWEVENT_EXPOSED;
    }
    return SDL_WINDOWEVENT_NONE;
}

// Sets the left-hand keys only: FSHIFT with FCONTROL (0x0C) gives KMOD_LSHIFT and KMOD_LCTRL.
Uint16 SdlModifiers(std::uint8_t modifiers, bool numLock) {
    Uint16 mod = KMOD_NONE;
    if (modifiers & FSHIFT) mod |= KMOD_LSHIFT;
    if (modifiers & FCONTROL) mod |= KMOD_LCTRL;
    if (modifiers & FALT) mod |= KMOD_LALT;
    if (numLock) mod |= KMOD_NUM;
    return mod;
}

Uint32 SdlIdOf(HWND window) {
    SDL_Window* sdl = detail::SdlWindowOf(window);
    return sdl ? SDL_GetWindowID(sdl) : 0;
}

// SDL puts this id on mouse events it makes from a finger; 0 stands for an ordinary mouse here.
Uint32 WhichOf(bool touch) { return touch ? SDL_TOUCH_MOUSEID : 0; }

// SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
// number on error, so only a queued event counts as success.
bool Push(SDL_Event& event) { return StartSdl() && SDL_PushEvent(&event) == 1; }

// Numbers other than 1 and 2 end as the left button.
Uint8 SdlButton(int button) {
    switch (button) {
    case 1: return SDL_BUTTON_RIGHT;
    case 2: return SDL_BUTTON_MIDDLE;
    default: return SDL_BUTTON_LEFT;
    }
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

bool PushScancodeEventForTesting(HWND window, int scancode, bool down, std::uint8_t modifiers, bool numLock) {
    // SDL is started here and not left to Push, because the key lookup below already reads SDL's
    // keymap.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES || !StartSdl()) return false;
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlIdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    event.key.keysym.mod = SdlModifiers(modifiers, numLock);
    return Push(event);
}

bool PushKeyEventForTesting(HWND window, std::uint8_t virtualKey, bool down, std::uint8_t modifiers) {
    const int scancode = ScancodeFromVirtualKey(virtualKey);
    // A key missing from the table is refused before anything is queued; the others go out with
    // Num Lock on.
    if (scancode == SDL_SCANCODE_UNKNOWN) return false;
    return PushScancodeEventForTesting(window, scancode, down, modifiers, true);
}

namespace {

struct KeyDownFromSdlTimer {
    HWND window;
    std::uint8_t virtualKey;
};

// Takes ownership of param, which the unique_ptr frees on return. Returning 0 cancels the timer,
// so it fires once and the freed pointer is not handed in again.
Uint32 PushKeyDownFromSdlTimer(Uint32, void* param) {
    const std::unique_ptr<KeyDownFromSdlTimer> key(static_cast<KeyDownFromSdlTimer*>(param));
    PushKeyEventForTesting(key->window, key->virtualKey, true);
    return 0;
}

}  // namespace

bool PushKeyDownFromSdlTimerForTesting(HWND window, std::uint8_t virtualKey, std::uint32_t delayMs) {
    if (!StartSdl()) return false;
    // On the heap because the callback can run after this function has returned.
    auto key = std::make_unique<KeyDownFromSdlTimer>(KeyDownFromSdlTimer{window, virtualKey});
    if (SDL_AddTimer(delayMs, PushKeyDownFromSdlTimer, key.get()) == 0) return false;
    // Given up only once the timer exists: from then on the callback frees the key, while a failed
    // SDL_AddTimer leaves that to the unique_ptr. The callback may already have run by now;
    // release only forgets the pointer and does not touch the object.
    key.release();
    return true;
}

bool PushTextEventForTesting(HWND window, const std::string& utf8) {
    SDL_Event event;
    SDL_zero(event);
    // The event holds a fixed array and the copy below includes the terminating zero, so the text
    // must be at least one byte shorter than the array. Longer text is refused, not cut.
    if (utf8.size() >= sizeof(event.text.text)) return false;
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SdlIdOf(window);
    std::memcpy(event.text.text, utf8.c_str(), utf8.size() + 1);
    return Push(event);
}

bool PushTextEditingEventForTesting(HWND window, const std::string& utf8, std::int32_t cursor) {
    SDL_Event event;
    SDL_zero(event);
    if (utf8.size() >= sizeof(event.edit.text)) return false;
    event.type = SDL_TEXTEDITING;
    event.edit.windowID = SdlIdOf(window);
    // The cursor travels as start, with length 0 for no selected span.
    event.edit.start = cursor;
    event.edit.length = 0;
    std::memcpy(event.edit.text, utf8.c_str(), utf8.size() + 1);
    return Push(event);
}

bool PushPointerMoveForTesting(HWND window, std::int32_t x, std::int32_t y, bool touch) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SdlIdOf(window);
    event.motion.which = WhichOf(touch);
    event.motion.x = x;
    event.motion.y = y;
    return Push(event);
}

bool PushButtonEventForTesting(HWND window, int button, bool down, std::int32_t x, std::int32_t y, int clicks,
                               bool touch) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SdlIdOf(window);
    event.button.which = WhichOf(touch);
    event.button.button = SdlButton(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = static_cast<Uint8>(clicks);
    event.button.x = x;
    event.button.y = y;
    return Push(event);
}

bool PushWheelEventForTesting(HWND window, int notches, std::int32_t x, std::int32_t y, bool touch) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SdlIdOf(window);
    event.wheel.which = WhichOf(touch);
    event.wheel.y = notches;
    // Repeats the notches as a float so that both wheel fields agree, whichever one the receiver
    // reads.
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    return Push(event);
}

// Reads the window's record directly, so it shows the icons held now and needs no pump.
std::pair<HICON, HICON> WindowIconsForTesting(HWND window) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return {nullptr, nullptr};
    return {state->bigIcon, state->smallIcon};
}

void PushQuitEventForTesting() {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_QUIT;
    Push(event);
}

}  // namespace platform
