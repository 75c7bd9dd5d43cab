#include "platform/window/sdl_setup.h"

#include <SDL.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::atomic<bool> g_started{false};
std::atomic<std::uint32_t> g_wakeType{0};
std::once_flag g_startOnce;
std::atomic<bool> g_waitBlocks{false};

// The wake-ups: a count under a mutex with a condition the waiter sleeps on.
struct Wakes {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
};

Wakes& TheWakes() {
    static Wakes wakes;
    return wakes;
}

void NoteWake() {
    Wakes& wakes = TheWakes();
    {
        std::lock_guard lock(wakes.mutex);
        ++wakes.count;
    }
    wakes.changed.notify_all();
}

// Sees every event pushed into SDL's queue, from any thread (it runs just
// before the event is queued; a waiter that misses the event then still
// wakes by its timeout, which the frame timer bounds).
// SDL's own marker that every look at its queue adds is no wake-up: the
// waiter's own look would wake it again at once.
int WatchPushedEvent(void*, SDL_Event* event) {
    if (event && event->type == SDL_POLLSENTINEL) return 0;
    NoteWake();
    return 0;
}

bool IsSet(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

bool IsHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

void Start() {
    PrepareSdlEnvironment();
    // A window's close button asks the game, which decides whether to end;
    // SDL must not turn it into a second, separate quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "brightkettle: no video (%s); running without windows\n", SDL_GetError());
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return;
    }
    const Uint32 type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1)) return;
    g_wakeType.store(type, std::memory_order_release);
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    g_waitBlocks.store(driver && !IsHeadlessDriver(driver), std::memory_order_release);
    SDL_AddEventWatch(WatchPushedEvent, nullptr);
    g_started.store(true, std::memory_order_release);
}

}  // namespace

void PrepareSdlEnvironment() {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

bool HasDisplay() {
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) return false;
    if (g_started.load(std::memory_order_acquire)) {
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
    if (!IsSdlStarted()) {
        NoteWake();
        return;
    }
    SDL_Event event;
    SDL_zero(event);
    event.type = WakeEventType();
    SDL_PushEvent(&event);
    NoteWake();
}

std::uint64_t WakeCount() {
    Wakes& wakes = TheWakes();
    std::lock_guard lock(wakes.mutex);
    return wakes.count;
}

bool SdlWaitBlocks() { return g_waitBlocks.load(std::memory_order_acquire); }

bool WaitForWakeAfter(std::uint64_t seen, std::uint32_t timeoutMs) {
    Wakes& wakes = TheWakes();
    std::unique_lock lock(wakes.mutex);
    return wakes.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return wakes.count != seen; });
}

bool WaitForWakeUntil(std::uint64_t seen, std::int64_t deadlineNs) {
    // steady_clock is the monotonic clock the deadline is on.
    const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadlineNs)};
    Wakes& wakes = TheWakes();
    std::unique_lock lock(wakes.mutex);
    return wakes.changed.wait_until(lock, deadline, [&] { return wakes.count != seen; });
}

}  // namespace platform
