// The menu bar's test bench on the real window, headless: the window
// published as the main window, a display and a keyboard that record what
// the bar asks of them, a root job, and a description shaped like the
// game's bar.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/window/menubar_handover.h"
#include "device/window/menubar_mng.h"
#include "kernel/root_job.h"
#include "platform/menus/menu_bar.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/menus/menu_layout.h"
#include "platform/ui/ui_text.h"
#include "platform/window/window_geometry.h"
#include "tests/device/menubar_test_support.h"
#include "tests/device/window_services_fixture.h"
#include "tests/fixtures/null_devices.h"
#include "tests/platform/ui/ui_test_support.h"

namespace menubar_test {

class RecordingDisplay final : public NullDisplay {
public:
    // Only the full-screen flag is answered. The sizes are left unwritten, so code under test must
    // not rely on them here.
    HRESULT GetMode(std::int32_t*, std::int32_t*, std::int32_t*, bool* full) override {
        if (full) *full = fullScreen;
        return S_OK;
    }
    HRESULT RefitWindow() override {
        ++refits;
        return S_OK;
    }
    bool fullScreen = false;
    int refits = 0;
};

class CountingInput final : public NullInput {
public:
    void Suppress() override { ++suppressed; }
    int suppressed = 0;
};

// The items' parameters say which command was chosen.
enum Command : unsigned long {
    kNewGame = 1,
    kAbortGame,
    kAutoPlay,
    kSkip,
    kConfig,
    kExit,
    kSaveNow,
    kLoadScreen,
    kWindowMode,
    kFullScreenMode,
    kScreenSize,
    kMute,
    kAbout,
};

// SetUp publishes the devices only. A test calls MakeMainWindow for the window and its described
// bar, MakeRootJob if it needs a job, and hands the bar to the window itself with SetMenubar.
class MenubarWindowTest : public window_services_test::WindowServicesTest {
protected:
    void SetUp() override {
        WindowServicesTest::SetUp();
        platform::SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        display = ref_ptr<RecordingDisplay>::New();
        input = ref_ptr<CountingInput>::New();
        // Published as plain pointers; the fixture's own references keep both objects alive until
        // TearDown withdraws them.
        KLibIfSingleton<IKDisplay>::Set(display.Get(), IID_IKDisplay);
        KLibIfSingleton<IKInput>::Set(input.Get(), IID_IKInput);
        callback = NewCallback();
    }
    // Everything published is withdrawn while the objects still exist, so the next test finds no
    // pointer to this one's devices, window or job.
    void TearDown() override {
        bar.Reset();
        // A test that never made a window has nothing to take the bar from. This has to come
        // before the base's TearDown.
        if (window.IsValid()) window->SetMenubar(ref_ptr<KLibMenubar>(), nullptr);
        KLibIfSingleton<KLibMenubarMng>::Set(nullptr, IID_KLibMenubarMng);
        KLibIfSingleton<IKDisplay>::Set(nullptr, IID_IKDisplay);
        KLibIfSingleton<IKInput>::Set(nullptr, IID_IKInput);
        GetInterfaceMng()->RegisterInstance(IID_IKWindow, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_KLibRootJob, nullptr);
        if (root.IsValid()) root->Detach();
        root.Reset();
        WindowServicesTest::TearDown();
        // Taken back after the base's TearDown, so text measured during it still uses the block
        // face.
        platform::SetUiTextFaceForTesting(nullptr);
    }

    // The main window of the given client size, published, with a bar
    // attached and described as the game's.
    void MakeMainWindow(std::int32_t width = 800, std::int32_t height = 600) {
        MakeWindow(width, height);
        // A menu loop the input did not end (a fault) ends after a while
        // instead of holding the suite.
        platform::SetTimer(Handle(), 999, 5000,
                           [](void*, UINT, std::uintptr_t, std::uint32_t) { platform::EndMenu(); });
        GetInterfaceMng()->RegisterInstance(IID_IKWindow, window.Get());
        // Two different calls named Attach: this one puts a new bar into the reference, the one
        // below ties the bar to the window and is counted. A test thus starts with attachCalls at
        // 1.
        bar.Attach(new TestMenubar, true);
        bar->labels = {{"keyconf_auto", "A"}, {"keyconf_tabskip", "TAB"}, {"keyconf_fullscreen", "F11"}};
        bar->Attach(window.Get());
        Describe(*bar);
    }

    // A root job published as the application publishes it.
    void MakeRootJob() {
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibRootJob, root.GetOutAddress()), S_OK);
        GetInterfaceMng()->RegisterInstance(IID_KLibRootJob, root.Get());
    }

    // The order fixes the positions that TopItem and DropDownItem take: ゲーム is 0, セーブ 1, ロード 2, 表示
    // 3, サウンド 4 and ヘルプ 5. Separators count as well, so 設定 is item 6 of the first menu. Inserting
    // an entry shifts the ones after it.
    void Describe(KLibMenubar& menubar) {
        KLibMenuCallback* c = callback.Get();
        const std::int32_t on = kMenuStatusUnchecked | kMenuStatusEnabled;
        menubar.AddItem(nullptr, "ゲーム(&G)\\新規ゲーム(&N)", 1, on, c, kNewGame);
        menubar.AddItem(nullptr, "ゲーム(&G)\\ゲーム中断(&B)", 1, on, c, kAbortGame);
        menubar.AddItem(nullptr, "ゲーム(&G)\\--------", 0x20, on, nullptr, 0);
        menubar.AddItemEx(nullptr, "ゲーム(&G)\\オートプレイ(&A)", "keyconf_auto", 1, on, c, kAutoPlay);
        menubar.AddItemEx(nullptr, "ゲーム(&G)\\スキップ開始(&S)", "keyconf_tabskip", 1, on, c, kSkip);
        menubar.AddItem(nullptr, "ゲーム(&G)\\--------", 0x20, on, nullptr, 0);
        menubar.AddItem(nullptr, "ゲーム(&G)\\設定(&C)...", 1, on, c, kConfig);
        menubar.AddItem(nullptr, "ゲーム(&G)\\終了(&X)", 1, on, c, kExit);
        menubar.AddItem(nullptr, "セーブ(&S)\\新規セーブ実行", 1, on, c, kSaveNow);
        menubar.AddItem(nullptr, "ロード(&L)\\ロード画面(&L)...", 1, on, c, kLoadScreen);
        // Types 7 and 0xB open and close a radio group of two; window mode starts as the checked
        // one.
        menubar.AddItemEx(nullptr, "表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)", "", 7, 0x09, c, kWindowMode);
        menubar.AddItemEx(nullptr, "表示(&V)\\画面モード(&M)\\フルスクリーン表示(&F)", "keyconf_fullscreen", 0xB, on, c,
                          kFullScreenMode);
        const std::int32_t size =
            menubar.AddItem(nullptr, "表示(&V)\\< 現在の画面:800*600 (41%) >", 1, on, c, kScreenSize);
        // The key is valid only within the 表示 menu, so that level is found first. The request
        // names only the enable pair and leaves the item unchecked.
        menubar.SetItemStatus(menubar.FindItemByKey(menubar.FindPath(nullptr, "表示(&V)"), size), kMenuStatusDisabled);
        menubar.AddItem(nullptr, "サウンド(&S)\\消音(&M)", 1, on, c, kMute);
        menubar.AddItem(nullptr, "ヘルプ(&H)\\バージョン情報(&A)...", 1, on, c, kAbout);
    }

    // The installed bar's items and their places, window coordinates.
    platform::MenuRecord InstalledBar() {
        platform::MenuRecord record;
        EXPECT_TRUE(platform::ReadMenu(platform::GetMenu(Handle()), record));
        return record;
    }
    // Computes the place anew with the platform's own layout and text measure, so no pixel
    // positions are written into the tests.
    platform::WindowRect TopItem(int index) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        window->GetClientSize(&width, &height);
        return platform::LayoutStrip(InstalledBar(), width, platform::detail::MenuTextWidthOf)
            .items.at(static_cast<std::size_t>(index));
    }
    // An item of the drop-down of top-level item `top`.
    platform::WindowRect DropDownItem(int top, int index) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        window->GetClientSize(&width, &height);
        platform::MenuRecord menu;
        EXPECT_TRUE(platform::ReadMenu(InstalledBar().items.at(static_cast<std::size_t>(top)).submenu, menu));
        const platform::DropDownLayout layout = platform::LayoutDropDown(menu, platform::detail::MenuTextWidthOf);
        // The bounds are the whole window, not the client area: the strip lies above the client,
        // so its height is added. A client height of 600 under a strip of 20 gives a bottom of
        // 620.
        const platform::WindowRect placed =
            platform::PlaceDropDown(layout.width, layout.height, TopItem(top), false,
                                    {0, 0, width, height + platform::GetMenuStripHeight(Handle())});
        const platform::WindowRect& r = layout.items.at(static_cast<std::size_t>(index));
        // The layout counts from the drop-down's own corner, so the placed corner is added to each
        // side: an item at 22 in a drop-down placed at 20 starts at 42.
        return {placed.left + r.left, placed.top + r.top, placed.left + r.right, placed.top + r.bottom};
    }

    // Press and release both go to the middle of the rectangle: {10, 0, 50, 20} is clicked at (30,
    // 10).
    void Click(const platform::WindowRect& r) {
        const std::int32_t x = (r.left + r.right) / 2;
        const std::int32_t y = (r.top + r.bottom) / 2;
        platform::PushButtonEventForTesting(Handle(), 0, true, x, y);
        platform::PushButtonEventForTesting(Handle(), 0, false, x, y);
    }

    // The parameters in the order of the calls, to be compared with Command values; a command
    // chosen twice appears twice.
    std::vector<unsigned long> Chosen() const {
        std::vector<unsigned long> chosen;
        for (const auto& call : callback->calls) chosen.push_back(call.first);
        return chosen;
    }

    ref_ptr<RecordingDisplay> display;
    ref_ptr<CountingInput> input;
    ref_ptr<RecordingCallback> callback;
    ref_ptr<TestMenubar> bar;
    // Stays empty unless a test calls MakeRootJob, hence the check before Detach in TearDown.
    ref_ptr<KLibRootJob> root;
};

}  // namespace menubar_test
