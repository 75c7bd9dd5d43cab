#include "platform/system/parallel.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

TEST(ParallelInvokeTest, RunsEveryTaskOnceAndWaitsForAll) {
    for (std::size_t count : {0u, 1u, 4u, 33u}) {
        std::vector<std::atomic<int>> runs(count);
        std::vector<std::function<void()>> tasks;
        for (std::size_t i = 0; i < count; ++i) {
            tasks.push_back([&runs, i] {
                volatile int spin = 0;
                for (int k = 0; k < 10000; ++k) spin = spin + 1;
                runs[i].fetch_add(1);
            });
        }
        platform::ParallelInvoke(tasks);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
    }
}

// Each index runs exactly once, and the call returns only after the last one:
// from the main thread, from a thread of the caller's own, and from inside a
// body (a worker thread asking for more parallel work).
TEST(ParallelForTest, RunsEveryIndexOnceAndWaitsForAll) {
    auto check = [](std::size_t count) {
        std::vector<std::atomic<int>> runs(count);
        platform::ParallelFor(count, [&runs](std::size_t i) {
            volatile int spin = 0;
            for (int k = 0; k < 10000; ++k) spin = spin + 1;
            runs[i].fetch_add(1);
        });
        int wrong = 0;
        for (std::size_t i = 0; i < count; ++i) wrong += runs[i].load() == 1 ? 0 : 1;
        return wrong;
    };
    for (std::size_t count : {0u, 1u, 2u, 11u, 64u}) EXPECT_EQ(check(count), 0) << count;

    int fromThread = -1;
    std::thread worker([&] { fromThread = check(37); });
    worker.join();
    EXPECT_EQ(fromThread, 0);

    std::vector<std::atomic<int>> nested(4);
    platform::ParallelFor(4, [&](std::size_t i) { nested[i] = check(9); });
    for (auto& result : nested) EXPECT_EQ(result.load(), 0);
}

int ThreadsOfThisProcess() {
    int threads = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++threads;
        closedir(tasks);
    }
    return threads;
}

// After the join only the calling thread is left, and parallel work still runs
// afterwards on workers started anew. Run in a fresh process of its own, where
// no other test has left threads behind.
TEST(ParallelWorkersTest, JoinEndsEveryWorkerAndLaterWorkStartsNewOnes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<std::atomic<int>> runs(64);
            auto work = [&runs] {
                platform::ParallelFor(runs.size(), [&runs](std::size_t i) {
                    volatile int spin = 0;
                    for (int k = 0; k < 100000; ++k) spin = spin + 1;
                    runs[i].fetch_add(1);
                });
            };
            work();
            const bool joined = platform::JoinParallelWorkers();
            const int threadsAfterJoin = ThreadsOfThisProcess();
            work();
            int wrong = 0;
            for (auto& count : runs) wrong += count.load() == 2 ? 0 : 1;
            std::exit(joined && threadsAfterJoin == 1 && wrong == 0 ? 0 : 10 + threadsAfterJoin);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
