/*
 * Tests the millisecond tick, the performance counter and its frequency. One test swaps in fixed
 * sources and takes them out again; the other reads the real clock and checks that both values
 * share one time base. The fixture clears both sources after each test, so no injected reading
 * reaches the next.
 */
#include "platform/system/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class ClockTest : public ::testing::Test {
protected:
    ~ClockTest() override {
        platform::SetTickSourceForTesting(nullptr);
        platform::SetPerformanceCounterForTesting(nullptr);
    }
};

TEST_F(ClockTest, InjectedSourcesAnswerUntilRestored) {
    std::uint32_t tick = 0xFFFFFFF0u;
    platform::SetTickSourceForTesting([&tick] { return tick; });
    platform::SetPerformanceCounterForTesting([] { return std::int64_t{123456789}; });
    EXPECT_EQ(platform::TickMilliseconds(), 0xFFFFFFF0u);
    tick = 0x10;
    EXPECT_EQ(platform::TickMilliseconds(), 0x10u);
    EXPECT_EQ(platform::PerformanceCounter(), 123456789);

    platform::SetTickSourceForTesting(nullptr);
    platform::SetPerformanceCounterForTesting(nullptr);
    // The counter is in nanoseconds, so the real one passes this value about 0.12 s after the
    // steady clock's start.
    EXPECT_GT(platform::PerformanceCounter(), 123456789);
}

// The tick is the steady clock's milliseconds cut to 32 bits, the counter its
// nanoseconds: a tick read between two counter reads lies between them.
TEST_F(ClockTest, TickIsTheCounterInMillisecondsWrapped) {
    EXPECT_EQ(platform::PerformanceFrequency(), 1000000000);
    const std::int64_t before = platform::PerformanceCounter();
    const std::uint32_t tick = platform::TickMilliseconds();
    const std::int64_t after = platform::PerformanceCounter();
    ASSERT_LE(before, after);
    const std::uint32_t low = static_cast<std::uint32_t>(before / 1000000);
    // Unsigned subtraction keeps the distance right across a wrap: with low 0xFFFFFFFF and tick 1
    // it gives 2.
    EXPECT_LE(static_cast<std::uint32_t>(tick - low),
              static_cast<std::uint32_t>(after / 1000000 - before / 1000000));
}

}  // namespace
