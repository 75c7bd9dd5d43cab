// Starting a worker thread, with a seam that makes the start fail as a
// system without threads would.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// A new thread running the body. Throws std::system_error when no thread can
// be made, as std::thread does.
std::thread StartThread(std::function<void()> body);

// While set, StartThread throws std::system_error
// (resource_unavailable_try_again) without starting anything.
void SetThreadStartFailureForTesting(bool fail);

}  // namespace platform
