/*
 * Puts thread creation behind one process-wide atomic flag, read at each start, so setting it
 * leaves threads that already run untouched.
 */
#include "platform/system/thread_start.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace platform {
namespace {

std::atomic<bool> g_failThreadStart{false};

}  // namespace

std::thread StartThread(std::function<void()> body) {
    if (g_failThreadStart.load())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread start refused for testing");
    return std::thread(std::move(body));
}

void SetThreadStartFailureForTesting(bool fail) { g_failThreadStart.store(fail); }

}  // namespace platform
