#include "platform/window/sdl_setup.h"

#include <SDL.h>
#include <linux/futex.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/system/frame_timing.h"

namespace platform {
namespace {

std::atomic<bool> g_started{false};
std::atomic<std::uint32_t> g_wakeType{0};
std::once_flag g_startOnce;
std::thread::id g_sdlThread;
std::atomic<bool> g_waitBlocks{false};
std::atomic<unsigned> g_terminationSignals{0};
// Until SDL has started, and wherever a signal could not be taken.
std::atomic<bool> g_signalsWaitForPump{true};

// The wake-ups: a count, and a futex word bumped after it that the threads
// asleep waiting for the count to change sleep on. The count is bumped before
// the sleepers are counted and a sleeper is counted before it reads the word
// and then the count, so either the sleeper sees the new count or the futex
// wait finds the word moved, or the waker wakes it.
struct Wakes {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint32_t> word{0};
    std::atomic<std::size_t> sleepers{0};
};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

Wakes& TheWakes() {
    static Wakes wakes;
    return wakes;
}

std::uint32_t* FutexWordOf(Wakes& wakes) { return reinterpret_cast<std::uint32_t*>(&wakes.word); }

void NoteWake() {
    Wakes& wakes = TheWakes();
    wakes.count.fetch_add(1);
    wakes.word.fetch_add(1);
    if (wakes.sleepers.load() == 0) return;
    syscall(SYS_futex, FutexWordOf(wakes), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Sleeps until the deadline or until the count differs from seen, on the
// futex word with the deadline itself as its timeout (absolute, on the
// monotonic clock): one system call a sleep, where a timer armed for the
// sleep and polled beside a descriptor the wakers write took two and a
// listing. The timeout comes up to the thread's timer slack (50 us by
// default) late, as a clock_nanosleep to the same deadline does. False when
// the system refused the wait (the caller sleeps the rest another way).
bool SleepOnWakeWordUntil(Wakes& wakes, std::uint64_t seen, std::int64_t deadlineNs) {
    const timespec due = TimespecOfNanoseconds(deadlineNs);
    wakes.sleepers.fetch_add(1);
    bool slept = true;
    for (;;) {
        const std::uint32_t word = wakes.word.load();
        if (wakes.count.load() != seen) break;
        if (syscall(SYS_futex, FutexWordOf(wakes), FUTEX_WAIT_BITSET_PRIVATE, word, &due, nullptr,
                    FUTEX_BITSET_MATCH_ANY) == 0)
            continue;
        if (errno == ETIMEDOUT) break;
        if (errno == EAGAIN || errno == EINTR) continue;
        slept = false;
        break;
    }
    wakes.sleepers.fetch_sub(1);
    return slept;
}

// Without the futex: looks at the count every millisecond.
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

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A termination signal: counted, and a wake-up counted, so the main thread's
// next look pumps and hands it on. Only what a signal handler may do:
// lock-free atomics and the futex wake.
void NoteTerminationSignal(int) {
    const int savedErrno = errno;
    g_terminationSignals.fetch_add(1);
    NoteWake();
    errno = savedErrno;
}

bool HasDefaultHandler(int signalNumber) {
    struct sigaction current{};
    return sigaction(signalNumber, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

bool IsIgnored(int signalNumber) {
    struct sigaction current{};
    return sigaction(signalNumber, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_IGN;
}

// Takes the termination signals still at their defaults, before SDL starts.
// True when each of them is ours or ignored.
bool CatchTerminationSignals() {
    TheWakes();  // made here, not first in a handler
    static_assert(std::atomic<unsigned>::is_always_lock_free);
    bool allTaken = true;
    for (const int signalNumber : kTerminationSignals) {
        if (IsIgnored(signalNumber)) continue;
        if (HasDefaultHandler(signalNumber)) {
            struct sigaction mine{};
            mine.sa_handler = NoteTerminationSignal;
            sigemptyset(&mine.sa_mask);
            mine.sa_flags = SA_RESTART;
            sigaction(signalNumber, &mine, nullptr);
        }
        struct sigaction now{};
        allTaken = allTaken && sigaction(signalNumber, nullptr, &now) == 0 && now.sa_handler == NoteTerminationSignal;
    }
    return allTaken;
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
    // SDL's own handlers would make every signal the window's close, which
    // asks and waits for an answer: a logout's SIGTERM must save and end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (CatchTerminationSignals()) g_signalsWaitForPump.store(false, std::memory_order_release);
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
    g_sdlThread = std::this_thread::get_id();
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

bool IsSdlThread() { return IsSdlStarted() && std::this_thread::get_id() == g_sdlThread; }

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

bool SignalsWaitForPump() { return g_signalsWaitForPump.load(std::memory_order_acquire); }

unsigned TakeTerminationSignals() {
    if (g_terminationSignals.load() == 0) return 0;
    return g_terminationSignals.exchange(0);
}

bool WaitForWakeAfter(std::uint64_t seen, std::uint32_t timeoutMs) {
    return WaitForWakeUntil(seen, MonotonicNanoseconds() + static_cast<std::int64_t>(timeoutMs) * 1000000);
}

bool WaitForWakeUntil(std::uint64_t seen, std::int64_t deadlineNs) {
    Wakes& wakes = TheWakes();
    if (wakes.count.load() != seen) return true;
    if (deadlineNs <= MonotonicNanoseconds()) return false;
    if (!SleepOnWakeWordUntil(wakes, seen, deadlineNs)) SleepInSlicesUntil(wakes, seen, deadlineNs);
    return wakes.count.load() != seen;
}

}  // namespace platform
