// Window classes, window longs and the window's geometry on SDL's dummy
// video driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/window_geometry.h"
#include "platform/window/window_paint.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace window_test;

// Registers window classes with recording procedures, creates windows from them and checks what
// the calls answer and which messages come through. The procedures log into globals because a
// window procedure is a plain function with no fixture to reach, so SetUp has to reset those logs
// before a test reads them. Messages sent directly are in a log as soon as the call returns, while
// size and move messages are read after a Pump. Tests that need no class of their own take a
// window from MakeWindow and read the base fixture's received list instead.
std::vector<UINT> g_classMessages;
// The answer to WM_NCCREATE: 1 lets creation go on, 0 makes CreateWindowExA give back null.
LRESULT g_nccreateAnswer = 1;

// Logs before it answers, so a refused WM_NCCREATE is in the log too. Other messages get the
// default answer.
LRESULT RecordingClassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_classMessages.push_back(message);
    if (message == WM_NCCREATE) return g_nccreateAnswer;
    return DefWindowProc(window, message, wParam, lParam);
}

// Kept apart from the class procedure's log, so a test can tell which of two procedures heard a
// message.
std::vector<UINT> g_replacementMessages;

// Passes on to DefWindowProc and not to the procedure it replaced, so the former one hears nothing
// unless a test calls it by hand.
LRESULT ReplacementProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_replacementMessages.push_back(message);
    return DefWindowProc(window, message, wParam, lParam);
}

// Stores the name pointer as given, so the string must outlive the record; the callers pass
// literals, or null to try a class without a name. With extraBytes at 8 a window has room for one
// pointer-sized long, at offset 0.
WNDCLASSEXA ClassRecord(const char* name, int extraBytes) {
    WNDCLASSEXA windowClass;
    windowClass.cbSize = 48;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &RecordingClassProcedure;
    windowClass.cbWndExtra = extraBytes;
    windowClass.lpszClassName = name;
    return windowClass;
}

// Puts the file's globals back to a known state before a test, since gtest builds a new fixture
// object for each test but the globals live on.
class WindowClassTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_classMessages.clear();
        g_replacementMessages.clear();
        g_nccreateAnswer = 1;
    }
    // Gives back whatever CreateWindowExA answered, without a check: null is the expected result
    // where the class is unknown or creation is refused.
    HWND MakeClassWindow(const char* className, DWORD style = WS_VISIBLE | WS_CAPTION) {
        HWND window = CreateWindowExA(0, className, "title", style, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                      nullptr);
        Remember(window);
        return window;
    }
};

TEST_F(WindowClassTest, CreationSendsNcCreateThenCreateThroughTheClassProcedure) {
    const WNDCLASSEXA windowClass = ClassRecord("Creation", 8);
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = MakeClassWindow("CREATION");  // names compare without regard to case
    ASSERT_NE(window, nullptr);
    // The whole log is compared, so a further message sent to the procedure during creation would
    // fail here. There is no Pump before it: both messages arrive inside CreateWindowExA.
    EXPECT_EQ(g_classMessages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(GetWindowLongPtr(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingClassProcedure));
    EXPECT_EQ(MakeClassWindow("NoSuchClass"), nullptr);

    // The class is still registered, so the null below comes from the procedure's answer and not
    // from a failed lookup.
    g_nccreateAnswer = 0;
    EXPECT_EQ(MakeClassWindow("Creation"), nullptr);
}

TEST_F(WindowClassTest, RegisteringANameTwiceKeepsTheFirst) {
    WNDCLASSEXA first = ClassRecord("Twice", 8);
    ASSERT_NE(RegisterClassExA(&first), 0);
    // Differs from the first in case, extra bytes and procedure, so a record that replaced the
    // first would show in the checks below.
    WNDCLASSEXA second = ClassRecord("twice", 16);
    second.lpfnWndProc = &ReplacementProcedure;
    EXPECT_EQ(RegisterClassExA(&second), 0);
    HWND window = MakeClassWindow("Twice");
    EXPECT_EQ(GetWindowLongPtr(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingClassProcedure));
    // Only the first record's one pointer-sized slot exists.
    EXPECT_EQ(SetWindowLongPtr(window, 8, 5), 0);
    // The 0 from the call above would also be the former value of a fresh slot, so this read is
    // what shows that 5 was not stored. Offset 8 plus 8 bytes ends at 16, which fits the second
    // record but not the first one's 8.
    EXPECT_EQ(GetWindowLongPtr(window, 8), 0);
    WNDCLASSEXA unnamed = ClassRecord(nullptr, 8);
    EXPECT_EQ(RegisterClassExA(&unnamed), 0);
}

TEST_F(WindowClassTest, WindowLongsKeepTheirValuesAndAnswerTheFormerOne) {
    const WNDCLASSEXA windowClass = ClassRecord("Longs", 8);
    RegisterClassExA(&windowClass);
    HWND window = MakeClassWindow("Longs");
    int object = 0;
    EXPECT_EQ(SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetWindowLongPtr(window, 0), reinterpret_cast<LONG_PTR>(&object));
    // Offset 4 is inside the 8 extra bytes, but a pointer there would end at 12.
    EXPECT_EQ(SetWindowLongPtr(window, 4, 1), 0) << "a slot must hold a whole pointer";
    EXPECT_EQ(SetWindowLongPtr(window, -8, 1), 0);
    EXPECT_EQ(SetWindowLongPtr(window, GWL_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtr(window, GWL_USERDATA), 77);
    EXPECT_EQ(SetWindowLongPtr(window, GWL_EXSTYLE, WS_EX_TOPMOST), 0);
    EXPECT_EQ(GetWindowLongPtr(window, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOPMOST));
    // Visibility is ShowWindow's: a style without WS_VISIBLE keeps the window shown.
    EXPECT_EQ(SetWindowLongPtr(window, GWL_STYLE, WS_CAPTION | WS_THICKFRAME),
              static_cast<LONG_PTR>(WS_VISIBLE | WS_CAPTION));
    // WS_THICKFRAME was taken over from the new style, and WS_VISIBLE stayed although the new
    // style lacked it.
    EXPECT_EQ(GetWindowLongPtr(window, GWL_STYLE), static_cast<LONG_PTR>(WS_VISIBLE | WS_CAPTION | WS_THICKFRAME));
    EXPECT_EQ(GetWindowLongPtr(nullptr, GWL_STYLE), 0);
}

// The new procedure gets every later message; the old one is still reached
// through CallWindowProc, and given back it gets them again.
TEST_F(WindowClassTest, AReplacedProcedureGetsEveryLaterMessage) {
    HWND window = MakeWindow();
    const LONG_PTR previous = SetWindowLongPtr(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ReplacementProcedure));
    ASSERT_NE(previous, 0);
    SendMessage(window, 0x400, 1, 2);
    EXPECT_EQ(g_replacementMessages, std::vector<UINT>{0x400});
    // The base fixture's procedure fills this list, so empty means that the former procedure did
    // not hear 0x400.
    EXPECT_TRUE(received.empty());
    // Runs the former procedure directly and leaves the replacement installed, which is why the
    // replacement's log still has one entry at the end.
    CallWindowProc(reinterpret_cast<WNDPROC>(previous), window, 0x401, 0, 0);
    EXPECT_EQ(ReceivedMessages(), std::vector<UINT>{0x401});
    SetWindowLongPtr(window, GWL_WNDPROC, previous);
    SendMessage(window, 0x402, 0, 0);
    EXPECT_EQ(ReceivedMessages(), (std::vector<UINT>{0x401, 0x402}));
    EXPECT_EQ(g_replacementMessages.size(), 1u);
}

TEST_F(WindowClassTest, TheDefaultProcedureAnswersAsWindowsDoes) {
    HWND window = MakeWindow();
    EXPECT_EQ(DefWindowProc(window, WM_NCCREATE, 0, 0), 1);
    EXPECT_EQ(DefWindowProc(window, WM_SETCURSOR, 0, 0), 0);
    EXPECT_EQ(DefWindowProc(window, WM_ERASEBKGND, 0, 0), 1);
    // Gives the window something to paint, so that the check after WM_PAINT can show that the
    // default answer cleared it.
    InvalidateRect(window, nullptr, false);
    EXPECT_EQ(DefWindowProc(window, WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(GetUpdateRect(window, nullptr));
}

// The strip for the menu bar is not client area: the client rectangle,
// the coordinate conversion and WM_SIZE leave it out.
TEST_F(WindowClassTest, TheMenuStripIsNotClientArea) {
    HWND window = MakeWindow(WS_VISIBLE | WS_CAPTION, 640, 480);
    Pump();
    WindowRect before;
    ASSERT_TRUE(GetWindowRect(window, &before));
    ASSERT_TRUE(SetMenuStripHeight(window, 20));
    WindowRect client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 460);
    WindowRect after;
    GetWindowRect(window, &after);
    // The strip is taken from inside the window: the outer height stays while the client height
    // drops from 480 to 460.
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    WindowPoint point{5, 6};
    ClientToScreen(window, &point);
    EXPECT_EQ(point.x, before.left + 5);
    // Client y 6 lies below the 20 high strip, so it is 26 from the window's top.
    EXPECT_EQ(point.y, before.top + 26);
    ScreenToClient(window, &point);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 6);
    Pump();
    const std::vector<Received> sizes = ReceivedOf(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // Creation may have brought a size of its own, so the last one counts.
    EXPECT_EQ(sizes.back().lParam, MakeLParam(640, 460));
}

TEST_F(WindowClassTest, SetWindowPosPlacesTheOuterRectangle) {
    HWND window = MakeWindow();
    ASSERT_TRUE(SetWindowPos(window, HWND_TOP, 50, 60, 400, 300, SWP_NOOWNERZORDER));
    WindowRect rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    // With both flags set the position 0, 0 and the size 100 by 100 are ignored.
    ASSERT_TRUE(SetWindowPos(window, HWND_TOP, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOSIZE));
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.right - rect.left, 400);
    Pump();
    const std::vector<Received> moves = ReceivedOf(WM_MOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().lParam, MakeLParam(50, 60));
    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_TOPMOST, static_cast<LONG_PTR>(WS_EX_TOPMOST));
    ASSERT_TRUE(SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// The answer is the earlier visibility, not success: the first SW_SHOW works and still answers
// false.
TEST_F(WindowClassTest, ShowWindowTellsTheFormerVisibility) {
    HWND window = MakeWindow(WS_CAPTION);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(WindowClassTest, TheTitleComesBackAsTheBytesGiven) {
    HWND window = MakeWindow();
    ASSERT_TRUE(SetWindowTextA(window, "ブライトケトル"));
    char buffer[64];
    // The length is counted in bytes, without the terminating null.
    EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), static_cast<int>(std::strlen("ブライトケトル")));
    EXPECT_STREQ(buffer, "ブライトケトル");
    // Cut at a character boundary: "ブ" is two bytes, so four bytes of room keep one character.
    EXPECT_EQ(GetWindowTextA(window, buffer, 4), 2);
    // One of the four bytes is for the terminating null. The three left hold one whole character
    // and half of the next, and the half is dropped.
    EXPECT_EQ(std::string(buffer), std::string("ブ"));
    EXPECT_EQ(GetWindowTextA(window, nullptr, 10), 0);
    SetWindowTextA(window, "");
    EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 0);
}

TEST_F(WindowClassTest, SystemMetricsSpanTheDisplays) {
    // Each rectangle is left, top, right, bottom. The virtual screen encloses both: from x -1280
    // to 1920 is 3200 wide, and from y 0 to 1124 is 1124 high, although the second display starts
    // at 100.
    SetDisplaysForTesting({{0, 0, 1920, 1080}, {-1280, 100, 0, 1124}});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1124);
    EXPECT_EQ(GetSystemMetrics(1234), 0);
    // The displays are not tied to this test's window, so they are taken away again here.
    SetDisplaysForTesting({});
}

}  // namespace
