// The wake-up wait the message-aware waits sleep in without a display: it
// ends at its deadline, no earlier, unless a wake-up comes first, and one
// wake-up ends the wait of every thread asleep in it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/system/frame_timing.h"
#include "platform/window/sdl_setup.h"

namespace {

using namespace platform;

constexpr std::int64_t kWakeWaitMs = 1000000;

TEST(WakeWaitTest, AWaitEndsAtItsDeadlineOrAtOnceWhenThereIsNothingToWaitFor) {
    struct Row {
        const char* what;
        bool countMoved;
        std::int64_t deadlineFromNowMs;
        bool expectWoken;
    };
    const Row rows[] = {{"the count moved before the wait", true, 20000, true},
                        {"the deadline has passed", false, -5, false},
                        {"nothing comes before the deadline", false, 20, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::uint64_t seen = WakeCount() - (row.countMoved ? 1 : 0);
        const std::int64_t deadline = MonotonicNanoseconds() + row.deadlineFromNowMs * kWakeWaitMs;
        EXPECT_EQ(WaitForWakeUntil(seen, deadline), row.expectWoken);
        // Neither an early end nor the far deadline of the first row.
        if (row.expectWoken) {
            EXPECT_LT(MonotonicNanoseconds(), deadline);
        } else {
            EXPECT_GE(MonotonicNanoseconds(), deadline);
        }
    }
    const std::uint64_t seen = WakeCount();
    const std::int64_t start = MonotonicNanoseconds();
    EXPECT_FALSE(WaitForWakeAfter(seen, 15));
    EXPECT_GE(MonotonicNanoseconds() - start, 15 * kWakeWaitMs);
}

// Three threads asleep at once (as a nested wait on a second thread would
// be) all hear the one wake-up; a wait that missed it would sleep out its
// far deadline and answer false. The pause before the wake-up only gives the
// sleepers time to be asleep; nothing depends on how long it lasts.
TEST(WakeWaitTest, OneWakeUpEndsTheWaitOfEveryThreadAsleep) {
    constexpr int kSleepers = 3;
    for (int round = 0; round < 5; ++round) {
        const std::uint64_t seen = WakeCount();
        const std::int64_t farOff = MonotonicNanoseconds() + 20000 * kWakeWaitMs;
        std::atomic<int> woken{0};
        std::vector<std::thread> sleepers;
        for (int i = 0; i < kSleepers; ++i)
            sleepers.emplace_back([&] {
                if (WaitForWakeUntil(seen, farOff)) ++woken;
            });
        Sleep(static_cast<std::uint32_t>(round * 5));
        WakeMessageWait();
        for (std::thread& sleeper : sleepers) sleeper.join();
        EXPECT_EQ(woken.load(), kSleepers) << "round " << round;
        EXPECT_LT(MonotonicNanoseconds(), farOff) << "round " << round;
    }
}

}  // namespace
