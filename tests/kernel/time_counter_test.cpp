/*
 * Tests three kinds of timer on injected time, so the expected sums do not depend on the real
 * clock. A frame clock adds up tick differences at each Update. Time counters measure against the
 * clock registered with the interface manager, so they see a new tick only after that clock's
 * Update. A scope timer writes its duration to stderr. The fixtures build on a base that replaces
 * the time sources; one also publishes a clock, another sets an environment variable.
 */
#include "kernel/time_counter.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/counter.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"
#include "platform/message_boxes/message_box.h"

namespace time_counter_test {

const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// An injected millisecond tick and performance counter.
class InjectedClock : public ::testing::Test {
protected:
    // The lambdas read the fields at each call, so a test moves time by changing tick or counter.
    // They capture this, so the destructor has to remove them before the fixture is gone.
    InjectedClock() {
        platform::SetTickSourceForTesting([this] { return tick; });
        platform::SetPerformanceCounterForTesting([this] { return counter; });
        // Boxes recorded by an earlier test would otherwise count in the size checks below.
        platform::ClearRecordedMessageBoxes();
    }
    ~InjectedClock() override {
        platform::SetTickSourceForTesting(nullptr);
        platform::SetPerformanceCounterForTesting(nullptr);
    }

    std::uint32_t tick = 5000;
    std::int64_t counter = 0;
};

using KLibCounterTest = InjectedClock;

TEST_F(KLibCounterTest, FirstUpdateAddsNothing) {
    KLibCounter clock;
    tick += 12345;
    // The first Update only notes the tick as its starting point, so the 12345 ms before it are
    // not counted.
    EXPECT_EQ(clock.Update(), 0u);
    EXPECT_EQ(clock.GetTime(), 0u);
    tick += 16;
    EXPECT_EQ(clock.Update(), 16u);
    EXPECT_EQ(clock.GetTime(), 16u);
    EXPECT_EQ(clock.GetDelta(), 16u);

    clock.SetStop(true);
    // SetTime also ends the stop, clears the delta and drops the last tick, so the next Update
    // counts as a first one and adds none of the 1000 ms.
    clock.SetTime(500);
    EXPECT_FALSE(clock.IsStopped());
    EXPECT_EQ(clock.GetDelta(), 0u);
    tick += 1000;
    EXPECT_EQ(clock.Update(), 0u);
    EXPECT_EQ(clock.GetTime(), 500u);
}

TEST_F(KLibCounterTest, StoppedTimeIsNeverAddedLater) {
    KLibCounter clock;
    clock.Update();
    clock.SetStop(true);
    EXPECT_TRUE(clock.IsStopped());
    for (int frame = 0; frame < 3; ++frame) {
        tick += 100;
        // A stopped clock still takes in the tick without adding it. Otherwise these 300 ms would
        // be added on resuming, giving 307 instead of 7.
        EXPECT_EQ(clock.Update(), 0u);
    }
    EXPECT_EQ(clock.GetTime(), 0u);
    clock.SetStop(false);
    tick += 7;
    EXPECT_EQ(clock.Update(), 7u);
    EXPECT_EQ(clock.GetTime(), 7u);
}

TEST_F(KLibCounterTest, WrappingTickGivesTheTrueDifference) {
    KLibCounter clock;
    clock.SetTime(0xFFFFFFF8u);
    tick = 0xFFFFFFF0u;
    clock.Update();
    // From 0xFFFFFFF0 to 0x10 is 0x20 modulo 2^32; added to 0xFFFFFFF8 that gives 0x18.
    tick = 0x10;
    EXPECT_EQ(clock.Update(), 0x20u);
    EXPECT_EQ(clock.GetTime(), 0x18u);  // the clock's own time wraps too
}

TEST_F(KLibCounterTest, CreatedThroughTheInterfaceManager) {
    KLibInterfaceMng scope;
    ref_ptr<IKCounter> clock;
    ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibCounter, clock.GetOutAddress()), S_OK);
    ASSERT_TRUE(clock.IsValid());
    EXPECT_EQ(clock->Update(), 0u);
    tick += 3;
    EXPECT_EQ(clock->Update(), 3u);
}

// Time counters over a clock published in a fresh interface manager.
class KLibTimeCounterTest : public InjectedClock {
protected:
    KLibTimeCounterTest() {
        clock = ref_ptr<KLibCounter>::New();
        clock->SetTime(0);
        // Takes the starting tick, so that the first Frame counts in full; without it Frame(100)
        // would add 0.
        clock->Update();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
    }

    // One frame of the given length.
    void Frame(std::uint32_t milliseconds) {
        tick += milliseconds;
        clock->Update();
    }

    // Members are built in this order, so the manager exists before the constructor body registers
    // the clock, and it is destroyed after the fixture's own reference to the clock.
    KLibInterfaceMng scope;
    ref_ptr<KLibCounter> clock;
};

TEST_F(KLibTimeCounterTest, CountsClockTimeSinceConstruction) {
    Frame(100);
    KLibTimeCounter counter;
    EXPECT_EQ(counter.GetTime(), 0u);
    Frame(16);
    Frame(17);
    tick += 1000;  // real time that no frame has taken in yet
    EXPECT_EQ(counter.GetTime(), 33u);
    EXPECT_EQ(counter.GetTime(), 33u);  // two reads in one frame agree
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(KLibTimeCounterTest, ResetAndSetTimeCountOnFromNow) {
    KLibTimeCounter counter;
    Frame(50);
    counter.Reset(1000, 7);
    EXPECT_EQ(counter.GetState(), 7);
    EXPECT_EQ(counter.GetTime(), 1000u);
    EXPECT_EQ(counter.GetTime(), 1000u);
    Frame(16);
    EXPECT_EQ(counter.GetTime(), 1016u);
    counter.SetTime(3);
    counter.SetState(-2);
    Frame(4);
    EXPECT_EQ(counter.GetTime(), 7u);
    EXPECT_EQ(counter.GetState(), -2);
}

TEST_F(KLibTimeCounterTest, PausedSpanIsSkipped) {
    KLibTimeCounter counter;
    Frame(40);
    counter.Pause(true);
    counter.Pause(true);  // pausing again changes nothing
    EXPECT_TRUE(counter.IsPaused());
    const std::uint32_t atPause = counter.GetTime();
    EXPECT_EQ(atPause, 40u);
    for (int frame = 0; frame < 3; ++frame) Frame(100);
    EXPECT_EQ(counter.GetTime(), atPause);
    counter.Pause(false);
    counter.Pause(false);  // resuming a running counter changes nothing
    Frame(25);
    EXPECT_EQ(counter.GetTime(), atPause + 25);
}

// Paused time is kept even when the counter was not read before the pause.
TEST_F(KLibTimeCounterTest, PauseKeepsTimeNotReadYet) {
    KLibTimeCounter counter;
    Frame(30);
    // The first read comes after the pause, so pausing itself has to put the 30 ms aside. The
    // later sum is 30 + 5, with the 300 left out.
    counter.Pause(true);
    Frame(300);
    counter.Pause(false);
    Frame(5);
    EXPECT_EQ(counter.GetTime(), 35u);
}

TEST_F(KLibTimeCounterTest, StoppedClockHoldsEveryCounter) {
    KLibTimeCounter counter;
    Frame(10);
    clock->SetStop(true);
    Frame(500);
    EXPECT_EQ(counter.GetTime(), 10u);
}

// The counter holds its own reference: it can outlive the clock's
// publication (and the manager) without reading freed memory.
TEST_F(KLibTimeCounterTest, CounterKeepsItsClockAlive) {
    KLibTimeCounter counter;
    Frame(20);
    KLibTimeCounter copy(counter);
    KLibTimeCounter assigned;
    assigned = copy;
    // After this and the Reset below, neither the manager nor the fixture holds the clock, so the
    // counters' own references have to keep it.
    GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    clock.Reset();
    EXPECT_EQ(counter.GetTime(), 20u);
    EXPECT_EQ(copy.GetTime(), 20u);
    EXPECT_EQ(assigned.GetTime(), 20u);
}

TEST_F(InjectedClock, CounterWithoutClockWaitsForOne) {
    KLibInterfaceMng scope;
    KLibTimeCounter counter;
    counter.Reset(70, 0);
    EXPECT_EQ(counter.GetTime(), 70u);
    counter.Pause(true);
    counter.Pause(false);
    EXPECT_EQ(counter.GetTime(), 70u);
    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    // Two reads and two Pause calls ran without a clock, yet there is one box: a counter reports
    // the missing clock once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].text, "KLibTimeCounter:ベースとなるカウンターがセットされていません");

    ref_ptr<KLibCounter> clock = ref_ptr<KLibCounter>::New();
    // Starting at 5000 shows that the clock's own time is not added: the counter takes 5000 as its
    // base and goes on from 70.
    clock->SetTime(5000);
    clock->Update();
    GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
    EXPECT_EQ(counter.GetTime(), 70u);  // counting starts when the clock is found
    tick += 30;
    clock->Update();
    EXPECT_EQ(counter.GetTime(), 100u);
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
}

TEST_F(InjectedClock, CounterWithoutManagerShowsTheBox) {
    ASSERT_EQ(GetInterfaceMng(), nullptr);
    KLibTimeCounter counter;
    EXPECT_EQ(counter.GetTime(), 0u);
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
}

class KLibPCountTest : public InjectedClock {
protected:
    KLibPCountTest() {
        const char* previous = getenv("ENGINE_DEBUG_TRACE");
        // The value is copied before setenv runs, because that call may invalidate the pointer
        // from getenv.
        if (previous) m_saved = previous;
        m_hadValue = previous != nullptr;
        setenv("ENGINE_DEBUG_TRACE", "1", 1);
    }
    ~KLibPCountTest() override {
        if (m_hadValue)
            setenv("ENGINE_DEBUG_TRACE", m_saved.c_str(), 1);
        else
            unsetenv("ENGINE_DEBUG_TRACE");
    }

private:
    std::string m_saved;
    // Tells an unset variable from one set to an empty string, so that the destructor restores the
    // right one.
    bool m_hadValue = false;
};

TEST_F(KLibPCountTest, ReportsMicrosecondsOnce) {
    counter = 1000000000000;
    ::testing::internal::CaptureStderr();
    {
        KLibPCount timer("バッファ作成");
        counter += 1500000;  // 1.5 ms in nanoseconds
        // 1500000 ns are 1500 microseconds. After Report the destructor writes nothing more, so
        // the 1000000 ns added next do not appear.
        timer.Report();
        counter += 1000000;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(Utf8(u8"バッファ作成 1500")) + "\n");

    ::testing::internal::CaptureStderr();
    {
        KLibPCount timer("scope");
        // Without a Report call the line is written when the timer leaves the block: 2000 ns are 2
        // microseconds.
        counter += 2000;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "scope 2\n");
}

}  // namespace time_counter_test
