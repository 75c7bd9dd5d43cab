// The frame event, the one-shot timer and the sleep seams.
#include "platform/frame_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/message_queue.h"

namespace {

using namespace platform;

// TryConsume clears the event as it reports it, so the second call fails; IsSet only looks.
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

// The timer only sets the event; it keeps the event alive meanwhile.
TEST(FrameTimingTest, TheOneShotTimerSetsTheEventOnce) {
    std::shared_ptr<Event> event = CreateEvent(false);
    std::weak_ptr<Event> watched = event;
    ASSERT_NE(ArmOneShotTimer(5, 1, event), 0u);
    // A second owner for the waits below, since event is let go while the timer may still be
    // pending.
    std::shared_ptr<Event> waitedOn = event;
    event.reset();
    EXPECT_EQ(MsgWaitForMultipleObjects(*waitedOn, 20000, 0), WaitResult::Event);
    // The first wait consumed the signal, so this one has to run out: a timer that fired again
    // within 30 ms would show here.
    EXPECT_EQ(MsgWaitForMultipleObjects(*waitedOn, 30, 0), WaitResult::Timeout);
    waitedOn.reset();
    // The timer may drop its reference a little after it sets the event, so the test polls, up to
    // 1000 short sleeps, instead of checking at once.
    for (int i = 0; i < 1000 && !watched.expired(); ++i) Sleep(1);
    EXPECT_TRUE(watched.expired());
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
        // False for 7 stands for a timer that could not be armed; ArmOneShotTimer then returns 0
        // although the hook ran.
        return ms != 7;
    });
    SetSleepHookForTesting([&slept](std::uint32_t ms) { slept.push_back(ms); });
    std::shared_ptr<Event> event = CreateEvent(false);
    // Zero is refused before the hook is asked, so armed ends as 20, 7.
    EXPECT_EQ(ArmOneShotTimer(0, 1, event), 0u);
    EXPECT_NE(ArmOneShotTimer(20, 1, event), 0u);
    EXPECT_EQ(ArmOneShotTimer(7, 1, event), 0u);
    Sleep(0);
    Sleep(4);
    // Both hooks hold references to this test's vectors and must be gone before those are.
    SetOneShotTimerHookForTesting(nullptr);
    SetSleepHookForTesting(nullptr);
    EXPECT_EQ(armed, (std::vector<std::uint32_t>{20, 7}));
    EXPECT_EQ(slept, (std::vector<std::uint32_t>{0, 4}));
    EXPECT_TRUE(event->IsSet());
}

}  // namespace
