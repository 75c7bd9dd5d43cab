/*
 * Sets events once after a delay, and puts the calling thread to sleep for a span or until a point
 * on the monotonic clock. Armed timers wait in a queue ordered by due time, and one background
 * thread takes each out when it is due and sets its event. Setting an event also wakes the message
 * wait. Hooks for tests can replace the timers and Sleep, but not SleepUntil.
 */
#include "platform/frame_timing.h"

#include <time.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sdl_setup.h"

namespace platform {
namespace {

// The monotonic clock itself: tests may replace PerformanceCounter, never the
// clock the timer keeps.
std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, since a 32-bit time_t would overflow within seconds.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Pending one-shot timers on one thread. The thread touches only its own
// state and the events it holds, so it may still run while the process ends
// through std::exit; its static destructor stops it.
class TimerThread {
public:
    TimerThread() : m_thread([this] { Run(); }) {}

    ~TimerThread() {
        {
            // Set under the mutex, so the flag cannot change between Run's test of it and its
            // wait, which would lose the wake-up. Timers still pending are dropped without setting
            // their events.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    std::uint32_t Arm(std::uint32_t delayMs, std::shared_ptr<Event> event) {
        // Widened first: in 32 bits the product would wrap from 4295 ms on.
        const std::int64_t due = MonotonicNanoseconds() + static_cast<std::int64_t>(delayMs) * 1000000;
        std::uint32_t id;
        {
            std::lock_guard lock(m_mutex);
            id = ++m_lastId;
            // 0 is ArmOneShotTimer's failure value, so the counter skips it when it wraps.
            if (id == 0) id = ++m_lastId;
            m_pending.emplace(due, std::move(event));
        }
        // The new timer may be due before the one the thread is sleeping towards.
        m_wake.notify_one();
        return id;
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_pending.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto first = m_pending.begin();
            const std::int64_t now = MonotonicNanoseconds();
            if (first->first > now) {
                // Whatever ends this wait, the loop looks at the queue again, as an earlier timer
                // may have been added or the stop flag set.
                m_wake.wait_for(lock, std::chrono::nanoseconds(first->first - now));
                continue;
            }
            // Taken out of the queue while still locked; the event is then set and released
            // unlocked, so neither step holds up a thread that is arming a timer.
            std::shared_ptr<Event> event = std::move(first->second);
            m_pending.erase(first);
            lock.unlock();
            event->Set();
            event.reset();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::int64_t, std::shared_ptr<Event>> m_pending;
    std::uint32_t m_lastId = 0;
    bool m_stopping = false;
    std::thread m_thread;  // last: starts once everything above exists
};

// The thread starts with the first timer armed here, not at program start.
TimerThread& Timers() {
    static TimerThread timers;
    return timers;
}

std::mutex g_hookMutex;
std::function<bool(std::uint32_t, std::shared_ptr<Event>)> g_timerHook;
std::function<void(std::uint32_t)> g_sleepHook;

}  // namespace

void Event::Set() {
    // Stored before the wake-up, so a thread it wakes finds the event set.
    m_set.store(true, std::memory_order_release);
    WakeMessageWait();
}

void Event::Reset() { m_set.store(false, std::memory_order_release); }

bool Event::IsSet() const { return m_set.load(std::memory_order_acquire); }

// Reading and clearing are one step: of several threads trying at once, one gets true for each
// time the event is set.
bool Event::TryConsume() { return m_set.exchange(false, std::memory_order_acq_rel); }

std::shared_ptr<Event> CreateEvent(bool initiallySet) { return std::make_shared<Event>(initiallySet); }

std::uint32_t ArmOneShotTimer(std::uint32_t delayMs, std::uint32_t, std::shared_ptr<Event> event) {
    if (delayMs == 0 || !event) return 0;
    std::function<bool(std::uint32_t, std::shared_ptr<Event>)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        // Copied so that the hook runs without the lock and may itself replace the hooks.
        hook = g_timerHook;
    }
    if (hook) return hook(delayMs, std::move(event)) ? 1 : 0;
    return Timers().Arm(delayMs, std::move(event));
}

bool TimeBeginPeriod(std::uint32_t periodMs) { return periodMs >= 1; }

void Sleep(std::uint32_t milliseconds) {
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_sleepHook;
    }
    if (hook) {
        hook(milliseconds);
        return;
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    timespec request{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    // nanosleep writes the time left back into request, so after a signal only the remainder is
    // slept.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

void SleepUntil(std::int64_t deadlineNs) {
    timespec deadline{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
    // The deadline is absolute, so repeating the call after a signal adds no delay, and one
    // already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void SetOneShotTimerHookForTesting(std::function<bool(std::uint32_t, std::shared_ptr<Event>)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_timerHook = std::move(hook);
}

void SetSleepHookForTesting(std::function<void(std::uint32_t)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_sleepHook = std::move(hook);
}

}  // namespace platform
