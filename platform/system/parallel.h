// Runs independent pieces of work at the same time on the worker threads.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace platform {

// Runs every task, possibly in parallel on the worker threads, and returns
// when all have finished. Each task is free to run on any thread; tasks must
// not depend on each other's order. The calling thread takes tasks itself
// until none is left, as ParallelFor does with its indices.
void ParallelInvoke(std::span<const std::function<void()>> tasks);

// Runs body(i) for every i from 0 to count - 1 and returns when every index
// has finished. The indices are handed out one at a time, in order, to
// whichever thread asks next: the calling thread takes them until none is
// left, the workers help as they come. The caller then waits only for the
// indices still running elsewhere, so a worker the scheduler has paused holds
// it back by one index and a worker that never starts not at all: split work
// into more indices than workers, each small enough to wait for. The first
// exception a body throws is rethrown once every index has ended.
// Callable from any thread, a worker thread of the caller's own included.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

// Waits until every worker thread has ended; a later parallel call starts new
// ones. Runs by itself when the program exits, before the leak checker's final
// scan: workers still ending while it suspends and reads every thread's stack
// made its tracer crash. Returns false where the workers could not be ended
// (a parallel call still running on another thread).
bool JoinParallelWorkers();

}  // namespace platform
