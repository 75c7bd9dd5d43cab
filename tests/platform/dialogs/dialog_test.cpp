// Dialogs on the platform's UI under SDL's dummy driver: a name-entry
// template (a label with a mnemonic, an edit control, two radio buttons, OK
// as the default button and Cancel) made over a window and served the way
// the application's pump serves it; keys, text, compositions and the pointer
// are injected, the procedure records what it is told, and the overlay's
// pixels are read.
#include "platform/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/dialogs/dialog_edit.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_paint.h"
#include "platform/window/window_rect.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace window_test;
namespace theme = platform::ui_theme;

constexpr int kTemplateId = 4242;
constexpr int kEditId = 1013;
constexpr int kRadioA = 1101;
constexpr int kRadioB = 1102;

struct Call {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Call> g_calls;
std::intptr_t g_initAnswer = 1;

std::intptr_t Recorder(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    g_calls.push_back({message, wParam, lParam});
    return message == WM_INITDIALOG ? g_initAnswer : 0;
}

// With the block face: a dialog unit is 1.5 pixels across and 1.75 down.
DialogTemplate NameTemplate() {
    DialogTemplate t;
    t.caption = "名前入力";
    t.width = 160;
    t.height = 64;
    t.style = WS_CAPTION;
    t.controls = {
        {DialogControlKind::Static, -1, "名前(&N)：", 8, 8, 40, 8, 0},
        {DialogControlKind::Edit, kEditId, "", 48, 8, 96, 16, WS_TABSTOP},
        {DialogControlKind::AutoRadioButton, kRadioA, "&A", 8, 28, 40, 8, WS_GROUP | WS_TABSTOP},
        {DialogControlKind::AutoRadioButton, kRadioB, "&B", 56, 28, 40, 8, 0},
        {DialogControlKind::DefaultPushButton, IDOK, "OK", 40, 40, 40, 16, WS_TABSTOP | WS_GROUP},
        {DialogControlKind::PushButton, IDCANCEL, "キャンセル", 88, 40, 40, 16, WS_TABSTOP},
        // Reaches past the dialog's right edge: clipped.
        {DialogControlKind::Static, 1200, "", 150, 0, 40, 8, 0},
    };
    return t;
}

class DialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        SetTickSourceForTesting([this] { return tick; });
        RegisterDialogTemplate(kTemplateId, NameTemplate());
        g_calls.clear();
        g_initAnswer = 1;
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, 640, 480);
        Pump();
        received.clear();
    }
    void TearDown() override {
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        UnregisterDialogTemplate(kTemplateId);
        SetTickSourceForTesting(nullptr);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }

    HWND Make() {
        dialog = CreateDialogParamA(nullptr, MakeIntResource(kTemplateId), window, Recorder, 77);
        if (dialog) ShowWindow(dialog, SW_SHOW);
        return dialog;
    }
    // What the application's pump does: the dialog first.
    void Serve() {
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, message)) continue;
            TranslateMessage(message);
            DispatchMessage(message);
        }
    }
    // A key as a keyboard sends it: Shift and Ctrl go down first.
    void Key(std::uint8_t key, std::uint8_t modifiers = 0) {
        if (modifiers & FSHIFT) PushKeyEventForTesting(window, VK_SHIFT, true, modifiers);
        if (modifiers & FCONTROL) PushKeyEventForTesting(window, VK_CONTROL, true, modifiers);
        PushKeyEventForTesting(window, key, true, modifiers);
        PushKeyEventForTesting(window, key, false, modifiers);
        if (modifiers & FCONTROL) PushKeyEventForTesting(window, VK_CONTROL, false);
        if (modifiers & FSHIFT) PushKeyEventForTesting(window, VK_SHIFT, false);
        Serve();
    }
    // Time passes: the next message the pump offers the dialog lets it look
    // at the clock (the window timer that also does runs on real time).
    void Later(std::uint32_t ms) {
        tick += ms;
        PostMessage(window, WM_USER + 99, 0, 0);
        Serve();
    }
    std::vector<std::pair<int, int>> Commands() const {
        std::vector<std::pair<int, int>> commands;
        for (const Call& call : g_calls)
            if (call.message == WM_COMMAND) commands.emplace_back(LoWord(call.wParam), HiWord(call.wParam));
        return commands;
    }
    std::string Text(int id) {
        char buffer[256] = {};
        GetWindowTextA(GetDlgItem(dialog, id), buffer, sizeof buffer);
        return buffer;
    }
    // A point of the dialog's client area, in window coordinates (the
    // client starts one pixel in and below the 20-pixel caption).
    static WindowPoint Client(std::int32_t x, std::int32_t y) { return {1 + x, 21 + y}; }
    void Click(WindowPoint at) {
        PushButtonEventForTesting(window, 0, true, at.x, at.y);
        PushButtonEventForTesting(window, 0, false, at.x, at.y);
        Serve();
    }

    HWND window = nullptr;
    HWND dialog = nullptr;
    std::uint32_t tick = 1000;
};

TEST_F(DialogTest, MadeFromItsTemplateWithTheFocusOnTheFirstControl) {
    EXPECT_EQ(CreateDialogParamA(nullptr, MakeIntResource(999), window, Recorder, 0), nullptr);
    EXPECT_EQ(CreateDialogParamA(nullptr, MakeIntResource(kTemplateId), window, nullptr, 0), nullptr);
    EXPECT_EQ(CreateDialogParamA(nullptr, MakeIntResource(kTemplateId), nullptr, Recorder, 0), nullptr);
    ASSERT_NE(Make(), nullptr);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front().message, WM_INITDIALOG);
    EXPECT_EQ(g_calls.front().lParam, 77);
    HWND edit = GetDlgItem(dialog, kEditId);
    EXPECT_EQ(reinterpret_cast<HWND>(g_calls.front().wParam), edit);
    EXPECT_EQ(GetDialogFocus(dialog), edit);
    EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
    EXPECT_EQ(GetDlgCtrlID(edit), kEditId);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindow(edit));
    EXPECT_TRUE(IsWindowVisible(dialog));

    // 160 x 64 units: 240 x 112 pixels of client, a border and the caption.
    WindowRect owner;
    WindowRect rect;
    ASSERT_TRUE(GetWindowRect(window, &owner));
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ(rect.right - rect.left, 242);
    EXPECT_EQ(rect.bottom - rect.top, 134);
    EXPECT_TRUE(SetWindowPos(dialog, nullptr, owner.left + 100, owner.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ(rect.left, owner.left + 100);
    EXPECT_EQ(rect.top, owner.top + 50);
    EXPECT_EQ(rect.right - rect.left, 242);

    char caption[16] = {};
    EXPECT_EQ(GetWindowTextA(dialog, caption, sizeof caption), 8);
    EXPECT_EQ(std::string(caption), "名前入力");
}

TEST_F(DialogTest, AnInitialisationThatSetsNoFocusGetsTheFirstControlsOnShowing) {
    g_initAnswer = 0;
    dialog = CreateDialogParamA(nullptr, MakeIntResource(kTemplateId), window, Recorder, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetDialogFocus(dialog), nullptr);
    EXPECT_FALSE(IsWindowVisible(dialog));
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(GetDialogFocus(dialog), GetDlgItem(dialog, kEditId));
}

struct KeyCase {
    const char* what;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;  // key, modifiers
    std::vector<std::pair<int, int>> commands;                 // id, code
    int focus;                                                 // control id with the focus after
};

void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.what; }

class DialogKeyTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyTest, KeysMoveTheFocusAndAnswerCommands) {
    const KeyCase& row = GetParam();
    ASSERT_NE(Make(), nullptr);
    g_calls.clear();
    for (const auto& [key, modifiers] : row.keys) Key(key, modifiers);
    EXPECT_EQ(Commands(), row.commands);
    EXPECT_EQ(GetDlgCtrlID(GetDialogFocus(dialog)), row.focus);
    // The dialog took the keys: the game never reads them as pressed.
    for (const auto& [key, modifiers] : row.keys) EXPECT_EQ(GetAsyncKeyState(key) & 1, 0) << int(key);
    EXPECT_TRUE(received.empty() || ReceivedOf(WM_KEYDOWN).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeyTest,
    ::testing::Values(
        KeyCase{"EnterInTheEditAnswersTheDefault", {{VK_RETURN, 0}}, {{IDOK, BN_CLICKED}}, kEditId},
        KeyCase{"EscAnswersCancel", {{VK_ESCAPE, 0}}, {{IDCANCEL, BN_CLICKED}}, kEditId},
        KeyCase{"TabVisitsTheRadioGroupOnce", {{VK_TAB, 0}, {VK_TAB, 0}}, {}, IDOK},
        KeyCase{"ShiftTabWrapsToTheLast", {{VK_TAB, FSHIFT}}, {}, IDCANCEL},
        KeyCase{"EnterOnAFocusedButtonAnswersIt", {{VK_TAB, FSHIFT}, {VK_RETURN, 0}}, {{IDCANCEL, BN_CLICKED}},
                IDCANCEL},
        KeyCase{"SpaceOnAButtonClicksIt", {{VK_TAB, 0}, {VK_TAB, 0}, {VK_SPACE, 0}}, {{IDOK, BN_CLICKED}}, IDOK},
        KeyCase{"AltAndAMnemonicClicksTheRadio", {{'B', FALT}}, {{kRadioB, BN_CLICKED}}, kRadioB},
        KeyCase{"ALabelsMnemonicFocusesTheControlAfterIt", {{VK_TAB, 0}, {'N', 0}}, {}, kEditId},
        KeyCase{"ArrowsMoveWithinTheRadioGroup", {{VK_TAB, 0}, {VK_RIGHT, 0}},
                {{kRadioB, BN_CLICKED}}, kRadioB}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

TEST_F(DialogTest, RadioButtonsCheckOneOfTheirGroup) {
    ASSERT_NE(Make(), nullptr);
    HWND a = GetDlgItem(dialog, kRadioA);
    HWND b = GetDlgItem(dialog, kRadioB);
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    Key('B', FALT);
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
}

TEST_F(DialogTest, TypedTextCompositionsAndCommitsReachTheFocusedEdit) {
    ASSERT_NE(Make(), nullptr);
    g_calls.clear();
    // A key that types.
    PushKeyEventForTesting(window, 'A', true);
    PushTextEventForTesting(window, "a");
    PushKeyEventForTesting(window, 'A', false);
    Serve();
    EXPECT_EQ(Text(kEditId), "a");
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kEditId, EN_CHANGE}}));
    // A composition is shown, not typed; its commit is typed, less what
    // CP932 cannot hold.
    PushTextEditingEventForTesting(window, reinterpret_cast<const char*>(u8"やまだ"));
    Serve();
    EXPECT_EQ(Text(kEditId), "a");
    PushTextEventForTesting(window, reinterpret_cast<const char*>(u8"山田"));
    PushTextEventForTesting(window, reinterpret_cast<const char*>(u8"😀"));
    Serve();
    EXPECT_EQ(Text(kEditId), "a山田");
    // Backspace takes a whole double-byte character.
    Key(VK_BACK);
    EXPECT_EQ(Text(kEditId), "a山");
    // A window message never saw any of it.
    EXPECT_TRUE(ReceivedOf(WM_CHAR).empty());
}

TEST_F(DialogTest, TheByteLimitCountsCp932BytesAndReadOnlyRefusesTyping) {
    ASSERT_NE(Make(), nullptr);
    HWND edit = GetDlgItem(dialog, kEditId);
    SendMessageA(edit, EM_LIMITTEXT, 24, 0);
    for (int i = 0; i < 13; ++i) PushTextEventForTesting(window, reinterpret_cast<const char*>(u8"あ"));
    Serve();
    EXPECT_EQ(Text(kEditId).size(), 24u);
    SendMessageA(edit, EM_SETREADONLY, 1, 0);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    Key(VK_BACK);
    EXPECT_EQ(Text(kEditId).size(), 24u);
}

TEST_F(DialogTest, TextsCrossAsWholeCharacters) {
    ASSERT_NE(Make(), nullptr);
    HWND edit = GetDlgItem(dialog, kEditId);
    g_calls.clear();
    ASSERT_TRUE(SetWindowTextA(edit, "山田"));
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kEditId, EN_CHANGE}}));
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetWindowTextA(edit, small, 4), 2);  // never half of "田"
    EXPECT_EQ(std::string(small), "山");
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 4);
    SendMessageA(edit, EM_SETSEL, 1, 3);  // inside characters: moved to their starts
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), 0 | 2 << 16);
}

TEST_F(DialogTest, PointerClicksOverTheDialogAreItsOwn) {
    ASSERT_NE(Make(), nullptr);
    g_calls.clear();
    // Cancel sits at (132, 70) in the client, 60 x 28.
    Click(Client(150, 80));
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONDOWN).empty());
    // A press that leaves the button before its release is no click.
    g_calls.clear();
    PushButtonEventForTesting(window, 0, true, Client(150, 80).x, Client(150, 80).y);
    PushPointerMoveForTesting(window, Client(10, 100).x, Client(10, 100).y);
    PushButtonEventForTesting(window, 0, false, Client(10, 100).x, Client(10, 100).y);
    Serve();
    EXPECT_TRUE(Commands().empty());
    // Outside the dialog the window gets its clicks.
    Click({400, 400});
    EXPECT_EQ(ReceivedOf(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(DialogTest, TooltipsShowAfterThePointerRestsOnTheirControl) {
    ASSERT_NE(Make(), nullptr);
    HWND tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, nullptr, nullptr);
    ASSERT_NE(tooltip, nullptr);
    HWND edit = GetDlgItem(dialog, kEditId);
    TOOLINFOA tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<std::uintptr_t>(edit);
    tool.lpszText = const_cast<char*>("名前を入れてください");
    ASSERT_EQ(SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)), 1);
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
    char text[80] = {};
    TOOLINFOA listed;
    listed.lpszText = text;
    ASSERT_EQ(SendMessageA(tooltip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&listed)), 1);
    EXPECT_EQ(listed.uId, tool.uId);
    EXPECT_EQ(std::string(text), "名前を入れてください");

    PushPointerMoveForTesting(window, Client(100, 20).x, Client(100, 20).y);
    Serve();
    Later(450);
    EXPECT_EQ(ShownTipForTesting(tooltip), "");
    Later(100);
    EXPECT_EQ(ShownTipForTesting(tooltip), "名前を入れてください");
    // Disabling the dialog (a modal picker opens over it) hides it, and no
    // pointer over the picker would: it stays hidden until the dialog is
    // enabled and the pointer rests on the control again.
    EnableWindow(dialog, false);
    EXPECT_EQ(ShownTipForTesting(tooltip), "");
    Later(1000);
    EXPECT_EQ(ShownTipForTesting(tooltip), "");
    EnableWindow(dialog, true);
    PushPointerMoveForTesting(window, Client(101, 20).x, Client(101, 20).y);
    Serve();
    Later(600);
    EXPECT_EQ(ShownTipForTesting(tooltip), "名前を入れてください");
    // A click hides it; a control without a tool shows none.
    Click(Client(100, 20));
    EXPECT_EQ(ShownTipForTesting(tooltip), "");
    PushPointerMoveForTesting(window, Client(20, 20).x, Client(20, 20).y);
    Serve();
    Later(1000);
    EXPECT_EQ(ShownTipForTesting(tooltip), "");

    SendMessageA(tooltip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 0);
    // The tooltip window goes with its dialog.
    DestroyWindow(dialog);
    EXPECT_FALSE(IsWindow(tooltip));
}

TEST_F(DialogTest, DrawnInTheOverlayAndClippedToTheDialog) {
    ASSERT_NE(Make(), nullptr);
    UiLayer* layer = GetUiLayer(window);
    ASSERT_NE(layer, nullptr);
    layer->Render();
    auto at = [&](WindowPoint p) { return layer->OverlayPixel(p); };
    EXPECT_EQ(at({5, 5}), theme::kBoxColour);               // caption bar
    EXPECT_EQ(at(Client(5, 100)), theme::kBarColour);       // dialog body
    EXPECT_EQ(at(Client(200, 30)), theme::kBoxColour);      // inside the edit, right of any text
    EXPECT_EQ(at({0, 0}), theme::kBorderColour);
    EXPECT_EQ(at({260, 30}), 0u);                           // right of the dialog: the clipped label drew nothing
    // Hidden, the dialog leaves the overlay.
    ShowWindow(dialog, SW_HIDE);
    layer->Render();
    EXPECT_EQ(layer->OverlayPixel({100, 100}), 0u);
    EXPECT_FALSE(IsWindowVisible(dialog));
}

// A dialog that waits sets its controls' states every frame (the name box
// enables OK while both names are filled): a state set to the value it has
// draws nothing and asks the window for no paint, so the waiting game
// presents nothing; a state that changes redraws the dialog.
TEST_F(DialogTest, AStateSetToTheValueItHasRedrawsNothingAndAChangeRedraws) {
    struct Case {
        const char* what;
        std::function<void(HWND dialog)> same;
        std::function<void(HWND dialog)> changed;
    };
    const auto enable = [](int id, bool on) { return [id, on](HWND d) { EnableWindow(GetDlgItem(d, id), on); }; };
    const auto check = [](int id, WPARAM state) {
        return [id, state](HWND d) { SendMessageA(GetDlgItem(d, id), BM_SETCHECK, state, 0); };
    };
    const auto readOnly = [](bool on) {
        return [on](HWND d) { SendMessageA(GetDlgItem(d, kEditId), EM_SETREADONLY, on ? 1 : 0, 0); };
    };
    const Case cases[] = {
        {"an enabled button enabled", enable(IDOK, true), enable(IDOK, false)},
        {"an unchecked radio unchecked", check(kRadioB, BST_UNCHECKED), check(kRadioB, BST_CHECKED)},
        {"a writable edit made writable", readOnly(false), readOnly(true)},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Make(), nullptr) << c.what;
        UiLayer* layer = GetUiLayer(window);
        ASSERT_NE(layer, nullptr);
        layer->Render();
        ValidateRect(window, nullptr);
        for (int frame = 0; frame < 3; ++frame) c.same(dialog);
        WindowRect update{};
        EXPECT_FALSE(GetUpdateRect(window, &update)) << c.what;
        EXPECT_TRUE(IsEmptyRect(layer->Render())) << c.what;
        c.changed(dialog);
        EXPECT_TRUE(GetUpdateRect(window, &update)) << c.what;
        EXPECT_FALSE(IsEmptyRect(layer->Render())) << c.what;
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(DialogTest, DestroyingTheDialogOrItsOwnerEndsItAndItsControls) {
    ASSERT_NE(Make(), nullptr);
    HWND edit = GetDlgItem(dialog, kEditId);
    g_calls.clear();
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls.front().message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_FALSE(IsDialogMessageA(dialog, Message{window, WM_KEYDOWN, VK_RETURN, 0, 0, 0}));

    ASSERT_NE(Make(), nullptr);
    DestroyWindow(window);
    EXPECT_FALSE(IsWindow(dialog));
}

// --- The edit control's text ---

struct EditCase {
    const char* what;
    std::string start;
    long selectFrom;
    long selectTo;
    std::function<void(detail::EditText&)> act;
    std::string text;
    std::size_t caret;
};

void PrintTo(const EditCase& row, std::ostream* out) { *out << row.what; }

class EditTextTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTextTest, EditsWholeCharacters) {
    const EditCase& row = GetParam();
    detail::EditText edit;
    edit.SetText(row.start);
    edit.SetSelection(row.selectFrom, row.selectTo);
    row.act(edit);
    EXPECT_EQ(edit.Text(), row.text);
    EXPECT_EQ(edit.Caret(), row.caret);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditTextTest,
    ::testing::Values(
        EditCase{"TypingReplacesTheSelection", "abcd", 1, 3, [](auto& e) { e.TypeByte('x'); }, "axd", 2},
        EditCase{"ALeadByteWaitsForItsTrail", "", 0, 0,
                 [](auto& e) {
                     e.TypeByte(0x82);
                     e.TypeByte(0xA0);
                 },
                 "\x82\xA0", 2},
        EditCase{"ControlBytesAreNotTyped", "a", -1, 0, [](auto& e) { e.TypeByte(0x1B); }, "a", 0},
        EditCase{"LeftStepsOverADoubleByteCharacter", "a山", 3, 3, [](auto& e) { e.Left(false); }, "a山", 1},
        EditCase{"RightStepsOverADoubleByteCharacter", "山a", 0, 0, [](auto& e) { e.Right(false); }, "山a", 2},
        EditCase{"DeleteTakesAWholeCharacter", "山a", 0, 0, [](auto& e) { e.Delete(); }, "a", 0},
        EditCase{"ShiftEndSelectsThenTypingReplaces", "abc", 1, 1,
                 [](auto& e) {
                     e.End(true);
                     e.Insert("Z");
                 },
                 "aZ", 2},
        EditCase{"AWholeInsertStopsAtTheLimit", "", 0, 0,
                 [](auto& e) {
                     e.SetLimit(5);
                     e.Insert("山田太");
                 },
                 "山田", 4},
        EditCase{"ReadOnlyRefusesEveryChange", "abc", 0, -1,
                 [](auto& e) {
                     e.SetReadOnly(true);
                     e.TypeByte('x');
                     e.Backspace();
                     e.Cut();
                 },
                 "abc", 3}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.what); });

}  // namespace
