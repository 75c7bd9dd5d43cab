// Windows, the message queue, window timers, the message-aware wait, key
// translation and accelerators, on SDL's dummy video driver.
#include "platform/window/message_queue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/accelerator.h"
#include "platform/system/frame_timing.h"
#include "platform/window/native_window.h"
#include "platform/window/sdl_setup.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_testing.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace platform;

using window_test::Received;

// Windows whose procedure records every message, as the other window tests
// make them.
class MessageQueueTest : public window_test::WindowTest {};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndQuitComesLast) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessage(window, 0x400, 1, 2));
    ASSERT_TRUE(PostMessage(nullptr, 0x401, 3, 4));
    ASSERT_TRUE(PostMessage(window, 0x402, 5, 6));
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7FFFFFFF), 0x403, 0, 0));

    Message message;
    ASSERT_TRUE(PeekMessage(message, nullptr, false));
    EXPECT_EQ(message.message, 0x400u);
    // A filter on the window skips the thread's message.
    ASSERT_TRUE(PeekMessage(message, window, true));
    EXPECT_EQ(message.message, 0x400u);
    ASSERT_TRUE(PeekMessage(message, window, true));
    EXPECT_EQ(message.message, 0x402u);
    EXPECT_FALSE(PeekMessage(message, window, true));
    ASSERT_TRUE(GetMessage(message, nullptr));
    EXPECT_EQ(message.message, 0x401u);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(GetMessage(message, nullptr));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessage(message, nullptr, true));
}

TEST_F(MessageQueueTest, DispatchCallsTheWindowProcedure) {
    HWND window = MakeWindow();
    PostMessage(window, 0x400, 7, 8);
    Pump();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, window);
    EXPECT_EQ(received[0].wParam, 7u);
    EXPECT_EQ(received[0].lParam, 8);
    EXPECT_EQ(SendMessage(window, 0x401, 0, 0), 0);
    EXPECT_EQ(received.size(), 2u);
}

// The default procedure destroys a window on WM_CLOSE, which sends
// WM_DESTROY first.
TEST_F(MessageQueueTest, CloseDestroysThroughTheDefaultProcedure) {
    HWND window = MakeWindow();
    SendMessage(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SendMessage(window, 0x400, 0, 0), 0);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(MessageQueueTest, SdlCloseAndQuitRequestsGiveOneCloseEach) {
    HWND window = MakeWindow();
    PushWindowEventForTesting(window, WindowEventForTesting::Close);
    Pump();
    EXPECT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    received.clear();
    HWND second = MakeWindow();
    PushQuitEventForTesting();
    Pump();
    EXPECT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(received[0].window, second);
    // With no window left a quit request becomes WM_QUIT.
    PushQuitEventForTesting();
    const std::vector<Message> taken = Pump();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, WM_QUIT);
}

TEST_F(MessageQueueTest, TheWindowKeepsItsStateFromTheEvents) {
    HWND window = MakeWindow();
    EXPECT_EQ(GetForegroundWindow(), window);
    PushWindowEventForTesting(window, WindowEventForTesting::Moved, 300, 200);
    PushWindowEventForTesting(window, WindowEventForTesting::Resized, 800, 450);
    PushWindowEventForTesting(window, WindowEventForTesting::Minimized);
    PushWindowEventForTesting(window, WindowEventForTesting::FocusLost);
    std::vector<Message> taken = Pump();
    EXPECT_TRUE(IsIconic(window));
    EXPECT_FALSE(IsZoomed(window));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    WindowRect rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(rect.top, 200);
    EXPECT_EQ(rect.right, 1100);
    EXPECT_EQ(rect.bottom, 650);
    // A new size (the user's: the window did not set it) ends a sizing;
    // it repaints the client area, once nothing else waits.
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken[0].message, WM_MOVE);
    EXPECT_EQ(taken[0].lParam, MakeLParam(300, 200));
    EXPECT_EQ(taken[1].message, WM_SIZE);
    EXPECT_EQ(taken[1].wParam, SIZE_RESTORED);
    EXPECT_EQ(taken[1].lParam, MakeLParam(800, 450));
    EXPECT_EQ(taken[2].message, WM_EXITSIZEMOVE);
    EXPECT_EQ(taken[3].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(taken[4].message, WM_PAINT);

    PushWindowEventForTesting(window, WindowEventForTesting::Maximized);
    PushWindowEventForTesting(window, WindowEventForTesting::FocusGained);
    taken = Pump();
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].wParam, SIZE_MAXIMIZED);

    PushWindowEventForTesting(window, WindowEventForTesting::Restored);
    taken = Pump();
    EXPECT_FALSE(IsZoomed(window));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].wParam, SIZE_RESTORED);
}

// Without a window system the default procedure's maximise and minimise
// still reach the window's state.
TEST_F(MessageQueueTest, SystemCommandsActHeadless) {
    HWND window = MakeWindow(WS_VISIBLE | WS_CAPTION | WS_THICKFRAME);
    SendMessage(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Pump();
    EXPECT_TRUE(IsZoomed(window));
    SendMessage(window, WM_SYSCOMMAND, SC_MINIMIZE | 3, 0);
    Pump();
    EXPECT_TRUE(IsIconic(window));
    SendMessage(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
    EXPECT_FALSE(IsIconic(window));
    EXPECT_FALSE(IsZoomed(window));
    SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));
}

struct KeyCase {
    const char* name;
    std::uint8_t key;
    std::uint8_t modifiers;
    bool down;
    UINT message;
    WPARAM wParam;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyTranslationTest : public MessageQueueTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTranslationTest, KeysBecomeKeyOrSystemKeyMessages) {
    HWND window = MakeWindow();
    ASSERT_TRUE(PushKeyEventForTesting(window, GetParam().key, GetParam().down, GetParam().modifiers));
    const std::vector<Message> taken = Pump();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, GetParam().message);
    EXPECT_EQ(taken[0].wParam, GetParam().wParam);
    EXPECT_EQ(taken[0].window, window);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslationTest,
    ::testing::Values(KeyCase{"ADown", 'A', 0, true, WM_KEYDOWN, 'A'}, KeyCase{"AUp", 'A', 0, false, WM_KEYUP, 'A'},
                      KeyCase{"AltADown", 'A', FALT, true, WM_SYSKEYDOWN, 'A'},
                      KeyCase{"AltAUp", 'A', FALT, false, WM_SYSKEYUP, 'A'},
                      KeyCase{"CtrlAltA", 'A', FALT | FCONTROL, true, WM_KEYDOWN, 'A'},
                      KeyCase{"F10Down", VK_F10, 0, true, WM_SYSKEYDOWN, VK_F10},
                      KeyCase{"F10Up", VK_F10, 0, false, WM_SYSKEYUP, VK_F10},
                      KeyCase{"F11", VK_F11, 0, true, WM_KEYDOWN, VK_F11},
                      KeyCase{"AltEnter", VK_RETURN, FALT, true, WM_SYSKEYDOWN, VK_RETURN},
                      KeyCase{"Alt", VK_MENU, FALT, true, WM_SYSKEYDOWN, VK_MENU},
                      KeyCase{"RightShift", 0xA1, FSHIFT, true, WM_KEYDOWN, VK_SHIFT},
                      KeyCase{"Up", 0x26, 0, true, WM_KEYDOWN, 0x26}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The asynchronous state follows the pump; bit 0 tells a press since the
// last question, so a tap between two questions is still seen.
TEST_F(MessageQueueTest, AsyncKeyStateFollowsThePump) {
    HWND window = MakeWindow();
    EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
    PushKeyEventForTesting(window, VK_MENU, true, FALT);
    Pump();
    EXPECT_EQ(GetAsyncKeyState(VK_MENU) & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_MENU) & 0xFFFF, 0x8000);
    PushKeyEventForTesting(window, VK_MENU, false);
    PushKeyEventForTesting(window, 'Q', true);
    PushKeyEventForTesting(window, 'Q', false);
    Pump();
    EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
    EXPECT_EQ(GetAsyncKeyState('Q'), 1);
    EXPECT_EQ(GetAsyncKeyState('Q'), 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

struct AcceleratorCase {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;  // key, modifiers; all pressed
    bool translated;
};

void PrintTo(const AcceleratorCase& c, std::ostream* out) { *out << c.name; }

class AcceleratorTest : public MessageQueueTest, public ::testing::WithParamInterface<AcceleratorCase> {};

// Alt+Enter -> command 0x2714, sent at once with high word 1; the key
// message is then neither translated nor dispatched.
TEST_P(AcceleratorTest, MatchesKeyAndExactModifiers) {
    HWND window = MakeWindow();
    const AcceleratorEntry entries[] = {{FVIRTKEY | FALT, VK_RETURN, 0x2714}};
    for (const auto& [key, modifiers] : GetParam().keys) PushKeyEventForTesting(window, key, true, modifiers);
    bool translated = false;
    Message message;
    while (PeekMessage(message, nullptr, true)) {
        if (message.wParam == VK_RETURN) {
            translated = TranslateAccelerator(window, entries, message);
        } else {
            EXPECT_FALSE(TranslateAccelerator(window, entries, message));
        }
    }
    EXPECT_EQ(translated, GetParam().translated);
    const bool commandSent = !received.empty() && received.back().message == WM_COMMAND &&
                             received.back().wParam == (0x2714u | 0x10000u) && received.back().lParam == 0;
    EXPECT_EQ(commandSent, GetParam().translated);
    EXPECT_EQ(received.size(), GetParam().translated ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Accelerators, AcceleratorTest,
    ::testing::Values(AcceleratorCase{"AltEnter", {{VK_MENU, FALT}, {VK_RETURN, FALT}}, true},
                      AcceleratorCase{"Enter", {{VK_RETURN, 0}}, false},
                      AcceleratorCase{"ShiftAltEnter",
                                      {{VK_MENU, FALT}, {VK_SHIFT, FALT | FSHIFT}, {VK_RETURN, FALT | FSHIFT}}, false},
                      AcceleratorCase{"CtrlEnter", {{VK_CONTROL, FCONTROL}, {VK_RETURN, FCONTROL}}, false}),
    [](const ::testing::TestParamInfo<AcceleratorCase>& info) { return std::string(info.param.name); });

TEST_F(MessageQueueTest, AKeyUpIsNoAccelerator) {
    HWND window = MakeWindow();
    const AcceleratorEntry entries[] = {{FVIRTKEY, VK_RETURN, 1}};
    const Message up{window, WM_KEYUP, VK_RETURN, 0, 0, 0};
    EXPECT_FALSE(TranslateAccelerator(window, entries, up));
    const Message down{window, WM_KEYDOWN, VK_RETURN, 0, 0, 0};
    EXPECT_TRUE(TranslateAccelerator(window, entries, down));
}

// A timer fires inside the wait, and ticks missed while nobody took them
// come as one message.
TEST_F(MessageQueueTest, AWindowTimerFiresInTheWaitAndIsCoalesced) {
    HWND window = MakeWindow();
    ASSERT_EQ(SetTimer(window, 5, 10, nullptr), 5u);
    std::shared_ptr<Event> event = CreateEvent(false);
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 5000, QS_ALLEVENTS), WaitResult::Message);
    std::vector<Message> taken = Pump();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, WM_TIMER);
    EXPECT_EQ(taken[0].wParam, 5u);
    EXPECT_EQ(taken[0].lParam, 0);
    ASSERT_EQ(received.size(), 1u);

    Sleep(60);  // several intervals
    taken = Pump();
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_TRUE(KillTimer(window, 5));
    EXPECT_FALSE(KillTimer(window, 5));
    Sleep(20);
    EXPECT_TRUE(Pump().empty());
}

// A restarted timer comes once at the new time, then at its own interval;
// only a timer that is set can be restarted.
TEST_F(MessageQueueTest, ARestartedTimerComesAtTheNewTimeThenAtItsInterval) {
    HWND window = MakeWindow();
    ASSERT_EQ(SetTimer(window, 5, 10, nullptr), 5u);
    const auto dueInMs = [] {
        const std::optional<std::int64_t> due = NextTimerDueNs(0);
        return due ? (*due - MonotonicNanoseconds()) / 1000000 : -1;
    };
    ASSERT_TRUE(RestartTimerIn(window, 5, 300));
    EXPECT_GE(dueInMs(), 290);
    EXPECT_LE(dueInMs(), 300);
    Sleep(20);
    EXPECT_TRUE(Pump().empty());
    ASSERT_TRUE(RestartTimerIn(window, 5, 0));
    EXPECT_EQ(Pump().size(), 1u);
    EXPECT_GE(dueInMs(), 0);
    EXPECT_LE(dueInMs(), 10);
    EXPECT_FALSE(RestartTimerIn(window, 6, 0));
    EXPECT_FALSE(RestartTimerIn(nullptr, 5, 0));
}

int g_procedureCalls = 0;
std::uintptr_t g_procedureId = 0;

void TimerProcedure(HWND, UINT message, std::uintptr_t id, std::uint32_t) {
    if (message == WM_TIMER) ++g_procedureCalls;
    g_procedureId = id;
}

TEST_F(MessageQueueTest, ATimerProcedureIsCalledInsteadOfTheWindowProcedure) {
    HWND window = MakeWindow();
    g_procedureCalls = 0;
    SetTimer(window, 11, 10, &TimerProcedure);
    std::shared_ptr<Event> event = CreateEvent(false);
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 5000, QS_ALLEVENTS), WaitResult::Message);
    Pump();
    EXPECT_EQ(g_procedureCalls, 1);
    EXPECT_EQ(g_procedureId, 11u);
    EXPECT_TRUE(received.empty());
    // A posted WM_TIMER naming a procedure nobody set is not called.
    PostMessage(window, WM_TIMER, 12, reinterpret_cast<LPARAM>(&TimerProcedure));
    KillTimer(window, 11);
    Pump();
    EXPECT_EQ(g_procedureCalls, 1);
    // A thread timer gets an id of its own.
    const std::uintptr_t id = SetTimer(nullptr, 0, 10, &TimerProcedure);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 5000, QS_ALLEVENTS), WaitResult::Message);
    Pump();
    EXPECT_EQ(g_procedureCalls, 2);
    EXPECT_EQ(g_procedureId, id);
}

TEST_F(MessageQueueTest, APostFromAnotherThreadWakesTheWait) {
    HWND window = MakeWindow();
    std::shared_ptr<Event> event = CreateEvent(false);
    std::thread poster([window] {
        Sleep(30);
        PostMessage(window, 0x400, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Message);
    poster.join();
    EXPECT_EQ(Pump().size(), 1u);
}

TEST_F(MessageQueueTest, TheEventWinsOverAWaitingMessageAndIsReset) {
    HWND window = MakeWindow();
    std::shared_ptr<Event> event = CreateEvent(false);
    PostMessage(window, 0x400, 0, 0);
    event->Set();
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 1000, QS_ALLEVENTS), WaitResult::Event);
    EXPECT_FALSE(event->IsSet());
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 1000, QS_ALLEVENTS), WaitResult::Message);
    Pump();
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 10, QS_ALLEVENTS), WaitResult::Timeout);
}

// A caller whose work outlasts its interval finds the event set at every
// wait; its messages still come through at every other wait.
TEST_F(MessageQueueTest, AnEventSetAtEveryWaitDoesNotStarveTheMessages) {
    HWND window = MakeWindow();
    std::shared_ptr<Event> event = CreateEvent(false);
    PostMessage(window, 0x400, 0, 0);
    std::vector<WaitResult> results;
    for (int frame = 0; frame < 3; ++frame) {
        event->Set();
        for (;;) {
            const WaitResult result = MsgWaitForMultipleObjects(*event, 1000, QS_ALLEVENTS);
            results.push_back(result);
            if (result == WaitResult::Event) break;
            Pump();
        }
    }
    EXPECT_EQ(results, (std::vector<WaitResult>{WaitResult::Event, WaitResult::Message, WaitResult::Event,
                                                WaitResult::Event}));
    EXPECT_EQ(ReceivedMessages(), std::vector<UINT>{0x400});
}

// Input that reaches SDL's queue from another thread (as a real input
// driver's does) ends a long wait at once, every time: the wait sleeps in
// the operating system between looks, and a wake-up that comes just before
// the event is queued is not lost.
TEST_F(MessageQueueTest, InputFromAnotherThreadEndsEveryLongWait) {
    HWND window = MakeWindow();
    std::shared_ptr<Event> event = CreateEvent(false);
    for (int round = 0; round < 20; ++round) {
        std::thread typist([window, round] {
            Sleep(static_cast<std::uint32_t>(round % 3));
            PushKeyEventForTesting(window, VK_SPACE, round % 2 == 0);
        });
        // A lost wake-up would sleep out the whole timeout (or the frame
        // event's due time, armed far off every other round) before the look
        // that finds the key.
        if (round % 2 == 1) {
            ASSERT_NE(ArmOneShotTimer(15000, 1, event), 0u);
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Message) << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "round " << round;
        typist.join();
        Pump();
    }
}

// A wait with nothing due sleeps in the operating system until something
// wakes it, however long that takes: a post or a key from another thread
// ends it after a look or two, where a wait that polled would have looked
// every millisecond meanwhile. The other thread acts once the wait is asleep
// and has stayed asleep a while (the pause only gives a polling wait time to
// show itself; nothing here depends on how long it lasts).
TEST_F(MessageQueueTest, AWaitSleepsUntilAPostOrAKeyFromAnotherThreadWakesIt) {
    HWND window = MakeWindow();
    std::shared_ptr<Event> event = CreateEvent(false);
    for (const bool byKey : {false, true}) {
        const std::uint64_t looks = WaitLooksForTesting();
        const std::uint64_t sleeps = WaitSleepsForTesting();
        std::thread other([window, byKey, sleeps] {
            while (WaitSleepsForTesting() == sleeps) std::this_thread::yield();
            Sleep(50);
            if (byKey)
                PushKeyEventForTesting(window, VK_SPACE, true);
            else
                PostMessage(window, 0x400, 0, 0);
        });
        EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Message) << byKey;
        other.join();
        // The look before the sleep and the one after the wake-up; a key's
        // wake-up may come just before SDL queues it, costing one more.
        EXPECT_LE(WaitLooksForTesting() - looks, 3u) << byKey;
        Pump();
    }
    EXPECT_EQ(ReceivedOf(0x400).size(), 1u);
    EXPECT_EQ(ReceivedOf(WM_KEYDOWN).size(), 1u);
}

// A paced frame's wait for its frame event sleeps once in the operating
// system until the event is due and looks at its sources twice, before the
// sleep and after it: a wait that polled (a millisecond at a time, as it once
// did) would sleep tens of times a period. One stray wake-up in the whole
// run is allowed for.
TEST_F(MessageQueueTest, APacedWaitSleepsOncePerPeriod) {
    MakeWindow();
    Pump();
    std::shared_ptr<Event> event = CreateEvent(true);
    constexpr std::uint64_t kPeriods = 5;
    const std::uint64_t looks = WaitLooksForTesting();
    const std::uint64_t sleeps = WaitSleepsForTesting();
    for (std::uint64_t period = 0; period < kPeriods; ++period) {
        event->Reset();
        ASSERT_NE(ArmOneShotTimer(25, 1, event), 0u);
        ASSERT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Event) << period;
    }
    EXPECT_LE(WaitSleepsForTesting() - sleeps, kPeriods + 1);
    EXPECT_LE(WaitLooksForTesting() - looks, 2 * kPeriods + 2);
}

// Windows whose procedure records every message, and the check that what
// comes while paced waits skip SDL's pump still ends the wait.
class PacedWaitTest : public window_test::WindowTest {
protected:
    // `quietWaits` paced waits of `periodMs` that nothing wakes (none may
    // pump), then a wait for a far-off due time during which a post or a key
    // from another thread, or a key an SDL timer pushes from SDL's own thread,
    // must end the wait at once and be dispatched.
    void ExpectWhatComesAfterQuietWaitsEndsTheWait(int quietWaits, UINT periodMs) {
        struct Source {
            const char* name;
            UINT message;
            std::function<void(HWND)> sendFromThread;  // none: an SDL timer's key
        };
        const Source sources[] = {
            {"a post from another thread", 0x400, [](HWND window) { PostMessage(window, 0x400, 0, 0); }},
            {"a key from another thread", WM_KEYDOWN,
             [](HWND window) { PushKeyEventForTesting(window, VK_SPACE, true); }},
            {"a key from an SDL timer", WM_KEYDOWN, nullptr},
        };
        HWND window = MakeWindow();
        std::shared_ptr<Event> event = CreateEvent(false);
        for (const Source& source : sources) {
            SCOPED_TRACE(source.name);
            Pump();
            received.clear();
            const std::uint64_t pumps = FullPumpsForTesting();
            for (int period = 0; period < quietWaits; ++period) {
                ASSERT_NE(ArmOneShotTimer(periodMs, 1, event), 0u);
                ASSERT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Event);
            }
            EXPECT_EQ(FullPumpsForTesting(), pumps) << "nothing woke the quiet waits";

            // A wake-up lost to the skipped pump would sleep out this far-off
            // due time before the look that finds the message.
            ASSERT_NE(ArmOneShotTimer(15000, 1, event), 0u);
            std::thread sender;
            if (source.sendFromThread)
                sender = std::thread([&source, window] {
                    Sleep(30);
                    source.sendFromThread(window);
                });
            else
                ASSERT_TRUE(PushKeyDownFromSdlTimerForTesting(window, VK_SPACE, 30));
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Message);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            if (sender.joinable()) sender.join();
            Pump();
            EXPECT_EQ(ReceivedOf(source.message).size(), 1u);
            event->SetAt(0);
        }
    }
};

// Without a display a paced wait that nothing woke skips SDL's pump; what
// comes while it sleeps still ends the wait at once and is dispatched.
TEST_F(PacedWaitTest, WhatComesDuringAWaitThatSkipsThePumpEndsItAndIsDispatched) {
    ExpectWhatComesAfterQuietWaitsEndsTheWait(1, 10);
}

// Once a paced wait has been quiet for longer than a quarter second its looks
// no longer ask SDL's queue either: what comes then still ends the wait.
TEST_F(PacedWaitTest, WhatComesAfterAQuietStretchOfPacedWaitsEndsTheWaitAndIsDispatched) {
    ExpectWhatComesAfterQuietWaitsEndsTheWait(8, 50);
}

// The termination signals, unless the test run was started with one ignored
// (nohup ignores SIGHUP): such a signal never comes to the program at all.
std::vector<int> TerminationSignalsThatCome() {
    std::vector<int> signals;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current{};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            signals.push_back(signalNumber);
    }
    return signals;
}

// A termination signal (a logout's SIGTERM, Ctrl+C's SIGINT, a closed
// terminal's SIGHUP) is the engine's to catch, display or not, so no look
// pumps SDL's events just in case one came: a quiet paced wait far longer
// than a frame pumps nothing, and the signal, from another thread, still
// ends a long wait at once and comes as the session's end (WM_ENDSESSION),
// never as the close, which asks; a second one comes again.
TEST_F(MessageQueueTest, ATerminationSignalEndsAWaitThatSkipsThePumpAndIsHeardAsTheSessionsEnd) {
    ASSERT_FALSE(HasDisplay());
    ASSERT_TRUE(StartSdl());
    ASSERT_FALSE(SignalsWaitForPump()) << "the signals would be SDL's (or end the test run)";
    std::shared_ptr<Event> event = CreateEvent(false);
    for (const int signalNumber : TerminationSignalsThatCome()) {
        SCOPED_TRACE(signalNumber);
        ResetSessionEndForTesting();
        MakeWindow();
        Pump();
        received.clear();
        for (unsigned nth = 1; nth <= 2; ++nth) {
            SCOPED_TRACE(nth);
            const std::uint64_t pumps = FullPumpsForTesting();
            ASSERT_NE(ArmOneShotTimer(400, 1, event), 0u);
            ASSERT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Event);
            EXPECT_EQ(FullPumpsForTesting(), pumps) << "nothing woke the quiet wait";

            // A signal lost to the skipped pump would sleep out this far-off
            // due time before any look found it.
            ASSERT_NE(ArmOneShotTimer(15000, 1, event), 0u);
            std::thread sender([signalNumber] {
                Sleep(30);
                kill(getpid(), signalNumber);
            });
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Message);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            sender.join();
            Pump();
            const std::vector<Received> ends = ReceivedOf(WM_ENDSESSION);
            ASSERT_EQ(ends.size(), nth);
            EXPECT_EQ(ends.back().wParam, 1u);
            EXPECT_TRUE(ReceivedOf(WM_CLOSE).empty()) << "a signal never asks through the close";
            EXPECT_TRUE(IsSessionEnding());
            EXPECT_EQ(SessionEndRequests(), nth);
            event->SetAt(0);
        }
    }
}

// Without a window (before the main window is made) the session's end is
// the thread's quit; the window's close button stays the close, which asks.
TEST_F(MessageQueueTest, TheSessionsEndWithoutAWindowIsTheQuitAndTheCloseButtonStaysTheClose) {
    const std::vector<int> signals = TerminationSignalsThatCome();
    ASSERT_FALSE(signals.empty());
    ASSERT_TRUE(StartSdl());
    ASSERT_EQ(GetMainWindow(), nullptr);
    kill(getpid(), signals.front());
    std::shared_ptr<Event> never = CreateEvent(false);
    EXPECT_EQ(MsgWaitForMultipleObjects(*never, 10000, QS_ALLEVENTS), WaitResult::Message);
    Message message;
    ASSERT_TRUE(PeekMessage(message, nullptr, true));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_TRUE(IsSessionEnding());
    ResetSessionEndForTesting();

    HWND window = MakeWindow();
    Pump();
    received.clear();
    PushWindowEventForTesting(window, WindowEventForTesting::Close);
    Pump();
    EXPECT_EQ(ReceivedOf(WM_CLOSE).size(), 1u);
    EXPECT_TRUE(ReceivedOf(WM_ENDSESSION).empty());
    EXPECT_FALSE(IsSessionEnding());
}

TEST_F(MessageQueueTest, AnEventSetFromAnotherThreadEndsTheWait) {
    MakeWindow();
    std::shared_ptr<Event> event = CreateEvent(false);
    std::thread setter([event] {
        Sleep(30);
        event->Set();
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(*event, 20000, QS_ALLEVENTS), WaitResult::Event);
    setter.join();
}

}  // namespace

namespace {

// The user's resize is heard after the fact: WM_SIZING with the edge and
// the new window rectangle; a rectangle the procedure changed is applied
// (a snap); then WM_SIZE and WM_EXITSIZEMOVE. The window's own resizes are
// no sizing.
TEST_F(MessageQueueTest, AUsersResizeIsReportedAsSizingAndASnapIsApplied) {
    struct Row {
        const char* what;
        std::int32_t width, height;
        WPARAM edge;
    };
    const Row rows[] = {{"wider", 700, 480, WMSZ_RIGHT},
                        {"taller", 640, 500, WMSZ_BOTTOM},
                        {"both", 700, 500, WMSZ_BOTTOMRIGHT}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<WPARAM> edges;
        std::vector<WindowRect> proposed;
        HWND window = CreateNativeWindow("sizing", WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480,
                                         [&](HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
                                             if (message == WM_SIZING) {
                                                 auto* rect = reinterpret_cast<WindowRect*>(lParam);
                                                 edges.push_back(wParam);
                                                 proposed.push_back(*rect);
                                                 rect->right = rect->left + 320;  // the snap
                                                 rect->bottom = rect->top + 180;
                                                 return LRESULT{1};
                                             }
                                             return DefWindowProc(w, message, wParam, lParam);
                                         });
        Pump();
        PushWindowEventForTesting(window, WindowEventForTesting::Resized, row.width, row.height);
        std::vector<Message> taken = Pump();
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(edges[0], row.edge);
        EXPECT_EQ(proposed[0].right - proposed[0].left, row.width);
        EXPECT_EQ(proposed[0].bottom - proposed[0].top, row.height);
        WindowRect client;
        ASSERT_TRUE(GetWindowRect(window, &client));
        EXPECT_EQ(client.right - client.left, 320);
        EXPECT_EQ(client.bottom - client.top, 180);
        std::vector<UINT> messages;
        for (const Message& message : taken) messages.push_back(message.message);
        const auto size = std::find(messages.begin(), messages.end(), WM_SIZE);
        ASSERT_NE(size, messages.end());
        EXPECT_NE(std::find(size, messages.end(), WM_EXITSIZEMOVE), messages.end());
        // The window's own resize: no sizing.
        SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE);
        Pump();
        EXPECT_EQ(edges.size(), 1u);
        DestroyWindow(window);
    }
}

}  // namespace
