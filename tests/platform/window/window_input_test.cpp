// Input as the pump turns it into messages: the virtual-key table by
// keyboard type, characters, pointer messages with their extra information,
// the capture and the asynchronous key state.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/window/window_geometry.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace window_test;

// SDL's scancodes are the USB keyboard usage numbers.
namespace usb {
// Feeds made-up key, text, pointer and window events to the message pump and checks the messages,
// the key state and the cursor state that come out. A typical test makes a window, pumps and
// clears what creation left in received, pushes its events, pumps again and compares. The key
// table tests need no window: they set a keyboard type or a layout and ask for the virtual key of
// a scancode directly. Type, layout and function key count come from test hooks, environment
// variables or the driver, so a test sets the one it depends on before it asks.
constexpr int A = 4, Q = 20, Y = 28, Z = 29, Digit1 = 30, Return = 40, Escape = 41, Minus = 45, Equals = 46,
              LeftBracket = 47, RightBracket = 48, Backslash = 49, NonUsHash = 50, Semicolon = 51,
              Apostrophe = 52, Grave = 53, Comma = 54, Period = 55, Slash = 56, F1 = 58, F12 = 69, Pause = 72,
              Insert = 73, Home = 74, PageUp = 75, Delete = 76, End = 77, PageDown = 78, Right = 79, Left = 80,
              Down = 81, Up = 82, NumLock = 83, KpDivide = 84, KpMultiply = 85, KpMinus = 86, KpPlus = 87,
              KpEnter = 88, Kp1 = 89, Kp2 = 90, Kp5 = 93, Kp9 = 97, Kp0 = 98, KpPeriod = 99, NonUsBackslash = 100,
              Application = 101, KpEquals = 103, F13 = 104, F24 = 115, Mute = 127, KpComma = 133,
              International1 = 135, International3 = 137, LeftCtrl = 224, LeftShift = 225, RightAlt = 230,
              LeftGui = 227, RightGui = 231;
}  // namespace usb

// One key and the virtual key expected for it under two keyboard types, where 0 means that the key
// has none. The name becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct KeyRow {
    const char* name;
    int scancode;
    std::uint8_t standard;  // keyboard type 4
    std::uint8_t japanese;  // keyboard type 7
};

// gtest finds this by its argument type and prints the name in failures instead of the raw bytes
// of the row.
void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }

class VirtualKeyTableTest : public WindowTest, public ::testing::WithParamInterface<KeyRow> {};

// The type is set before each lookup because the same scancode can answer differently: Equals
// gives 187 under type 4 and 222 under type 7.
TEST_P(VirtualKeyTableTest, GivesTheKeyOfEachTypeByPosition) {
    SetKeyboardTypeForTesting(4);
    EXPECT_EQ(VirtualKeyFromScancode(GetParam().scancode), GetParam().standard);
    SetKeyboardTypeForTesting(7);
    EXPECT_EQ(VirtualKeyFromScancode(GetParam().scancode), GetParam().japanese);
}

// Where the two columns differ, the same position carries another key on a Japanese keyboard;
// Grave has no virtual key there at all. Some pairs share an answer, such as Return with
// KeypadEnter and Backslash with NonUsHash. The keypad digits are those of NumLock on, the
// lookup's answer when no second argument is given. OutOfRange asks far beyond the known scancodes
// and must get 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTableTest,
    ::testing::Values(
        KeyRow{"A", usb::A, 'A', 'A'}, KeyRow{"Z", usb::Z, 'Z', 'Z'}, KeyRow{"Digit1", usb::Digit1, '1', '1'},
        KeyRow{"Return", usb::Return, 13, 13}, KeyRow{"KeypadEnter", usb::KpEnter, 13, 13},
        KeyRow{"Escape", usb::Escape, 27, 27}, KeyRow{"Pause", usb::Pause, 19, 19},
        KeyRow{"PageUp", usb::PageUp, 33, 33}, KeyRow{"PageDown", usb::PageDown, 34, 34},
        KeyRow{"End", usb::End, 35, 35}, KeyRow{"Home", usb::Home, 36, 36}, KeyRow{"Left", usb::Left, 37, 37},
        KeyRow{"Up", usb::Up, 38, 38}, KeyRow{"Right", usb::Right, 39, 39}, KeyRow{"Down", usb::Down, 40, 40},
        KeyRow{"Insert", usb::Insert, 45, 45}, KeyRow{"Delete", usb::Delete, 46, 46},
        KeyRow{"LeftGui", usb::LeftGui, 91, 91}, KeyRow{"RightGui", usb::RightGui, 92, 92},
        KeyRow{"Application", usb::Application, 93, 93}, KeyRow{"Keypad1", usb::Kp1, 97, 97},
        KeyRow{"Keypad0", usb::Kp0, 96, 96}, KeyRow{"KeypadMultiply", usb::KpMultiply, 106, 106},
        KeyRow{"KeypadPlus", usb::KpPlus, 107, 107}, KeyRow{"KeypadComma", usb::KpComma, 108, 108},
        KeyRow{"KeypadMinus", usb::KpMinus, 109, 109}, KeyRow{"KeypadPeriod", usb::KpPeriod, 110, 110},
        KeyRow{"KeypadDivide", usb::KpDivide, 111, 111}, KeyRow{"KeypadEquals", usb::KpEquals, 146, 146},
        KeyRow{"F1", usb::F1, 112, 112}, KeyRow{"F12", usb::F12, 123, 123}, KeyRow{"F13", usb::F13, 124, 124},
        KeyRow{"F24", usb::F24, 135, 135}, KeyRow{"NumLock", usb::NumLock, 144, 144},
        KeyRow{"LeftShift", usb::LeftShift, 160, 160}, KeyRow{"LeftCtrl", usb::LeftCtrl, 162, 162},
        KeyRow{"RightAlt", usb::RightAlt, 165, 165}, KeyRow{"Minus", usb::Minus, 189, 189},
        KeyRow{"Equals", usb::Equals, 187, 222}, KeyRow{"LeftBracket", usb::LeftBracket, 219, 192},
        KeyRow{"RightBracket", usb::RightBracket, 221, 219}, KeyRow{"Backslash", usb::Backslash, 220, 221},
        KeyRow{"NonUsHash", usb::NonUsHash, 220, 221}, KeyRow{"Semicolon", usb::Semicolon, 186, 187},
        KeyRow{"Apostrophe", usb::Apostrophe, 222, 186}, KeyRow{"Grave", usb::Grave, 192, 0},
        KeyRow{"Comma", usb::Comma, 188, 188}, KeyRow{"Period", usb::Period, 190, 190},
        KeyRow{"Slash", usb::Slash, 191, 191}, KeyRow{"NonUsBackslash", usb::NonUsBackslash, 226, 226},
        KeyRow{"International1", usb::International1, 226, 226},
        KeyRow{"International3", usb::International3, 220, 220}, KeyRow{"Mute", usb::Mute, 0, 0},
        KeyRow{"OutOfRange", 100000, 0, 0}),
    [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, TheKeypadFollowsNumLock) {
    // Keypad 0 to 9 and then the period; the two lists below follow the same order, so an entry
    // added to one belongs in the others too. Digits without a name of their own are counted from
    // Kp1.
    const int keys[] = {usb::Kp0, usb::Kp1, usb::Kp2, usb::Kp1 + 2, usb::Kp1 + 3, usb::Kp5,
                        usb::Kp1 + 5, usb::Kp1 + 6, usb::Kp1 + 7, usb::Kp9, usb::KpPeriod};
    // The navigation keys printed on the keypad: Kp1 is 35 here, the same as End in the table
    // above, and 97 with NumLock on.
    const std::uint8_t numLockOff[] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33, 46};
    const std::uint8_t numLockOn[] = {96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 110};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(VirtualKeyFromScancode(keys[i], false), numLockOff[i]) << i;
        EXPECT_EQ(VirtualKeyFromScancode(keys[i], true), numLockOn[i]) << i;
    }
}

// A layout whose key at the US "Q" types "a" and at the US "A" types "q"
// (AZERTY), and whose key at "Y" types a digit.
int AzertyLike(int scancode) {
    if (scancode == usb::Q) return 'a';
    if (scancode == usb::A) return 'q';
    if (scancode == usb::Y) return '9';
    if (scancode == usb::Minus) return '-';
    // A '^' here must not pass for a Japanese layout, which the tests recognise with '@' at this
    // key; the type asked for below stays 4.
    if (scancode == usb::LeftBracket) return '^';
    // A key that this layout leaves out types nothing.
    return 0;
}

TEST_F(WindowTest, LettersFollowTheLayoutElseTheirPosition) {
    SetKeyLayoutForTesting(&AzertyLike);
    EXPECT_EQ(VirtualKeyFromScancode(usb::Q), 'A');
    EXPECT_EQ(VirtualKeyFromScancode(usb::A), 'Q');
    // The layout types '9' here, which is not a letter, so the position decides.
    EXPECT_EQ(VirtualKeyFromScancode(usb::Y), 'Y');
    EXPECT_EQ(GetKeyboardType(0), 4);
    EXPECT_EQ(VkKeyScanA('a'), 'A');
    // The 0x100 says that Shift is needed: the capital and the small letter share a key, and the
    // small one above answers without it.
    EXPECT_EQ(VkKeyScanA('Q'), 'Q' | 0x100);
    // No key of this layout types '~'.
    EXPECT_EQ(VkKeyScanA('~'), -1);
}

TEST_F(WindowTest, AJapaneseLayoutIsKeyboardTypeSeven) {
    SetKeyLayoutForTesting([](int scancode) {
        if (scancode == usb::LeftBracket) return static_cast<int>('@');
        if (scancode == usb::Minus) return static_cast<int>('-');
        return 0;
    });
    EXPECT_EQ(GetKeyboardType(0), 7);
    EXPECT_EQ(GetKeyboardType(2), 12);
    // The same answer as the type 7 column gives for LeftBracket: the type found from the layout
    // selects the column.
    EXPECT_EQ(VirtualKeyFromScancode(usb::LeftBracket), 192);
    EXPECT_EQ(VkKeyScanA('-'), 189);
    // An empty function takes the test layout away, and the driver's own layout answers again.
    SetKeyLayoutForTesting({});
    EXPECT_EQ(GetKeyboardType(0), 4) << "SDL's dummy driver has the US layout";
    EXPECT_EQ(VkKeyScanA('-'), 189);
}

TEST_F(WindowTest, TheKeyboardTypeAndFunctionKeysCanBeSetForEveryType) {
    // Types 1 to 7 and key counts 0 to 24 are taken as given. Anything else falls back to type 4
    // or to 12 keys, each setting on its own: "8" with "25" gives 4 and 12, while "3" with "-1"
    // keeps the 3.
    const struct {
        const char* typeSetting;
        const char* keysSetting;
        int type;
        int keys;
    } cases[] = {{"1", "0", 1, 0},   {"5", "5", 5, 5},     {"6", "24", 6, 24}, {"7", "12", 7, 12},
                 {"8", "25", 4, 12}, {"0", "x", 4, 12},    {"3", "-1", 3, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typeSetting) + "/" + c.keysSetting);
        // The last argument lets a row overwrite the one before. The new values must show at once,
        // so GetKeyboardType cannot keep an answer from an earlier row.
        setenv("ENGINE_KEYBOARD_TYPE", c.typeSetting, 1);
        setenv("ENGINE_FUNCTION_KEYS", c.keysSetting, 1);
        EXPECT_EQ(GetKeyboardType(0), c.type);
        EXPECT_EQ(GetKeyboardType(2), c.keys);
    }
    // The test hooks come before the settings.
    SetKeyboardTypeForTesting(2);
    SetFunctionKeyCountForTesting(5);
    EXPECT_EQ(GetKeyboardType(0), 2);
    EXPECT_EQ(GetKeyboardType(2), 5);
    // A count of -1 takes the hook away; 0 could not serve for that, being a valid count.
    SetFunctionKeyCountForTesting(-1);
    // The environment belongs to the whole process, so the settings would otherwise reach later
    // tests.
    unsetenv("ENGINE_KEYBOARD_TYPE");
    unsetenv("ENGINE_FUNCTION_KEYS");
    EXPECT_EQ(GetKeyboardType(2), 12);
}

// One key press and the WM_CHAR values it must lead to, in order. Text outside ASCII gives one
// value for each byte of its code page 932 form, not one for each character.
struct TypedCase {
    const char* name;
    std::uint8_t key;
    std::uint8_t modifiers;
    const char* text;  // UTF-8 that the key typed; null for none
    std::vector<WPARAM> characters;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TranslateMessageTest : public WindowTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TranslateMessageTest, PostsTheCharactersAKeyTyped) {
    HWND window = MakeWindow();
    Pump();
    // The text goes between press and release. Keys such as Enter push no text, so their character
    // has to come from the key itself.
    ASSERT_TRUE(PushKeyEventForTesting(window, GetParam().key, true, GetParam().modifiers));
    if (GetParam().text) {
        ASSERT_TRUE(PushTextEventForTesting(window, GetParam().text));
    }
    PushKeyEventForTesting(window, GetParam().key, false, GetParam().modifiers);
    std::vector<WPARAM> characters;
    Message message;
    // Reads the queue itself instead of using Pump, to see each message before it is dispatched.
    // TranslateMessage posts the characters, so a WM_CHAR turns up in a later round of this same
    // loop; the true removes what was read, without which the loop would not end.
    while (PeekMessage(message, nullptr, true)) {
        if (message.message == WM_CHAR) {
            characters.push_back(message.wParam);
            EXPECT_EQ(message.window, window);
        }
        TranslateMessage(message);
    }
    EXPECT_EQ(characters, GetParam().characters);
}

// Hiragana is one character of three UTF-8 bytes that becomes the two bytes 0x82 0xA0 and so two
// messages. NotInCp932 has no form in that code page and must give nothing, not a substitute
// character. Enter and Escape give 0x0D and 0x1B without any text.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateMessageTest,
    ::testing::Values(TypedCase{"LowerA", 'A', 0, "a", {0x61}}, TypedCase{"ShiftA", 'A', FSHIFT, "A", {0x41}},
                      TypedCase{"Enter", VK_RETURN, 0, nullptr, {0x0D}},
                      TypedCase{"Escape", VK_ESCAPE, 0, nullptr, {0x1B}},
                      TypedCase{"Hiragana", 'A', 0, "\xE3\x81\x82", {0x82, 0xA0}},
                      TypedCase{"NotInCp932", 'A', 0, "\xF0\x9F\x98\x80", {}},
                      TypedCase{"TypesNothing", VK_F10 - 1, 0, nullptr, {}}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

// Pointer messages carry client coordinates; a move over the client area is
// preceded by WM_SETCURSOR; a finger's events carry the touch signature.
TEST_F(WindowTest, PointerEventsBecomeClientMessages) {
    HWND window = MakeWindow(WS_VISIBLE | WS_CAPTION, 320, 240);
    SetMenuStripHeight(window, 20);
    Pump();
    // Drops what creation and the strip sent, so the comparison below sees just the pushed events.
    received.clear();
    // Pushed positions count from the window's top, strip included: y 45 arrives as 45 - 20 = 25.
    PushPointerMoveForTesting(window, 30, 45);
    PushPointerMoveForTesting(window, 30, 10);  // over the strip: the UI's
    // The last argument marks the event as a finger's; the right button below leaves it out and
    // must carry no extra information.
    PushButtonEventForTesting(window, 0, true, 30, 45, 1, true);
    PushButtonEventForTesting(window, 0, false, 30, 45, 1, true);
    // Pushed as a second click and never released, so the wheel message after it still reports the
    // right button as held.
    PushButtonEventForTesting(window, 1, true, 31, 46, 2);
    PushWheelEventForTesting(window, -2, 31, 46);
    Pump();
    const std::vector<UINT> expected{WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                     WM_RBUTTONDOWN, WM_MOUSEWHEEL};
    std::vector<UINT> messages;
    // Size and paint messages may fall in between at times this test does not set, so they are
    // left out of the comparison.
    for (const Received& r : received)
        if (r.message != WM_SIZE && r.message != WM_PAINT) messages.push_back(r.message);
    ASSERT_EQ(messages, expected);
    const Received setCursor = ReceivedOf(WM_SETCURSOR)[0];
    EXPECT_EQ(setCursor.wParam, reinterpret_cast<WPARAM>(window));
    EXPECT_EQ(setCursor.lParam, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(ReceivedOf(WM_MOUSEMOVE)[0].lParam, MakeLParam(30, 25));
    const Received down = ReceivedOf(WM_LBUTTONDOWN)[0];
    EXPECT_EQ(down.wParam, MK_LBUTTON);
    EXPECT_EQ(down.extraInfo, kTouchExtraInfo);
    // The button state is the one after the event, so a release no longer counts its own button.
    EXPECT_EQ(ReceivedOf(WM_LBUTTONUP)[0].wParam, 0u);
    const Received right = ReceivedOf(WM_RBUTTONDOWN)[0];
    EXPECT_EQ(right.extraInfo, 0u);
    EXPECT_EQ(right.wParam, MK_RBUTTON) << "a window without CS_DBLCLKS gets no double click";
    const Received wheel = ReceivedOf(WM_MOUSEWHEEL)[0];
    // Two notches towards the user at 120 each.
    EXPECT_EQ(SignedHiWord(wheel.wParam), -240);
    EXPECT_EQ(LoWord(wheel.wParam), MK_RBUTTON);
    // Unlike the other pointer messages the wheel carries screen coordinates. The client point is
    // 31, 46 - 20 = 26, converted from there.
    WindowPoint screen{31, 26};
    ClientToScreen(window, &screen);
    EXPECT_EQ(wheel.lParam, MakeLParam(screen.x, screen.y));
    WindowPoint pointer;
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, screen.x) << "the last position a pointer event gave";
}

// Separate from received because this window has a class and a procedure of its own.
std::vector<std::pair<UINT, LPARAM>> g_doubleClickMessages;

// The message numbers from WM_LBUTTONDOWN to WM_MBUTTONDBLCLK are consecutive and take in press,
// release and double click of the left, right and middle buttons, so two comparisons are enough.
LRESULT DoubleClickProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) g_doubleClickMessages.emplace_back(message, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(WindowTest, AClassWithDoubleClicksGetsThemOnEvenClickCounts) {
    WNDCLASSEXA windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &DoubleClickProcedure;
    windowClass.lpszClassName = "DoubleClicks";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "DoubleClicks", "", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                  nullptr);
    Remember(window);
    g_doubleClickMessages.clear();
    // Counts 1 and 3 give a plain press, 2 and 4 a double click in place of the press. The
    // releases are the same for all four. Button 2 is the middle one.
    for (int clicks : {1, 2, 3, 4}) {
        PushButtonEventForTesting(window, 2, true, 5, 5, clicks);
        PushButtonEventForTesting(window, 2, false, 5, 5, clicks);
    }
    Pump();
    std::vector<UINT> messages;
    for (const auto& [message, lParam] : g_doubleClickMessages) messages.push_back(message);
    EXPECT_EQ(messages, (std::vector<UINT>{WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONUP,
                                           WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONUP}));
}

TEST_F(WindowTest, ReleasingTheCaptureTellsItsWindowBeforeItReturns) {
    HWND window = MakeWindow();
    HWND other = MakeWindow();
    Pump();
    received.clear();
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(SetCapture(window), window);
    EXPECT_TRUE(received.empty()) << "capturing twice sends nothing";
    // The window that loses the capture is told, and lParam names the one that gets it. No Pump
    // comes before the checks, so the message must be sent inside the call and not posted.
    EXPECT_EQ(SetCapture(other), window);
    ASSERT_EQ(ReceivedMessages(), std::vector<UINT>{WM_CAPTURECHANGED});
    EXPECT_EQ(received[0].window, window);
    EXPECT_EQ(received[0].lParam, reinterpret_cast<LPARAM>(other));
    EXPECT_TRUE(ReleaseCapture());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].window, other);
    // After a release there is no new owner to name, so lParam is 0.
    EXPECT_EQ(received[1].lParam, 0);
    // Nothing is captured any more, so there is nothing to release.
    EXPECT_FALSE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
}

// A window's input services hear when a dialog or a box disables it (to drop
// what came for it before): WM_ENABLE at each change, not when nothing
// changes.
TEST_F(WindowTest, EnablingOrDisablingAWindowTellsItOfEachChange) {
    HWND window = MakeWindow();
    Pump();
    received.clear();
    // The answer tells whether the window was disabled before the call, so the first one is false
    // although it did disable the window.
    EXPECT_FALSE(EnableWindow(window, false));
    EXPECT_TRUE(EnableWindow(window, false));
    EXPECT_TRUE(EnableWindow(window, true));
    EXPECT_FALSE(EnableWindow(window, true));
    // Four calls but two changes: the second and the fourth call find the window already as asked.
    ASSERT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_ENABLE, WM_ENABLE}));
    EXPECT_EQ(received[0].wParam, 0u);
    EXPECT_EQ(received[1].wParam, 1u);
}

// While captured, a release outside the client area still comes, in client
// coordinates that may be negative; without the capture it does not.
TEST_F(WindowTest, TheCaptureBringsEventsFromOutsideTheClientArea) {
    HWND window = MakeWindow(WS_VISIBLE, 100, 100);
    Pump();
    received.clear();
    // x 150 is beyond the client width of 100, and nothing is captured yet.
    PushButtonEventForTesting(window, 0, false, 150, 50);
    Pump();
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONUP).empty());
    SetCapture(window);
    PushButtonEventForTesting(window, 0, false, 150, -5);
    Pump();
    ASSERT_EQ(ReceivedOf(WM_LBUTTONUP).size(), 1u);
    // The -5 is packed into 16 bits as 0xFFFB, so a reader must take the halves of lParam as
    // signed.
    EXPECT_EQ(ReceivedOf(WM_LBUTTONUP)[0].lParam, MakeLParam(150, -5));
}

TEST_F(WindowTest, LosingTheFocusReleasesKeysButtonsAndTheCapture) {
    HWND window = MakeWindow();
    PushKeyEventForTesting(window, 'K', true);
    PushButtonEventForTesting(window, 0, true, 5, 5);
    Pump();
    // Captured after the Pump, so the press above is handled without a capture and the focus loss
    // finds one to end.
    SetCapture(window);
    // Bit 0x8000 means held now; the mask leaves out the low bit, which tells of a press since the
    // last question.
    EXPECT_EQ(GetAsyncKeyState('K') & 0x8000, 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0x8000);
    received.clear();
    PushWindowEventForTesting(window, WindowEventForTesting::FocusLost);
    Pump();
    EXPECT_EQ(GetAsyncKeyState('K') & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // The key and the button are let go in the key state alone: no WM_KEYUP or WM_LBUTTONUP
    // reaches the window. Code that waits for a release message has to watch for the lost capture
    // too.
    EXPECT_EQ(ReceivedMessages(), std::vector<UINT>{WM_CAPTURECHANGED});
}

// The mouse buttons read as keys 1, 2 and 4, a click between two questions
// included.
TEST_F(WindowTest, MouseButtonsReadAsKeysOneTwoAndFour) {
    HWND window = MakeWindow();
    // The middle button stays down, while the right one is pressed and released before anyone
    // asks.
    PushButtonEventForTesting(window, 2, true, 5, 5);
    PushButtonEventForTesting(window, 1, true, 5, 5);
    PushButtonEventForTesting(window, 1, false, 5, 5);
    Pump();
    // 0x8000 for held and 1 for pressed since the last question. Asking uses up the low bit, so
    // the order of these lines matters: the same question next answers 0x8000.
    EXPECT_EQ(GetAsyncKeyState(VK_MBUTTON) & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_MBUTTON) & 0xFFFF, 0x8000);
    // No longer held, but the click in between is still reported, once.
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON) & 0xFFFF, 0x0001);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON) & 0xFFFF, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0xFFFF, 0);
}

// The cursor shows over the client area while a cursor is set and the
// display count is not negative.
TEST_F(WindowTest, TheCursorShowsWhileSetAndCountedIn) {
    HWND window = MakeWindow(WS_VISIBLE, 100, 100);
    // The pointer has to be over the client area first; otherwise the cursor could stay hidden for
    // that reason and the checks would prove nothing.
    PushPointerMoveForTesting(window, 10, 10);
    Pump();
    EXPECT_FALSE(IsCursorShownForTesting()) << "no cursor set";
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_TRUE(IsCursorShownForTesting());
    // The answer is the new display count, which starts at 0: hiding takes it to -1, showing
    // brings it back to 0, and 0 is enough to show the cursor.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_FALSE(IsCursorShownForTesting());
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_TRUE(IsCursorShownForTesting());
    // Hidden this time for want of a cursor, with the count still at 0; either condition alone is
    // enough to hide it.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_FALSE(IsCursorShownForTesting());
    EXPECT_EQ(LoadCursor(nullptr, 1), nullptr);
}

// Where the driver cannot move the pointer, SetCursorPos does nothing.
TEST_F(WindowTest, SetCursorPosDoesNothingWhereThePointerCannotBeMoved) {
    // A known start that differs from the target, so a position taken over in spite of the false
    // answer would show below.
    SetPointerPositionForTesting(3, 4);
    EXPECT_FALSE(SetCursorPos(100, 200));
    WindowPoint pointer;
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, 3);
    EXPECT_EQ(pointer.y, 4);
}

}  // namespace
