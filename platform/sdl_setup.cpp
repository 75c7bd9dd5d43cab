/*
 * Brings SDL up at most once per process and reports whether windows can really be shown. StartSdl
 * runs Start through a once flag; Start falls back from video to events alone, then registers the
 * one event type that WakeMessageWait pushes to end a wait. The started flag and the type are
 * atomics, so other threads can ask and wake without a lock.
 */
#include "platform/sdl_setup.h"

#include <SDL.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::atomic<bool> g_started{false};
std::atomic<std::uint32_t> g_wakeType{0};
std::once_flag g_startOnce;

bool IsSet(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

bool IsHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

void Start() {
    // SDL reads the driver variables while it initialises, so they have to be set first.
    PrepareSdlEnvironment();
    // A window's close button asks the game, which decides whether to end;
    // SDL must not turn it into a second, separate quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "brightkettle: no video (%s); running without windows\n", SDL_GetError());
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return;
    }
    const Uint32 type = SDL_RegisterEvents(1);
    // No event type was left: the flag stays false, and as the once flag is spent, later StartSdl
    // calls return false too.
    if (type == static_cast<Uint32>(-1)) return;
    // Stored before g_started, so a thread that sees the flag set also sees the type.
    g_wakeType.store(type, std::memory_order_release);
    g_started.store(true, std::memory_order_release);
}

}  // namespace

void PrepareSdlEnvironment() {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return;
    // The final 0 keeps a driver that the environment already names.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

bool HasDisplay() {
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) return false;
    if (g_started.load(std::memory_order_acquire)) {
        // Null when only the event subsystem came up.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || IsHeadlessDriver(driver)) return false;
    }
    return !IsHeadlessDriver(getenv("SDL_VIDEODRIVER"));
}

bool StartSdl() {
    std::call_once(g_startOnce, Start);
    return IsSdlStarted();
}

bool IsSdlStarted() { return g_started.load(std::memory_order_acquire); }

std::uint32_t WakeEventType() { return g_wakeType.load(std::memory_order_acquire); }

void WakeMessageWait() {
    if (!IsSdlStarted()) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = WakeEventType();
    SDL_PushEvent(&event);
}

}  // namespace platform
