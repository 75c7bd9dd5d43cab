// The drawn modal message box, forced under SDL's dummy driver and answered
// with injected keys and clicks: its answers, the nested loop that keeps
// timers, posted messages and paint going, close and quit requests, and the
// pixels the headless presenter shows.
#include "platform/message_boxes/modal_box.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fonts/font_service.h"
#include "platform/present/presenter.h"
#include "platform/message_boxes/sdl_message_box.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_message_box.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_paint.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/platform/window/window_test_support.h"

namespace modal_box_test {

using namespace window_test;
namespace theme = platform::ui_theme;

// The client size of the fixture's window. Layouts computed in the tests use the same size, and
// At() uses the width as its row length, so all of them must change together.
constexpr std::int32_t kWidth = 400;
constexpr std::int32_t kHeight = 300;

// Gives each test a visible window and a backend forced to draw its boxes. MessageBoxA blocks
// until the box is answered, so tests either queue the input beforehand or let a timer or window
// procedure inject it while the box's own loop runs.
class ModalBoxTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        SetMessageBoxBackend(std::make_unique<WindowMessageBoxBackend>(true));
        ClearRecordedMessageBoxes();
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, kWidth, kHeight);
        // Dispatches the messages that creating the window caused and then forgets them, so that
        // ReceivedOf() reports only what the test itself brings about.
        Pump();
        received.clear();
    }
    void TearDown() override {
        // Undoes SetUp in reverse, with the base class last, so the replaced backend and text face
        // do not leak into other tests.
        SetMessageBoxBackend(nullptr);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }

    // Only queues a press and a release; nothing acts on them until a box's loop or Pump() runs.
    void Key(std::uint8_t key, std::uint8_t modifiers = 0) {
        PushKeyEventForTesting(window, key, true, modifiers);
        PushKeyEventForTesting(window, key, false, modifiers);
    }

    // The buttons of a box of this request in this window.
    std::vector<WindowRect> ButtonRects(const MessageBoxRequest& request) {
        // Builds a throwaway element for its geometry alone, so clicks follow the real layout code
        // instead of fixed coordinates.
        return MessageBoxElement(request, kWidth, kHeight, 0).ButtonRects();
    }

    HWND window = nullptr;
};

// Halves round down: edges 10 and 21 give 15, which still lies inside the rectangle.
WindowPoint CentreOf(const WindowRect& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// One piece of input for a box. Key steps read the key and modifiers, the two button clicks read
// the button index counted from the left-hand one as 0, and the remaining kinds need neither.
struct Step {
    enum class Kind { Key, Click, ClickAndSlideOff, ClickOutside, CloseWindow };
    Kind kind;
    std::uint8_t key = 0;
    std::uint8_t modifiers = 0;
    std::size_t button = 0;
};

Step KeyStep(std::uint8_t key, std::uint8_t modifiers = 0) { return {Step::Kind::Key, key, modifiers, 0}; }
Step ClickStep(std::size_t button) { return {Step::Kind::Click, 0, 0, button}; }
Step SlideOffStep(std::size_t button) { return {Step::Kind::ClickAndSlideOff, 0, 0, button}; }
Step OutsideStep() { return {Step::Kind::ClickOutside, 0, 0, 0}; }

// One row of the table: the MB_ flags passed to MessageBoxA, the input queued before the box
// opens, and the ID it must return. The last step has to give an answer, or the call would keep
// waiting.
struct AnswerCase {
    const char* name;
    UINT type;
    std::vector<Step> steps;
    int answer;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would print the struct's raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ModalBoxAnswerTest : public ModalBoxTest, public ::testing::WithParamInterface<AnswerCase> {};

// Queues all the steps first and then opens the box, whose loop works through them in order. The
// box must use up the input itself, so the window may see neither key nor button messages.
TEST_P(ModalBoxAnswerTest, AnswersTheKeysAndClicks) {
    MessageBoxRequest request;
    request.text = "text";
    const UINT type = GetParam().type;
    // The low four bits hold the button set and the default button sits above them: MB_OKCANCEL |
    // MB_DEFBUTTON2 is 0x101, and masking leaves 1, MB_OKCANCEL.
    request.buttons = (type & 0xF) == MB_OKCANCEL     ? MessageBoxButtons::OkCancel
                      : (type & 0xF) == MB_YESNO      ? MessageBoxButtons::YesNo
                      : (type & 0xF) == MB_YESNOCANCEL ? MessageBoxButtons::YesNoCancel
                                                       : MessageBoxButtons::Ok;
    // The click points come from this layout, so the request must carry the same text and button
    // set as the MessageBoxA call below.
    const std::vector<WindowRect> buttons = ButtonRects(request);
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::Kind::Key: Key(step.key, step.modifiers); break;
        case Step::Kind::Click: {
            // at() throws when a row names a button the box does not have, instead of clicking at
            // a meaningless place.
            const WindowPoint at = CentreOf(buttons.at(step.button));
            PushButtonEventForTesting(window, 0, true, at.x, at.y);
            PushButtonEventForTesting(window, 0, false, at.x, at.y);
            break;
        }
        case Step::Kind::ClickAndSlideOff: {
            const WindowPoint at = CentreOf(buttons.at(step.button));
            PushButtonEventForTesting(window, 0, true, at.x, at.y);
            // The pointer moves before the release, so the press and the release happen at
            // different places, 40 pixels apart.
            PushPointerMoveForTesting(window, at.x, at.y + 40);
            PushButtonEventForTesting(window, 0, false, at.x, at.y + 40);
            break;
        }
        case Step::Kind::ClickOutside:
            // The box is centred, which leaves this point in the window's corner outside it.
            PushButtonEventForTesting(window, 0, true, 2, 2);
            PushButtonEventForTesting(window, 0, false, 2, 2);
            break;
        case Step::Kind::CloseWindow: PushWindowEventForTesting(window, WindowEventForTesting::Close); break;
        }
    }
    EXPECT_EQ(MessageBoxA(window, "text", "caption", type), GetParam().answer);
    EXPECT_TRUE(ReceivedOf(WM_KEYDOWN).empty()) << "the box's keys make no window messages";
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONDOWN).empty());
    const std::vector<MessageBoxCall> calls = RecordedMessageBoxes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, "caption");
}

// Where a row has two steps, the first moves the focus or must be ignored and the second gives the
// answer. SpaceAfterTab starts on OK, Tab moves to Cancel and Space presses it. ShiftTabWraps goes
// back from Yes past the start to Cancel. YesNoIgnoresEscape has no Cancel for Esc to choose, so
// the box stays open and Enter answers Yes, while a lone OK button does accept Esc.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ModalBoxAnswerTest,
    ::testing::Values(
        AnswerCase{"OkEnter", MB_OK, {KeyStep(VK_RETURN)}, IDOK},
        AnswerCase{"OkEscape", MB_OK, {KeyStep(VK_ESCAPE)}, IDOK},
        AnswerCase{"OkCancelEnter", MB_OKCANCEL, {KeyStep(VK_RETURN)}, IDOK},
        AnswerCase{"OkCancelEscape", MB_OKCANCEL, {KeyStep(VK_ESCAPE)}, IDCANCEL},
        AnswerCase{"SpaceAfterTab", MB_OKCANCEL, {KeyStep(VK_TAB), KeyStep(VK_SPACE)}, IDCANCEL},
        AnswerCase{"ShiftTabWraps", MB_YESNOCANCEL, {KeyStep(VK_TAB, FSHIFT), KeyStep(VK_RETURN)}, IDCANCEL},
        AnswerCase{"ArrowRight", MB_YESNO, {KeyStep(VK_RIGHT), KeyStep(VK_RETURN)}, IDNO},
        AnswerCase{"SecondIsDefault", MB_OKCANCEL | MB_DEFBUTTON2, {KeyStep(VK_RETURN)}, IDCANCEL},
        AnswerCase{"ThirdIsDefault", MB_YESNOCANCEL | MB_DEFBUTTON3, {KeyStep(VK_RETURN)}, IDCANCEL},
        AnswerCase{"YesNoIgnoresEscape", MB_YESNO, {KeyStep(VK_ESCAPE), KeyStep(VK_RETURN)}, IDYES},
        AnswerCase{"YesNoCancelEscape", MB_YESNOCANCEL, {KeyStep(VK_ESCAPE)}, IDCANCEL},
        AnswerCase{"LetterN", MB_YESNO, {KeyStep('N')}, IDNO},
        AnswerCase{"AltY", MB_YESNO | MB_DEFBUTTON2, {KeyStep('Y', FALT)}, IDYES},
        AnswerCase{"LetterWithoutMnemonic", MB_OKCANCEL, {KeyStep('N'), KeyStep(VK_ESCAPE)}, IDCANCEL},
        AnswerCase{"ClickOnButton", MB_YESNOCANCEL, {ClickStep(1)}, IDNO},
        // Released off the button: no answer, but the pressed button took the focus.
        AnswerCase{"ReleasedOffTheButton", MB_OKCANCEL, {SlideOffStep(1), KeyStep(VK_RETURN)}, IDCANCEL},
        AnswerCase{"ClickOutsideTheBox", MB_OKCANCEL, {OutsideStep(), KeyStep(VK_ESCAPE)}, IDCANCEL}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// What the timed window below saw while its box was open.
struct LoopProbe {
    // Both fields start at values the test rejects, so it cannot pass unless the window procedure
    // really ran during the box.
    int ticks = 0;
    bool foregroundDuringBox = true;
};

// The answer comes from the window's own timer handler. If timers stopped while the box is open,
// Enter would not be queued and MessageBoxA would not return.
TEST_F(ModalBoxTest, WindowTimersKeepFiringWhileTheBoxIsOpen) {
    LoopProbe probe;
    HWND timed = CreateNativeWindow("timed", WS_VISIBLE, 0, 0, 200, 150,
                                    [&probe](HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
                                        // The count is raised for timer 7 alone, and comparing for
                                        // equality with 3 makes the Enter press go out once, not
                                        // on each later tick.
                                        if (message == WM_TIMER && wParam == 7 && ++probe.ticks == 3) {
                                            probe.foregroundDuringBox = GetForegroundWindow() == w;
                                            // A press without a release, so that the key-state
                                            // check after the box depends on the box having kept
                                            // the press to itself.
                                            PushKeyEventForTesting(w, VK_RETURN, true);
                                        }
                                        return DefWindowProc(w, message, wParam, lParam);
                                    });
    Remember(timed);
    // Brings the window to the front before the box opens; otherwise the foreground check inside
    // the box would succeed without the box having changed anything.
    PushWindowEventForTesting(timed, WindowEventForTesting::FocusGained);
    Pump();
    SetTimer(timed, 7, 50, nullptr);
    // The second button is the default, so Enter gives Cancel here and not OK.
    EXPECT_EQ(MessageBoxA(timed, "wait", "", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(probe.ticks, 3);
    EXPECT_FALSE(probe.foregroundDuringBox) << "the owner is not in front while its box is";
    EXPECT_EQ(GetForegroundWindow(), timed);
    // The key went down inside the box: it never reads as down afterwards.
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);
}

TEST_F(ModalBoxTest, PostedMessagesAreDispatchedDuringTheBox) {
    int commands = 0;
    HWND posted = CreateNativeWindow("posted", WS_VISIBLE, 0, 0, 200, 150,
                                     [&commands](HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
                                         // Nothing pumps between PostMessage and MessageBoxA, so
                                         // this message can arrive only through the box's own
                                         // loop. Its handler then queues the Esc that closes the
                                         // box.
                                         if (message == WM_COMMAND && wParam == 0x1234) {
                                             ++commands;
                                             PushKeyEventForTesting(w, VK_ESCAPE, true);
                                         }
                                         return DefWindowProc(w, message, wParam, lParam);
                                     });
    Remember(posted);
    PostMessage(posted, WM_COMMAND, 0x1234, 0);
    EXPECT_EQ(MessageBoxA(posted, "", "", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(commands, 1);
}

TEST_F(ModalBoxTest, ACloseRequestWaitsUntilTheBoxHasClosed) {
    // Both requests are queued ahead of Enter, so the box's loop meets them first. They must not
    // reach the window as WM_CLOSE while the box is open, and together they must give a single
    // WM_CLOSE at the next Pump().
    PushWindowEventForTesting(window, WindowEventForTesting::Close);
    PushQuitEventForTesting();
    Key(VK_RETURN);
    EXPECT_EQ(MessageBoxA(window, "", "", MB_OK), IDOK);
    EXPECT_TRUE(ReceivedOf(WM_CLOSE).empty());
    Pump();
    EXPECT_EQ(ReceivedOf(WM_CLOSE).size(), 1u) << "one close, kept until the box closed";
}

// A row needs no input steps, because the WM_QUIT alone has to end the box.
struct QuitCase {
    const char* name;
    UINT type;
    int answer;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class ModalBoxQuitTest : public ModalBoxTest, public ::testing::WithParamInterface<QuitCase> {};

// A WM_QUIT ends the box with Cancel (the default where there is none) and
// is posted again for the loop outside.
TEST_P(ModalBoxQuitTest, AQuitEndsTheBoxAndIsPostedAgain) {
    // Queued before the box opens, so the box's loop is the first to take it. The exit code 5 has
    // to survive the trip and come out again in wParam below.
    PostQuitMessage(5);
    EXPECT_EQ(MessageBoxA(window, "", "", GetParam().type), GetParam().answer);
    Message message;
    // Peeked at directly, not through Pump(), so the message can be inspected; true takes it out
    // of the queue, so it is not left behind for the teardown.
    ASSERT_TRUE(PeekMessage(message, nullptr, true));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 5u);
}

// Cancel wins over the default where the box has one: OkCancel answers IDCANCEL although OK is its
// default. Without a Cancel the default decides, so YesNo gives IDYES, and IDNO once MB_DEFBUTTON2
// is set.
INSTANTIATE_TEST_SUITE_P(Boxes, ModalBoxQuitTest,
                         ::testing::Values(QuitCase{"Ok", MB_OK, IDOK}, QuitCase{"OkCancel", MB_OKCANCEL, IDCANCEL},
                                           QuitCase{"YesNo", MB_YESNO, IDYES},
                                           QuitCase{"YesNoSecond", MB_YESNO | MB_DEFBUTTON2, IDNO},
                                           QuitCase{"YesNoCancel", MB_YESNOCANCEL, IDCANCEL}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// A termination signal while boxes are open ends every one of them with its
// Cancel answer (the default where there is none), the innermost first, and
// a box opened afterwards answers at once: nobody is left to answer. The
// owner hears the session's end, never the close, which asks.
struct SignalCase {
    const char* name;
    int signalNumber;
    UINT outerType;
    int outerAnswer;
    UINT innerType;
    int innerAnswer;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// Timer procedures are plain functions with no argument for user data, so the test passes them its
// case and collects the answers through these globals. They must be set before the timer starts.
int g_signalToSend = 0;
UINT g_innerType = MB_OK;
std::vector<int> g_signalAnswers;

// Stops the repeating timer first, so the signal goes out once. kill() addresses the process as a
// whole, as a signal from outside would, whereas raise() would target the calling thread.
void SendTheSignal(HWND window, UINT, std::uintptr_t id, std::uint32_t) {
    KillTimer(window, id);
    kill(getpid(), g_signalToSend);
}

// Runs inside the outer box's loop. Its own timer is stopped first, since a further tick during
// the inner box would open yet another one.
void ShowInnerBoxThenSignal(HWND window, UINT, std::uintptr_t id, std::uint32_t) {
    KillTimer(window, id);
    // Started before the inner box because MessageBoxA blocks; the tick then arrives while both
    // boxes are open.
    SetTimer(window, 11, 20, &SendTheSignal);
    // The answer is appended only when the inner box has returned, which is before the outer one
    // can return. The order of the vector therefore shows the order in which the boxes ended.
    g_signalAnswers.push_back(MessageBoxA(window, "inner", "", g_innerType));
}

class ModalBoxSignalTest : public ModalBoxTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ModalBoxSignalTest, ASignalEndsEveryOpenBoxAndEveryBoxAfterIt) {
    const SignalCase& c = GetParam();
    // With a null new action, sigaction only reads the current disposition.
    struct sigaction current{};
    ASSERT_EQ(sigaction(c.signalNumber, nullptr, &current), 0);
    // An ignored signal stays ignored across exec, as SIGHUP does under nohup. It would be
    // dropped, and both boxes would wait for an answer nobody gives.
    if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "the test run was started with the signal ignored";
    g_signalToSend = c.signalNumber;
    g_innerType = c.innerType;
    g_signalAnswers.clear();
    SetTimer(window, 10, 20, &ShowInnerBoxThenSignal);
    g_signalAnswers.push_back(MessageBoxA(window, "outer", "", c.outerType));
    EXPECT_EQ(g_signalAnswers, (std::vector<int>{c.innerAnswer, c.outerAnswer}));
    // No input is queued and no timer is set for these two, so they return only because the signal
    // is remembered. Cancel answers the first, and the default Yes the second, which has no
    // Cancel.
    EXPECT_EQ(MessageBoxA(window, "after", "", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(window, "after", "", MB_YESNO), IDYES);
    Pump();
    EXPECT_EQ(ReceivedOf(WM_ENDSESSION).size(), 1u);
    EXPECT_TRUE(ReceivedOf(WM_CLOSE).empty());
    // The inner box, the outer box and the two opened afterwards; boxes answered without a user
    // are recorded too.
    EXPECT_EQ(RecordedMessageBoxes().size(), 4u);
}

// In the Term row the inner Yes/No box ends first with its default and the outer one with Cancel,
// so the expected list is IDYES, IDCANCEL. The Hup row has no Cancel in either box and shows the
// defaults: IDNO, then IDOK.
INSTANTIATE_TEST_SUITE_P(
    Signals, ModalBoxSignalTest,
    ::testing::Values(SignalCase{"Term", SIGTERM, MB_OKCANCEL, IDCANCEL, MB_YESNO, IDYES},
                      SignalCase{"Int", SIGINT, MB_YESNOCANCEL, IDCANCEL, MB_OK, IDOK},
                      SignalCase{"Hup", SIGHUP, MB_OK, IDOK, MB_YESNO | MB_DEFBUTTON2, IDNO}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A timer's procedure shows a box while a box is open: the newer box is on
// top and takes the input; the older one answers after it.
std::vector<int> g_nestedAnswers;

void ShowInnerBox(HWND window, UINT, std::uintptr_t id, std::uint32_t) {
    KillTimer(window, id);
    // Queued while the outer box is open but before the inner one exists. The inner default is No,
    // so an IDYES proves that the letter reached the inner box.
    PushKeyEventForTesting(window, 'Y', true);
    g_nestedAnswers.push_back(MessageBoxA(window, "inner", "", MB_YESNO | MB_DEFBUTTON2));
    // Queued only after the inner box has answered, so it is left for the outer box, where Esc
    // means Cancel.
    PushKeyEventForTesting(window, VK_ESCAPE, true);
}

TEST_F(ModalBoxTest, ABoxShownFromATimerDuringABoxIsOnTop) {
    g_nestedAnswers.clear();
    SetTimer(window, 9, 20, &ShowInnerBox);
    g_nestedAnswers.push_back(MessageBoxA(window, "outer", "", MB_OKCANCEL));
    EXPECT_EQ(g_nestedAnswers, (std::vector<int>{IDYES, IDCANCEL}));
    // Calls are recorded with their answers, so the inner box, answered first, precedes the outer
    // one that was opened first.
    const std::vector<MessageBoxCall> calls = RecordedMessageBoxes();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "inner");
    EXPECT_EQ(calls[1].text, "outer");
}

// A key held before the box and released during it is let go; a key the box
// took never reads as down and makes no message.
TEST_F(ModalBoxTest, KeysTheBoxTookNeverReadAsDown) {
    // Pumped with no box open, so the window sees this press in the ordinary way and the key reads
    // as down when the box opens.
    PushKeyEventForTesting(window, 'H', true);
    Pump();
    ASSERT_EQ(GetAsyncKeyState('H') & 0x8000, 0x8000);
    received.clear();
    // The box gets, in order, the release of H, a press of K and a mouse press that are not
    // followed by releases, and last the Enter that answers it. Enter must stay last, or the
    // events after it would not be the box's.
    PushKeyEventForTesting(window, 'H', false);
    PushKeyEventForTesting(window, 'K', true);
    PushButtonEventForTesting(window, 0, true, 1, 1);
    Key(VK_RETURN);
    EXPECT_EQ(MessageBoxA(window, "", "", MB_OK), IDOK);
    Pump();
    // The whole value is compared, not only the top bit that means "down".
    EXPECT_EQ(GetAsyncKeyState('H'), 0);
    EXPECT_EQ(GetAsyncKeyState('K'), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    EXPECT_TRUE(ReceivedOf(WM_KEYUP).empty());
    EXPECT_TRUE(ReceivedOf(WM_KEYDOWN).empty());
}

// Input already queued for the window when its box opens goes to the box,
// never to the window.
TEST_F(ModalBoxTest, InputQueuedBeforeTheBoxOpenedGoesToTheBox) {
    Key(VK_TAB);
    Key(VK_RETURN);
    Message message;
    ASSERT_TRUE(PeekMessage(message, nullptr, false));  // pumped into the queue, not taken
    ASSERT_EQ(message.message, WM_KEYDOWN);
    // Tab moves the focus from OK to Cancel and Enter presses it. Had the Tab stayed with the
    // window, Enter would have answered IDOK.
    EXPECT_EQ(MessageBoxA(window, "", "", MB_OKCANCEL), IDCANCEL);
    // The Enter key's release comes after the box closed: the window may
    // have it, as on Windows; its press was the box's.
    Pump();
    EXPECT_TRUE(ReceivedOf(WM_KEYDOWN).empty());
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);
}

TEST_F(ModalBoxTest, UnderTheDummyDriverABoxGoesToStderrWithItsDefault) {
    // Replaces the fixture's forced backend with one that is not forced to draw; the dummy driver
    // then sends the box to stderr.
    SetMessageBoxBackend(std::make_unique<WindowMessageBoxBackend>(false));
    testing::internal::CaptureStderr();
    // No input is queued: the call has to return by itself with the default, here the second
    // button.
    EXPECT_EQ(MessageBoxA(window, "question", "caption", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[caption] question\n");
    const std::vector<MessageBoxCall> calls = RecordedMessageBoxes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(calls[0].answer, MessageBoxResult::No);
    // The flag forces drawing. An owner without it is not enough under the dummy driver, and the
    // flag without an owner gives false too; a forced box without an owner gets a window of its
    // own, tested further down.
    EXPECT_FALSE(CanDrawMessageBox(window, false));
    EXPECT_FALSE(CanDrawMessageBox(nullptr, true));
}

// --- Pixels ---

constexpr std::uint32_t kPicture = 0xFF336699;

// Filled by the timer procedure below, which has no other way to hand its result to the test.
std::vector<std::uint32_t> g_shownDuringBox;

// Ticks while the box is open. The composed pixels are copied before Enter is queued, because the
// box disappears from them as soon as it has answered.
void SnapshotAndAnswer(HWND window, UINT, std::uintptr_t id, std::uint32_t) {
    KillTimer(window, id);
    g_shownDuringBox = GetPresenter(window)->Composed();
    PushKeyEventForTesting(window, VK_RETURN, true);
}

// Rows are kWidth pixels long, so (5, 2) is index 805. at() throws past the end of the image, but
// an x outside the row would land in a neighbouring row.
std::uint32_t At(const std::vector<std::uint32_t>& image, std::int32_t x, std::int32_t y) {
    return image.at(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x));
}

TEST_F(ModalBoxTest, TheBoxIsDrawnCentredOverThePictureAndGoesAgain) {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight, kPicture);
    // A second copy, compared at the end to show that the overlay was not painted into the
    // caller's pixels.
    const std::vector<std::uint32_t> original = picture;
    Presenter* presenter = GetPresenter(window);
    ASSERT_NE(presenter, nullptr);
    // The second argument is the length of a row in bytes, four for each pixel.
    ASSERT_TRUE(presenter->PresentClient(picture.data(), kWidth * 4, kWidth, kHeight));

    // Repeats the MessageBoxA arguments below as a request; the second button as default means
    // Cancel here. The two must stay in step, since the sampled pixels are placed by this layout.
    MessageBoxRequest request;
    request.caption = "caption";
    request.text = "text";
    request.buttons = MessageBoxButtons::OkCancel;
    request.defaultButton = MessageBoxResult::Cancel;
    const MessageBoxElement layout(request, kWidth, kHeight, 0);
    const WindowRect box = layout.Placement();
    const std::vector<WindowRect> buttons = layout.ButtonRects();

    g_shownDuringBox.clear();
    SetTimer(window, 3, 20, &SnapshotAndAnswer);
    EXPECT_EQ(MessageBoxA(window, "text", "caption", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    // Fails here if the timer did not tick during the box, before an empty snapshot is indexed.
    ASSERT_EQ(g_shownDuringBox.size(), static_cast<std::size_t>(kWidth) * kHeight);

    // Centred over the client area.
    EXPECT_LE(std::abs((box.left + box.right) - kWidth), 1);
    // The sum of two edges is twice the centre. A box 101 high in 300 rows has edges 99 and 200,
    // whose sum 299 is one off, so a difference of 1 is rounding.
    EXPECT_LE(std::abs((box.top + box.bottom) - kHeight), 1);
    const std::vector<std::uint32_t>& shown = g_shownDuringBox;
    // The pixel just left of the box still shows the picture, so the box's drawing stops at its
    // edge.
    EXPECT_EQ(At(shown, box.left - 1, box.top), kPicture);
    EXPECT_EQ(At(shown, box.left, box.top + 5), theme::kBorderColour);
    EXPECT_EQ(At(shown, box.right - 2, box.top + 2), theme::kBarColour);
    EXPECT_EQ(At(shown, box.right - 3, box.bottom - 3), theme::kBoxColour);
    // The focused button (the default, Cancel) has the highlight frame.
    const WindowPoint cancel = CentreOf(buttons[1]);
    // The highlight frame covers at least two columns. The other button has a one-pixel frame, so
    // one pixel in from its corner the button's face already shows.
    EXPECT_EQ(At(shown, buttons[1].left, cancel.y), theme::kHighlightColour);
    EXPECT_EQ(At(shown, buttons[1].left + 1, cancel.y), theme::kHighlightColour);
    EXPECT_EQ(At(shown, buttons[0].left, cancel.y), theme::kButtonFrameColour);
    EXPECT_EQ(At(shown, buttons[0].left + 1, buttons[0].top + 1), theme::kButtonColour);

    // Gone again at once, and the picture given was never touched.
    for (std::uint32_t pixel : presenter->Composed()) ASSERT_EQ(pixel, kPicture);
    EXPECT_EQ(picture, original);
}

// The box's text through the font service (its synthetic face here): "#"
// inks its whole cell, 6 x 15 pixels.
TEST_F(ModalBoxTest, TheTextIsDrawnInTheUisFace) {
    // Takes the fixture's test face away again, so that the box's text goes through the font
    // service and its synthetic backend.
    SetUiTextFaceForTesting(nullptr);
    SetFontBackend(FontBackend::Synthetic);
    MessageBoxRequest request;
    request.text = "#";
    const MessageBoxElement layout(request, kWidth, kHeight, 0);
    const WindowRect box = layout.Placement();
    g_shownDuringBox.clear();
    SetTimer(window, 3, 20, &SnapshotAndAnswer);
    EXPECT_EQ(MessageBoxA(window, "#", "", MB_OK), IDOK);
    // Put back before the first ASSERT that could leave the test, because TearDown does not
    // restore the font backend.
    SetFontBackend(FontBackend::System);
    ASSERT_FALSE(g_shownDuringBox.empty());
    // The text's left edge: one box margin in.
    const std::int32_t left = box.left + theme::kBoxMargin;
    // Searches down the text's left column, from below the caption bar, for the first pixel in the
    // text colour; -1 means none was found.
    std::int32_t top = -1;
    for (std::int32_t y = box.top + theme::kCaptionHeight; y < box.bottom && top < 0; ++y)
        if (At(g_shownDuringBox, left, y) == theme::kTextColour) top = y;
    ASSERT_GE(top, 0) << "no ink found";
    // Column 5 is the last inked one and column 6 is background again, which proves the width of
    // 6. The check after the loop does the same for the height, with row 15 the first blank one.
    for (std::int32_t y = top; y < top + 15; ++y) {
        EXPECT_EQ(At(g_shownDuringBox, left + 5, y), theme::kTextColour) << y;
        EXPECT_EQ(At(g_shownDuringBox, left + 6, y), theme::kBoxColour) << y;
    }
    EXPECT_EQ(At(g_shownDuringBox, left, top + 15), theme::kBoxColour);
}

// An element of the UI that covers its rectangle with one colour.
class Tint final : public UiElement {
public:
    // The colour's alpha is in the top byte, so 0x80FF0000 is half-transparent red and 0xFF in
    // that place covers completely.
    explicit Tint(std::uint32_t colour) : m_colour(colour) {}
    void Draw(UiCanvas& canvas) override { canvas.Fill(Rect(), m_colour); }

private:
    std::uint32_t m_colour;
};

TEST_F(ModalBoxTest, TheOverlayIsComposedAlphaOverThePicture) {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000);
    // One white pixel inside the tinted square from 5 to 15, so a single composition shows the
    // blend over both black and white.
    picture[static_cast<std::size_t>(10) * kWidth + 10] = 0xFFFFFFFF;
    Presenter* presenter = GetPresenter(window);
    presenter->PresentClient(picture.data(), kWidth * 4, kWidth, kHeight);
    UiLayer* layer = GetUiLayer(window);
    auto tint = std::make_shared<Tint>(0x80FF0000);
    layer->Add(tint, {5, 5, 15, 15}, 0, false);
    presenter->Recompose(nullptr);
    // 0x80 of red over black: 128 / 255 of 255.
    EXPECT_EQ(At(presenter->Composed(), 6, 6), 0xFF800000);
    // Over white: red stays 255, green and blue keep 127 of 255.
    EXPECT_EQ(At(presenter->Composed(), 10, 10), 0xFFFF7F7F);
    EXPECT_EQ(At(presenter->Composed(), 20, 20), 0xFF000000);
    // After removal the same pixel must be black again, which shows that the blend was not written
    // into the presented picture.
    layer->Remove(tint.get());
    presenter->Recompose(nullptr);
    EXPECT_EQ(At(presenter->Composed(), 6, 6), 0xFF000000);
}

// A change of an element over the client area repaints it with the next
// frame (WM_PAINT); over the strip it is shown at once.
TEST_F(ModalBoxTest, ElementChangesRepaintTheClientAndShowTheStripAtOnce) {
    // Setting the strip may itself ask for a repaint. Pump() settles that first, so the update
    // rectangle checked below comes from the elements alone.
    SetMenuStripHeight(window, 20);
    Pump();
    Presenter* presenter = GetPresenter(window);
    UiLayer* layer = GetUiLayer(window);
    auto bar = std::make_shared<Tint>(theme::kBarColour);
    // Lies wholly in the strip's rows 0 to 20, so it shows without a Recompose call and leaves
    // nothing of the client to repaint.
    layer->Add(bar, {0, 0, kWidth, 20}, 0, false);
    EXPECT_EQ(At(presenter->Composed(), 5, 5), theme::kBarColour);
    WindowRect invalid;
    EXPECT_FALSE(GetUpdateRect(window, &invalid));
    auto popup = std::make_shared<Tint>(theme::kBoxColour);
    // Straddles the strip's lower edge. The client starts at window row 20, so window rows 20 to
    // 60 become client rows 0 to 40 in the update rectangle, while rows 10 to 20 are shown at
    // once. There the popup, added with 1, covers the bar, added with 0.
    layer->Add(popup, {0, 10, 50, 60}, 1, false);
    ASSERT_TRUE(GetUpdateRect(window, &invalid));
    EXPECT_EQ(invalid.top, 0);
    EXPECT_EQ(invalid.bottom, 40);
    EXPECT_EQ(invalid.right, 50);
    EXPECT_EQ(At(presenter->Composed(), 5, 15), theme::kBoxColour);
    layer->Remove(popup.get());
    layer->Remove(bar.get());
}

// --- A box without an owner, in a window of its own ---

// What a box's own window showed, and the input it was then given: the
// steps run from a thread timer once the window is up.
struct OwnWindowProbe {
    // The test fills in the request and the steps; the timer procedure fills in the rest for the
    // test to check after the box has closed.
    MessageBoxRequest request;
    std::vector<Step> steps;
    HWND window = nullptr;
    WindowRect placed;
    std::uint32_t panel = 0;
    std::uint32_t captionBar = 0;
    int ticks = 0;
};

// Shared with the timer procedure, which takes no user data, and reset in SetUp so that a row
// cannot pass on the values of the previous one.
OwnWindowProbe g_own;

// Ticks inside the box's loop, the only time the box's window exists: it notes the window's place
// and two sample pixels, then queues the steps that answer it.
void AnswerOwnWindow(HWND, UINT, std::uintptr_t id, std::uint32_t) {
    // Only the first tick acts, so the steps are not queued twice. The timer has no window and is
    // stopped by the id passed in.
    if (++g_own.ticks > 1) return;
    KillTimer(nullptr, id);
    HWND window = OwnBoxWindowForTesting();
    g_own.window = window;
    GetWindowRect(window, &g_own.placed);
    // Without a presenter the two colours stay 0 and the test's colour checks fail, instead of the
    // procedure crashing.
    if (Presenter* presenter = GetPresenter(window)) {
        const std::vector<std::uint32_t>& shown = presenter->Composed();
        const auto at = [&](std::int32_t x, std::int32_t y) {
            const auto index = static_cast<std::size_t>(y) * static_cast<std::size_t>(presenter->Width()) +
                               static_cast<std::size_t>(x);
            // An index past the image reads as 0, which likewise turns into a failed comparison.
            return index < shown.size() ? shown[index] : 0u;
        };
        // Sampled three pixels in from the left edge, once at half height for the panel and once
        // near the top for the caption bar.
        g_own.panel = at(3, presenter->Height() / 2);
        g_own.captionBar = at(3, 5);
    }
    const WindowRect size = g_own.placed;
    // Laid out in an area of the window's own size, because the box fills it; the button
    // rectangles are then usable as positions in that window.
    const std::vector<WindowRect> buttons =
        MessageBoxElement(g_own.request, size.right - size.left, size.bottom - size.top, 0).ButtonRects();
    for (const Step& step : g_own.steps) {
        if (step.kind == Step::Kind::Key) {
            PushKeyEventForTesting(window, step.key, true, step.modifiers);
            PushKeyEventForTesting(window, step.key, false, step.modifiers);
        } else if (step.kind == Step::Kind::Click) {
            const WindowPoint at = CentreOf(buttons.at(step.button));
            PushButtonEventForTesting(window, 0, true, at.x, at.y);
            PushButtonEventForTesting(window, 0, false, at.x, at.y);
        } else if (step.kind == Step::Kind::CloseWindow) {
            PushWindowEventForTesting(window, WindowEventForTesting::Close);
        }
    }
}

// Answers are MessageBoxResult values and not IDs, because this test calls ShowMessageBox with a
// request.
struct OwnWindowCase {
    const char* name;
    MessageBoxButtons buttons;
    std::vector<Step> steps;
    MessageBoxResult answer;
};

void PrintTo(const OwnWindowCase& c, std::ostream* out) { *out << c.name; }

// Builds on WindowTest and not on ModalBoxTest, since no owner window is wanted: the box itself
// has to create the window.
class OwnWindowBoxTest : public WindowTest, public ::testing::WithParamInterface<OwnWindowCase> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        SetMessageBoxBackend(std::make_unique<WindowMessageBoxBackend>(true));
        // A single display of known size, so the centred position can be worked out exactly.
        SetDisplaysForTesting({{0, 0, 800, 600}});
        ClearRecordedMessageBoxes();
        g_own = OwnWindowProbe{};
    }
    void TearDown() override {
        SetDisplaysForTesting({});
        SetMessageBoxBackend(nullptr);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }
};

// The window system closes the box's window (its close button): the box
// answers as Esc would.
Step CloseStep() { return {Step::Kind::CloseWindow, 0, 0, 0}; }

// The box is drawn whole in a window of the box's size, centred on the first
// display, answers keys, clicks and a close of its window, and the window
// goes with its answer.
TEST_P(OwnWindowBoxTest, ABoxWithoutAnOwnerIsDrawnInAWindowOfItsOwn) {
    MessageBoxRequest request;
    request.caption = "キャプション";
    request.text = "アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。";
    request.buttons = GetParam().buttons;
    request.icon = MessageBoxIcon::Error;
    g_own.request = request;
    g_own.steps = GetParam().steps;
    // Must be started before the call below, which blocks. A timer without a window ignores the id
    // 0 and gets a new one, which the procedure receives.
    SetTimer(nullptr, 0, 20, &AnswerOwnWindow);
    EXPECT_EQ(ShowMessageBox(nullptr, request), GetParam().answer);
    ASSERT_NE(g_own.window, nullptr) << "no window of its own";
    // The saved handle is only asked about here; the window has to be gone by the time the answer
    // is returned.
    EXPECT_FALSE(IsWindow(g_own.window)) << "the window outlived its box";
    EXPECT_EQ(OwnBoxWindowForTesting(), nullptr);
    // The expected size comes from laying the same request out on an area as large as the display.
    // A box 300 wide would then start at (800 - 300) / 2 = 250.
    const WindowRect box = MessageBoxElement(request, 800, 600, 0).Placement();
    const std::int32_t width = box.right - box.left;
    const std::int32_t height = box.bottom - box.top;
    EXPECT_EQ(g_own.placed.right - g_own.placed.left, width);
    EXPECT_EQ(g_own.placed.bottom - g_own.placed.top, height);
    EXPECT_EQ(g_own.placed.left, (800 - width) / 2);
    EXPECT_EQ(g_own.placed.top, (600 - height) / 2);
    EXPECT_EQ(g_own.panel, theme::kBoxColour) << "the box's panel fills its window";
    EXPECT_EQ(g_own.captionBar, theme::kBarColour);
    const std::vector<MessageBoxCall> calls = RecordedMessageBoxes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, request.text);
}

// ClickOnButton presses the second of three buttons, No. WindowClosed sends no key at all: closing
// the window has to give Cancel by itself.
INSTANTIATE_TEST_SUITE_P(
    Boxes, OwnWindowBoxTest,
    ::testing::Values(
        OwnWindowCase{"OkReturn", MessageBoxButtons::Ok, {KeyStep(VK_RETURN)}, MessageBoxResult::Ok},
        OwnWindowCase{"OkCancelEscape", MessageBoxButtons::OkCancel, {KeyStep(VK_ESCAPE)}, MessageBoxResult::Cancel},
        OwnWindowCase{"YesNoArrowRight", MessageBoxButtons::YesNo, {KeyStep(VK_RIGHT), KeyStep(VK_RETURN)},
                      MessageBoxResult::No},
        OwnWindowCase{"ClickOnButton", MessageBoxButtons::YesNoCancel, {ClickStep(1)}, MessageBoxResult::No},
        OwnWindowCase{"WindowClosed", MessageBoxButtons::OkCancel, {CloseStep()}, MessageBoxResult::Cancel}),
    [](const ::testing::TestParamInfo<OwnWindowCase>& info) { return std::string(info.param.name); });

// Without a display (SDL's dummy driver, the box not forced) no window is
// made: the box goes to stderr with its default.
TEST_F(OwnWindowBoxTest, WithoutADisplayNoWindowIsMadeAndTheBoxGoesToStderr) {
    // Replaces the forced backend from SetUp. This is a TEST_F on a parameterised fixture, so
    // there is no row and GetParam() must not be called.
    SetMessageBoxBackend(std::make_unique<WindowMessageBoxBackend>(false));
    testing::internal::CaptureStderr();
    // No timer is set to answer, so the call must come back by itself with the second button's
    // answer.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[caption] text\n");
}

}  // namespace modal_box_test
