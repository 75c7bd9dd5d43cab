// What paces the frames: an auto-reset event, a one-shot timer whose only
// work is setting that event, the timer resolution and sleeping. The
// message-aware wait on the event is in platform/window/message_queue.h.
// The timer is a due time kept in the event itself: the event counts as set
// from that moment on, and the wait sleeps until it, so a paced frame wakes
// one thread once per period instead of a timer thread that then wakes the
// waiting one.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// An auto-reset event. Set from any thread wakes the main thread's
// message-aware wait; a satisfied wait resets it.
class Event {
public:
    explicit Event(bool initiallySet) : m_set(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    // Clears the set state; a due time armed and not yet reached stays, as a
    // pending timer does.
    void Reset();
    bool IsSet() const;
    // Resets the event and answers whether it was set (or its due time has
    // come).
    bool TryConsume();

    // The event sets itself once the monotonic clock reaches dueNs (see
    // MonotonicNanoseconds); a later arm replaces an earlier one.
    void SetAt(std::int64_t dueNs);
    // The armed due time not yet consumed, or 0 for none.
    std::int64_t DueNs() const { return m_dueNs.load(std::memory_order_acquire); }
    // The due time the last consuming TryConsume took, or 0 when that one
    // took a Set alone: where the period that ended there started.
    std::int64_t ConsumedDueNs() const { return m_consumedDueNs.load(std::memory_order_acquire); }

private:
    bool DueReached() const;

    std::atomic<bool> m_set;
    std::atomic<std::int64_t> m_dueNs{0};
    std::atomic<std::int64_t> m_consumedDueNs{0};
};

// The monotonic clock the due times are on, in nanoseconds (never replaced by
// tests, unlike PerformanceCounter).
std::int64_t MonotonicNanoseconds();
// A time in nanoseconds (a due time on that clock, or a span) as the system
// calls that sleep take it.
timespec TimespecOfNanoseconds(std::int64_t ns);

std::shared_ptr<Event> CreateEvent(bool initiallySet);

// Arms a one-shot timer that sets the event after delayMs milliseconds (the
// event's due time; the thread that waits on the event arms it). A delay of 0
// is refused (the caller sets the event itself). The timer id, or 0 when
// refused.
std::uint32_t ArmOneShotTimer(std::uint32_t delayMs, std::uint32_t resolutionMs, std::shared_ptr<Event> event);
// The same at a due time on the monotonic clock; refused when that has come
// (tests' hook gets the delay in whole milliseconds, rounded up).
std::uint32_t ArmOneShotTimerAt(std::int64_t dueNs, std::shared_ptr<Event> event);
// Arms the timer for the next of frames paced delayMs apart: delayMs after
// the due time the last wait on the event consumed, so the work and the wake
// between two frames do not add up into the period. From now instead when
// that wait ended by a Set, or when that moment has already passed (a stall
// of a whole period: the frames missed are not made up back to back). A
// delay of 0 is refused as ArmOneShotTimer refuses it.
std::uint32_t ArmNextFrameTimer(std::uint32_t delayMs, std::uint32_t resolutionMs, std::shared_ptr<Event> event);

// Asks for a timer resolution; true when the platform keeps time that finely
// (it does from 1 ms on).
bool TimeBeginPeriod(std::uint32_t periodMs);

// 0 yields the processor; anything else sleeps that many milliseconds.
void Sleep(std::uint32_t milliseconds);

// Sleeps until the monotonic clock (the one platform::PerformanceCounter
// reads) reaches the deadline in nanoseconds.
void SleepUntil(std::int64_t deadlineNs);

// Tests replace the timer (the hook gets each delay the timer accepts and
// answers whether it armed; 0 ms is refused before the hook) and the sleep.
// An empty function restores the real one.
void SetOneShotTimerHookForTesting(std::function<bool(std::uint32_t delayMs, std::shared_ptr<Event> event)> hook);
void SetSleepHookForTesting(std::function<void(std::uint32_t milliseconds)> hook);

}  // namespace platform
