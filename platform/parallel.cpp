#include "platform/parallel.h"

#include <tbb/blocked_range.h>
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

}  // namespace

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
