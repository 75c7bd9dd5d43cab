#include "platform/system/clock.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// The monotonic clock, read directly: <chrono> cannot be compiled with the
// CP932 execution character set (its unit suffixes hold a "µ").
std::int64_t SteadyNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A replaceable source. The override flag keeps the common path (no test
// source) free of the lock; the lock guards the function itself, since a
// thread of the program may read the clock while a test swaps it.
template <class T>
class Source {
public:
    bool Read(T& value) {
        if (!m_overridden.load(std::memory_order_acquire)) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_function) return false;
        value = m_function();
        return true;
    }

    void Replace(std::function<T()> function) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_function = std::move(function);
        m_overridden.store(static_cast<bool>(m_function), std::memory_order_release);
    }

private:
    std::atomic<bool> m_overridden{false};
    std::mutex m_mutex;
    std::function<T()> m_function;
};

Source<std::uint32_t>& TickSource() {
    static Source<std::uint32_t> source;
    return source;
}

Source<std::int64_t>& CounterSource() {
    static Source<std::int64_t> source;
    return source;
}

}  // namespace

std::uint32_t TickMilliseconds() {
    std::uint32_t tick = 0;
    if (TickSource().Read(tick)) return tick;
    // Truncation to 32 bits is the wrap-around the callers expect.
    return static_cast<std::uint32_t>(SteadyNanoseconds() / 1000000);
}

std::int64_t PerformanceCounter() {
    std::int64_t count = 0;
    if (CounterSource().Read(count)) return count;
    return SteadyNanoseconds();
}

std::int64_t PerformanceFrequency() { return 1000000000; }

void SetTickSourceForTesting(std::function<std::uint32_t()> source) { TickSource().Replace(std::move(source)); }

void SetPerformanceCounterForTesting(std::function<std::int64_t()> source) {
    CounterSource().Replace(std::move(source));
}

}  // namespace platform
