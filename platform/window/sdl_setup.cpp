#include "platform/window/sdl_setup.h"

#include <SDL.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/system/frame_timing.h"

namespace platform {
namespace {

std::atomic<bool> g_started{false};
std::atomic<std::uint32_t> g_wakeType{0};
std::once_flag g_startOnce;
std::atomic<bool> g_waitBlocks{false};

// The wake-ups: a count, and the eventfds of the threads asleep waiting for
// it to change, each written once the count has moved. The count is bumped
// before the sleepers are looked at and a sleeper is listed before it looks
// at the count, so one of the two always sees the other.
struct Wakes {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::size_t> sleepers{0};
    std::mutex mutex;
    std::vector<int> sleeping;
};

Wakes& TheWakes() {
    static Wakes wakes;
    return wakes;
}

void NoteWake() {
    Wakes& wakes = TheWakes();
    wakes.count.fetch_add(1);
    if (wakes.sleepers.load() == 0) return;
    std::lock_guard lock(wakes.mutex);
    const std::uint64_t one = 1;
    for (const int wakeFd : wakes.sleeping) {
        // A full counter already wakes the sleeper.
        const ssize_t written = write(wakeFd, &one, sizeof one);
        (void)written;
    }
}

// What a thread sleeps in while it waits for a wake-up: a timerfd armed at
// the deadline itself (a timerfd has no timer slack, where a condition
// variable's or a sleep's timeout comes up to the thread's slack, 50 us by
// default, late) polled beside an eventfd the wakers write. Made on the
// thread's first wait, closed when the thread ends; -1 when the system
// would not give them.
class WakeSleep {
public:
    WakeSleep()
        : m_timerFd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
          m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    WakeSleep(const WakeSleep&) = delete;
    WakeSleep& operator=(const WakeSleep&) = delete;
    ~WakeSleep() {
        if (m_timerFd >= 0) close(m_timerFd);
        if (m_wakeFd >= 0) close(m_wakeFd);
    }

    bool Ready() const { return m_timerFd >= 0 && m_wakeFd >= 0; }

    // Sleeps until the deadline or until the count differs from seen; false
    // when the timer could not be armed or the poll failed (the caller sleeps
    // the rest another way).
    bool Until(Wakes& wakes, std::uint64_t seen, std::int64_t deadlineNs) {
        itimerspec due{};
        due.it_value = {static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
        if (timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &due, nullptr) != 0) return false;
        List(wakes);
        bool polled = true;
        pollfd sources[2] = {{m_timerFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        while (wakes.count.load() == seen) {
            if (poll(sources, 2, -1) < 0) {
                if (errno == EINTR) continue;
                polled = false;
                break;
            }
            if (sources[1].revents & POLLIN) {
                std::uint64_t wakesWritten = 0;
                const ssize_t got = read(m_wakeFd, &wakesWritten, sizeof wakesWritten);
                (void)got;
            }
            // Re-arming resets the timer's count: it is not read.
            if (sources[0].revents & POLLIN) break;
        }
        Unlist(wakes);
        return polled;
    }

private:
    void List(Wakes& wakes) const {
        std::lock_guard lock(wakes.mutex);
        wakes.sleeping.push_back(m_wakeFd);
        wakes.sleepers.store(wakes.sleeping.size());
    }

    void Unlist(Wakes& wakes) const {
        std::lock_guard lock(wakes.mutex);
        wakes.sleeping.erase(std::find(wakes.sleeping.begin(), wakes.sleeping.end(), m_wakeFd));
        wakes.sleepers.store(wakes.sleeping.size());
    }

    int m_timerFd;
    int m_wakeFd;
};

// Without a timerfd and an eventfd: looks at the count every millisecond.
void SleepInSlicesUntil(const Wakes& wakes, std::uint64_t seen, std::int64_t deadlineNs) {
    for (std::int64_t now = MonotonicNanoseconds(); now < deadlineNs && wakes.count.load() == seen;
         now = MonotonicNanoseconds())
        SleepUntil(std::min(deadlineNs, now + 1000000));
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

std::uint64_t WakeCount() { return TheWakes().count.load(); }

bool SdlWaitBlocks() { return g_waitBlocks.load(std::memory_order_acquire); }

bool WaitForWakeAfter(std::uint64_t seen, std::uint32_t timeoutMs) {
    return WaitForWakeUntil(seen, MonotonicNanoseconds() + static_cast<std::int64_t>(timeoutMs) * 1000000);
}

bool WaitForWakeUntil(std::uint64_t seen, std::int64_t deadlineNs) {
    Wakes& wakes = TheWakes();
    if (wakes.count.load() != seen) return true;
    if (deadlineNs <= MonotonicNanoseconds()) return false;
    thread_local WakeSleep threadsSleep;
    if (!threadsSleep.Ready() || !threadsSleep.Until(wakes, seen, deadlineNs))
        SleepInSlicesUntil(wakes, seen, deadlineNs);
    return wakes.count.load() != seen;
}

}  // namespace platform
