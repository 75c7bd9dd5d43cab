// The frame step, the pump and the application's hook on the main window,
// with fake services, the fake frame timer, sleep and tick clock, and a real
// platform window under SDL's dummy driver.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/app.h"
#include "kernel/app_exception.h"
#include "kernel/frame_activity.h"
#include "platform/window/window_testing.h"
#include "tests/fixtures/answering_message_boxes.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;
using platform::WM_COMMAND;
using platform::WM_SYSCOMMAND;

class FrameApp final : public KLibApp {
public:
    void* Window() { return MainWindowHandle(); }
};

class AppFrameTest : public AppFixture {
protected:
    // An initialised application, outside Run.
    void StartApp(std::uint8_t queryOnQuit = 0) {
        Start();
        AppDescription description;
        description.title = "Title";
        description.logicalWidth = 1920;
        description.logicalHeight = 1080;
        description.queryOnQuit = queryOnQuit;
        app = ref_ptr<FrameApp>::New();
        app->SetAppInfo(&description, nullptr);
        app->Initialize();
        window = app->Window();
        ASSERT_NE(window, nullptr);
        world.calls.clear();
    }

    void TearDown() override {
        if (app.IsValid()) app->Terminate();
        app.Reset();
        AppFixture::TearDown();
    }

    // A table's case starts from a world of its own...
    // A new world and application; whatever the window's creation left is
    // served by two frames first, then one frame runs with these notes, the
    // intervals armed recorded from it on.
    void StartThenFrameWith(const std::function<void()>& notes) {
        NewWorld();
        StartApp();
        Frame();
        Frame();
        world.armedIntervals.clear();
        world.onDisplayFrame = notes;
        Frame();
    }

    void NewWorld() {
        world = World();
        g_world = &world;
    }

    // ...and ends with its application, its services and its messages gone.
    void EndCase() {
        app->Terminate();
        app.Reset();
        ReleaseInterfaceMng();
        platform::ResetMessageQueueForTesting();
    }

    // One frame, with the clock moved on first.
    void Frame(std::uint32_t advanceMs = 10) {
        world.tick += advanceMs;
        app->DoFrame();
    }

    // Takes and dispatches everything waiting, through the application.
    void Pump() {
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) app->TranslateAndDispatch(message);
    }

    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : world.calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

    // A posted message waiting for the window, taken off the queue.
    std::optional<platform::Message> TakePosted(UINT message) {
        platform::Message found;
        std::optional<platform::Message> result;
        std::vector<platform::Message> others;
        while (platform::PeekMessage(found, nullptr, true)) {
            if (found.message == message && !result)
                result = found;
            else
                others.push_back(found);
        }
        return result;
    }

    ref_ptr<FrameApp> app;
    void* window = nullptr;
};

TEST_F(AppFrameTest, AFrameUpdatesInputAndSoundThenRunsTheDisplayThenWaits) {
    StartApp();
    Frame();
    const Log expected = {"mouse.Update(1)", "input.Poll(1)",         "se.Update",
                          "music.Update",    "pcm.ServeWithFrame", "display.Frame(1)"};
    EXPECT_EQ(world.calls, expected);
    // The frame event starts set, so this frame's wait would not sleep: it
    // yields once; with the timer armed it does not yield again.
    EXPECT_EQ(world.sleeps, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(world.armedIntervals, (std::vector<std::uint32_t>{5}));
}

// A yield costs a system call and a pass through the scheduler: an active
// frame yields only when its wait will not sleep in the system (the frame
// event is already set: its work outlasted the interval, or frames run back
// to back).
TEST_F(AppFrameTest, AnActiveFrameYieldsOnlyWhenItsWaitWouldNotSleep) {
    struct Case {
        const char* name;
        World::TimerMode timer;
        std::vector<std::uint32_t> sleeps;
    };
    const Case cases[] = {
        // The interval passes while the wait sleeps: only the first frame,
        // whose event starts set, yields.
        {"waits", World::TimerMode::Pumped, {0}},
        // The event is set before each frame's wait (a late frame).
        {"late", World::TimerMode::Immediate, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewWorld();
        world.timerMode = c.timer;
        StartApp();
        for (int i = 0; i < 4; ++i) Frame();
        EXPECT_EQ(world.sleeps, c.sleeps);
        EXPECT_EQ(world.armedIntervals, std::vector<std::uint32_t>(4, 5)) << "every frame keeps its pacing";
        EndCase();
    }
}

TEST_F(AppFrameTest, AnActiveIntervalOfZeroRunsFramesBackToBack) {
    StartApp();
    const FrameTiming timing = *FrameTimingFromCpuShare("2");
    ASSERT_EQ(app->SetFrameTiming(&timing), S_OK);
    for (int i = 0; i < 5; ++i) Frame();
    // The timer refuses 0 ms, so the event is set at once and no frame waits.
    EXPECT_TRUE(world.armedIntervals.empty());
    EXPECT_EQ(world.sleeps, std::vector<std::uint32_t>(10, 0));
}

// A thread message of the application's own range.
constexpr UINT kOwnMessage = 0x0400;
// The wait after a quiet frame, when the pacing is not slower still.
constexpr std::uint32_t kQuietMs = 100;

// What a frame tells the frame step, noted during the display's frame.
using Notes = std::function<void()>;
const Notes kChanged = [] { frame_activity::NoteDrawn(true); };
const Notes kUnchanged = [] { frame_activity::NoteDrawn(false); };
const Notes kNotDrawn = [] {};

// After a drawn frame that changed nothing, with nothing moving or due
// sooner, the next frame waits the quiet interval (or the inactive pacing,
// when that is longer); a frame that changed anything, or one the job tree
// did not draw, keeps the normal pacing.
TEST_F(AppFrameTest, TheWaitAfterAFrameFollowsWhatTheFrameChanged) {
    struct Case {
        const char* name;
        const char* cpuShare;
        std::vector<Notes> frames;
        std::vector<std::uint32_t> armed;
    };
    const Notes busy = [] {
        frame_activity::NoteDrawn(false);
        frame_activity::NoteBusy();
    };
    const auto dueIn = [](std::uint32_t ms) {
        return Notes([ms] {
            frame_activity::NoteDrawn(false);
            frame_activity::NoteDueIn(kQuietMs + 30);
            frame_activity::NoteDueIn(ms);
        });
    };
    const Case cases[] = {
        {"changed", "0", {kChanged, kChanged}, {5, 5}},
        {"unchanged", "0", {kUnchanged, kUnchanged}, {kQuietMs, kQuietMs}},
        {"not drawn", "0", {kNotDrawn, kNotDrawn}, {5, 5}},
        {"a change among quiet frames", "0", {kUnchanged, kChanged, kUnchanged}, {kQuietMs, 5, kQuietMs}},
        {"busy", "0", {busy, kUnchanged}, {5, kQuietMs}},
        // A frame that came for what the frame before had due lengthens the
        // wait armed as it began to its own next due time or the quiet
        // interval; one kept short by a change stays.
        {"due, then quiet", "0", {dueIn(12), kUnchanged}, {12, kQuietMs, kQuietMs}},
        {"due, then due later", "0", {dueIn(12), dueIn(30)}, {12, 30, 30}},
        {"due within the normal pacing, then quiet", "0", {dueIn(3), kUnchanged}, {5, kQuietMs, kQuietMs}},
        {"due, then due sooner", "0", {dueIn(12), dueIn(8)}, {12, 8}},
        {"a change, then due", "0", {kChanged, dueIn(12)}, {5, 12}},
        {"due before the quiet wait ends", "0", {dueIn(12)}, {12}},
        {"due within the normal pacing", "0", {dueIn(3)}, {5}},
        {"due after the quiet wait", "0", {dueIn(kQuietMs + 20)}, {kQuietMs}},
        {"due just past the quiet wait", "0", {dueIn(kQuietMs + 4)}, {kQuietMs + 4}},
        {"slower pacing", "-1", {kChanged, kUnchanged}, {15, kQuietMs}},
        {"the slowest pacing", "-2", {kChanged, kUnchanged}, {50, 100}},
        {"back to back until a quiet frame", "2", {kChanged, kUnchanged}, {kQuietMs}},
        {"frames back to back always", "max", {kUnchanged, kUnchanged}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewWorld();
        StartApp();
        const FrameTiming timing = *FrameTimingFromCpuShare(c.cpuShare);
        app->SetFrameTiming(&timing);
        frame_activity::Take();
        for (const Notes& notes : c.frames) {
            world.onDisplayFrame = notes;
            Frame();
        }
        EXPECT_EQ(world.armedIntervals, c.armed);
        EndCase();
    }
}

// The frame after a wait runs at once, paced by the frame before it: when a
// frame that runs during a quiet wait changes something, or has something
// due, that wait is cut to the normal pacing or the due time, counted from
// when it was armed (which is when the frame began).
TEST_F(AppFrameTest, WhatAFrameChangesCutsTheQuietWaitArmedBeforeIt) {
    struct Case {
        const char* name;
        Notes notes;
        std::uint32_t msAfterArm;
        std::vector<std::uint32_t> armed;
    };
    const Case cases[] = {
        {"a change", kChanged, 2, {kQuietMs, 3, 5}},
        {"a change after the normal interval", kChanged, 10, {kQuietMs, 5}},
        {"something due",
         [] {
             frame_activity::NoteDrawn(false);
             frame_activity::NoteDueIn(12);
         },
         2,
         {kQuietMs, 10, 12}},
        {"nothing", kUnchanged, 2, {kQuietMs, kQuietMs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewWorld();
        StartApp();
        Frame();
        world.armedIntervals.clear();
        world.onDisplayFrame = kUnchanged;
        Frame();
        world.onDisplayFrame = c.notes;
        Frame(c.msAfterArm);
        EXPECT_EQ(world.armedIntervals, c.armed);
        EndCase();
    }
}

// Input, a posted message or a paint served during a lengthened wait ends it
// where the normal pacing would have (the timer re-armed for the rest of the
// normal interval, or the event set when that has passed); a window timer's
// message does not.
TEST_F(AppFrameTest, InputDuringALengthenedWaitEndsItAtTheNormalPacing) {
    struct Case {
        const char* name;
        std::function<void(void*)> arrive;
        std::uint32_t msAfterArm;
        std::vector<std::uint32_t> armed;
    };
    const Case cases[] = {
        {"posted 2 ms after", [](void*) { platform::PostMessage(nullptr, kOwnMessage, 0, 0); }, 2, {kQuietMs, 3, kQuietMs}},
        {"posted 7 ms after", [](void*) { platform::PostMessage(nullptr, kOwnMessage, 0, 0); }, 7, {kQuietMs, kQuietMs}},
        {"a key", [](void* w) { platform::PushKeyEventForTesting(w, platform::VK_SPACE, true); }, 1, {kQuietMs, 4, kQuietMs}},
        {"a window timer only", [](void*) {}, 2, {kQuietMs, kQuietMs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartThenFrameWith(kUnchanged);
        c.arrive(window);
        Frame(c.msAfterArm);
        EXPECT_EQ(world.armedIntervals, c.armed);
        EndCase();
    }
}

// A wait lengthened after something due is cut back like any quiet wait: a
// message that arrives while the frame runs ends it at the normal pacing,
// counted from when the frame began.
TEST_F(AppFrameTest, InputDuringAWaitLengthenedAfterSomethingDueEndsItAtTheNormalPacing) {
    StartApp();
    world.onDisplayFrame = [] {
        frame_activity::NoteDrawn(false);
        frame_activity::NoteDueIn(3);
    };
    Frame();
    world.armedIntervals.clear();
    world.onDisplayFrame = [] {
        frame_activity::NoteDrawn(false);
        platform::PostMessage(nullptr, kOwnMessage, 0, 0);
    };
    Frame(2);
    ASSERT_EQ(world.armedIntervals.size(), 3u) << ::testing::PrintToString(world.armedIntervals);
    // Lengthened to the quiet interval counted from the arm (the test's own
    // steps since the arm take a little of it), cut back to the normal
    // pacing by the message, and the next wait quiet again.
    EXPECT_LE(world.armedIntervals[0], kQuietMs);
    EXPECT_GE(world.armedIntervals[0] + 6, kQuietMs);
    EXPECT_EQ(world.armedIntervals[1], 3u);
    EXPECT_EQ(world.armedIntervals[2], kQuietMs);
}

// Something due just past the end of a plain quiet wait stretches the wait
// to it, counted from when it was armed, so one wake serves both; something
// due later leaves it as it was, and so does a window timer (the sound
// streams' service rides the frames instead). The frame that runs during
// the wait notes it.
TEST_F(AppFrameTest, AQuietWaitStretchesToSomethingDueJustPastItsEnd) {
    struct Case {
        const char* name;
        std::uint32_t dueMs;
        std::uint32_t timerMs;
        bool stretched;
    };
    const Case cases[] = {
        {"due just past its end", kQuietMs + 3, 0, true},
        {"due as far past as it stretches", kQuietMs + 5, 0, true},
        {"due too late", kQuietMs + 6, 0, false},
        {"a window timer due just past its end", 0, kQuietMs + 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Notes notes = [&c] {
            frame_activity::NoteDrawn(false);
            if (c.dueMs) frame_activity::NoteDueIn(c.dueMs);
        };
        StartThenFrameWith(kUnchanged);
        if (c.timerMs) {
            ASSERT_NE(platform::SetTimer(window, 77, c.timerMs, nullptr), 0u);
        }
        world.onDisplayFrame = notes;
        Frame(1);
        ASSERT_GE(world.armedIntervals.size(), 2u);
        EXPECT_EQ(world.armedIntervals.front(), kQuietMs);
        if (c.stretched) {
            ASSERT_EQ(world.armedIntervals.size(), 3u);
            // Re-armed at the due time, counted from now (the test's own
            // steps since the arm take a little of it)...
            EXPECT_LE(world.armedIntervals[1], c.dueMs);
            EXPECT_GE(world.armedIntervals[1] + 6, c.dueMs);
            // ...and the wait armed as that wait ends is as long.
            EXPECT_EQ(world.armedIntervals[2], c.dueMs);
        } else {
            EXPECT_EQ(world.armedIntervals, (std::vector<std::uint32_t>{kQuietMs, kQuietMs}));
        }
        if (c.timerMs) platform::KillTimer(window, 77);
        EndCase();
    }
}

// A message from another thread wakes a lengthened wait that sleeps, and
// ends it at once when the normal interval has passed.
TEST_F(AppFrameTest, AMessageFromAnotherThreadEndsASleepingLengthenedWait) {
    StartApp();
    Frame();
    Frame();
    world.onDisplayFrame = kUnchanged;
    Frame();
    ASSERT_EQ(world.armedIntervals.back(), kQuietMs);
    std::shared_ptr<platform::Event> held = world.heldEvent;
    ASSERT_TRUE(held);
    // From here the armed event is only ever set by the frame step itself,
    // or, should the wake be lost, by the fallback below after 5 s.
    world.timerMode = World::TimerMode::Manual;
    std::atomic<bool> frameDone{false};
    std::atomic<bool> fallbackUsed{false};
    std::thread sender([&] {
        const auto pause = [](std::int64_t ms) { platform::SleepUntil(platform::MonotonicNanoseconds() + ms * 1000000); };
        pause(30);
        platform::PostMessage(nullptr, kOwnMessage, 0, 0);
        for (int i = 0; i < 500 && !frameDone; ++i) pause(10);
        if (!frameDone) {
            fallbackUsed = true;
            held->Set();
        }
    });
    Frame(5);
    frameDone = true;
    sender.join();
    EXPECT_FALSE(fallbackUsed);
}

TEST_F(AppFrameTest, TheRunJobsFlagGoesToTheDisplay) {
    StartApp();
    FrameTiming timing{5, 20, 0x100};
    app->SetFrameTiming(&timing);
    Frame();
    EXPECT_EQ(Calls("display.Frame"), std::vector<std::string>{"display.Frame(0)"});
}

// Alt held, or the window in the background, makes the application inactive
// until 200 ms of frame clock after it ends.
TEST_F(AppFrameTest, AltOrTheBackgroundMakeTheApplicationInactiveFor200Ms) {
    struct Trigger {
        const char* name;
        std::function<void(void*)> begin;
        std::function<void(void*)> end;
        // Alt is found by the focus rule, after the frame's updates; the
        // background is known to them at once.
        const char* firstUpdate;
    };
    const std::vector<Trigger> triggers = {
        {"alt", [](void* w) { platform::PushKeyEventForTesting(w, platform::VK_MENU, true, platform::FALT); },
         [](void* w) { platform::PushKeyEventForTesting(w, platform::VK_MENU, false); }, "1"},
        {"background",
         [](void* w) { platform::PushWindowEventForTesting(w, platform::WindowEventForTesting::FocusLost); },
         [](void* w) { platform::PushWindowEventForTesting(w, platform::WindowEventForTesting::FocusGained); }, "0"},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        NewWorld();
        StartApp();
        Frame();
        trigger.begin(window);
        Frame();  // the wait takes the event in
        world.calls.clear();
        world.sleeps.clear();
        world.armedIntervals.clear();
        Frame(50);  // the focus rule resets the counter
        Frame(50);
        EXPECT_FALSE(app->IsActive());
        const std::string first = trigger.firstUpdate;
        EXPECT_EQ(Calls("mouse.Update"), (std::vector<std::string>{"mouse.Update(" + first + ")", "mouse.Update(0)"}));
        EXPECT_EQ(Calls("input.Poll"), (std::vector<std::string>{"input.Poll(" + first + ")", "input.Poll(0)"}));
        EXPECT_EQ(world.sleeps, (std::vector<std::uint32_t>{4, 4}));
        EXPECT_EQ(world.armedIntervals, (std::vector<std::uint32_t>{20, 20}));

        trigger.end(window);
        Frame(50);  // still held during this frame's focus rule; the wait takes the end in
        world.armedIntervals.clear();
        std::vector<bool> active;
        for (int i = 0; i < 5; ++i) {
            Frame(50);
            active.push_back(app->IsActive());
        }
        // Counted from the last reset: 50, 100, 150, 200, 250 ms.
        EXPECT_EQ(active, (std::vector<bool>{false, false, false, false, true}));
        EXPECT_EQ(world.armedIntervals, (std::vector<std::uint32_t>{20, 20, 20, 20, 5}));
        EndCase();
    }
}

void QuitThenRelease(void*, UINT, std::uintptr_t, std::uint32_t);
int g_timerCalls = 0;
bool g_quitSeenBeforeRelease = false;
FrameApp* g_app = nullptr;

void QuitThenRelease(void*, UINT, std::uintptr_t, std::uint32_t) {
    ++g_timerCalls;
    if (g_timerCalls == 1) {
        platform::PostQuitMessage(0);
        return;
    }
    if (g_timerCalls == 2 && g_world && g_world->heldEvent) {
        g_quitSeenBeforeRelease = g_app->IsQuitRequested();
        std::shared_ptr<platform::Event> event = std::move(g_world->heldEvent);
        event->Set();
    }
}

// WM_QUIT taken during the wait asks to quit; the wait still ends only at
// the frame event, and the exception comes at the end of that frame.
TEST_F(AppFrameTest, AQuitMessageDuringTheWaitEndsTheFrameWithTheException) {
    StartApp();
    world.timerMode = World::TimerMode::Manual;
    Frame();  // the first frame does not wait
    ASSERT_TRUE(world.heldEvent);
    g_timerCalls = 0;
    g_quitSeenBeforeRelease = false;
    g_app = app.Get();
    platform::SetTimer(nullptr, 0, 10, &QuitThenRelease);
    EXPECT_THROW(Frame(), KLibAppQuitException);
    EXPECT_EQ(g_timerCalls, 2);
    EXPECT_TRUE(g_quitSeenBeforeRelease);
    g_app = nullptr;
}

struct CloseCase {
    std::uint8_t queryOnQuit;
    platform::MessageBoxResult answer;
    bool quits;
    std::size_t boxes;
};

TEST_F(AppFrameTest, CloseAsksWhenToldAndNeverDestroysTheWindow) {
    const CloseCase cases[] = {
        {1, platform::MessageBoxResult::Cancel, false, 1},
        {1, platform::MessageBoxResult::Ok, true, 1},
        {0, platform::MessageBoxResult::Cancel, true, 0},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.queryOnQuit);
        NewWorld();
        std::vector<platform::MessageBoxCall> boxes;
        std::vector<void*> owners;
        platform::SetMessageBoxBackend(std::make_unique<AnsweringMessageBoxes>(c.answer, &boxes, &owners));
        StartApp(c.queryOnQuit);
        EXPECT_EQ(platform::SendMessage(window, platform::WM_CLOSE, 0, 0), 0);
        EXPECT_TRUE(world.Handled(platform::WM_CLOSE));
        EXPECT_TRUE(platform::IsWindow(window));
        EXPECT_EQ(app->IsQuitRequested(), c.quits);
        ASSERT_EQ(boxes.size(), c.boxes);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text, "終了してもよろしいですか？");
            EXPECT_EQ(boxes[0].caption, "Title");
            EXPECT_EQ(boxes[0].buttons, platform::MessageBoxButtons::OkCancel);
            EXPECT_EQ(owners[0], window);
        }
        EndCase();
    }
}

// The session's end (a termination signal, a logout) quits without the
// close's question; a close that comes after it asks nothing either. The
// window stays: the run ends through the quit.
TEST_F(AppFrameTest, TheSessionsEndQuitsWithoutAskingAndAClosesQuestionIsSkippedAfterIt) {
    struct Case {
        platform::WPARAM ending;
        bool quits;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.ending);
        NewWorld();
        std::vector<platform::MessageBoxCall> boxes;
        std::vector<void*> owners;
        platform::SetMessageBoxBackend(
            std::make_unique<AnsweringMessageBoxes>(platform::MessageBoxResult::Cancel, &boxes, &owners));
        StartApp(1);
        EXPECT_EQ(platform::SendMessage(window, platform::WM_ENDSESSION, c.ending, 0), 0);
        EXPECT_TRUE(world.Handled(platform::WM_ENDSESSION));
        EXPECT_TRUE(platform::IsWindow(window));
        EXPECT_EQ(app->IsQuitRequested(), c.quits);
        EXPECT_EQ(app->IsSessionEnding(), c.quits);
        EXPECT_TRUE(boxes.empty());
        platform::SendMessage(window, platform::WM_CLOSE, 0, 0);
        EXPECT_EQ(boxes.size(), c.quits ? 0u : 1u) << "the close asks unless the session ends";
        EndCase();
    }
}

TEST_F(AppFrameTest, F10IsSwallowedAndF11AsksForTheToggle) {
    StartApp();
    for (const UINT message :
         {platform::WM_KEYDOWN, platform::WM_KEYUP, platform::WM_SYSKEYDOWN, platform::WM_SYSKEYUP}) {
        platform::SendMessage(window, message, platform::VK_F10, 0);
        EXPECT_TRUE(world.Handled(message)) << message;
    }
    platform::SendMessage(window, platform::WM_KEYDOWN, platform::VK_F11, 0);
    EXPECT_FALSE(world.Handled(platform::WM_KEYDOWN));
    const std::optional<platform::Message> posted = TakePosted(WM_COMMAND);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->wParam, kCommandToggleScreen);
    EXPECT_EQ(posted->window, window);
}

// Alt+Enter through the pump: the accelerator sends the command at once, and
// the key message itself is not dispatched.
TEST_F(AppFrameTest, AltEnterIsTheToggleAccelerator) {
    StartApp();
    platform::PushKeyEventForTesting(window, platform::VK_MENU, true, platform::FALT);
    platform::PushKeyEventForTesting(window, platform::VK_RETURN, true, platform::FALT);
    Pump();
    EXPECT_TRUE(world.WasDispatched(WM_COMMAND, kCommandToggleScreen | 0x10000));
    EXPECT_FALSE(world.WasDispatched(platform::WM_SYSKEYDOWN, platform::VK_RETURN));
    EXPECT_EQ(world.calls, (Log{"input.Suppress", "display.SetMode(1920,1080,32,1)"}));
}

TEST_F(AppFrameTest, SystemCommands) {
    StartApp();
    // Maximise in window mode becomes the full-screen command (also with the
    // system's low bits set).
    for (const std::uintptr_t command : {platform::SC_MAXIMIZE, platform::SC_MAXIMIZE | 2}) {
        EXPECT_EQ(platform::SendMessage(window, WM_SYSCOMMAND, command, 0), 0);
        EXPECT_TRUE(world.Handled(WM_SYSCOMMAND));
        const std::optional<platform::Message> posted = TakePosted(WM_COMMAND);
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->wParam, kCommandFullScreen32);
    }
    world.fullScreen = true;
    platform::SendMessage(window, WM_SYSCOMMAND, platform::SC_MAXIMIZE, 0);
    EXPECT_FALSE(world.Handled(WM_SYSCOMMAND));
    EXPECT_FALSE(TakePosted(WM_COMMAND));

    FakeMenubar menubar;
    world.menubar = &menubar;
    world.calls.clear();
    platform::SendMessage(window, WM_SYSCOMMAND, platform::SC_KEYMENU, 0);
    EXPECT_FALSE(world.Handled(WM_SYSCOMMAND));
    EXPECT_EQ(world.calls, Log{"menubar.Show(1,1)"});
    world.menubar = nullptr;

    for (const std::uintptr_t command : {platform::SC_SCREENSAVE, platform::SC_MONITORPOWER}) {
        EXPECT_EQ(platform::SendMessage(window, WM_SYSCOMMAND, command, 0), 1);
        EXPECT_TRUE(world.Handled(WM_SYSCOMMAND));
    }
}

struct CommandCase {
    const char* name;
    std::uint16_t command;
    bool fullScreen;
    std::int32_t pending;
    Log calls;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class WindowCommandTest : public AppFrameTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WindowCommandTest, SuppressesInputThenSwitchesTheMode) {
    StartApp();
    world.fullScreen = GetParam().fullScreen;
    world.modeChangePending = GetParam().pending;
    platform::SendMessage(window, WM_COMMAND, GetParam().command, 0);
    EXPECT_FALSE(world.Handled(WM_COMMAND));
    EXPECT_EQ(world.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WindowCommandTest,
    ::testing::Values(
        CommandCase{"FullScreen16", 0x2710, false, 0, {"input.Suppress", "display.SetMode(1920,1080,16,1)"}},
        CommandCase{"Nothing", 0x2711, false, 0, {"input.Suppress"}},
        CommandCase{"FullScreen32", 0x2712, false, 0, {"input.Suppress", "display.SetMode(1920,1080,32,1)"}},
        CommandCase{"Window", 0x2713, true, 0, {"input.Suppress", "display.SetMode(1920,1080,32,0)"}},
        CommandCase{"ToggleFromWindow", 0x2714, false, 0, {"input.Suppress", "display.SetMode(1920,1080,32,1)"}},
        CommandCase{"ToggleFromFullScreen", 0x2714, true, 0, {"input.Suppress", "display.SetMode(1920,1080,0,0)"}},
        CommandCase{"FullScreen16WhilePending", 0x2710, false, 1, {"input.Suppress"}},
        CommandCase{"FullScreen32WhilePending", 0x2712, false, 1, {"input.Suppress"}},
        CommandCase{"ToggleWhilePending", 0x2714, true, 1, {"input.Suppress"}}),
    ByName());

// The placement follows the window only while it is a normal window in
// window mode.
TEST_F(AppFrameTest, MovesAndSizesAreRememberedForANormalWindowOnly) {
    using platform::WindowEventForTesting;
    StartApp();
    platform::PushWindowEventForTesting(window, WindowEventForTesting::Moved, 120, 80);
    platform::PushWindowEventForTesting(window, WindowEventForTesting::Resized, 1000, 600);
    Pump();
    EXPECT_EQ(app->GetPlacement().x, 120);
    EXPECT_EQ(app->GetPlacement().y, 80);
    EXPECT_EQ(app->GetPlacement().width, 1000);
    EXPECT_EQ(app->GetPlacement().height, 600);

    // Minimised: nothing is taken, and no command is posted.
    platform::PushWindowEventForTesting(window, WindowEventForTesting::Minimized);
    platform::PushWindowEventForTesting(window, WindowEventForTesting::Moved, -32000, -32000);
    Pump();
    EXPECT_EQ(app->GetPlacement().x, 120);
    EXPECT_TRUE(Calls("display.SetMode").empty());
    platform::PushWindowEventForTesting(window, WindowEventForTesting::Restored);
    Pump();

    // Full screen: nothing is taken.
    world.fullScreen = true;
    platform::PushWindowEventForTesting(window, WindowEventForTesting::Moved, 0, 0);
    platform::PushWindowEventForTesting(window, WindowEventForTesting::Resized, 1920, 1080);
    Pump();
    EXPECT_EQ(app->GetPlacement().x, 120);
    EXPECT_EQ(app->GetPlacement().width, 1000);
}

// A maximised window asks for full screen (once no change is pending), and
// its position and size are not taken.
TEST_F(AppFrameTest, MaximisingAsksForFullScreen) {
    using platform::WindowEventForTesting;
    for (const std::int32_t pending : {0, 1}) {
        SCOPED_TRACE(pending);
        NewWorld();
        StartApp();
        world.modeChangePending = pending;
        platform::PushWindowEventForTesting(window, WindowEventForTesting::Maximized);
        platform::PushWindowEventForTesting(window, WindowEventForTesting::Moved, 55, 66);
        platform::PushWindowEventForTesting(window, WindowEventForTesting::Resized, 1920, 1040);
        Pump();
        EXPECT_EQ(Calls("display.SetMode"),
                  pending ? std::vector<std::string>{} : std::vector<std::string>{"display.SetMode(1920,1080,32,1)"});
        EXPECT_EQ(app->GetPlacement().x, 0);
        EXPECT_EQ(app->GetPlacement().width, 800);
        EndCase();
    }
}

TEST_F(AppFrameTest, DestroyAsksToQuit) {
    StartApp();
    platform::SendMessage(window, platform::WM_DESTROY, 0, 0);
    EXPECT_TRUE(world.Handled(platform::WM_DESTROY));
    EXPECT_TRUE(app->IsQuitRequested());
}

TEST_F(AppFrameTest, SetFrameTimingCopiesARecordAndIgnoresNull) {
    StartApp();
    EXPECT_EQ(app->SetFrameTiming(nullptr), S_FALSE);
    EXPECT_EQ(app->GetFrameTiming().activeInterval, 5u);
    EXPECT_EQ(app->GetFrameTiming().inactiveInterval, 20u);
    const FrameTiming timing{15, 50, 1};
    EXPECT_EQ(app->SetFrameTiming(&timing), S_OK);
    EXPECT_EQ(app->GetFrameTiming().activeInterval, 15u);
    EXPECT_EQ(app->GetFrameTiming().inactiveInterval, 50u);
    EXPECT_EQ(app->GetFrameTiming().runJobs, 1u);
}

TEST(CpuShareTest, ValuesGiveTheirFrameTiming) {
    struct Row {
        const char* value;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> intervals;
    };
    const Row rows[] = {{"-2", {{50, 100}}}, {"-1", {{15, 50}}}, {"0", {{5, 20}}}, {"1", {{5, 10}}},
                        {"2", {{0, 5}}},     {"max", {{0, 0}}},  {"MAX", {}},      {"3", {}},
                        {"", {}},            {" 1", {}}};
    for (const Row& row : rows) {
        const std::optional<FrameTiming> timing = FrameTimingFromCpuShare(row.value);
        ASSERT_EQ(timing.has_value(), row.intervals.has_value()) << row.value;
        if (!timing) continue;
        EXPECT_EQ(timing->activeInterval, row.intervals->first) << row.value;
        EXPECT_EQ(timing->inactiveInterval, row.intervals->second) << row.value;
        EXPECT_EQ(timing->runJobs, 1u) << row.value;
    }
}

}  // namespace
