#include "platform/system/exit_hold.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

struct HoldCount {
    std::mutex mutex;
    std::condition_variable released;
    int held = 0;
};

// Never destroyed: the wait runs while static objects are being destroyed.
HoldCount& Count() {
    static HoldCount* const count = new HoldCount;
    return *count;
}

// Holds whose work runs on this thread right now.
thread_local int t_running = 0;

std::atomic<int> g_waitLimitMs{5000};

// A plain std::exit whose held work never returned: its exit code is not
// known here, and destroying static objects would race the worker.
void WaitAtExit() {
    if (!WaitForHeldWork()) std::_Exit(EXIT_FAILURE);
}

}  // namespace

ExitHold::ExitHold() : m_held(true) {
    HoldCount& count = Count();
    {
        std::lock_guard lock(count.mutex);
        ++count.held;
    }
    // Handlers and static destructors run in the reverse order of their
    // registration, so a handler registered now runs before every static
    // object made so far is destroyed. Registering fails only when the table
    // is full; ExitProcess still waits.
    std::atexit(WaitAtExit);
}

void ExitHold::Release() {
    if (!std::exchange(m_held, false)) return;
    HoldCount& count = Count();
    std::lock_guard lock(count.mutex);
    --count.held;
    count.released.notify_all();
}

ExitHold::Running::Running() { ++t_running; }
ExitHold::Running::~Running() { --t_running; }

bool WaitForHeldWork() {
    HoldCount& count = Count();
    std::unique_lock lock(count.mutex);
    return count.released.wait_for(lock, std::chrono::milliseconds(g_waitLimitMs.load()),
                                   [&count] { return count.held <= t_running; });
}

void ExitProcess(int code) {
    if (!WaitForHeldWork()) std::_Exit(code);
    std::exit(code);
}

void SetExitWaitLimitForTesting(int milliseconds) { g_waitLimitMs = milliseconds; }

}  // namespace platform
