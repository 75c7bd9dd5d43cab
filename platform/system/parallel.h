// Runs independent pieces of work at the same time on the worker threads.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace platform {

// Runs every task, possibly in parallel on the worker threads (the calling
// thread takes part), and returns when all have finished. Each task is free to
// run on any thread; tasks must not depend on each other's order.
void ParallelInvoke(std::span<const std::function<void()>> tasks);

// Runs body(i) for every i from 0 to count - 1, each index as a task of its
// own that any worker may take, and returns when every index has finished.
// Callable from any thread, a worker thread of the caller's own included.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

// Waits until every worker thread has ended; a later parallel call starts new
// ones. Runs by itself when the program exits, before the leak checker's final
// scan: workers still ending while it suspends and reads every thread's stack
// made its tracer crash. Returns false where the workers could not be ended
// (a parallel call still running on another thread).
bool JoinParallelWorkers();

}  // namespace platform
