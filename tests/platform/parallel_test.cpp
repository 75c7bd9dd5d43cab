/*
 * Checks that ParallelInvoke runs each task exactly once and returns after the last has finished,
 * for batches of 0 to 33 tasks.
 */
#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

TEST(ParallelInvokeTest, RunsEveryTaskOnceAndWaitsForAll) {
    for (std::size_t count : {0u, 1u, 4u, 33u}) {
        std::vector<std::atomic<int>> runs(count);
        std::vector<std::function<void()>> tasks;
        for (std::size_t i = 0; i < count; ++i) {
            tasks.push_back([&runs, i] {
                // Volatile keeps the delay loop from being optimised away, giving an early return
                // time to show as a count of 0.
                volatile int spin = 0;
                for (int k = 0; k < 10000; ++k) spin = spin + 1;
                runs[i].fetch_add(1);
            });
        }
        platform::ParallelInvoke(tasks);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
    }
}

}  // namespace
