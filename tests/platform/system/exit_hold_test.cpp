#include "platform/system/exit_hold.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>

namespace {

// A static object as the exit destroys it: once gone it lingers until a
// worker that still runs has looked at it, so a worker the exit did not wait
// for always sees it gone.
std::atomic<bool> g_watching{false};
std::atomic<bool> g_staticGone{false};
std::atomic<bool> g_workerLooked{false};
// Set where the exit must end the process before any static object goes.
std::atomic<bool> g_staticMustStay{false};

struct WatchedStatic {
    ~WatchedStatic() {
        if (g_staticMustStay) _exit(5);
        g_staticGone = true;
        for (int i = 0; g_watching && !g_workerLooked && i < 1000; ++i) usleep(1000);
    }
} g_watchedStatic;

// A worker's read of what the exit destroys: ends the process with 3 when
// the static object is already gone.
void ReadStaticLate() {
    usleep(50000);
    if (g_staticGone) _exit(3);
    g_workerLooked = true;
}

enum class Ending {
    FatalExit,
    PlainExit,
    FatalExitOnTheWorker,
    OwnerGoesThenExit,
    UnrunWorkThenExit,
    StuckWorkerThenFatalExit,
    StuckWorkerThenPlainExit,
};

// A worker that never returns (stuck on a lock its exiting thread holds).
void NeverReturn() {
    for (;;) pause();
}

// Starts a held worker the way an owner does (a future it never gets to
// destroy, as on a fatal error), then ends the process.
[[noreturn]] void StartWorkerAndEnd(Ending ending) {
    g_watching = true;
    switch (ending) {
        case Ending::FatalExit: {
            new std::future<void>(std::async(std::launch::async, platform::HoldExitDuring(ReadStaticLate)));
            platform::ExitProcess(255);
        }
        case Ending::PlainExit: {
            new std::future<void>(std::async(std::launch::async, platform::HoldExitDuring(ReadStaticLate)));
            std::exit(7);
        }
        case Ending::FatalExitOnTheWorker: {
            // The worker's own hold must not keep its own exit waiting.
            std::async(std::launch::async, platform::HoldExitDuring([] { platform::ExitProcess(9); })).wait();
            sleep(10);
            std::exit(1);
        }
        case Ending::OwnerGoesThenExit: {
            {
                // The owner waits for its worker as it goes, and the hold is
                // given back: the exit then has nothing to wait for.
                auto worker = std::async(std::launch::async, platform::HoldExitDuring(ReadStaticLate));
            }
            if (!g_workerLooked) _exit(4);
            platform::ExitProcess(255);
        }
        case Ending::UnrunWorkThenExit: {
            {
                // Work wrapped for a worker that could not be started.
                auto work = platform::HoldExitDuring([] {});
            }
            platform::ExitProcess(255);
        }
        case Ending::StuckWorkerThenFatalExit:
        case Ending::StuckWorkerThenPlainExit: {
            // The exit gives up waiting and ends without destroying the
            // static object the worker could be reading.
            platform::SetExitWaitLimitForTesting(200);
            g_staticMustStay = true;
            new std::future<void>(std::async(std::launch::async, platform::HoldExitDuring(NeverReturn)));
            if (ending == Ending::StuckWorkerThenFatalExit) platform::ExitProcess(255);
            std::exit(7);
        }
    }
    std::abort();
}

TEST(ExitHoldTest, TheExitWaitsForHeldWorkBeforeStaticObjectsGoNeverForItsOwnThreadNorForever) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        Ending ending;
        int code;
    } cases[] = {
        {Ending::FatalExit, 255},
        {Ending::PlainExit, 7},
        {Ending::FatalExitOnTheWorker, 9},
        {Ending::OwnerGoesThenExit, 255},
        {Ending::UnrunWorkThenExit, 255},
        {Ending::StuckWorkerThenFatalExit, 255},
        {Ending::StuckWorkerThenPlainExit, EXIT_FAILURE},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(StartWorkerAndEnd(c.ending), testing::ExitedWithCode(c.code), "")
            << static_cast<int>(c.ending);
    }
}

}  // namespace
