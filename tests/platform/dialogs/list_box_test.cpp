// The dialog host's list box and the folder picker built on it, under SDL's
// dummy driver with the block face: rows set and read by index, the
// selection moved by keys and the pointer with every change told to the
// dialog, Enter and a double click confirming, the wheel and scroll bar;
// then the picker over temporary folders, driven through its test step.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/dialogs/folder_picker.h"
#include "platform/window/window_geometry.h"
#include "tests/data/temp_folder.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/platform/window/window_test_support.h"

namespace list_box_test {

using namespace window_test;

// A fixture of its own, apart from the template the other dialog tests use; SetUp registers it and
// TearDown takes it away, so each test here starts from a fresh registration.
constexpr int kTemplateId = 4343;
constexpr int kListId = 1201;
// With the block face a row is 16 pixels; the box is 122 high: 7 rows.
constexpr std::int32_t kRowHeight = 16;
// The box has a one-pixel edge, so 120 of its 122 pixels hold rows: 120 / 16 is 7.5, and only
// whole rows count. Page Down and the expected top index below rest on this number.
constexpr int kVisibleRows = 7;
constexpr std::uint8_t kEnd = 0x23;
constexpr std::uint8_t kHome = 0x24;

// One WM_COMMAND taken apart: the low word of wParam is the control's id, the high word its
// notification code.
struct Notice {
    int id;
    int code;
};
// Global because the dialog procedure is a plain function that cannot reach the fixture. It
// outlives each test, so SetUp empties it, and tests empty it again wherever they want only the
// newest notices.
std::vector<Notice> g_notices;

// Answers 0 to WM_INITDIALOG as well, so the focus comes from showing the dialog and not from its
// creation.
std::intptr_t Recorder(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) g_notices.push_back({LoWord(wParam), HiWord(wParam)});
    return 0;
}

// Sizes are in dialog units, which the block face makes 1.5 pixels across and 1.75 down. The list
// at 8, 8 of 100 x 70 units therefore lies at (12, 14) and is 150 x 122 pixels; RowPoint and the
// scroll bar test use those pixels, so a change here must be carried over to them.
DialogTemplate ListTemplate() {
    DialogTemplate t;
    t.caption = "一覧";
    t.width = 160;
    t.height = 120;
    t.style = WS_CAPTION;
    t.controls = {
        {DialogControlKind::ListBox, kListId, "", 8, 8, 100, 70, WS_TABSTOP},
        {DialogControlKind::DefaultPushButton, IDOK, "OK", 40, 90, 40, 16, WS_TABSTOP},
        {DialogControlKind::PushButton, IDCANCEL, "キャンセル", 88, 90, 40, 16, WS_TABSTOP},
    };
    return t;
}

class ListBoxTest : public WindowTest {
protected:
    // The face and the template must be in place before the dialog is made, since its pixel sizes
    // follow from both. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        WindowTest::SetUp();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        RegisterDialogTemplate(kTemplateId, ListTemplate());
        g_notices.clear();
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, 640, 480);
        Pump();
        dialog = CreateDialogParamA(nullptr, MakeIntResource(kTemplateId), window, Recorder, 0);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        list = GetDlgItem(dialog, kListId);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // The dialog is null if SetUp stopped early, and may already be destroyed by the test. It
        // goes before the template and the face it was made with.
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        UnregisterDialogTemplate(kTemplateId);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }
    // Each message is offered to the dialog first, and one it takes is neither translated nor
    // dispatched, so the owner window does not see it too. IsWindow is asked on every pass because
    // a message may destroy the dialog.
    void Serve() {
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, message)) continue;
            TranslateMessage(message);
            DispatchMessage(message);
        }
    }
    // The events are pushed to the owner window, not to the dialog; they reach the focused control
    // only through Serve.
    void Key(std::uint8_t key) {
        PushKeyEventForTesting(window, key, true);
        PushKeyEventForTesting(window, key, false);
        Serve();
    }
    // Appends, numbering from 0 each time, so a row's number equals its index only if the list was
    // empty before.
    void Fill(int rows) {
        for (int i = 0; i < rows; ++i) {
            const std::string row = "行" + std::to_string(i);
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
    }
    LRESULT Selection() { return SendMessageA(list, LB_GETCURSEL, 0, 0); }
    // LB_GETTEXT is given no buffer size: a row's text must fit in 63 bytes and its terminator.
    std::string Row(int index) {
        char text[64] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The middle of a visible row, in window coordinates: the client starts
    // one pixel in and below the 20-pixel caption; the box at (12, 14), its
    // rows one pixel inside.
    static WindowPoint RowPoint(int visibleRow) { return {1 + 12 + 20, 21 + 14 + 1 + visibleRow * kRowHeight + 8}; }
    // Gives the codes of one control in the order they came, counted from the last time g_notices
    // was emptied.
    std::vector<int> Codes(int id) const {
        std::vector<int> codes;
        for (const Notice& notice : g_notices)
            if (notice.id == id) codes.push_back(notice.code);
        return codes;
    }

    HWND window = nullptr;
    HWND dialog = nullptr;
    HWND list = nullptr;
};

TEST_F(ListBoxTest, RowsAreSetAndReadByIndexAndSettingTheSelectionTellsNobody) {
    Fill(3);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Row(1), "行1");
    // The length is in bytes without the terminator, not in characters.
    EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 1, 0), static_cast<LRESULT>(std::string("行1").size()));
    EXPECT_EQ(Selection(), LB_ERR);
    struct Case {
        WPARAM index;
        LRESULT answer;
        LRESULT selection;
    };
    // An index past the end (3 of 3 rows) answers LB_ERR and also clears the selection. Row 0 is
    // selected again before -1, so that the clearing by -1 can be seen: it too answers LB_ERR,
    // although it did what was asked.
    for (const Case& c : std::vector<Case>{{2, 2, 2}, {3, LB_ERR, LB_ERR}, {0, 0, 0}, {static_cast<WPARAM>(-1), LB_ERR, LB_ERR}}) {
        EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, c.index, 0), c.answer) << c.index;
        EXPECT_EQ(Selection(), c.selection) << c.index;
    }
    // There is no row 5, so the index must be refused before the null buffer is written to.
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(nullptr)), LB_ERR);
    // Deleting a row before the selection keeps the same row selected.
    SendMessageA(list, LB_SETCURSEL, 2, 0);
    // The answer is the number of rows left. The selection moves from index 2 to 1 and still names
    // the same text.
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(Row(1), "行2");
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Selection(), LB_ERR);
    // Nothing emptied the notices during this test, so this covers the selecting, the deletion and
    // the reset together.
    EXPECT_TRUE(Codes(kListId).empty());
}

TEST_F(ListBoxTest, KeysMoveTheSelectionTellingEachChangeAndEnterConfirmsIt) {
    Fill(20);
    SetFocus(list);
    // A step starts from the selection the step before it left, so the order of the table matters.
    struct Step {
        std::uint8_t key;
        LRESULT selection;
        std::vector<int> codes;  // told since the last step
    };
    // With nothing selected, the first Down takes row 0. Page Down from row 0 lands on 6, the last
    // row in view, and End on 19. Up on row 0 and Down on row 19 change nothing and so tell
    // nothing. Enter reports the selected row as a double click would.
    const std::vector<Step> steps = {
        {VK_DOWN, 0, {LBN_SELCHANGE}},         {VK_DOWN, 1, {LBN_SELCHANGE}},
        {VK_UP, 0, {LBN_SELCHANGE}},           {VK_UP, 0, {}},
        {0x22 /* Page Down */, kVisibleRows - 1, {LBN_SELCHANGE}},
        {0x23 /* End */, 19, {LBN_SELCHANGE}}, {VK_DOWN, 19, {}},
        {0x24 /* Home */, 0, {LBN_SELCHANGE}}, {VK_RETURN, 0, {LBN_DBLCLK}},
    };
    for (const Step& step : steps) {
        g_notices.clear();
        Key(step.key);
        EXPECT_EQ(Selection(), step.selection) << int(step.key);
        EXPECT_EQ(Codes(kListId), step.codes) << int(step.key);
        // Enter on a selected row belongs to the list and must not press the default button as
        // well.
        EXPECT_TRUE(Codes(IDOK).empty()) << int(step.key);
    }
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    // Row 19 must be the last in view, so the top row becomes 20 - 7 = 13.
    Key(0x23);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 20 - kVisibleRows) << "the selection is scrolled into view";
}

// The counterpart of the Enter step above: with no row to confirm, the key passes to the dialog's
// default button and the list says nothing.
TEST_F(ListBoxTest, EnterWithoutASelectionPressesTheDefaultButton) {
    Fill(2);
    SetFocus(list);
    Key(VK_RETURN);
    EXPECT_TRUE(Codes(kListId).empty());
    EXPECT_EQ(Codes(IDOK), std::vector<int>{BN_CLICKED});
}

TEST_F(ListBoxTest, APressSelectsADoubleClickConfirmsAndTheWheelScrolls) {
    Fill(20);
    // RowPoint(2) is (33, 76): 36 pixels down to the first row, two rows of 16, and 8 to the
    // middle of the row.
    const WindowPoint third = RowPoint(2);
    PushButtonEventForTesting(window, 0, true, third.x, third.y);
    PushButtonEventForTesting(window, 0, false, third.x, third.y);
    Serve();
    EXPECT_EQ(Selection(), 2);
    EXPECT_EQ(Codes(kListId), std::vector<int>{LBN_SELCHANGE});
    EXPECT_EQ(GetDialogFocus(dialog), list);
    g_notices.clear();
    // The last argument marks this as the second click of a pair. The row is selected already, so
    // only the confirmation is told.
    PushButtonEventForTesting(window, 0, true, third.x, third.y, 2);
    PushButtonEventForTesting(window, 0, false, third.x, third.y, 2);
    Serve();
    EXPECT_EQ(Codes(kListId), std::vector<int>{LBN_DBLCLK}) << "the same row: no change, a confirmation";
    g_notices.clear();
    // One notch towards the user moves the list three rows down.
    PushWheelEventForTesting(window, -1, third.x, third.y);
    Serve();
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);
    EXPECT_EQ(Selection(), 2) << "scrolling leaves the selection";
    EXPECT_TRUE(Codes(kListId).empty());
    // A press below the last row of a short list selects nothing.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    Fill(2);
    // Two rows fill visible places 0 and 1, so place 4 is inside the box but on no row.
    const WindowPoint below = RowPoint(4);
    PushButtonEventForTesting(window, 0, true, below.x, below.y);
    PushButtonEventForTesting(window, 0, false, below.x, below.y);
    Serve();
    EXPECT_EQ(Selection(), LB_ERR);
    EXPECT_TRUE(Codes(kListId).empty());
}

TEST_F(ListBoxTest, TheScrollBarsArrowsScrollARowAndAShortListHasNone) {
    Fill(20);
    // The bar's down arrow: the box's right edge less the inset, 17 wide,
    // its bottom 17 pixels.
    const WindowPoint arrow{1 + 12 + 150 - 1 - 8, 21 + 14 + 122 - 1 - 8};
    // The point is (154, 148), near the middle of the arrow. The press must scroll by one row and
    // not select the row beside the bar.
    PushButtonEventForTesting(window, 0, true, arrow.x, arrow.y);
    PushButtonEventForTesting(window, 0, false, arrow.x, arrow.y);
    Serve();
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(Selection(), LB_ERR);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    Fill(3);
    // The same x as before, now at the height of row 1. Three rows fit in the box, so there is no
    // bar to take the press.
    PushButtonEventForTesting(window, 0, true, arrow.x, RowPoint(1).y);
    PushButtonEventForTesting(window, 0, false, arrow.x, RowPoint(1).y);
    Serve();
    EXPECT_EQ(Selection(), 1) << "without a bar the whole width is rows";
}

// --- the folder picker ---

TEST(FolderPickerRowsTest, ListsVisibleConvertibleSubfoldersInByteOrderAfterTheParent) {
    // The folders are made out of order, and each one left out has its own reason: a leading dot,
    // a name CP932 cannot hold, or being a file. Byte order puts "B" (0x42) before "a" (0x61) and
    // the double-byte name, which starts with 0x96, last.
    TempFolder temp;
    for (const char* name : {"b", "a", "B", ".hidden"}) std::filesystem::create_directory(temp.File(name));
    std::filesystem::create_directory(temp.Path() / std::filesystem::path(u8"名前"));
    std::filesystem::create_directory(temp.Path() / std::filesystem::path(u8"\U0001F600"));  // no CP932 form
    TempFolder::WriteAll(temp.File("file"), {1});
    const std::string folder = temp.Path().string();
    const std::vector<std::string> rows = PickerRows(folder);
    EXPECT_EQ(rows, (std::vector<std::string>{"..", "B", "a", "b", "\x96\xBC\x91\x4F"}));
    // The root has no parent row. Calling front() needs at least one row, so this relies on the
    // root holding a visible folder.
    EXPECT_EQ(PickerRows("/").front() == "..", false);

    struct Case {
        const char* folder;
        const char* row;
        const char* leads;
    };
    // The parent of "/a" is "/" and not an empty string, and the root is its own parent. A folder
    // that already ends in a slash gets no second one.
    for (const Case& c : std::vector<Case>{{"/a/b", "..", "/a"},
                                           {"/a", "..", "/"},
                                           {"/", "..", "/"},
                                           {"/a/", "c", "/a/c"},
                                           {"/", "c", "/c"}})
        EXPECT_EQ(PickerFolderOf(c.folder, c.row), c.leads) << c.folder << " " << c.row;
}

class FolderPickerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        // With 1 the picker opens; with 0 it answers nothing without running its loop, as the last
        // test shows.
        SetDialogsAnsweredForTesting(1);
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, 800, 600);
        Pump();
        // create_directory makes one level at a time, so "good" must come before "good/inner".
        for (const char* name : {"good", "refused", "good/inner"}) std::filesystem::create_directory(temp.File(name));
        root = temp.Path().string();
    }
    void TearDown() override {
        // The step set by Run refers to Run's local variables, which are gone by now, so it must
        // not stay in place.
        SetFolderPickerStepForTesting(nullptr);
        SetDialogsAnsweredForTesting(-1);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }
    // Runs the picker with one step of the script on each pass of its loop
    // (a step answers false to wait for another pass); the picker ends the
    // run, or the script's end cancels it.
    std::optional<std::string> Run(std::vector<std::function<bool(HWND)>> script,
                                   const std::string& start) {
        // At most one step advances per pass, and a step that answers false is tried again on the
        // next. Past 2000 passes Escape is pushed, so a script waiting for something that never
        // comes ends with nothing chosen instead of hanging. The locals may be captured by
        // reference because BrowseForFolder calls the step only while this call waits for it.
        std::size_t next = 0;
        int passes = 0;
        SetFolderPickerStepForTesting([&](HWND picker) {
            ++passes;
            seen = picker;
            if (passes > 2000) {
                PushKeyEventForTesting(window, VK_ESCAPE, true);
                return;
            }
            if (next < script.size() && script[next](picker)) ++next;
        });
        return BrowseForFolder(window, "選んでください", start,
                               [this](const std::string& folder) {
                                   // Records each folder the picker asks about and refuses any
                                   // path containing "refused", so the temporary root's own path
                                   // must not contain that word.
                                   checked.push_back(folder);
                                   return folder.find("refused") == std::string::npos;
                               });
    }
    // Only queues the key and counts as done at once. A later step that needs the key's effect has
    // to answer false until it sees it.
    std::function<bool(HWND)> Press(std::uint8_t key) {
        return [this, key](HWND) {
            PushKeyEventForTesting(window, key, true);
            PushKeyEventForTesting(window, key, false);
            return true;
        };
    }
    static std::string Edit(HWND picker) {
        char text[512] = {};
        GetWindowTextA(GetDlgItem(picker, kFolderPickerEdit), text, sizeof text);
        return text;
    }
    static LRESULT Selection(HWND picker) {
        return SendMessageA(GetDlgItem(picker, kFolderPickerList), LB_GETCURSEL, 0, 0);
    }
    static bool OkEnabled(HWND picker) { return IsWindowEnabled(GetDlgItem(picker, IDOK)); }

    TempFolder temp;
    std::string root;
    HWND window = nullptr;
    HWND seen = nullptr;
    std::vector<std::string> checked;
};

TEST_F(FolderPickerTest, OkFollowsTheCheckOfEachSelectionAndAnswersTheSelectedFolder) {
    // Rows: "..", "good", "refused".
    bool okOnRefused = true;
    bool okOnGood = false;
    const std::optional<std::string> chosen = Run(
        {[&](HWND picker) {
             EXPECT_EQ(Edit(picker), root);
             EXPECT_EQ(Selection(picker), LB_ERR);
             return true;
         },
         Press(kEnd),
         [&](HWND picker) {
             // Waits until End has taken effect; read any earlier, OK's state would belong to the
             // selection before it.
             if (Selection(picker) != 2) return false;
             okOnRefused = OkEnabled(picker);
             return true;
         },
         Press(VK_UP),
         [&](HWND picker) {
             if (Selection(picker) != 1) return false;
             okOnGood = OkEnabled(picker);
             return true;
         },
         Press(VK_TAB), Press(VK_RETURN)},  // OK, the next stop after the list
        root);
    EXPECT_FALSE(okOnRefused);
    EXPECT_TRUE(okOnGood);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, root + "/good");
    EXPECT_FALSE(IsWindow(seen)) << "the picker is gone";
    // Shows that OK was off because the check was asked and refused, and not for some other
    // reason.
    EXPECT_NE(std::find(checked.begin(), checked.end(), root + "/refused"), checked.end());
}

TEST_F(FolderPickerTest, EnterOnARowGoesInAndATypedFolderIsGoneToByEnter) {
    std::string afterEnter;
    std::string afterParent;
    const std::optional<std::string> chosen = Run(
        {Press(VK_DOWN), Press(VK_DOWN),  // "good"
         Press(VK_RETURN),
         [&](HWND picker) {
             // The edit changes only once the picker has gone into the folder, so its text is the
             // sign to go on.
             if (Edit(picker) != root + "/good") return false;
             afterEnter = Edit(picker);
             return true;
         },
         Press(kHome), Press(VK_RETURN),  // ".."
         [&](HWND picker) {
             if (Edit(picker) != root) return false;
             afterParent = Edit(picker);
             // Enter must reach the edit here: in the list it would confirm a row.
             SetFocus(GetDlgItem(picker, kFolderPickerEdit));
             const std::string typed = root + "/good/inner";
             // From now on the edit holds the awaited path whether or not the picker has gone
             // there. The step after Enter therefore also waits for the row count: the root lists
             // 3 rows, "good/inner" only "..".
             SetWindowTextA(GetDlgItem(picker, kFolderPickerEdit), typed.c_str());
             return true;
         },
         Press(VK_RETURN),
         [&](HWND picker) {
             // Gone there: the list shows the folder's own rows, nothing selected.
             return Edit(picker) == root + "/good/inner" &&
                    SendMessageA(GetDlgItem(picker, kFolderPickerList), LB_GETCOUNT, 0, 0) == 1;
         },
         [&](HWND picker) {
             // Presses OK by its command, with no row selected, so the answer has to come from the
             // edit.
             SendMessageA(picker, WM_COMMAND, IDOK, 0);
             return true;
         }},
        root);
    EXPECT_EQ(afterEnter, root + "/good");
    EXPECT_EQ(afterParent, root);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, root + "/good/inner") << "without a selection OK answers the edit's folder";
}

TEST_F(FolderPickerTest, EscapeAndAQuitAnswerNothingAndTheQuitIsKept) {
    EXPECT_FALSE(Run({Press(VK_ESCAPE)}, root).has_value());
    const std::optional<std::string> quit = Run({[](HWND) {
                                                     PostQuitMessage(3);
                                                     return true;
                                                 }},
                                                root);
    EXPECT_FALSE(quit.has_value());
    Message message;
    bool quitKept = false;
    // Other messages may be queued before the quit, so they are dispatched until it turns up. Its
    // wParam carries the exit code given to PostQuitMessage, which must survive the picker's own
    // loop.
    while (PeekMessage(message, nullptr, true)) {
        if (message.message == WM_QUIT) {
            quitKept = message.wParam == 3;
            break;
        }
        DispatchMessage(message);
    }
    EXPECT_TRUE(quitKept);
}

// A termination signal ends the picker with nothing chosen, and a picker
// opened after it answers nothing before its first pass; the window hears
// the session's end.
TEST_F(FolderPickerTest, ATerminationSignalEndsThePickerAndEveryPickerAfterIt) {
    int passesAfterSignal = 0;
    const auto signal = [](HWND) {
        // The signal goes to the whole process, so this needs a handler to be in place: by default
        // SIGTERM would end the test run.
        kill(getpid(), SIGTERM);
        return true;
    };
    // Never done, so it stays the current step and counts each pass after the signal.
    const auto count = [&](HWND) {
        ++passesAfterSignal;
        return false;
    };
    EXPECT_FALSE(Run({signal, count}, root).has_value());
    // Far below the 2000 passes after which Run pushes Escape, so it was the signal that ended the
    // picker.
    EXPECT_LT(passesAfterSignal, 100);
    int passesOfTheNext = 0;
    EXPECT_FALSE(Run({[&](HWND) {
                         ++passesOfTheNext;
                         return false;
                     }},
                     root)
                     .has_value());
    EXPECT_EQ(passesOfTheNext, 0);
    Pump();
    // Two pickers ended because of the signal, but the window is told only once.
    EXPECT_EQ(ReceivedOf(WM_ENDSESSION).size(), 1u);
}

TEST_F(FolderPickerTest, AMissingStartFolderStartsAtHomeAndNoOneToAnswerGivesNothing) {
    const std::string home = temp.File("good");
    const char* before = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards that pointer only
    // tells whether HOME was set at all, so that an unset HOME is unset again and not left empty.
    const std::string kept = before ? before : "";
    setenv("HOME", home.c_str(), 1);
    std::string started;
    Run({[&](HWND picker) {
             started = Edit(picker);
             return true;
         },
         Press(VK_ESCAPE)},
        root + "/missing");
    if (before)
        setenv("HOME", kept.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(started, home);
    SetDialogsAnsweredForTesting(0);
    bool ran = false;
    // Replaces the step Run left behind, so a single pass of the picker's loop would show in the
    // flag.
    SetFolderPickerStepForTesting([&](HWND) { ran = true; });
    EXPECT_FALSE(BrowseForFolder(window, "", root, nullptr).has_value());
    EXPECT_FALSE(ran);
}

}  // namespace list_box_test
