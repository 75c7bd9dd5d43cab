#include "platform/system/parallel.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/system/clock.h"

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

void SpinAWhile(int rounds) {
    volatile int spin = 0;
    for (int k = 0; k < rounds; ++k) spin = spin + 1;
}

// Waits until `ready` holds, for at most ten seconds; false when it never did.
template <class Ready>
bool WaitUntil(Ready ready) {
    const std::int64_t deadline = platform::PerformanceCounter() + 10 * platform::PerformanceFrequency();
    while (!ready()) {
        if (platform::PerformanceCounter() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A worker stalled in the middle of one index (as one the scheduler has
// paused) holds back that index alone: the calling thread and the other
// workers run every other index meanwhile, none of them waiting for a share
// the stalled worker was given in advance. The caller's first index waits
// for a worker to come, so that one does stall.
TEST(ParallelForTest, AStalledWorkerHoldsBackOnlyItsOwnIndex) {
    constexpr std::size_t kCount = 64;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> runs(kCount);
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stalledOne{false};
    std::atomic<bool> callerWaited{false};
    std::atomic<bool> othersDoneMeanwhile{true};
    platform::ParallelFor(kCount, [&](std::size_t i) {
        SpinAWhile(20000);
        if (std::this_thread::get_id() == caller) {
            if (!callerWaited.exchange(true)) WaitUntil([&] { return stalledOne.load(); });
        } else if (!stalledOne.exchange(true)) {
            if (!WaitUntil([&] { return finished.load() == kCount - 1; })) othersDoneMeanwhile = false;
        }
        runs[i].fetch_add(1);
        finished.fetch_add(1);
    });
    EXPECT_EQ(finished.load(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    if (!stalledOne) GTEST_SKIP() << "no worker came to take an index";
    EXPECT_TRUE(othersDoneMeanwhile);
}

// Exceptions: every index still runs, and the caller sees the first thrown.
TEST(ParallelForTest, AThrowingIndexEndsTheCallWithItsExceptionAfterTheRest) {
    std::vector<std::atomic<int>> runs(40);
    EXPECT_THROW(platform::ParallelFor(runs.size(),
                                       [&runs](std::size_t i) {
                                           SpinAWhile(5000);
                                           runs[i].fetch_add(1);
                                           if (i % 7 == 3) throw std::runtime_error("index");
                                       }),
                 std::runtime_error);
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

// Every worker held by another caller's work (as when none gets a core):
// the call neither waits for one to start nor hangs, the calling thread
// runs every index itself. In a fresh process, where the workers held are
// all there are, with an alarm turning a hang into a failure.
TEST(ParallelWorkersTest, CallerWhoseWorkersNeverStartDoesEveryIndexItself) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            const auto threads = static_cast<std::size_t>(std::max(tbb::this_task_arena::max_concurrency(), 1));
            std::atomic<std::size_t> held{0};
            std::atomic<bool> release{false};
            std::thread holder([&] {
                platform::ParallelFor(threads, [&](std::size_t) {
                    held.fetch_add(1);
                    while (!release.load()) std::this_thread::yield();
                });
            });
            const bool allHeld = WaitUntil([&] { return held.load() == threads; });
            const std::thread::id caller = std::this_thread::get_id();
            std::vector<std::atomic<int>> byCaller(64);
            platform::ParallelFor(byCaller.size(), [&](std::size_t i) {
                SpinAWhile(1000);
                byCaller[i].fetch_add(std::this_thread::get_id() == caller ? 1 : 100);
            });
            int wrong = 0;
            for (auto& runs : byCaller) wrong += runs.load() == 1 ? 0 : 1;
            release = true;
            holder.join();
            std::exit(allHeld && wrong == 0 ? 0 : 10 + std::min(wrong, 100));
        },
        testing::ExitedWithCode(0), "");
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
