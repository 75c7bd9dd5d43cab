// The frame event, the one-shot timer and the sleep seams.
#include "platform/system/frame_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/window/message_queue.h"

namespace {

using namespace platform;

TEST(FrameTimingTest, TheEventIsAutoResetAndStartsAsGiven) {
    std::shared_ptr<Event> set = CreateEvent(true);
    EXPECT_TRUE(set->TryConsume());
    EXPECT_FALSE(set->TryConsume());
    std::shared_ptr<Event> clear = CreateEvent(false);
    EXPECT_FALSE(clear->IsSet());
    clear->Set();
    EXPECT_TRUE(clear->IsSet());
    clear->Reset();
    EXPECT_FALSE(clear->TryConsume());
}

// The timer only sets the event, and holds no reference to it.
TEST(FrameTimingTest, TheOneShotTimerSetsTheEventOnce) {
    std::shared_ptr<Event> event = CreateEvent(false);
    std::weak_ptr<Event> watched = event;
    ASSERT_NE(ArmOneShotTimer(5, 1, event), 0u);
    std::shared_ptr<Event> waitedOn = event;
    event.reset();
    EXPECT_EQ(MsgWaitForMultipleObjects(*waitedOn, 20000, 0), WaitResult::Event);
    EXPECT_EQ(MsgWaitForMultipleObjects(*waitedOn, 30, 0), WaitResult::Timeout);
    waitedOn.reset();
    for (int i = 0; i < 1000 && !watched.expired(); ++i) Sleep(1);
    EXPECT_TRUE(watched.expired());
}

// The wait sleeps until the armed due time itself: never before it, a reset
// does not take it back, and a posted message still ends the wait first.
TEST(FrameTimingTest, TheArmedDueTimeEndsTheWaitNoEarlier) {
    std::shared_ptr<Event> event = CreateEvent(false);
    const std::int64_t start = MonotonicNanoseconds();
    ASSERT_NE(ArmOneShotTimer(20, 1, event), 0u);
    event->Reset();
    EXPECT_FALSE(event->IsSet());
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, 0), WaitResult::Event);
    EXPECT_GE(MonotonicNanoseconds() - start, 20 * 1000000);
    EXPECT_EQ(event->DueNs(), 0);
    EXPECT_FALSE(event->TryConsume());

    // A later arm replaces an earlier one.
    ASSERT_NE(ArmOneShotTimer(5000, 1, event), 0u);
    const std::int64_t rearmed = MonotonicNanoseconds();
    ASSERT_NE(ArmOneShotTimer(15, 1, event), 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, 0), WaitResult::Event);
    EXPECT_GE(MonotonicNanoseconds() - rearmed, 15 * 1000000);
    EXPECT_LT(MonotonicNanoseconds() - rearmed, 4000 * std::int64_t{1000000});
}

// The next frame's timer counts from the due time that ended the wait, not
// from when it is armed: the work and the wake between them do not add up
// into the period. A wait ended by a Set has no such time, and a stall of a
// whole period starts the periods again from now instead of making up the
// frames missed.
TEST(FrameTimingTest, TheNextFrameIsDueAPeriodAfterTheDueTimeThatEndedTheWait) {
    constexpr std::int64_t kPeriodMs = 50;
    constexpr std::int64_t kMs = 1000000;
    struct Case {
        const char* name;
        bool endedByDueTime;
        std::int64_t workMs;
        bool countsFromThatDueTime;
    };
    const Case cases[] = {
        {"work within the period", true, 3, true},
        {"ended by a set", false, 3, false},
        {"a stall past the next due time", true, kPeriodMs + 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Event> event = CreateEvent(false);
        const std::int64_t endingDue = MonotonicNanoseconds() + kMs;
        if (c.endedByDueTime) {
            ASSERT_NE(ArmOneShotTimerAt(endingDue, event), 0u);
            SleepUntil(endingDue);
        } else {
            event->Set();
        }
        ASSERT_TRUE(event->TryConsume());
        EXPECT_EQ(event->ConsumedDueNs(), c.endedByDueTime ? endingDue : 0);
        SleepUntil(MonotonicNanoseconds() + c.workMs * kMs);
        const std::int64_t armedFrom = MonotonicNanoseconds();
        ASSERT_NE(ArmNextFrameTimer(kPeriodMs, 1, event), 0u);
        const std::int64_t armedBy = MonotonicNanoseconds();
        if (c.countsFromThatDueTime) {
            EXPECT_EQ(event->DueNs(), endingDue + kPeriodMs * kMs);
        } else {
            EXPECT_GE(event->DueNs(), armedFrom + kPeriodMs * kMs);
            EXPECT_LE(event->DueNs(), armedBy + kPeriodMs * kMs);
        }
    }
    EXPECT_EQ(ArmNextFrameTimer(0, 1, CreateEvent(false)), 0u);
}

TEST(FrameTimingTest, ZeroMillisecondsOrNoEventAreRefused) {
    EXPECT_EQ(ArmOneShotTimer(0, 1, CreateEvent(false)), 0u);
    EXPECT_EQ(ArmOneShotTimer(5, 1, nullptr), 0u);
    EXPECT_TRUE(TimeBeginPeriod(1));
    EXPECT_FALSE(TimeBeginPeriod(0));
}

TEST(FrameTimingTest, TestsReplaceTheTimerAndTheSleep) {
    std::vector<std::uint32_t> armed;
    std::vector<std::uint32_t> slept;
    SetOneShotTimerHookForTesting([&armed](std::uint32_t ms, std::shared_ptr<Event> event) {
        armed.push_back(ms);
        event->Set();
        return ms != 7;
    });
    SetSleepHookForTesting([&slept](std::uint32_t ms) { slept.push_back(ms); });
    std::shared_ptr<Event> event = CreateEvent(false);
    EXPECT_EQ(ArmOneShotTimer(0, 1, event), 0u);
    EXPECT_NE(ArmOneShotTimer(20, 1, event), 0u);
    EXPECT_EQ(ArmOneShotTimer(7, 1, event), 0u);
    Sleep(0);
    Sleep(4);
    SetOneShotTimerHookForTesting(nullptr);
    SetSleepHookForTesting(nullptr);
    EXPECT_EQ(armed, (std::vector<std::uint32_t>{20, 7}));
    EXPECT_EQ(slept, (std::vector<std::uint32_t>{0, 4}));
    EXPECT_TRUE(event->IsSet());
}

}  // namespace
