#include "platform/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace platform {

void ParallelInvoke(std::span<const std::function<void()>> tasks) {
    if (tasks.empty()) return;
    if (tasks.size() == 1) {
        tasks[0]();
        return;
    }
    // The simple partitioner splits down to single tasks, so each one can be
    // taken by a different worker.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, tasks.size(), 1),
        [tasks](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) tasks[i]();
        },
        tbb::simple_partitioner());
}

}  // namespace platform
