#include "platform/system/parallel.h"

#include <mutex>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace platform {

namespace {

// The simple partitioner with a grain of 1 splits down to single indices, so
// each one can be taken by a different worker.
template <class Body>
void ForEachIndex(std::size_t count, const Body& body) {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&body](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
        },
        tbb::simple_partitioner());
}

// Holds the worker threads' lifetime so they can be joined on request and at
// exit (without a handle the library lets them end on their own after exit has
// begun). Destroyed among the program's static objects, which end before the
// leak checker's final scan.
class WorkerLifetime {
public:
    WorkerLifetime() : handle_(tbb::attach{}) {}
    ~WorkerLifetime() { tbb::finalize(handle_, std::nothrow); }

    // Ends the workers and takes a new handle for the ones started later.
    bool Join() {
        std::lock_guard lock(mutex_);
        const bool joined = tbb::finalize(handle_, std::nothrow);
        handle_ = tbb::task_scheduler_handle(tbb::attach{});
        return joined;
    }

private:
    std::mutex mutex_;
    tbb::task_scheduler_handle handle_;
};

WorkerLifetime& Workers() {
    static WorkerLifetime workers;
    return workers;
}

// Made while the program starts, so it is destroyed after the static objects
// made later, among them any that use the workers.
[[maybe_unused]] WorkerLifetime& startWorkersLifetime = Workers();

}  // namespace

bool JoinParallelWorkers() { return Workers().Join(); }

void ParallelInvoke(std::span<const std::function<void()>> tasks) {
    if (tasks.empty()) return;
    if (tasks.size() == 1) {
        tasks[0]();
        return;
    }
    ForEachIndex(tasks.size(), [tasks](std::size_t i) { tasks[i](); });
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    if (count == 1) {
        body(0);
        return;
    }
    ForEachIndex(count, body);
}

}  // namespace platform
