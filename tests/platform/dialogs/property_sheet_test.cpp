// The modeless property sheet and the common controls under SDL's dummy
// driver: two small page templates registered by the test, a sheet opened
// over a headless window and served as the application's pump serves its
// dialog window; keys, clicks, drags and wheel steps are injected, the page
// procedure records what it is told, and the overlay's pixels are read.
#include "platform/dialogs/property_sheet.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/present/presenter.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_geometry.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace window_test;
namespace theme = platform::ui_theme;

constexpr int kControlsPage = 7001;
constexpr int kPlainPage = 7002;
// Not registered in SetUp, so a sheet built with this id has a page whose template cannot be
// found.
constexpr int kUnknownPage = 7099;
constexpr int kGroupId = 1100;
constexpr int kCheckId = 1200;
constexpr int kTrackId = 1201;
constexpr int kListId = 1202;
constexpr int kLinkId = 1203;
constexpr int kResetId = 1299;
constexpr int kOtherCheckId = 1300;
// A private message above WM_USER that the page posts to itself. Its wParam carries the posting
// index, so the order of arrival can be read back.
constexpr UINT kReset = WM_USER + 10;

// One message as the page procedure got it. For some messages lParam is a pointer to a record that
// belongs to the sender, so what the tests need from it is copied into the last three fields while
// the message is still being handled. Their defaults mark a message that carries no such record.
struct Heard {
    HWND page;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT code = 0;       // WM_NOTIFY
    int from = -1;       // WM_NOTIFY: id from
    LPARAM record = -1;  // WM_INITDIALOG: the record's parameter
};

// What the recording procedure heard, and how it answers.
struct Script {
    std::vector<Heard> heard;
    HWND vetoPage = nullptr;         // answers PSN_APPLY with PSNRET_INVALID
    // Zero lets the cancel go ahead, anything else refuses it.
    LONG_PTR queryAnswer = 0;        // PSN_QUERYCANCEL's message result
    int postsOnClick = 0;            // WM_USER + 10 posted while handling BN_CLICKED
    // Filled before the page's first message is recorded, so a handle heard later can be turned
    // back into the index the page was opened with.
    std::map<HWND, int> pageIndex;  // from WM_INITDIALOG's record
};
// A dialog procedure is a plain function with no pointer to the fixture, so the record and the
// scripted answers live at namespace scope. SetUp replaces the whole object, which keeps one
// test's messages and answers out of the next.
Script g_script;

// Records first and answers afterwards, so a message shows up in the record before anything its
// handling sets off. The return value only says whether the message was handled; a notification's
// real answer travels through DWLP_MSGRESULT.
std::intptr_t PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // Left out of the record, since it comes from painting and not from anything a test does. Zero
    // leaves the colours to the dialog.
    if (message == WM_CTLCOLORSTATIC) return 0;
    Heard heard{page, message, wParam, lParam};
    if (message == WM_INITDIALOG) {
        // For WM_INITDIALOG lParam points at the page's own record, and the lParam inside it is
        // the index that Open stored there.
        heard.record = reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam;
        g_script.pageIndex[page] = static_cast<int>(heard.record);
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        heard.code = header->code;
        heard.from = static_cast<int>(header->idFrom);
    }
    g_script.heard.push_back(heard);
    // A nonzero answer leaves the choice of the first focus to the dialog, as Win32 defines it.
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND && HiWord(wParam) == BN_CLICKED) {
        // Posted, not sent: the messages must wait in the queue until this handler has returned.
        // With postsOnClick at 3 the wParams are 0, 1 and 2.
        for (int i = 0; i < g_script.postsOnClick; ++i) PostMessage(page, kReset, static_cast<WPARAM>(i), 0);
        return 0;
    }
    if (message != WM_NOTIFY) return 0;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == PSN_APPLY && page == g_script.vetoPage) {
        // PSNRET_INVALID is seen only if the procedure also returns nonzero; returning 0 here
        // would mean the notification went unhandled and the veto would be lost.
        SetWindowLongPtr(page, DWLP_MSGRESULT, PSNRET_INVALID);
        return 1;
    }
    if (header->code == PSN_QUERYCANCEL) {
        SetWindowLongPtr(page, DWLP_MSGRESULT, g_script.queryAnswer);
        return 1;
    }
    return 0;
}

// With the block face a dialog unit is 1.5 pixels across and 1.75 down.
DialogTemplate ControlsTemplate() {
    // The page measures 300 by 210 pixels at the block face's units. The order of the list is the
    // tab order, so the button kResetId, being last, is the one from which Tab leaves the page.
    // The group box has no WS_TABSTOP and encloses the check box, the track bar and the drop-down
    // list.
    DialogTemplate t;
    t.caption = "操作";
    t.width = 200;
    t.height = 120;
    t.controls = {
        {DialogControlKind::GroupBox, kGroupId, "グループ", 4, 2, 190, 64, WS_CHILD | BS_GROUPBOX},
        {DialogControlKind::AutoCheckBox, kCheckId, "チェック", 10, 14, 100, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
        {DialogControlKind::TrackBar, kTrackId, "", 10, 28, 122, 15, WS_TABSTOP},
        {DialogControlKind::DropDownList, kListId, "", 10, 46, 100, 60, WS_TABSTOP | CBS_DROPDOWNLIST},
        {DialogControlKind::Link, kLinkId, "開く: <a>セーブデータ保存先を開く</a>", 10, 70, 180, 10, WS_TABSTOP},
        {DialogControlKind::PushButton, kResetId, "デフォルト", 10, 100, 62, 14, WS_TABSTOP},
    };
    return t;
}

// A second, smaller page with different ids, so a lookup of kCheckId or kTrackId succeeds only
// while a controls page is the current one.
DialogTemplate PlainTemplate() {
    DialogTemplate t;
    t.caption = "その他";
    t.width = 160;
    t.height = 80;
    t.controls = {
        {DialogControlKind::Static, -1, "説明", 10, 10, 100, 8, WS_GROUP},
        {DialogControlKind::AutoCheckBox, kOtherCheckId, "別のチェック", 10, 24, 100, 10, WS_TABSTOP},
    };
    return t;
}

// The fixture opens a sheet over one headless window and plays both sides of it. Input is queued
// on the window, Serve carries it through the sheet, and the tests then read g_script, the
// controls' own answers or the pixels. Coordinates passed to the input helpers and the pixel
// readers are relative to the window's client area.
class PropertySheetTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A face of solid blocks with fixed advances makes text widths, and with them the layout
        // and the pixel positions, computable by hand and independent of installed fonts.
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        // Time stands still unless a test moves tick, so auto-repeat cannot fire by chance on a
        // slow machine. The lambda refers to this fixture, which is why TearDown has to take it
        // out again.
        SetTickSourceForTesting([this] { return tick; });
        RegisterDialogTemplate(kControlsPage, ControlsTemplate());
        RegisterDialogTemplate(kPlainPage, PlainTemplate());
        g_script = Script{};
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, 800, 600);
        Pump();
        // Drops what the window heard while being created, so the tests count only their own
        // messages.
        received.clear();
    }
    void TearDown() override {
        // Some tests destroy the sheet themselves, hence the check. The sheet goes before the
        // templates and the text face it was built with are withdrawn.
        if (sheet && IsWindow(sheet)) DestroyWindow(sheet);
        UnregisterDialogTemplate(kControlsPage);
        UnregisterDialogTemplate(kPlainPage);
        SetTickSourceForTesting(nullptr);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }

    // Pages of the templates, parameter = index.
    HWND Open(std::vector<int> templates, UINT start = 0) {
        std::vector<HPROPSHEETPAGE> pages;
        for (std::size_t i = 0; i < templates.size(); ++i) {
            titles.push_back("ページ" + std::to_string(i));
            PROPSHEETPAGEA page;
            // The tab takes pszTitle from this record instead of the caption of the template.
            page.dwFlags = PSP_USETITLE;
            page.hInstance = reinterpret_cast<void*>(GetWindowLongPtr(window, GWL_HINSTANCE));
            page.templateId = templates[i];
            page.pszTitle = titles.back().c_str();
            page.pfnDlgProc = PageProcedure;
            page.lParam = static_cast<LPARAM>(i);
            pages.push_back(CreatePropertySheetPageA(&page));
        }
        PROPSHEETHEADERA header;
        // PSH_MODELESS makes the call return at once with the sheet's window, so the test itself
        // has to pump the messages.
        header.dwFlags = PSH_MODELESS | PSH_NOCONTEXTHELP;
        header.hwndParent = window;
        header.pszCaption = "設定";
        header.nPages = static_cast<UINT>(pages.size());
        header.nStartPage = start;
        header.phpage = pages.data();
        sheet = PropertySheetA(&header);
        return sheet;
    }
    // Null once the sheet has been closed by OK or Cancel, which is how the tests, like an
    // application with a modeless sheet, learn that it is finished.
    HWND Page() const { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    // Searches the current page only. After a change of page the same id may give another control,
    // or null.
    HWND Item(int id) const { return GetDlgItem(Page(), id); }
    LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageA(Item(id), message, wParam, lParam);
    }

    // The application's pump with the sheet as its dialog window.
    void Serve() {
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            if (sheet && IsWindow(sheet) && SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0,
                                                         reinterpret_cast<LPARAM>(&message)))
                continue;
            TranslateMessage(message);
            DispatchMessage(message);
        }
    }
    // Queues the modifier keys before the key itself, as a keyboard would. FALT gets no key event
    // of its own and is passed only as a flag. Nothing is handled until Serve runs.
    void Press(std::uint8_t key, std::uint8_t modifiers = 0) {
        if (modifiers & FSHIFT) PushKeyEventForTesting(window, VK_SHIFT, true, modifiers);
        if (modifiers & FCONTROL) PushKeyEventForTesting(window, VK_CONTROL, true, modifiers);
        PushKeyEventForTesting(window, key, true, modifiers);
    }
    // Lets go in the reverse order of Press: the key, then Control, then Shift. The modifiers
    // passed must match those pressed, or one stays down.
    void Release(std::uint8_t key, std::uint8_t modifiers = 0) {
        PushKeyEventForTesting(window, key, false, modifiers);
        if (modifiers & FCONTROL) PushKeyEventForTesting(window, VK_CONTROL, false);
        if (modifiers & FSHIFT) PushKeyEventForTesting(window, VK_SHIFT, false);
    }
    void Key(std::uint8_t key, std::uint8_t modifiers = 0) {
        Press(key, modifiers);
        Release(key, modifiers);
        Serve();
    }
    // A control's (or any window's) rectangle in window coordinates.
    WindowRect Area(HWND control) const {
        WindowRect rect;
        GetWindowRect(control, &rect);
        WindowPoint origin{0, 0};
        ClientToScreen(window, &origin);
        return {rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y};
    }
    static WindowPoint Centre(const WindowRect& rect) {
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // Press and release are both queued before anything is handled. Tests that need to look or
    // move between the two push the events themselves.
    void Click(WindowPoint at) {
        PushButtonEventForTesting(window, 0, true, at.x, at.y);
        PushButtonEventForTesting(window, 0, false, at.x, at.y);
        Serve();
    }
    // Returns copies in the order heard, so the result stays valid when a test clears the record.
    std::vector<Heard> Of(UINT message) const {
        std::vector<Heard> found;
        for (const Heard& heard : g_script.heard)
            if (heard.message == message) found.push_back(heard);
        return found;
    }
    // The notification codes heard, with the page index each went to.
    std::vector<std::pair<int, UINT>> Notifications() const {
        std::vector<std::pair<int, UINT>> found;
        for (const Heard& heard : Of(WM_NOTIFY)) found.emplace_back(IndexOf(heard.page), heard.code);
        return found;
    }
    // Gives -1 for a page that was not seen in WM_INITDIALOG, so an unexpected sender shows up as
    // a wrong index in the comparison.
    int IndexOf(HWND page) const {
        const auto found = g_script.pageIndex.find(page);
        return found == g_script.pageIndex.end() ? -1 : found->second;
    }
    // WM_HSCROLL codes (with the position for the thumb's).
    std::vector<std::pair<int, int>> Scrolls() const {
        std::vector<std::pair<int, int>> found;
        for (const Heard& heard : Of(WM_HSCROLL)) {
            EXPECT_EQ(reinterpret_cast<HWND>(heard.lParam), Item(kTrackId));
            // The position sits in the high word and is read as signed, because a track bar's
            // range may reach below zero.
            found.emplace_back(LoWord(heard.wParam), SignedHiWord(heard.wParam));
        }
        return found;
    }
    // Pairs of control id and notification code, taken from the low and the high word of wParam.
    std::vector<std::pair<int, int>> Commands() const {
        std::vector<std::pair<int, int>> found;
        for (const Heard& heard : Of(WM_COMMAND)) found.emplace_back(LoWord(heard.wParam), HiWord(heard.wParam));
        return found;
    }
    // Reads the overlay alone and renders it first, so no frame has to be presented for this.
    // Shown reads the picture after composition instead.
    std::uint32_t Pixel(WindowPoint at) {
        UiLayer* layer = GetUiLayer(window);
        layer->Render();
        return layer->OverlayPixel(at);
    }
    // What the headless presenter shows once the game's frame is presented.
    std::uint32_t Shown(WindowPoint at) {
        Presenter* presenter = GetPresenter(window);
        // The top byte is forced to opaque so that the result compares equal to colours written as
        // 0xFF followed by red, green and blue.
        return presenter->Composed().at(static_cast<std::size_t>(at.y * presenter->Width() + at.x)) | 0xFF000000u;
    }

    HWND window = nullptr;
    HWND sheet = nullptr;
    std::vector<std::string> titles;
    // Milliseconds as the platform sees them, moved by hand only.
    std::uint32_t tick = 1000;
};

// --- The sheet ---

TEST_F(PropertySheetTest, PagesAreMadeOnTheirFirstDisplayOnly) {
    // A record without a procedure is refused like a null one.
    PROPSHEETPAGEA noProcedure;
    noProcedure.pszTitle = "x";
    EXPECT_EQ(CreatePropertySheetPageA(nullptr), nullptr);
    EXPECT_EQ(CreatePropertySheetPageA(&noProcedure), nullptr);
    // Index 2 has the unregistered template; 1 and 3 as well as 0 and 4 share a template and
    // differ only in their index.
    ASSERT_NE(Open({kControlsPage, kPlainPage, kUnknownPage, kPlainPage, kControlsPage}), nullptr);
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(GetWindowLongPtr(sheet, GWL_HINSTANCE), GetWindowLongPtr(window, GWL_HINSTANCE));
    EXPECT_NE(GetWindowLongPtr(window, GWL_HINSTANCE), 0);
    EXPECT_EQ(SendMessageA(sheet, PSM_SETCURSEL, 4, 0), 1);
    EXPECT_EQ(CurrentSheetPageForTesting(sheet), 4);
    const std::vector<Heard> made = Of(WM_INITDIALOG);
    // Only page 0, shown on opening, and page 4, just selected, have been made. Jumping from one
    // to the other does not make the pages between them.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].record, 0);
    EXPECT_EQ(made[1].record, 4);
    EXPECT_EQ(made[1].page, Page());
    // Changing pages sends no notification here, not even PSN_SETACTIVE or PSN_KILLACTIVE, so the
    // page procedure must not count on them.
    EXPECT_TRUE(Notifications().empty());

    // The unknown template: its tab shows an empty page that hears nothing.
    EXPECT_EQ(SendMessageA(sheet, PSM_SETCURSEL, 2, 0), 1);
    EXPECT_EQ(CurrentSheetPageForTesting(sheet), 2);
    EXPECT_NE(Page(), nullptr);
    EXPECT_EQ(Of(WM_INITDIALOG).size(), 2u);
    // There are five pages, so index 9 is refused with 0; the accepted selections above answer 1.
    EXPECT_EQ(SendMessageA(sheet, PSM_SETCURSEL, 9, 0), 0);

    // Ctrl+Tab from the last page wraps to the first; Ctrl+Page Up goes back.
    SendMessageA(sheet, PSM_SETCURSEL, 4, 0);
    Key(VK_TAB, FCONTROL);
    EXPECT_EQ(CurrentSheetPageForTesting(sheet), 0);
    // Backwards from page 0 wraps too: 0 goes to 4, and Ctrl+Shift+Tab below then goes from 4 to
    // 3.
    Key(0x21 /* Page Up */, FCONTROL);
    EXPECT_EQ(CurrentSheetPageForTesting(sheet), 4);
    Key(VK_TAB, FCONTROL | FSHIFT);
    EXPECT_EQ(CurrentSheetPageForTesting(sheet), 3);
    // Returning to pages 0 and 4 did not initialise them again; the third record is page 3,
    // displayed here for the first time.
    EXPECT_EQ(Of(WM_INITDIALOG).size(), 3u);
    EXPECT_EQ(Of(WM_INITDIALOG).back().record, 3);
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(PropertySheetTest, ApplyGoesToTheMadePagesInOrderUntilOneVetoes) {
    ASSERT_NE(Open({kControlsPage, kPlainPage, kPlainPage, kPlainPage, kControlsPage}), nullptr);
    HWND first = Page();
    SendMessageA(sheet, PSM_SETCURSEL, 4, 0);
    HWND last = Page();
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    ASSERT_NE(apply, nullptr);
    // Apply starts disabled and becomes available only when a page reports a change with
    // PSM_CHANGED.
    EXPECT_FALSE(IsWindowEnabled(apply));
    SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(last), 0);
    EXPECT_TRUE(IsWindowEnabled(apply));

    // Leaves the vetoing page on purpose, so that finding it current afterwards shows the veto
    // brought it back.
    SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
    g_script.vetoPage = last;
    Click(Centre(Area(apply)));
    // Pages 1 to 3 were not displayed, so they have no window to tell. Page 0 has already applied
    // by the time page 4 refuses; the refusal does not undo that.
    EXPECT_EQ(Notifications(), (std::vector<std::pair<int, UINT>>{{0, PSN_APPLY}, {4, PSN_APPLY}}));
    EXPECT_EQ(Page(), last);
    EXPECT_TRUE(IsWindowVisible(sheet));
    // After a veto the changes are still pending, so Apply stays available.
    EXPECT_TRUE(IsWindowEnabled(apply));

    g_script.heard.clear();
    g_script.vetoPage = nullptr;
    Key('A', FALT);  // the mnemonic of "適用(&A)"
    EXPECT_EQ(Notifications().size(), 2u);
    // Everyone accepted, so the button goes back to disabled, but unlike OK it leaves the sheet
    // open.
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_NE(Page(), nullptr);

    g_script.heard.clear();
    Click(Centre(Area(GetDlgItem(sheet, IDOK))));
    // OK asks the made pages to apply even though nothing has changed since the last Apply.
    EXPECT_EQ(Notifications(), (std::vector<std::pair<int, UINT>>{{0, PSN_APPLY}, {4, PSN_APPLY}}));
    EXPECT_EQ(Page(), nullptr);
    EXPECT_FALSE(IsWindowVisible(sheet));
    // Closed is hidden: the windows live until the sheet is destroyed.
    EXPECT_TRUE(IsWindow(first));
    EXPECT_TRUE(IsWindow(last));
    // Looked up while the page still exists, so the test can show afterwards that destroying the
    // sheet takes the pages and their controls with it.
    HWND check = GetDlgItem(first, kCheckId);
    EXPECT_TRUE(DestroyWindow(sheet));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(last));
    EXPECT_FALSE(IsWindow(check));
    EXPECT_FALSE(IsWindow(sheet));
}

// One way of cancelling together with the current page's answer to PSN_QUERYCANCEL; a nonzero
// answer refuses.
struct CancelCase {
    const char* what;
    int how;  // 0 Esc, 1 the Cancel button, 2 the close box
    LONG_PTR queryAnswer;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes. The other case types below do the same.
void PrintTo(const CancelCase& row, std::ostream* out) { *out << row.what; }

class SheetCancelTest : public PropertySheetTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SheetCancelTest, AsksTheCurrentPageThenResetsEveryMadePage) {
    const CancelCase& row = GetParam();
    g_script.queryAnswer = row.queryAnswer;
    ASSERT_NE(Open({kControlsPage, kPlainPage, kPlainPage}), nullptr);
    // Pages 0 and 2 are now made and page 1 is not, so the three kinds of page are told apart:
    // current, made earlier, and without a window.
    SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
    const WindowRect frame = Area(sheet);
    switch (row.how) {
    case 0: Key(VK_ESCAPE); break;
    case 1: Click(Centre(Area(GetDlgItem(sheet, IDCANCEL)))); break;
    // Eight pixels in from the top right corner of the frame falls on the close box.
    default: Click({frame.right - 8, frame.top + 8}); break;
    }
    if (row.queryAnswer) {
        // A refusal ends it there: no page hears PSN_RESET and the sheet stays open.
        EXPECT_EQ(Notifications(), (std::vector<std::pair<int, UINT>>{{2, PSN_QUERYCANCEL}}));
        EXPECT_NE(Page(), nullptr);
        return;
    }
    EXPECT_EQ(Notifications(),
              (std::vector<std::pair<int, UINT>>{{2, PSN_QUERYCANCEL}, {0, PSN_RESET}, {2, PSN_RESET}}));
    // The sheet's own notifications carry the id 0, which distinguishes them from those of a
    // control such as the link.
    for (const Heard& heard : Of(WM_NOTIFY)) EXPECT_EQ(heard.from, 0);
    EXPECT_EQ(Page(), nullptr);
    EXPECT_FALSE(IsWindowVisible(sheet));
}

INSTANTIATE_TEST_SUITE_P(Ways, SheetCancelTest,
                         ::testing::Values(CancelCase{"Esc", 0, 0}, CancelCase{"CancelButton", 1, 0},
                                           CancelCase{"CloseBox", 2, 0}, CancelCase{"EscRefused", 0, 1},
                                           CancelCase{"CloseBoxRefused", 2, 1}));

TEST_F(PropertySheetTest, EnterPressesTheFocusedButtonElseOk) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    SetFocus(Item(kResetId));
    Key(VK_RETURN);
    // The focused push button takes Enter for itself, so OK is not pressed and the sheet stays
    // open.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kResetId, BN_CLICKED}}));
    EXPECT_NE(Page(), nullptr);
    // Tab from the last control of the page reaches the sheet's buttons.
    Key(VK_TAB);
    HWND ok = GetDlgItem(sheet, IDOK);
    EXPECT_EQ(GetDialogFocus(sheet), ok);
    // Page and sheet are separate dialogs, each with its own focus record. Moving across the
    // border has to clear the one that is left, or two controls would seem focused at once.
    EXPECT_EQ(GetDialogFocus(Page()), nullptr);
    Key(VK_TAB, FSHIFT);
    EXPECT_EQ(GetDialogFocus(Page()), Item(kResetId));
    EXPECT_EQ(GetDialogFocus(sheet), nullptr);

    g_script.heard.clear();
    SetFocus(Item(kCheckId));
    // A check box is no push button, so Enter falls through to OK, which applies and closes. The
    // box itself is not toggled and sends no command.
    Key(VK_RETURN);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Notifications(), (std::vector<std::pair<int, UINT>>{{0, PSN_APPLY}}));
    EXPECT_EQ(Page(), nullptr);
}

TEST_F(PropertySheetTest, MessagesPostedToAPageComeAfterTheOneBeingHandledInOrder) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    g_script.postsOnClick = 3;
    SetFocus(Item(kCheckId));
    // Space toggles the box, which sends BN_CLICKED, and the page answers by posting three
    // messages from within the handler.
    Key(VK_SPACE);
    std::vector<WPARAM> order;
    bool clickedFirst = false;
    for (const Heard& heard : g_script.heard) {
        // True only if no posted message was heard before the command. It starts as false, so a
        // missing command fails the test as well.
        if (heard.message == WM_COMMAND) clickedFirst = order.empty();
        if (heard.message == kReset) order.push_back(heard.wParam);
    }
    EXPECT_TRUE(clickedFirst);
    EXPECT_EQ(order, (std::vector<WPARAM>{0, 1, 2}));
}

// --- The controls ---

TEST_F(PropertySheetTest, CheckBoxesToggleByClickAndSpaceAndNotify) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    const WindowRect box = Area(Item(kCheckId));
    const WindowPoint onBox{box.left + 5, (box.top + box.bottom) / 2};
    Click(onBox);
    EXPECT_EQ(Send(kCheckId, BM_GETCHECK), BST_CHECKED);
    SetFocus(Item(kCheckId));
    Key(VK_SPACE);
    EXPECT_EQ(Send(kCheckId, BM_GETCHECK), BST_UNCHECKED);
    // One click and one press of Space, one notification each.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kCheckId, BN_CLICKED}, {kCheckId, BN_CLICKED}}));
    // Cleared here so that the final check for no commands covers three things together: the
    // BM_SETCHECK, the press dragged off the box, and the click on the group box.
    g_script.heard.clear();
    Send(kCheckId, BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Send(kCheckId, BM_GETCHECK), BST_CHECKED);
    // Pressed on the box and released outside: nothing.
    PushButtonEventForTesting(window, 0, true, onBox.x, onBox.y);
    PushPointerMoveForTesting(window, onBox.x, box.bottom + 40);
    PushButtonEventForTesting(window, 0, false, onBox.x, box.bottom + 40);
    Serve();
    EXPECT_EQ(Send(kCheckId, BM_GETCHECK), BST_CHECKED);
    // The group box is never focused and never clicked.
    HWND focus = GetDialogFocus(Page());
    SetFocus(Item(kGroupId));
    const WindowRect group = Area(Item(kGroupId));
    // Five pixels inside the right edge is clear of the enclosed controls: the widest of them ends
    // at 132 units, the group box at 194. The click can therefore only meet the group box itself.
    Click({group.right - 5, (group.top + group.bottom) / 2});
    EXPECT_EQ(GetDialogFocus(Page()), focus);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PropertySheetTest, LinksNotifyClicksAndEnter) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    const WindowRect area = Area(Item(kLinkId));
    // "開く: " is 2 wide and 3 narrow characters; the link starts after it.
    Click({area.left + 2 * 12 + 3 * 6 + 10, area.top + 5});
    Click({area.left + 5, area.top + 5});  // the plain text: nothing
    SetFocus(Item(kLinkId));
    Key(VK_RETURN);
    EXPECT_EQ(Notifications(), (std::vector<std::pair<int, UINT>>{{0, NM_CLICK}, {0, NM_RETURN}}));
    // A control's notification names the control, whereas the sheet's own come with the id 0.
    for (const Heard& heard : Of(WM_NOTIFY)) EXPECT_EQ(heard.from, kLinkId);
    EXPECT_NE(Page(), nullptr);  // Enter on a link is no OK
}

TEST(LinkMarkupTest, SplitsAroundTheFirstLink) {
    struct Row {
        const char* text;
        const char* before;
        const char* link;
        const char* after;
    };
    // The rules the rows pin down: a link without its closing tag runs to the end of the text, tag
    // names match in either case, attributes are skipped, and other or unfinished tags stay as
    // plain text. For the third row the parts are "x ", "y" and " z".
    const Row rows[] = {
        {"<a>セーブデータ保存先を開く</a>", "", "セーブデータ保存先を開く", ""},
        {"<a>abc", "", "abc", ""},
        {"x <A HREF=\"u\">y</A> z", "x ", "y", " z"},
        {"<b>bold</b>", "<b>bold</b>", "", ""},
        {"a <a", "a <a", "", ""},
        {"", "", "", ""},
    };
    for (const Row& row : rows) {
        const platform::detail::LinkText parts = platform::detail::ParseLinkMarkup(row.text);
        EXPECT_EQ(parts.before, row.before) << row.text;
        EXPECT_EQ(parts.link, row.link) << row.text;
        EXPECT_EQ(parts.after, row.after) << row.text;
    }
}

TEST_F(PropertySheetTest, TrackBarsTakeSignedRangesAndClampPositionsSilently) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    // The range is packed into one LPARAM, minimum in the low word and maximum in the high word,
    // and both must be read as signed 16-bit numbers for -10 to survive. Zero is still inside the
    // range, so the position does not move.
    Send(kTrackId, TBM_SETRANGE, 1, MakeLParam(-10, 0));
    EXPECT_EQ(Send(kTrackId, TBM_GETPOS), 0);
    // Below the minimum, so it is held at -10; 300 against a range of 0 to 255 is held at 255 in
    // the same way.
    Send(kTrackId, TBM_SETPOS, 1, -30);
    EXPECT_EQ(Send(kTrackId, TBM_GETPOS), -10);
    Send(kTrackId, TBM_SETRANGE, 1, MakeLParam(0, 255));
    Send(kTrackId, TBM_SETPOS, 1, 300);
    EXPECT_EQ(Send(kTrackId, TBM_GETPOS), 255);
    Send(kTrackId, TBM_SETRANGE, 1, MakeLParam(-5, 5));
    Send(kTrackId, TBM_SETPOS, 1, -3);
    EXPECT_EQ(Send(kTrackId, TBM_GETPOS), -3);
    EXPECT_EQ(Send(kTrackId, TBM_SETTIC, 0, 9), 0);  // outside the range
    EXPECT_EQ(Send(kTrackId, TBM_SETTIC, 0, 0), 1);
    // Setting the range, the position or a tick from code tells the page nothing; only the user's
    // own actions scroll.
    EXPECT_TRUE(Of(WM_HSCROLL).empty());
}

struct TrackKeyCase {
    const char* what;
    std::uint8_t key;
    int repeats;  // extra key-downs while held
    int start;
    // Without the closing TB_ENDTRACK, which the test adds to each row itself.
    std::vector<std::pair<int, int>> scrolls;
    int end;
};

void PrintTo(const TrackKeyCase& row, std::ostream* out) { *out << row.what; }

class TrackBarKeyTest : public PropertySheetTest, public ::testing::WithParamInterface<TrackKeyCase> {};

TEST_P(TrackBarKeyTest, EachPressAndRepeatScrollsAndTheReleaseEnds) {
    const TrackKeyCase& row = GetParam();
    ASSERT_NE(Open({kControlsPage}), nullptr);
    // Range 0 to 20, two positions per arrow key and five per page key; the expected ends in the
    // rows below follow from these numbers.
    Send(kTrackId, TBM_SETRANGE, 1, MakeLParam(0, 20));
    Send(kTrackId, TBM_SETLINESIZE, 0, 2);
    Send(kTrackId, TBM_SETPAGESIZE, 0, 5);
    Send(kTrackId, TBM_SETPOS, 1, row.start);
    SetFocus(Item(kTrackId));
    Press(row.key);
    // Further key-downs without a key-up between them, as a held key produces.
    for (int i = 0; i < row.repeats; ++i) PushKeyEventForTesting(window, row.key, true);
    Release(row.key);
    Serve();
    std::vector<std::pair<int, int>> expected = row.scrolls;
    expected.emplace_back(TB_ENDTRACK, 0);
    EXPECT_EQ(Scrolls(), expected);
    EXPECT_EQ(Send(kTrackId, TBM_GETPOS), row.end);
    // The low bit would report a press since the last query. A key used up by the dialog must not
    // be left there for the game to find.
    EXPECT_EQ(GetAsyncKeyState(row.key) & 1, 0);  // no press latched for the game
}

// Held right arrow: one press and two repeats of 2 take 4 to 10. Page Down from 18 would reach 23
// and stops at 20. Page Up at the minimum moves nothing and still sends its scroll code, so the
// page must not take a code as proof of a new position.
INSTANTIATE_TEST_SUITE_P(
    Keys, TrackBarKeyTest,
    ::testing::Values(TrackKeyCase{"RightHeldTwice", VK_RIGHT, 2, 4, {{TB_LINEDOWN, 0}, {TB_LINEDOWN, 0}, {TB_LINEDOWN, 0}}, 10},
                      TrackKeyCase{"Up", VK_UP, 0, 4, {{TB_LINEUP, 0}}, 2},
                      TrackKeyCase{"PageUpAtTheMinimum", 0x21, 0, 0, {{TB_PAGEUP, 0}}, 0},
                      TrackKeyCase{"PageDown", 0x22, 0, 18, {{TB_PAGEDOWN, 0}}, 20},
                      TrackKeyCase{"Home", 0x24, 0, 7, {{TB_TOP, 0}}, 0},
                      TrackKeyCase{"End", 0x23, 0, 7, {{TB_BOTTOM, 0}}, 20}));

TEST_F(PropertySheetTest, DraggingTheThumbTracksThenEnds) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    // 0 … 20 over a channel of 183 - 11 = 172 pixels.
    Send(kTrackId, TBM_SETRANGE, 1, MakeLParam(0, 172));
    Send(kTrackId, TBM_SETPOS, 1, 10);
    const WindowRect area = Area(Item(kTrackId));
    // The range spans as many positions as the channel has pixels, so one position is one pixel.
    // The thumb is 11 wide and its middle starts 5 pixels in, which puts position 10 at 15 pixels
    // from the left edge.
    const std::int32_t thumbX = area.left + 5 + 10;
    const std::int32_t y = (area.top + area.bottom) / 2 - 3;
    PushButtonEventForTesting(window, 0, true, thumbX, y);
    for (int step = 1; step <= 3; ++step) PushPointerMoveForTesting(window, thumbX + step, y);
    PushButtonEventForTesting(window, 0, false, thumbX + 3, y);
    Serve();
    // Each move reports the position it reached. The release repeats the last one, 13, as
    // TB_THUMBPOSITION and only then ends the tracking.
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<int, int>>{{TB_THUMBTRACK, 11},
                                                           {TB_THUMBTRACK, 12},
                                                           {TB_THUMBTRACK, 13},
                                                           {TB_THUMBPOSITION, 13},
                                                           {TB_ENDTRACK, 0}}));
    EXPECT_EQ(GetDialogFocus(Page()), Item(kTrackId));
}

TEST_F(PropertySheetTest, APressBesideTheThumbPagesTowardThePointerWhileHeld) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    Send(kTrackId, TBM_SETRANGE, 1, MakeLParam(0, 172));
    // The position starts at 0, so pages of 40 toward the pointer at 100 pass through 40 and 80
    // and end at 120, the first position beyond it. It does not page back from there.
    Send(kTrackId, TBM_SETPAGESIZE, 0, 40);
    const WindowRect area = Area(Item(kTrackId));
    const std::int32_t y = (area.top + area.bottom) / 2 - 3;
    // The pointer at position 100: pages at 40, 80, 120, then the thumb is under it.
    PushButtonEventForTesting(window, 0, true, area.left + 5 + 100, y);
    Serve();
    // The first page comes with the press itself; the later ones need the clock to advance.
    EXPECT_EQ(Send(kTrackId, TBM_GETPOS), 40);
    // Ten rounds of 400 milliseconds are far more than the two remaining pages need, which shows
    // that the repeating stops by itself while the button is still held.
    for (int i = 0; i < 10; ++i) {
        tick += 400;
        Serve();
        // Puts a message in the queue, so the second Serve of the round has something to carry
        // through the loop.
        PostMessage(window, WM_USER + 99, 0, 0);
        Serve();
    }
    EXPECT_EQ(Send(kTrackId, TBM_GETPOS), 120);
    PushButtonEventForTesting(window, 0, false, area.left + 5 + 100, y);
    Serve();
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<int, int>>{
                             {TB_PAGEDOWN, 0}, {TB_PAGEDOWN, 0}, {TB_PAGEDOWN, 0}, {TB_ENDTRACK, 0}}));
}

TEST_F(PropertySheetTest, DropDownListsInsertAndSelectByIndexWithoutNotifying) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    int expected = 0;
    for (const char* label : {"a", "b", "c"})
        EXPECT_EQ(Send(kListId, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label)),
                  expected++);
    // Inserting in the middle shifts the rest: a, b, c becomes a, x, b, c. Index 5 is then past
    // the end of the four items and is refused, as is a null text.
    EXPECT_EQ(Send(kListId, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("x")), 1);
    EXPECT_EQ(Send(kListId, CB_INSERTSTRING, 5, reinterpret_cast<LPARAM>("y")), CB_ERR);
    EXPECT_EQ(Send(kListId, CB_INSERTSTRING, 0, 0), CB_ERR);
    EXPECT_EQ(Send(kListId, CB_GETCOUNT), 4);
    EXPECT_EQ(Send(kListId, CB_SETCURSEL, 2), 2);
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 2);
    // Clearing the selection also answers CB_ERR, as in Win32, so the answer alone does not tell
    // success from failure; CB_GETCURSEL does.
    EXPECT_EQ(Send(kListId, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), -1);
    EXPECT_EQ(Send(kListId, CB_SETCURSEL, 7), CB_ERR);
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), -1);
    // Selecting from code sends no CBN_SELCHANGE. A page that must react to its own selection has
    // to do so itself.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PropertySheetTest, TheOpenListChoosesByClickOrEnterAndEscClosesItAlone) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    for (const char* label : {"F1", "F2", "Home", "End"})
        Send(kListId, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label));
    Send(kListId, CB_SETCURSEL, 0);
    const WindowRect box = Area(Item(kListId));
    // A list row is the line height plus two pixels, 14 + 2 = 16 with the block face.
    const std::int32_t row = ui_test::BlockFace::kLineHeight + 2;
    // The list hangs directly below the box with a frame of one pixel. Row 2 therefore has its
    // middle 1 + 32 + 8 = 41 pixels below the box.
    auto rowPoint = [&](int index) { return WindowPoint{box.left + 10, box.bottom + 1 + index * row + row / 2}; };

    Click(Centre(box));  // opens
    Click(rowPoint(2));
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 2);
    Click(Centre(box));
    Click(rowPoint(2));  // the selected row again: nothing
    Click(Centre(box));
    Key(VK_DOWN);
    Key(VK_ESCAPE);  // closes the list, keeps the selection, not the sheet
    // Down had moved the highlight to row 3 by then; Esc drops the highlight and leaves the chosen
    // row at 2.
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 2);
    EXPECT_NE(Page(), nullptr);
    Key(0x73);  // F4 opens, Down highlights, Enter chooses
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 3);
    // While the list is open Enter belongs to it and does not reach OK.
    EXPECT_NE(Page(), nullptr);
    Key(VK_DOWN);  // the closed list at its last item: nothing
    Click(Centre(box));
    Click({box.left - 30, box.top - 30});  // outside: closes, chooses nothing
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 3);
    // Only two of all these actions changed the selection, first to 2 and then to 3. Choosing the
    // same row again, Esc, and a click outside send nothing.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kListId, CBN_SELCHANGE}, {kListId, CBN_SELCHANGE}}));
}

// The press that opened the list and the click that chose from it leave no
// element holding the pointer: the very next click acts where it lands.
struct AfterListCase {
    const char* what;
    bool onTab;  // else on キャンセル
};

void PrintTo(const AfterListCase& row, std::ostream* out) { *out << row.what; }

class FirstClickAfterListTest : public PropertySheetTest, public ::testing::WithParamInterface<AfterListCase> {};

TEST_P(FirstClickAfterListTest, ActsAtOnce) {
    ASSERT_NE(Open({kControlsPage, kPlainPage}), nullptr);
    for (const char* label : {"F1", "F2", "Home"})
        Send(kListId, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label));
    const WindowRect box = Area(Item(kListId));
    const std::int32_t row = ui_test::BlockFace::kLineHeight + 2;
    Click(Centre(box));
    Click({box.left + 10, box.bottom + 1 + 2 * row + row / 2});
    // Makes sure the list really took its click; otherwise the next click would not be the first
    // one after a choice.
    ASSERT_EQ(Send(kListId, CB_GETCURSEL), 2);

    if (GetParam().onTab) {
        // The second tab: right of the first, whose title "ページ0" is three
        // wide characters and a narrow one, in the row above the page box.
        const WindowRect page = Area(Page());
        // The first tab is 3 * 12 + 6 = 42 pixels of title plus the padding on both sides. The
        // second title is just as wide, so one and a half widths from the left edge is the middle
        // of the second tab.
        const std::int32_t firstTab = 3 * ui_test::BlockFace::kWide + ui_test::BlockFace::kNarrow + 2 * theme::kTabPadding;
        const std::int32_t tabRowMiddle = page.top - 1 - (ui_test::BlockFace::kLineHeight + 6) / 2;
        Click({page.left - 1 + firstTab + firstTab / 2, tabRowMiddle});
        EXPECT_EQ(CurrentSheetPageForTesting(sheet), 1);
    } else {
        Click(Centre(Area(GetDlgItem(sheet, IDCANCEL))));
        EXPECT_FALSE(IsWindowVisible(sheet));
        EXPECT_EQ(Page(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FirstClickAfterListTest,
                         ::testing::Values(AfterListCase{"CancelButton", false}, AfterListCase{"SecondTab", true}));

TEST_F(PropertySheetTest, TheClosedListChoosesByArrowsAndTypedLetters) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    for (const char* label : {"F1", "F2", "Home"})
        Send(kListId, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label));
    SetFocus(Item(kListId));
    // Nothing is selected yet, so the first F finds F1. The second F searches on from there and
    // finds F2 instead of staying on F1.
    Key('F');
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 0);
    Key('F');
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 1);
    Key(0x23);  // End
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 2);
    Key(VK_UP);
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 1);
    // Each of the four keys changed the selection, and a closed list reports each change at once,
    // unlike the highlight moving in an open one.
    EXPECT_EQ(Commands().size(), 4u);
}

TEST_F(PropertySheetTest, ALongListShowsThirtyRowsAndScrollsToTheLast) {
    // The usual window is replaced by a taller one before the sheet is opened, since the sheet
    // belongs to the window it is opened over.
    DestroyWindow(window);
    window = MakeWindow(WS_VISIBLE | WS_CAPTION, 1024, 768);
    Pump();
    ASSERT_NE(Open({kControlsPage}), nullptr);
    std::vector<std::string> labels;
    for (int i = 0; i < 120; ++i) labels.push_back("item" + std::to_string(i));
    for (const std::string& label : labels)
        Send(kListId, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label.c_str()));
    const WindowRect box = Area(Item(kListId));
    const std::int32_t row = ui_test::BlockFace::kLineHeight + 2;
    // Thirty rows and a frame do not fit below the box: the list ends at the
    // window's bottom.
    const std::int32_t listTop = 768 - (30 * row + 2);
    ASSERT_LT(box.bottom, listTop + 30 * row);
    Click(Centre(box));
    EXPECT_EQ(Pixel({box.left + 20, listTop + 1}), theme::kBoxColour);
    EXPECT_EQ(Pixel({box.right - 8, listTop + 1 + 10 * row}), theme::kScrollTrackColour);
    // More notches than needed, so the list is certain to stand at its end, where it must stop:
    // 120 items less 30 visible rows makes item 90 the top row.
    for (int notch = 0; notch < 40; ++notch) PushWheelEventForTesting(window, -1, box.left + 10, listTop + 50);
    Serve();
    Click({box.left + 10, listTop + 1 + row / 2});  // the top row once scrolled to the end
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 90);
    Click(Centre(box));  // opens with 90 in view, at the bottom
    // The selected item 90 is in the last visible row, so the list now begins at 61 and row 29 is
    // 61 + 29 = 90. Choosing it again leaves the selection where it was.
    Click({box.left + 10, listTop + 1 + 29 * row + row / 2});
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 90);
    Click(Centre(box));
    for (int notch = 0; notch < 40; ++notch) PushWheelEventForTesting(window, -1, box.left + 10, listTop + 50);
    Serve();
    Click({box.left + 10, listTop + 1 + 29 * row + row / 2});
    // Scrolled to the end once more, the last visible row is 90 + 29 = 119, the last item.
    EXPECT_EQ(Send(kListId, CB_GETCURSEL), 119);
}

// --- Fitting the window ---

// The block face at any size: as ui_test::BlockFace at 12 pixels.
class SizedBlockFace final : public platform::UiGlyphSource {
public:
    explicit SizedBlockFace(std::int32_t height) : m_height(height) {}
    std::int32_t Ascent() override { return m_height - 2; }
    std::int32_t LineHeight() override { return m_height + 2; }
    bool Glyph(std::uint16_t code, platform::UiGlyph& glyph) override {
        // Codes above 0xFF are as wide as the face is high, the others half of that: 12 and 6
        // pixels at height 12.
        glyph.advance = code > 0xFF ? m_height : m_height / 2;
        glyph.top = Ascent();
        // One column narrower than the advance, which leaves a gap between neighbouring blocks.
        glyph.width = glyph.advance - 1;
        // A space advances but has no rows, so its coverage is empty.
        glyph.height = code == ' ' ? 0 : Ascent();
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), 16);
        return true;
    }

private:
    std::int32_t m_height;
};

TEST_F(PropertySheetTest, ASheetTooLargeForTheWindowShrinksItsTextUntilItFits) {
    // A maker and not a single face, because the layout tries smaller text sizes and needs a face
    // of the matching height for each one it asks for.
    SetUiTextFaceMakerForTesting([](std::int32_t height) { return std::make_shared<SizedBlockFace>(height); });
    DialogTemplate tall = ControlsTemplate();
    tall.width = 286;
    // At 1.75 pixels a unit the page alone would be 658 pixels high, more than the window's 612,
    // so the normal text size cannot fit.
    tall.height = 376;
    tall.controls.push_back({DialogControlKind::PushButton, 1399, "デフォルト", 12, 356, 62, 14, WS_TABSTOP});
    // Takes the place of the plain page's template, and TearDown unregisters it under the same id.
    RegisterDialogTemplate(kPlainPage, tall);
    DestroyWindow(window);
    window = MakeWindow(WS_VISIBLE | WS_CAPTION, 1088, 612);
    Pump();
    ASSERT_NE(Open({kPlainPage, kControlsPage}), nullptr);
    auto inside = [&](const WindowRect& inner, const WindowRect& outer) {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
               inner.bottom <= outer.bottom;
    };
    const WindowRect client{0, 0, 1088, 612};
    WindowRect frame = Area(sheet);
    EXPECT_TRUE(inside(frame, client));
    EXPECT_TRUE(inside(Area(Item(1399)), frame));
    EXPECT_TRUE(inside(Area(GetDlgItem(sheet, ID_APPLY_NOW)), frame));
    // At 9 pixels a dialog unit is a pixel across: the 286 units of the page,
    // its box and margins of 7 units.
    EXPECT_EQ(frame.right - frame.left, 286 + 2 + 2 * 7 + 2);
    // The button must react where it is drawn, so hit testing has to follow the shrunken layout
    // too.
    Click(Centre(Area(Item(1399))));
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{1399, BN_CLICKED}}));

    // A larger window: laid out again at the UI's own size (12 pixels: 1.5
    // pixels across, 1.75 down a unit), state kept.
    Send(kCheckId, BM_SETCHECK, BST_CHECKED);
    PushWindowEventForTesting(window, WindowEventForTesting::Resized, 1600, 1000);
    Serve();
    frame = Area(sheet);
    // 286 units at 1.5 pixels are 429, and the 7-unit margins round from 10.5 to 11, giving 455 in
    // all.
    EXPECT_EQ(frame.right - frame.left, 429 + 2 + 2 * 11 + 2);
    // 376 units at 1.75 pixels are 658, and the margins of 7 units are now 12. The sum is 763,
    // which fits into the 1000 pixels of the new window.
    EXPECT_EQ(frame.bottom - frame.top, 658 + 2 + 2 * 12 + 20 + 25 + 12 + 2 + 20);
    EXPECT_TRUE(inside(Area(Item(1399)), frame));
    EXPECT_EQ(Send(kCheckId, BM_GETCHECK), BST_CHECKED);
    // TearDown resets the face but not the maker, so the maker is taken out here.
    SetUiTextFaceMakerForTesting(nullptr);
}

// --- The disabled main window ---

TEST_F(PropertySheetTest, ADisabledWindowHearsNoInputAndItsCloseWaits) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    // The result is whether the window was disabled before, not whether the call worked; it is
    // false here and true when the window is enabled again below.
    EXPECT_FALSE(EnableWindow(window, false));
    EXPECT_FALSE(IsWindowEnabled(window));
    received.clear();
    // Reading the state clears any press latched earlier, so the zero expected further down
    // concerns only the keys pushed here.
    GetAsyncKeyState('Z');
    PushKeyEventForTesting(window, 'Z', true);
    PushKeyEventForTesting(window, 'Z', false);
    // Alt and F10 alone would normally enter the window's menu loop and produce a WM_SYSCOMMAND,
    // so they are tried as well.
    PushKeyEventForTesting(window, VK_MENU, true);
    PushKeyEventForTesting(window, VK_MENU, false);
    PushKeyEventForTesting(window, VK_F10, true);
    PushKeyEventForTesting(window, VK_F10, false);
    PushButtonEventForTesting(window, 0, true, 5, 5);
    PushButtonEventForTesting(window, 0, false, 5, 5);
    PushWheelEventForTesting(window, 1, 5, 5);
    PushPointerMoveForTesting(window, 6, 6);
    Serve();
    // Keys, characters, the pointer and the wheel; a menu loop's command.
    auto isInput = [](UINT m) { return (m >= 0x100 && m <= 0x109) || (m >= 0x200 && m <= 0x20E) || m == 0x112; };
    for (const Received& r : received) EXPECT_FALSE(isInput(r.message)) << std::hex << r.message;
    EXPECT_EQ(GetAsyncKeyState('Z'), 0);
    EXPECT_NE(Page(), nullptr);

    // A close request cancels the sheet; the window hears of it once enabled.
    PushWindowEventForTesting(window, WindowEventForTesting::Close);
    Serve();
    EXPECT_EQ(Notifications(), (std::vector<std::pair<int, UINT>>{{0, PSN_QUERYCANCEL}, {0, PSN_RESET}}));
    EXPECT_EQ(Page(), nullptr);
    // The request was spent on the sheet, and the window has not heard of it.
    EXPECT_TRUE(ReceivedOf(WM_CLOSE).empty());
    // The sheet is closed but the window is still disabled, so this request has nobody to go to
    // and is held until the window is enabled.
    PushWindowEventForTesting(window, WindowEventForTesting::Close);
    Serve();
    EXPECT_TRUE(EnableWindow(window, true));
    Serve();
    EXPECT_EQ(ReceivedOf(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(window));
    // WM_CLOSE has destroyed the window, so the fixture must not keep its handle.
    window = nullptr;
}

// A termination signal while the sheet disables the window cancels the
// sheet as its close box would, and the window hears the session's end at
// once, not only once it is enabled again: nothing waits for the sheet.
TEST_F(PropertySheetTest, ATerminationSignalCancelsTheSheetAndTheWindowHearsTheSessionsEndAtOnce) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    EXPECT_FALSE(EnableWindow(window, false));
    received.clear();
    // Sent to the test process itself. The platform has to turn the signal into messages; its
    // default action would end the whole test run.
    kill(getpid(), SIGTERM);
    // This event is not set by anyone, so a result of Message shows that the signal itself woke
    // the wait. The ten seconds are only a limit for a failing run.
    std::shared_ptr<Event> never = CreateEvent(false);
    EXPECT_EQ(MsgWaitForMultipleObjects(*never, 10000, QS_ALLEVENTS), WaitResult::Message);
    Serve();
    EXPECT_EQ(Notifications(), (std::vector<std::pair<int, UINT>>{{0, PSN_QUERYCANCEL}, {0, PSN_RESET}}));
    EXPECT_EQ(Page(), nullptr);
    EXPECT_EQ(ReceivedOf(WM_ENDSESSION).size(), 1u);
    // The end of the session is reported by WM_ENDSESSION alone, without an ordinary close beside
    // it.
    EXPECT_TRUE(ReceivedOf(WM_CLOSE).empty());
}

TEST_F(PropertySheetTest, EnabledAgainInputFlows) {
    ASSERT_NE(Open({kControlsPage}), nullptr);
    EnableWindow(window, false);
    // The key goes down while the window is disabled and comes up after it is enabled, so the
    // window gets only half of the pair.
    PushKeyEventForTesting(window, 'Z', true);
    Serve();
    EnableWindow(window, true);
    PushKeyEventForTesting(window, 'Z', false);
    PushButtonEventForTesting(window, 0, true, 5, 5);
    PushButtonEventForTesting(window, 0, false, 5, 5);
    // The events pushed above are still queued at this point; clearing now leaves only what the
    // next Serve delivers.
    received.clear();
    Serve();
    EXPECT_EQ(ReceivedOf(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(GetAsyncKeyState('Z') & 0x8000, 0);  // no key stuck down
}

// --- Pixels ---

TEST_F(PropertySheetTest, ThePresenterShowsTheControlsInTheThemesColoursOverTheFrame) {
    constexpr std::uint32_t kFrame = 0xFF204060u;
    // One flat colour that covers the whole client area, so a pixel that differs from it was drawn
    // by the sheet.
    const std::vector<std::uint32_t> picture(800 * 600, kFrame);
    ASSERT_NE(Open({kControlsPage}), nullptr);
    Send(kCheckId, BM_SETCHECK, BST_CHECKED);
    Send(kTrackId, TBM_SETRANGE, 1, MakeLParam(0, 10));
    Send(kTrackId, TBM_SETPOS, 1, 5);
    Send(kListId, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("選択"));
    Send(kListId, CB_SETCURSEL, 0);
    Serve();
    ASSERT_TRUE(GetPresenter(window)->PresentClient(picture.data(), 800 * 4, 800, 600));
    const WindowRect track = Area(Item(kTrackId));
    // Position 5 of 0 to 10 puts the thumb in the middle of the channel: 5 + 172 / 2 = 91 pixels,
    // which is also half of the 183.
    EXPECT_EQ(Shown({(track.left + track.right) / 2, track.top + 5}), theme::kThumbColour);
    // Ticks below the channel at both ends.
    EXPECT_EQ(Shown({track.left + 5, track.top + theme::kThumbHeight + 2}), theme::kTickColour);
    const WindowRect check = Area(Item(kCheckId));
    EXPECT_EQ(Shown({check.left, (check.top + check.bottom) / 2}), theme::kCheckBoxFrameColour);
    const WindowRect list = Area(Item(kListId));
    EXPECT_EQ(Shown({list.right - 3, list.top + 3}), theme::kDropButtonColour);
    EXPECT_EQ(Shown({list.left + 4, (list.top + list.bottom) / 2}), theme::kTextColour);  // the block of "選"
    const WindowRect link = Area(Item(kLinkId));
    // The plain text before the link is two wide and two narrow characters, 24 + 12 = 36 pixels,
    // so 38 lies inside the link's first block.
    EXPECT_EQ(Shown({link.left + 2 * 12 + 2 * 6 + 2, link.top + 5}), theme::kLinkColour);
    // The glyph blocks end at the ascent, so the link's colour below them can only be its
    // underline.
    EXPECT_EQ(Shown({link.left + 2 * 12 + 2 * 6 + 2, link.top + ui_test::BlockFace::kAscent + 1}), theme::kLinkColour);
    const WindowRect group = Area(Item(kGroupId));
    EXPECT_EQ(Shown({group.left, group.bottom - 1}), theme::kChannelFrameColour);
    // The sheet's own parts: the page's white, the frame's grey around it;
    // beside the sheet the game's frame as it was presented.
    const WindowRect frame = Area(sheet);
    EXPECT_EQ(Shown({frame.left + 3, frame.bottom - 3}), theme::kBarColour);
    EXPECT_EQ(Shown(Centre(Area(Page()))), theme::kPageColour);
    EXPECT_EQ(Shown({frame.left - 1, frame.top}), kFrame);
    EXPECT_EQ(Shown({5, 5}), kFrame);
    // Closed, the sheet leaves the frame as it is.
    Key(VK_ESCAPE);
    // Presented again because Shown reads the picture composed with the last frame, and the
    // earlier one still contains the sheet.
    ASSERT_TRUE(GetPresenter(window)->PresentClient(picture.data(), 800 * 4, 800, 600));
    EXPECT_EQ(Shown(Centre(frame)), kFrame);
}

}  // namespace
