// How closely the frame step's paced wait keeps its interval: wait for the
// frame event while pumping messages, reset it, arm the one-shot timer
// (yielding only when it cannot be armed); no frame work. Each period's deviation from the interval is
// measured; the anchor sleeps to absolute deadlines the same interval apart
// on the monotonic clock. Both report the share of a core the whole process
// (every thread) used while it waited.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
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

Deviations Summarise(std::vector<double> deviationsMs) {
    std::sort(deviationsMs.begin(), deviationsMs.end());
    return {deviationsMs[deviationsMs.size() / 2], deviationsMs.back()};
}

double MillisecondsSince(std::int64_t start, std::int64_t end) {
    return static_cast<double>(end - start) * 1000.0 / static_cast<double>(platform::PerformanceFrequency());
}

// The process's processor time (every thread) against the wall clock, from
// the moment it is made.
class CpuShare {
public:
    CpuShare() : m_cpuStart(std::clock()), m_wallStart(platform::PerformanceCounter()) {}
    double Share() const {
        const double cpu = static_cast<double>(std::clock() - m_cpuStart) / CLOCKS_PER_SEC;
        const double wall = MillisecondsSince(m_wallStart, platform::PerformanceCounter()) / 1000.0;
        return wall > 0.0 ? cpu / wall : 0.0;
    }

private:
    std::clock_t m_cpuStart;
    std::int64_t m_wallStart;
};

void Report(benchmark::State& state, const std::vector<double>& deviations, const CpuShare& cpu) {
    state.counters["cpu_share"] = cpu.Share();
    const Deviations summary = Summarise(deviations);
    state.counters["median_dev_ms"] = summary.medianMs;
    state.counters["worst_dev_ms"] = summary.worstMs;
    state.counters["periods"] = static_cast<double>(deviations.size());
}

void PumpMessages() {
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, false)) {
        platform::GetMessage(message, nullptr);
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
}

void BM_PacedWait(benchmark::State& state) {
    platform::PrepareSdlEnvironment();
    const auto intervalMs = static_cast<std::uint32_t>(state.range(0));
    platform::HWND window = platform::CreateNativeWindow(
        "pacing", 0, 0, 0, 320, 200,
        [](platform::HWND w, UINT m, platform::WPARAM wp, platform::LPARAM lp) {
            return platform::DefWindowProc(w, m, wp, lp);
        });
    std::vector<double> deviations;
    const CpuShare cpu;
    for (auto _ : state) {
        std::shared_ptr<platform::Event> event = platform::CreateEvent(true);
        std::int64_t previous = 0;
        for (std::int64_t period = 0; period <= PeriodsFor(intervalMs); ++period) {
            while (platform::MsgWaitForMultipleObjects(*event, 20000, platform::QS_ALLEVENTS) !=
                   platform::WaitResult::Event)
                PumpMessages();
            const std::int64_t now = platform::PerformanceCounter();
            if (period > 0) deviations.push_back(std::fabs(MillisecondsSince(previous, now) - intervalMs));
            previous = now;
            event->Reset();
            // As the frame step: a yield only between frames run back to back.
            if (!platform::ArmOneShotTimer(intervalMs, 1, event)) {
                event->Set();
                platform::Sleep(0);
            }
        }
    }
    if (window) platform::DestroyWindow(window);
    Report(state, deviations, cpu);
}

void BM_AnchorAbsoluteSleep(benchmark::State& state) {
    const std::int64_t intervalMs = state.range(0);
    const std::int64_t intervalNs = intervalMs * 1000000;
    std::vector<double> deviations;
    const CpuShare cpu;
    for (auto _ : state) {
        std::int64_t deadline = platform::PerformanceCounter();
        std::int64_t previous = deadline;
        for (std::int64_t period = 0; period < PeriodsFor(intervalMs); ++period) {
            deadline += intervalNs;
            platform::SleepUntil(deadline);
            const std::int64_t now = platform::PerformanceCounter();
            deviations.push_back(std::fabs(MillisecondsSince(previous, now) - static_cast<double>(intervalMs)));
            previous = now;
        }
    }
    Report(state, deviations, cpu);
}

BENCHMARK(BM_PacedWait)->Arg(5)->Arg(15)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnchorAbsoluteSleep)
    ->Arg(5)
    ->Arg(15)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
