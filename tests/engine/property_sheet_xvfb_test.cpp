// The property sheet in a real window on an X server of the test's own, used
// as a player would: the window's owner disabled, a click on a check box and
// Return through XTest, the sheet read from screenshots of the screen while
// a moving picture is presented under it. This test's binary is started
// again on the server with the on-screen test alone.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/present/presenter.h"
#include "platform/dialogs/property_sheet.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_geometry.h"
#include "tests/engine/x_server.h"


namespace property_sheet_xvfb_test {

using namespace platform;
namespace theme = platform::ui_theme;

constexpr const char* kOnScreenVariable = "PROPERTY_SHEET_ON_SCREEN";
constexpr int kWidth = 1088;
constexpr int kHeight = 612;
constexpr int kPage = 7301;
constexpr int kCheck = 1200;
constexpr int kTrack = 1201;

std::vector<UINT> g_notifications;
std::vector<int> g_commands;
int g_mainWindowClicks = 0;

std::intptr_t Page(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) g_commands.push_back(LoWord(wParam));
    if (message == WM_NOTIFY) g_notifications.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
    return message == WM_INITDIALOG;
}

DialogTemplate PageTemplate() {
    DialogTemplate t;
    t.caption = "表示";
    t.width = 286;
    t.height = 200;
    t.controls = {
        {DialogControlKind::GroupBox, -1, "表示速度", 12, 12, 264, 60, 0},
        {DialogControlKind::AutoCheckBox, kCheck, "未読のテキストはスキップしない", 30, 30, 234, 10, WS_TABSTOP},
        {DialogControlKind::TrackBar, kTrack, "", 158, 48, 90, 15, WS_TABSTOP},
        {DialogControlKind::Link, 1413, "<a>セーブデータ保存先を開く</a>", 13, 90, 262, 11, WS_TABSTOP},
    };
    return t;
}

class PropertySheetOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        const char* screen = getenv(kOnScreenVariable);
        if (!screen) GTEST_SKIP() << "runs only on the test's own X server";
        x = std::make_unique<XClient>(screen);
        RegisterDialogTemplate(kPage, PageTemplate());
        window = CreateNativeWindow("sheet", WS_VISIBLE, 0, 0, kWidth, kHeight,
                                    [](HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
                                        if (message == WM_LBUTTONDOWN) ++g_mainWindowClicks;
                                        return DefWindowProc(w, message, wParam, lParam);
                                    });
    }
    void TearDown() override {
        if (sheet && IsWindow(sheet)) DestroyWindow(sheet);
        if (window && IsWindow(window)) DestroyWindow(window);
        UnregisterDialogTemplate(kPage);
    }

    // One frame: the pump with the sheet as the dialog window, then a picture
    // that moves a little every frame.
    void Frame() {
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            if (sheet && IsWindow(sheet) &&
                SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&message)))
                continue;
            TranslateMessage(message);
            DispatchMessage(message);
        }
        ++phase;
        for (int y = 0; y < kHeight; ++y)
            for (int col = 0; col < kWidth; ++col)
                picture[static_cast<std::size_t>(y * kWidth + col)] =
                    0xFF000000u | static_cast<std::uint32_t>((col + phase) & 0x7F) << 16 | 0x40u;
        GetPresenter(window)->PresentClient(picture.data(), kWidth * 4, kWidth, kHeight);
        usleep(20000);
    }
    // Frames until the condition holds (at most about five seconds).
    template <typename Condition>
    bool Until(Condition condition) {
        for (int i = 0; i < 250; ++i) {
            Frame();
            if (condition()) return true;
        }
        return false;
    }
    static WindowPoint Centre(HWND control) {
        WindowRect rect;
        GetWindowRect(control, &rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    std::unique_ptr<XClient> x;
    HWND window = nullptr;
    HWND sheet = nullptr;
    int phase = 0;
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth * kHeight));
};

TEST_F(PropertySheetOnScreen, AClickAndReturnThroughTheWindowSystem) {
    ASSERT_TRUE(x->IsOpen());
    PROPSHEETPAGEA record;
    record.dwFlags = PSP_USETITLE;
    record.hInstance = reinterpret_cast<void*>(GetWindowLongPtr(window, GWL_HINSTANCE));
    record.templateId = kPage;
    record.pszTitle = "表示";
    record.pfnDlgProc = Page;
    HPROPSHEETPAGE pages[] = {CreatePropertySheetPageA(&record)};
    PROPSHEETHEADERA header;
    header.dwFlags = PSH_MODELESS | PSH_NOCONTEXTHELP;
    header.hwndParent = window;
    header.pszCaption = "設定";
    header.nPages = 1;
    header.phpage = pages;
    sheet = PropertySheetA(&header);
    ASSERT_NE(sheet, nullptr);
    EnableWindow(window, false);
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND track = GetDlgItem(page, kTrack);
    SendMessageA(track, TBM_SETRANGE, 1, MakeLParam(0, 10));
    SendMessageA(track, TBM_SETPOS, 1, 5);

    // The sheet over the moving picture: the thumb in the middle of its bar.
    const WindowPoint thumb = Centre(track);
    EXPECT_TRUE(Until([&] { return x->PixelAt(thumb.x, thumb.y - 2) == (theme::kThumbColour & 0xFFFFFFu); }));

    // A click on the check box's box, and one beside the sheet, where the
    // disabled window hears nothing.
    WindowRect box;
    GetWindowRect(GetDlgItem(page, kCheck), &box);
    const WindowPoint onBox{box.left + theme::kCheckBoxSize / 2, (box.top + box.bottom) / 2};
    x->ClickLeft(onBox.x, onBox.y, 50);
    EXPECT_TRUE(Until([&] { return SendMessageA(GetDlgItem(page, kCheck), BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    x->ClickLeft(5, kHeight - 5, 50);
    // The check mark: the text colour inside the box.
    EXPECT_TRUE(Until([&] {
        const std::vector<std::uint32_t> shot = x->Screenshot();
        int marked = 0;
        for (int py = box.top; py < box.bottom; ++py)
            for (int px = box.left + 2; px < box.left + theme::kCheckBoxSize - 2; ++px)
                if (shot[static_cast<std::size_t>(py * x->Width() + px)] == (theme::kTextColour & 0xFFFFFFu)) ++marked;
        return marked > 4;
    }));
    EXPECT_EQ(g_commands, (std::vector<int>{kCheck}));

    // Return with the focus on the check box: OK.
    x->PressReturn();
    EXPECT_TRUE(Until([&] { return SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) == 0; }));
    EXPECT_EQ(g_notifications, (std::vector<UINT>{PSN_APPLY}));
    EXPECT_EQ(g_mainWindowClicks, 0);
    // Closed: the picture shows where the sheet was.
    EXPECT_TRUE(Until([&] { return x->PixelAt(thumb.x, thumb.y - 2) != (theme::kThumbColour & 0xFFFFFFu); }));
    EnableWindow(window, true);
}

TEST(PropertySheetOnScreenTest, TheSheetTestRunsAgainOnAnXServer) {
    if (getenv(kOnScreenVariable)) GTEST_SKIP() << "already on the X server";
    XvfbServer server(1280, 1024);
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started (is the xvfb package installed?)";
    EXPECT_EQ(RunThisProgramOnXServer(server, "PropertySheetOnScreen.*", kOnScreenVariable, {"SDL_VIDEODRIVER"}), 0)
        << "the run on the X server failed or did not end (its output is above)";
}

}  // namespace property_sheet_xvfb_test
