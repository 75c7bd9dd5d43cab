// Painting: an invalid area per window, WM_PAINT only when nothing else
// waits, once per window until something validates the area.
#include <gtest/gtest.h>

#include "platform/window/window_paint.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace window_test;

using PaintTest = WindowTest;

// Drives a window's invalid area through invalidation, painting and validation, and checks what
// each step leaves behind. Each test pumps right after making its window, so messages left from
// its creation cannot be mistaken for the ones under test. From there the area is cleared by
// dispatching WM_PAINT to the fixture's procedure, by BeginPaint or by UpdateWindow, or it is only
// peeked at and stays invalid.
TEST_F(PaintTest, PaintComesAfterEverythingElseAndOnceForManyInvalidations) {
    HWND window = MakeWindow();
    Pump();
    const WindowRect first{10, 10, 20, 20};
    const WindowRect second{100, 50, 110, 60};
    InvalidateRect(window, &first, false);
    PostMessage(window, 0x400, 0, 0);
    InvalidateRect(window, &second, true);
    PostMessage(window, 0x401, 0, 0);
    const std::vector<Message> taken = Pump();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].message, 0x400u);
    EXPECT_EQ(taken[1].message, 0x401u);
    EXPECT_EQ(taken[2].message, WM_PAINT);
    EXPECT_FALSE(GetUpdateRect(window, nullptr)) << "the default procedure validates";
}

TEST_F(PaintTest, BeginPaintHandsOutTheBoundingAreaAndValidatesIt) {
    HWND window = MakeWindow();
    Pump();
    const WindowRect first{10, 10, 20, 20};
    const WindowRect second{100, 50, 110, 60};
    const WindowRect outside{-50, -50, 5, 5000};
    InvalidateRect(window, &first, false);
    InvalidateRect(window, &second, false);
    InvalidateRect(window, &outside, false);
    PAINTSTRUCT paint;
    ASSERT_NE(BeginPaint(window, &paint), nullptr);
    // The three areas together span -50,-50 to 110,5000; cut to the 640x480 client area that
    // leaves 0,0 to 110,480.
    EXPECT_EQ(paint.rcPaint.left, 0);
    EXPECT_EQ(paint.rcPaint.top, 0);
    EXPECT_EQ(paint.rcPaint.right, 110);
    EXPECT_EQ(paint.rcPaint.bottom, 480) << "clipped to the client area";
    EndPaint(window, &paint);
    Message message;
    EXPECT_FALSE(PeekMessage(message, nullptr, false));
}

TEST_F(PaintTest, AnExposedWindowRepaintsItsWholeClientArea) {
    HWND window = MakeWindow(WS_VISIBLE | WS_CAPTION, 320, 200);
    Pump();
    PushWindowEventForTesting(window, WindowEventForTesting::Exposed);
    Message message;
    // Peeking without removing dispatches nothing, so the area is still invalid when GetUpdateRect
    // reads it below.
    ASSERT_TRUE(PeekMessage(message, nullptr, false));
    EXPECT_EQ(message.message, WM_PAINT);
    WindowRect area;
    ASSERT_TRUE(GetUpdateRect(window, &area));
    EXPECT_EQ(area.right, 320);
    EXPECT_EQ(area.bottom, 200);
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceOnlyWhenSomethingIsInvalid) {
    HWND window = MakeWindow();
    Pump();
    // Drops what creation and the pump recorded, so the list holds only what UpdateWindow sends.
    received.clear();
    UpdateWindow(window);
    EXPECT_TRUE(received.empty());
    InvalidateRect(window, nullptr, false);
    UpdateWindow(window);
    EXPECT_EQ(ReceivedMessages(), std::vector<UINT>{WM_PAINT});
}

// The wait wakes for painting as for any other message.
TEST_F(PaintTest, TheWaitWakesForPaint) {
    HWND window = MakeWindow();
    Pump();
    InvalidateRect(window, nullptr, false);
    // Nothing sets this event, so only the pending paint can end the wait with Message.
    Event event(false);
    EXPECT_EQ(MsgWaitForMultipleObjects(event, 1000, QS_ALLEVENTS), WaitResult::Message);
}

}  // namespace
