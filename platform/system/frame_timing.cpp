/*
 * Provides events that can be set by hand or by the passing of a due time, timers built on them,
 * and sleeps. Arming a timer starts no thread: it stores a moment of the monotonic clock in the
 * event, which counts as set once that moment is reached. Consuming the event records that moment,
 * and the next frame's timer counts from it, so a late wake-up does not push later frames back.
 */
#include "platform/system/frame_timing.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/window/sdl_setup.h"

namespace platform {
namespace {

std::mutex g_hookMutex;
std::function<bool(std::uint32_t, std::shared_ptr<Event>)> g_timerHook;
std::function<void(std::uint32_t)> g_sleepHook;
// Whether a test has put in a hook: a frame that arms its timer or yields
// without one takes no lock.
std::atomic<bool> g_timerHooked{false};
std::atomic<bool> g_sleepHooked{false};

}  // namespace

std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Splits 1500000000 into 1 s and 500000000 ns. The value must not be negative, as the nanosecond
// part would then be negative too.
timespec TimespecOfNanoseconds(std::int64_t ns) {
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

void Event::Set() {
    // Stored before the wake, so that a woken waiter finds the event set.
    m_set.store(true, std::memory_order_release);
    WakeMessageWait();
}

// Clears the flag only; a due time already armed stays in force.
void Event::Reset() { m_set.store(false, std::memory_order_release); }

bool Event::DueReached() const {
    const std::int64_t due = DueNs();
    // A due time of 0 means that none is armed.
    return due != 0 && MonotonicNanoseconds() >= due;
}

bool Event::IsSet() const { return m_set.load(std::memory_order_acquire) || DueReached(); }

bool Event::TryConsume() {
    bool was = m_set.exchange(false, std::memory_order_acq_rel);
    std::int64_t due = DueNs();
    std::int64_t consumedDue = 0;
    // The exchange succeeds only while the due time is still the one read above, so a newly armed
    // time is not wiped and two consumers cannot both take the same one.
    if (due != 0 && MonotonicNanoseconds() >= due && m_dueNs.compare_exchange_strong(due, 0)) {
        was = true;
        consumedDue = due;
    }
    // Stays 0 when only the flag was taken, which makes the next frame count from the present; a
    // call that consumes nothing leaves the earlier record alone.
    if (was) m_consumedDueNs.store(consumedDue, std::memory_order_release);
    return was;
}

void Event::SetAt(std::int64_t dueNs) {
    // Read by the wait when it next decides how long to sleep: the thread
    // that waits on the event arms it.
    m_dueNs.store(dueNs, std::memory_order_release);
}

std::shared_ptr<Event> CreateEvent(bool initiallySet) { return std::make_shared<Event>(initiallySet); }

namespace {

// Sets the event's due time, or hands the delay to a test's hook: the timer
// id, or 0 when refused.
std::uint32_t ArmDueTime(std::int64_t dueNs, std::uint32_t hookDelayMs, std::shared_ptr<Event> event) {
    // Copied under the lock but called after its release, so a hook may itself replace the hooks
    // without deadlock.
    std::function<bool(std::uint32_t, std::shared_ptr<Event>)> hook;
    if (g_timerHooked.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_hookMutex);
        hook = g_timerHook;
    }
    if (hook) return hook(hookDelayMs, std::move(event)) ? 1 : 0;
    event->SetAt(dueNs);
    static std::atomic<std::uint32_t> lastId{0};
    std::uint32_t id = ++lastId;
    // After the counter wraps, 0 is skipped because it means refused.
    if (id == 0) id = ++lastId;
    return id;
}

}  // namespace

// The resolution argument is ignored; the due time is kept in nanoseconds.
std::uint32_t ArmOneShotTimer(std::uint32_t delayMs, std::uint32_t, std::shared_ptr<Event> event) {
    if (delayMs == 0 || !event) return 0;
    return ArmDueTime(MonotonicNanoseconds() + static_cast<std::int64_t>(delayMs) * 1000000, delayMs,
                      std::move(event));
}

std::uint32_t ArmOneShotTimerAt(std::int64_t dueNs, std::shared_ptr<Event> event) {
    const std::int64_t untilDue = dueNs - MonotonicNanoseconds();
    if (untilDue <= 0 || !event) return 0;
    // The hook's delay is rounded up to whole milliseconds: 16000001 ns gives 17. The event itself
    // gets the exact due time.
    return ArmDueTime(dueNs, static_cast<std::uint32_t>((untilDue + 999999) / 1000000), std::move(event));
}

std::uint32_t ArmNextFrameTimer(std::uint32_t delayMs, std::uint32_t resolutionMs, std::shared_ptr<Event> event) {
    if (delayMs == 0 || !event) return 0;
    // With a consumed due time of 100 ms and a delay of 16, the timer is due at 116 even if armed
    // at 103; armed at 120, it is due at 136.
    const std::int64_t periodStart = event->ConsumedDueNs();
    if (periodStart != 0) {
        // Refused when the moment has passed: the period starts again from now.
        const std::uint32_t id = ArmOneShotTimerAt(periodStart + static_cast<std::int64_t>(delayMs) * 1000000, event);
        if (id != 0) return id;
    }
    // Also reached when a hook refused the first attempt, so the hook may be asked twice.
    return ArmOneShotTimer(delayMs, resolutionMs, std::move(event));
}

// Changes no system setting; it only refuses a period of 0.
bool TimeBeginPeriod(std::uint32_t periodMs) { return periodMs >= 1; }

void Sleep(std::uint32_t milliseconds) {
    std::function<void(std::uint32_t)> hook;
    if (g_sleepHooked.load(std::memory_order_acquire)) {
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
    timespec request = TimespecOfNanoseconds(std::int64_t{milliseconds} * 1000000);
    // An interrupted nanosleep writes the remaining time back into the request, so the loop sleeps
    // only what is left.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

void SleepUntil(std::int64_t deadlineNs) {
    timespec deadline = TimespecOfNanoseconds(deadlineNs);
    // The deadline is absolute, so a restart after a signal needs no new calculation. This call
    // returns its error instead of setting errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void SetOneShotTimerHookForTesting(std::function<bool(std::uint32_t, std::shared_ptr<Event>)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_timerHook = std::move(hook);
    // Written under the same lock as the function; an empty hook clears the flag and restores the
    // real timer.
    g_timerHooked.store(static_cast<bool>(g_timerHook), std::memory_order_release);
}

void SetSleepHookForTesting(std::function<void(std::uint32_t)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_sleepHook = std::move(hook);
    g_sleepHooked.store(static_cast<bool>(g_sleepHook), std::memory_order_release);
}

}  // namespace platform
