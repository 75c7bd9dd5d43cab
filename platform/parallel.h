// Runs a few independent pieces of work at the same time.
#pragma once

#include <functional>
#include <span>

namespace platform {

// Runs every task, possibly in parallel on the worker threads (the calling
// thread takes part), and returns when all have finished. Each task is free to
// run on any thread; tasks must not depend on each other's order.
void ParallelInvoke(std::span<const std::function<void()>> tasks);

}  // namespace platform
