// How closely the frame step's paced wait keeps its interval: wait for the
// frame event while pumping messages, reset it, arm the timer for the next
// frame as the frame step does, from the due time that ended the wait
// (yielding only when it cannot be armed); no frame work. Each period's deviation from the interval is
// measured; the anchor sleeps to absolute deadlines the same interval apart
// on the monotonic clock. Both report the share of a core the whole process
// (every thread) used while it waited; the paced wait also how often it
// pumped SDL's events in full per wake and what such a pump cost. The two
// are measured one after the other, and again in turns within one run
// (BM_PacedWaitBesideAnchor), where both see the same load on the machine
// and the ratios of the paced wait to the anchor are read off directly.
//
// Beside them, the waits a frame could sleep in on Linux, each to absolute
// deadlines the interval apart as the anchor, each one another thread could
// end early (the anchor's cannot be): a timerfd polled with an eventfd, a
// timerfd read alone, an eventfd polled with a timeout, a futex, a condition
// variable, and the engine's own wake-up wait. Every one reports how late it woke past its
// deadline (median_late_us) and the processor time the process spent per
// wake (cpu_us_per_wake), so the pairs read side by side.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/sdl_setup.h"

namespace {

// Enough periods for a stable median at every interval, bounded in time.
std::int64_t PeriodsFor(std::int64_t intervalMs) { return intervalMs >= 50 ? 200 : 400; }

struct Deviations {
    double medianMs;
    double worstMs;
};

double MedianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Deviations Summarise(const std::vector<double>& deviationsMs) {
    const auto worst = std::max_element(deviationsMs.begin(), deviationsMs.end());
    return {MedianOf(deviationsMs), worst == deviationsMs.end() ? 0.0 : *worst};
}

double MillisecondsSince(std::int64_t start, std::int64_t end) {
    return static_cast<double>(end - start) * 1000.0 / static_cast<double>(platform::PerformanceFrequency());
}

// The process's processor time (every thread), in nanoseconds.
std::int64_t ProcessCpuNanoseconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<std::int64_t>(used.tv_sec) * 1000000000 + used.tv_nsec;
}

// The process's processor time (every thread) against the wall clock, from
// the moment it is made.
class CpuShare {
public:
    CpuShare() : m_cpuStart(ProcessCpuNanoseconds()), m_wallStart(platform::PerformanceCounter()) {}
    double Seconds() const { return static_cast<double>(ProcessCpuNanoseconds() - m_cpuStart) / 1e9; }
    double Share() const {
        const double wall = MillisecondsSince(m_wallStart, platform::PerformanceCounter()) / 1000.0;
        return wall > 0.0 ? Seconds() / wall : 0.0;
    }

private:
    std::int64_t m_cpuStart;
    std::int64_t m_wallStart;
};

void Report(benchmark::State& state, const std::vector<double>& deviations, const CpuShare& cpu) {
    state.counters["cpu_share"] = cpu.Share();
    const Deviations summary = Summarise(deviations);
    state.counters["median_dev_ms"] = summary.medianMs;
    state.counters["worst_dev_ms"] = summary.worstMs;
    state.counters["periods"] = static_cast<double>(deviations.size());
}

// How late the wakes came past their deadlines (microseconds), and the
// process's processor time per wake.
void ReportWakes(benchmark::State& state, std::vector<double> latenessUs, const CpuShare& cpu) {
    if (latenessUs.empty()) return;
    const double wakes = static_cast<double>(latenessUs.size());
    state.counters["cpu_us_per_wake"] = cpu.Seconds() * 1e6 / wakes;
    state.counters["median_late_us"] = MedianOf(std::move(latenessUs));
}

// How often the paced wait pumped SDL's events in full, per wake, and what a
// full pump cost (microseconds), counted from the moment it is made.
class FullPumpCount {
public:
    FullPumpCount()
        : m_pumpsStart(platform::FullPumpsForTesting()), m_nsStart(platform::FullPumpNanosecondsForTesting()) {}

    void Report(benchmark::State& state, std::size_t wakes) const {
        const auto pumps = static_cast<double>(platform::FullPumpsForTesting() - m_pumpsStart);
        const auto ns = static_cast<double>(platform::FullPumpNanosecondsForTesting() - m_nsStart);
        if (wakes != 0) state.counters["full_pumps_per_wake"] = pumps / static_cast<double>(wakes);
        if (pumps > 0) state.counters["us_per_full_pump"] = ns / 1000.0 / pumps;
    }

private:
    std::uint64_t m_pumpsStart;
    std::int64_t m_nsStart;
};

void PumpMessages() {
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, false)) {
        platform::GetMessage(message, nullptr);
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
}

// What a turn of periods gives: each period's deviation from the interval,
// how late each wake came past its due time, and the process's processor
// time (every thread) and the wall time over the periods.
struct PeriodLog {
    std::vector<double> deviationsMs;
    std::vector<double> latenessUs;
    std::int64_t cpuNs = 0;
    std::int64_t wallNs = 0;
};

// Adds the processor and wall time from its making to its end to a log.
class TimedTurn {
public:
    explicit TimedTurn(PeriodLog& log)
        : m_log(log), m_cpuStart(ProcessCpuNanoseconds()), m_wallStart(platform::PerformanceCounter()) {}
    TimedTurn(const TimedTurn&) = delete;
    TimedTurn& operator=(const TimedTurn&) = delete;
    ~TimedTurn() {
        m_log.cpuNs += ProcessCpuNanoseconds() - m_cpuStart;
        m_log.wallNs += platform::PerformanceCounter() - m_wallStart;
    }

private:
    PeriodLog& m_log;
    std::int64_t m_cpuStart;
    std::int64_t m_wallStart;
};

// The frame step's paced wait on a window of its own: wait for the frame
// event while pumping messages, reset it, arm the timer for the next frame
// from the due time that ended the wait (yielding only when it cannot be
// armed).
class PacedWaiter {
public:
    explicit PacedWaiter(std::uint32_t intervalMs) : m_intervalMs(intervalMs), m_event(platform::CreateEvent(true)) {
        platform::PrepareSdlEnvironment();
        m_window = platform::CreateNativeWindow(
            "pacing", 0, 0, 0, 320, 200,
            [](platform::HWND w, UINT m, platform::WPARAM wp, platform::LPARAM lp) {
                return platform::DefWindowProc(w, m, wp, lp);
            });
        // The window's start-up messages, and its end, are no part of the
        // waits measured (the anchor has neither).
        PumpMessages();
    }
    PacedWaiter(const PacedWaiter&) = delete;
    PacedWaiter& operator=(const PacedWaiter&) = delete;
    ~PacedWaiter() {
        if (m_window) platform::DestroyWindow(m_window);
    }

    // A first wake, at once (the event is set or its due time has passed),
    // starts the turn; the periods after it are logged and timed.
    void Run(std::int64_t periods, PeriodLog& log) {
        WaitForFrame();
        std::int64_t previous = platform::PerformanceCounter();
        std::int64_t due = ArmNextFrame();
        const TimedTurn timed(log);
        for (std::int64_t period = 0; period < periods; ++period) {
            WaitForFrame();
            const std::int64_t now = platform::PerformanceCounter();
            log.deviationsMs.push_back(std::fabs(MillisecondsSince(previous, now) - m_intervalMs));
            if (due != 0) log.latenessUs.push_back(static_cast<double>(now - due) / 1000.0);
            previous = now;
            due = ArmNextFrame();
        }
    }

private:
    void WaitForFrame() {
        while (platform::MsgWaitForMultipleObjects(*m_event, 20000, platform::QS_ALLEVENTS) !=
               platform::WaitResult::Event)
            PumpMessages();
    }

    // As the frame step: a yield only between frames run back to back. The
    // due time armed, or 0 for none.
    std::int64_t ArmNextFrame() {
        m_event->Reset();
        if (!platform::ArmNextFrameTimer(m_intervalMs, 1, m_event)) {
            m_event->Set();
            platform::Sleep(0);
        }
        return m_event->DueNs();
    }

    std::uint32_t m_intervalMs;
    std::shared_ptr<platform::Event> m_event;
    platform::HWND m_window = nullptr;
};

void BM_PacedWait(benchmark::State& state) {
    PacedWaiter paced(static_cast<std::uint32_t>(state.range(0)));
    PeriodLog log;
    const FullPumpCount fullPumps;
    const CpuShare cpu;
    for (auto _ : state) paced.Run(PeriodsFor(state.range(0)), log);
    Report(state, log.deviationsMs, cpu);
    fullPumps.Report(state, log.latenessUs.size());
    ReportWakes(state, std::move(log.latenessUs), cpu);
}

// Sleeps with sleepUntil(deadline) to absolute deadlines on the monotonic
// clock the interval apart, from now, and logs each period as the paced
// wait's.
template <class SleepUntil>
void SleepToDeadlines(std::int64_t intervalMs, std::int64_t periods, SleepUntil& sleepUntil, PeriodLog& log) {
    const std::int64_t intervalNs = intervalMs * 1000000;
    const TimedTurn timed(log);
    std::int64_t deadline = platform::PerformanceCounter();
    std::int64_t previous = deadline;
    for (std::int64_t period = 0; period < periods; ++period) {
        deadline += intervalNs;
        sleepUntil(deadline);
        const std::int64_t now = platform::PerformanceCounter();
        log.deviationsMs.push_back(std::fabs(MillisecondsSince(previous, now) - static_cast<double>(intervalMs)));
        log.latenessUs.push_back(static_cast<double>(now - deadline) / 1000.0);
        previous = now;
    }
}

// One pass of the periods to absolute deadlines, reported as the paced
// wait's.
template <class SleepUntil>
void RunAbsoluteDeadlines(benchmark::State& state, SleepUntil&& sleepUntil) {
    PeriodLog log;
    const CpuShare cpu;
    for (auto _ : state) SleepToDeadlines(state.range(0), PeriodsFor(state.range(0)), sleepUntil, log);
    Report(state, log.deviationsMs, cpu);
    ReportWakes(state, std::move(log.latenessUs), cpu);
}

void BM_AnchorAbsoluteSleep(benchmark::State& state) { RunAbsoluteDeadlines(state, platform::SleepUntil); }

// Periods of one turn: about a quarter second, so that the paced wait's
// looks at SDL's queue keep the rhythm they have between frames.
std::int64_t PeriodsPerTurn(std::int64_t intervalMs) {
    return std::max<std::int64_t>(1, (250 + intervalMs - 1) / intervalMs);
}

double ShareOf(const PeriodLog& log) {
    return log.wallNs > 0 ? static_cast<double>(log.cpuNs) / static_cast<double>(log.wallNs) : 0.0;
}

// A side's figures under its prefix (paced_ or anchor_); its median
// deviation.
double ReportSide(benchmark::State& state, const std::string& prefix, const PeriodLog& log) {
    const Deviations deviations = Summarise(log.deviationsMs);
    state.counters[prefix + "median_dev_ms"] = deviations.medianMs;
    state.counters[prefix + "worst_dev_ms"] = deviations.worstMs;
    state.counters[prefix + "cpu_share"] = ShareOf(log);
    state.counters[prefix + "median_late_us"] = MedianOf(log.latenessUs);
    if (!log.latenessUs.empty())
        state.counters[prefix + "cpu_us_per_wake"] =
            static_cast<double>(log.cpuNs) / 1000.0 / static_cast<double>(log.latenessUs.size());
    return deviations.medianMs;
}

double RatioOf(double paced, double anchor) { return anchor > 0.0 ? paced / anchor : 0.0; }

// The paced wait and its anchor in turns of a quarter second each, within one
// run. What a wake costs the kernel depends on what else ran on the core
// meanwhile, and on a shared machine that changes over seconds: measured one
// after the other, the two would see different machines and their ratio
// would follow the load. Taken in turns, both see the same one. Each side has
// the same periods, the same number of wakes, on the same core; the paced
// wait's turn starts with a wake at once (its last due time has passed),
// which is not logged, and the window stays open through the anchor's turns.
// Each side is reported under its prefix, with the ratios of the paced wait
// to the anchor.
void BM_PacedWaitBesideAnchor(benchmark::State& state) {
    const std::int64_t intervalMs = state.range(0);
    PacedWaiter paced(static_cast<std::uint32_t>(intervalMs));
    PeriodLog pacedLog;
    PeriodLog anchorLog;
    const FullPumpCount fullPumps;
    auto sleepUntil = platform::SleepUntil;
    for (auto _ : state) {
        for (std::int64_t done = 0; done < PeriodsFor(intervalMs); done += PeriodsPerTurn(intervalMs)) {
            const std::int64_t periods = std::min(PeriodsPerTurn(intervalMs), PeriodsFor(intervalMs) - done);
            paced.Run(periods, pacedLog);
            SleepToDeadlines(intervalMs, periods, sleepUntil, anchorLog);
        }
    }
    const double pacedMedian = ReportSide(state, "paced_", pacedLog);
    const double anchorMedian = ReportSide(state, "anchor_", anchorLog);
    state.counters["ratio_median_dev"] = RatioOf(pacedMedian, anchorMedian);
    state.counters["ratio_cpu_share"] = RatioOf(ShareOf(pacedLog), ShareOf(anchorLog));
    fullPumps.Report(state, pacedLog.latenessUs.size());
}

// A descriptor closed when it goes.
class PacingFd {
public:
    explicit PacingFd(int fd) : m_fd(fd) {}
    PacingFd(const PacingFd&) = delete;
    PacingFd& operator=(const PacingFd&) = delete;
    ~PacingFd() {
        if (m_fd >= 0) close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Arms the timerfd to fire once at the deadline on the monotonic clock.
bool ArmTimerAt(int timer, std::int64_t deadlineNs) {
    itimerspec due{};
    due.it_value = platform::TimespecOfNanoseconds(deadlineNs);
    return timerfd_settime(timer, TFD_TIMER_ABSTIME, &due, nullptr) == 0;
}

// A timerfd armed at the deadline (TFD_TIMER_ABSTIME), polled beside the
// eventfd another thread would write to end the wait early.
void BM_WaitTimerfd(benchmark::State& state) {
    const PacingFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    const PacingFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (timer.Get() < 0 || wake.Get() < 0) {
        state.SkipWithError("no timerfd or eventfd");
        return;
    }
    RunAbsoluteDeadlines(state, [&](std::int64_t deadlineNs) {
        if (!ArmTimerAt(timer.Get(), deadlineNs)) return;
        pollfd sources[2] = {{timer.Get(), POLLIN, 0}, {wake.Get(), POLLIN, 0}};
        while (poll(sources, 2, -1) < 0 && errno == EINTR) {
        }
        std::uint64_t expirations = 0;
        const ssize_t got = read(timer.Get(), &expirations, sizeof expirations);
        (void)got;
    });
}

// The timerfd alone, read until it fires: another thread would end the wait
// early by arming the same timer to fire at once.
void BM_WaitTimerfdRead(benchmark::State& state) {
    const PacingFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
    if (timer.Get() < 0) {
        state.SkipWithError("no timerfd");
        return;
    }
    RunAbsoluteDeadlines(state, [&](std::int64_t deadlineNs) {
        if (!ArmTimerAt(timer.Get(), deadlineNs)) return;
        std::uint64_t expirations = 0;
        while (read(timer.Get(), &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
    });
}

// An eventfd polled with the time left to the deadline as the timeout.
void BM_WaitEventfdPoll(benchmark::State& state) {
    const PacingFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.Get() < 0) {
        state.SkipWithError("no eventfd");
        return;
    }
    RunAbsoluteDeadlines(state, [&](std::int64_t deadlineNs) {
        pollfd source{wake.Get(), POLLIN, 0};
        for (;;) {
            const std::int64_t left = deadlineNs - platform::MonotonicNanoseconds();
            if (left <= 0) return;
            const timespec timeout = platform::TimespecOfNanoseconds(left);
            const int ready = ppoll(&source, 1, &timeout, nullptr);
            if (ready >= 0) return;
            if (errno != EINTR) return;
        }
    });
}

// A futex word another thread would bump and wake, waited on until the
// deadline (FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock).
void BM_WaitFutex(benchmark::State& state) {
    std::atomic<std::uint32_t> word{0};
    static_assert(sizeof(word) == sizeof(std::uint32_t));
    RunAbsoluteDeadlines(state, [&](std::int64_t deadlineNs) {
        const std::uint32_t seen = word.load(std::memory_order_acquire);
        const timespec due = platform::TimespecOfNanoseconds(deadlineNs);
        while (word.load(std::memory_order_acquire) == seen) {
            if (syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, seen, &due,
                        nullptr, FUTEX_BITSET_MATCH_ANY) != 0 &&
                errno == ETIMEDOUT)
                return;
        }
    });
}

// A count under a mutex, waited on with std::condition_variable::wait_until
// on the steady clock (the monotonic one).
void BM_WaitConditionUntil(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
    RunAbsoluteDeadlines(state, [&](std::int64_t deadlineNs) {
        const std::chrono::steady_clock::time_point due{std::chrono::nanoseconds(deadlineNs)};
        std::unique_lock lock(mutex);
        const std::uint64_t seen = count;
        changed.wait_until(lock, due, [&] { return count != seen; });
    });
}

// The engine's own wake-up wait, which the message-aware wait sleeps in
// without a display.
void BM_WaitEngineWake(benchmark::State& state) {
    RunAbsoluteDeadlines(state, [](std::int64_t deadlineNs) {
        platform::WaitForWakeUntil(platform::WakeCount(), deadlineNs);
    });
}

// Every wait at the same three frame intervals, one pass of their periods each.
void AtPacingIntervals(benchmark::internal::Benchmark* bench) {
    bench->Arg(5)->Arg(15)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PacedWait)->Apply(AtPacingIntervals);
BENCHMARK(BM_AnchorAbsoluteSleep)->Apply(AtPacingIntervals);
BENCHMARK(BM_PacedWaitBesideAnchor)->Apply(AtPacingIntervals);
BENCHMARK(BM_WaitTimerfd)->Apply(AtPacingIntervals);
BENCHMARK(BM_WaitTimerfdRead)->Apply(AtPacingIntervals);
BENCHMARK(BM_WaitEventfdPoll)->Apply(AtPacingIntervals);
BENCHMARK(BM_WaitFutex)->Apply(AtPacingIntervals);
BENCHMARK(BM_WaitConditionUntil)->Apply(AtPacingIntervals);
BENCHMARK(BM_WaitEngineWake)->Apply(AtPacingIntervals);

}  // namespace
