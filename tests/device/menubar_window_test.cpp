// The menu bar on the real main window, headless: showing and hiding with
// what each showing records, the hand-over to the window, the bar going
// while shown, commands chosen through the menu loop reaching their
// callbacks, the full-screen hiding, and the handles that stay in range.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/window_geometry.h"
#include "platform/window/window_testing.h"
#include "tests/device/menubar_window_fixture.h"

namespace {

using namespace menubar_test;
using platform::menu_metrics::kRowHeight;

// Drives a menu bar against a real headless window and checks what the window, the bar's own
// record and the callbacks show afterwards. Show turns the bar's item tree into a platform menu on
// the window, which shrinks the client area by the bar's rows. Chosen commands come back as
// WM_COMMAND through a window hook, where an item's callback_handle selects the callback to run.
// The fixture's window, bar, display and callback are shared state, so each test makes its window
// before it shows the bar. ClientHeight gives the height left below the bar.
std::int32_t ClientHeight(IKWindow& window) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    window.GetClientSize(&width, &height);
    return height;
}

TEST_F(MenubarWindowTest, ShowingBuildsInstallsAndRecordsAndHidingUndoesIt) {
    MakeMainWindow();
    // Set before the first Show, because the bar records the pointer's position at that moment and
    // the checks below read it back.
    platform::SetPointerPositionForTesting(123, 45);
    KLibMenubarInfo info;

    EXPECT_TRUE(bar->Show(true, Handle()));  // dirty: built
    EXPECT_FALSE(bar->IsDirty());
    ASSERT_NE(platform::GetMenu(Handle()), nullptr);
    EXPECT_EQ(InstalledBar().items.size(), 6u);
    EXPECT_EQ(ClientHeight(*window), 600 - kRowHeight);
    bar->GetBarInfo(info);
    EXPECT_EQ(info.height, kRowHeight);
    EXPECT_EQ(info.cursorX, 123);
    EXPECT_EQ(info.cursorY, 45);
    EXPECT_FALSE(info.dropDownOpen);
    EXPECT_TRUE(bar->IsShown());

    EXPECT_FALSE(bar->Show(true, Handle()));  // not dirty, shown: nothing
    // The handle is kept so that IsMenu can be asked about it after hiding, when GetMenu no longer
    // gives it.
    platform::HMENU shown = platform::GetMenu(Handle());
    Pump();
    EXPECT_GT(bar->updateCalls, 0) << "WM_SIZE refreshes the items";

    EXPECT_TRUE(bar->Show(false, Handle()));
    EXPECT_EQ(platform::GetMenu(Handle()), nullptr);
    EXPECT_FALSE(platform::IsMenu(shown)) << "hiding destroys the menu";
    EXPECT_EQ(ClientHeight(*window), 600);
    bar->GetBarInfo(info);
    EXPECT_EQ(info.height, 0);
    EXPECT_FALSE(bar->Show(false, Handle()));

    EXPECT_TRUE(bar->Show(true, Handle()));  // not dirty, no menu: built again
    EXPECT_NE(platform::GetMenu(Handle()), nullptr);
    bar->GetBarInfo(info);
    EXPECT_EQ(info.height, kRowHeight);

    // A changed description is rebuilt while shown; the recorded height stays.
    bar->SetItemText(bar->FindItem(nullptr, "ゲーム(&G)\\終了(&X)"), "閉じる(&X)");
    platform::HMENU before = platform::GetMenu(Handle());
    EXPECT_TRUE(bar->Show(true, Handle()));
    EXPECT_NE(platform::GetMenu(Handle()), before);
    EXPECT_FALSE(platform::IsMenu(before)) << "the replaced menu is destroyed";
}

// At 200 pixels wide the six top items cannot share one row, so the strip wraps. The exact number
// of rows is left open: the height must be a whole multiple of kRowHeight, at least two, and the
// client area must lose just that much of its 300.
TEST_F(MenubarWindowTest, AWindowTooNarrowForTheStripRecordsTwoRows) {
    MakeMainWindow(200, 300);
    EXPECT_TRUE(bar->Show(true, Handle()));
    KLibMenubarInfo info;
    bar->GetBarInfo(info);
    EXPECT_GE(info.height, 2 * kRowHeight);
    EXPECT_EQ(info.height % kRowHeight, 0);
    EXPECT_EQ(ClientHeight(*window), 300 - info.height);
}

TEST_F(MenubarWindowTest, TheHandOverPublishesHangsShowsAndRefits) {
    MakeMainWindow();
    // The root job has to exist before the hand-over, since SetMenubar hangs the manager in the
    // job tree.
    MakeRootJob();
    ref_ptr<KLibMenubarMng> manager = ref_ptr<KLibMenubarMng>::New();
    EXPECT_EQ(window->SetMenubar(ref_ptr<KLibMenubar>(bar), manager.Get()), S_OK);

    ref_ptr<IUnknown> published;
    ASSERT_EQ(GetInterfaceMng()->QueryInstance(IID_KLibMenubarMng, published.GetOutAddress()), S_OK);
    EXPECT_EQ(published.Get(), static_cast<IUnknown*>(manager.Get()));
    EXPECT_TRUE(manager->HasParent());
    EXPECT_EQ(manager->GetKey(), 0);
    EXPECT_EQ(window->GetMenubar(), bar.Get());
    EXPECT_NE(platform::GetMenu(Handle()), nullptr);
    EXPECT_EQ(display->refits, 1);
    Pump();
    EXPECT_EQ(ClientHeight(*window), 600 - kRowHeight);

    // A manager already in the tree stays where it is.
    root->Update();
    // Handing over the same pair again must not add a second entry for the manager, hence the
    // count of 1 below.
    EXPECT_EQ(window->SetMenubar(ref_ptr<KLibMenubar>(bar), manager.Get()), S_OK);
    EXPECT_EQ(root->CountChildEntries(manager.Get()), 1u);

    // A null bar lets the held one go.
    ref_ptr<KLibMenubar> weak = bar;
    bar.Reset();
    EXPECT_EQ(window->SetMenubar(ref_ptr<KLibMenubar>(), manager.Get()), S_OK);
    EXPECT_EQ(window->GetMenubar(), nullptr);
    // Despite its name this is a counted reference. It keeps the bar alive after both the test and
    // the window have let go, so the bar is destroyed here, and its destruction takes the menu off
    // the window.
    weak.Reset();
    EXPECT_EQ(platform::GetMenu(Handle()), nullptr) << "the bar hid itself as it went";
}

TEST_F(MenubarWindowTest, ABarGoingWhileShownHidesTakesItsHookAndDestroysItsMenu) {
    MakeMainWindow();
    bar->Show(true, Handle());
    platform::HMENU menu = platform::GetMenu(Handle());
    bar.Reset();
    EXPECT_EQ(platform::GetMenu(Handle()), nullptr);
    EXPECT_FALSE(platform::IsMenu(menu));
    EXPECT_EQ(ClientHeight(*window), 600);
    // Its hook is gone: a command of its (old) handle reaches nothing.
    platform::SendMessage(Handle(), platform::WM_COMMAND, 1, 0);
    EXPECT_TRUE(callback->calls.empty());
}

TEST_F(MenubarWindowTest, ClickingAMenuThenACommandCallsItsCallbackWithItsParameter) {
    MakeMainWindow();
    bar->Show(true, Handle());
    Pump();
    std::vector<UINT> seen;
    ref_ptr<IKWindowHook> recorder = window_services_test::MakeHook([&seen](UINT message, KLibWindowCallbackInfo&) {
        if (message == platform::WM_SYSCOMMAND || message == platform::WM_ENTERMENULOOP ||
            message == platform::WM_EXITMENULOOP || message == platform::WM_COMMAND)
            seen.push_back(message);
        return std::intptr_t{0};
    });
    window->AddHook(recorder.Get());
    Click(TopItem(0));
    Click(DropDownItem(0, 3));  // "オートプレイ(&A)\tA"
    Pump();
    // The order matters: WM_COMMAND comes after WM_EXITMENULOOP, so a callback runs when the menu
    // loop is already over.
    EXPECT_EQ(seen, (std::vector<UINT>{platform::WM_SYSCOMMAND, platform::WM_ENTERMENULOOP, platform::WM_EXITMENULOOP,
                                       platform::WM_COMMAND}));
    EXPECT_EQ(Chosen(), std::vector<unsigned long>{kAutoPlay});
    EXPECT_EQ(callback->calls.at(0).second, bar->FindItem(nullptr, "ゲーム(&G)\\オートプレイ(&A)"));
    EXPECT_NE(platform::GetMenu(Handle()), nullptr) << "window mode: the bar stays";
    // The hook writes to a local vector by reference and the window outlives this function, so the
    // hook must come out before the return.
    window->RemoveHook(recorder.Get());
}

TEST_F(MenubarWindowTest, CommandsFromAcceleratorsOrControlsAreNotTheBars) {
    MakeMainWindow();
    bar->Show(true, Handle());
    const std::int32_t handle = Long(bar->FindItem(nullptr, "ゲーム(&G)\\新規ゲーム(&N)"), "callback_handle");
    // A menu command has 0 in both the high word of wParam and lParam. An accelerator puts 1 in
    // the high word, and a control passes its window handle in lParam. The same item handle is
    // sent in all three forms, and only the last may reach the callback.
    platform::SendMessage(Handle(), platform::WM_COMMAND, platform::MakeWParam(handle, 1), 0);
    platform::SendMessage(Handle(), platform::WM_COMMAND, platform::MakeWParam(handle, 0), 1234);
    EXPECT_TRUE(callback->calls.empty());
    platform::SendMessage(Handle(), platform::WM_COMMAND, platform::MakeWParam(handle, 0), 0);
    EXPECT_EQ(Chosen(), std::vector<unsigned long>{kNewGame});
}

TEST_F(MenubarWindowTest, InFullScreenAChosenCommandOrTheLoopsEndHidesTheBarAtOnce) {
    MakeMainWindow();
    display->fullScreen = true;
    bar->Show(true, Handle());
    const std::int32_t handle = Long(bar->FindItem(nullptr, "セーブ(&S)\\新規セーブ実行"), "callback_handle");
    // SendMessage returns after the hooks have run, so the bar must be gone on the next lines
    // without a Pump.
    platform::SendMessage(Handle(), platform::WM_COMMAND, platform::MakeWParam(handle, 0), 0);
    EXPECT_EQ(Chosen(), std::vector<unsigned long>{kSaveNow});
    EXPECT_EQ(platform::GetMenu(Handle()), nullptr);

    bar->Show(true, Handle());
    // The loop ends here with no command chosen, which must hide the bar too.
    platform::SendMessage(Handle(), platform::WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(platform::GetMenu(Handle()), nullptr);

    display->fullScreen = false;
    bar->Show(true, Handle());
    platform::SendMessage(Handle(), platform::WM_EXITMENULOOP, 0, 0);
    EXPECT_NE(platform::GetMenu(Handle()), nullptr);
}

// A command that lets go of the bar (the game leaving, say): in full screen
// the hook would hide the bar after the callback; it sees the bar is gone.
class LettingGo final : public KLibCounted<KLibMenuCallback> {
public:
    explicit LettingGo(IKWindow* window) : m_window(window) {}
    // When the window holds the last reference, this destroys the bar while its own hook is still
    // on the call stack.
    void Invoke(unsigned long, IKCDBNode*) override { m_window->SetMenubar(ref_ptr<KLibMenubar>(), nullptr); }

private:
    // Not counted, so the window must outlive every call to Invoke.
    IKWindow* m_window;
};

TEST_F(MenubarWindowTest, ACallbackMayLetGoOfTheBarThatCalledIt) {
    MakeMainWindow();
    display->fullScreen = true;
    ref_ptr<LettingGo> letGo = ref_ptr<LettingGo>::New(window.Get());
    const std::int32_t key = bar->AddItem(nullptr, "ゲーム(&G)\\手放す", 1, 10, letGo.Get(), 0);
    // Read while the test still has its reference; the handle is given when the item is added,
    // before any menu is built.
    const std::int32_t handle = Long(bar->FindItemByKey(bar->FindPath(nullptr, "ゲーム(&G)"), key), "callback_handle");
    window->SetMenubar(ref_ptr<KLibMenubar>(bar), nullptr);
    bar.Reset();  // the window holds the only reference
    ASSERT_NE(platform::GetMenu(Handle()), nullptr);
    platform::SendMessage(Handle(), platform::WM_COMMAND, platform::MakeWParam(handle, 0), 0);
    EXPECT_EQ(window->GetMenubar(), nullptr);
    EXPECT_EQ(platform::GetMenu(Handle()), nullptr);
}

TEST_F(MenubarWindowTest, BarInfoTellsWhetherADropDownIsOnScreen) {
    MakeMainWindow();
    bar->Show(true, Handle());
    Pump();
    bool openDuring = false;
    // The timer ticks inside the menu loop, which is where the probe can look at the bar while the
    // drop-down is open.
    platform::SetTimer(Handle(), 9, 20, nullptr);
    ref_ptr<IKWindowHook> probe = window_services_test::MakeHook([&](UINT message, KLibWindowCallbackInfo&) {
        if (message == platform::WM_TIMER) {
            KLibMenubarInfo info;
            bar->GetBarInfo(info);
            openDuring = info.dropDownOpen;
            // Stopped at the first tick, since a later one, after the menu closed, would overwrite
            // openDuring with false.
            platform::KillTimer(Handle(), 9);
            // One Escape closes the drop-down and the second leaves the bar; without them the menu
            // loop would go on waiting and Pump would not return.
            platform::PushKeyEventForTesting(Handle(), platform::VK_ESCAPE, true);
            platform::PushKeyEventForTesting(Handle(), platform::VK_ESCAPE, true);
        }
        return std::intptr_t{0};
    });
    window->AddHook(probe.Get());
    Click(TopItem(3));
    Pump();
    EXPECT_TRUE(openDuring);
    KLibMenubarInfo after;
    bar->GetBarInfo(after);
    EXPECT_FALSE(after.dropDownOpen);
    window->RemoveHook(probe.Get());
}

// Each round rebuilds the quick-slot submenu with ten items, as the game
// does after saves; the bar is shown after each. Ten new handles a round
// would pass 0xFFFF after 6554 rounds: 8000 rounds go past that point and
// on. (A bar of that submenu alone, on a small window, to keep it quick.)
TEST_F(MenubarWindowTest, HandlesStayInRangeAndEachCommandReachesItsOwnCallback) {
    MakeWindow(160, 120);
    GetInterfaceMng()->RegisterInstance(IID_IKWindow, window.Get());
    bar.Attach(new TestMenubar, true);
    bar->Attach(window.Get());
    std::vector<ref_ptr<RecordingCallback>> slots;
    for (int i = 0; i < 10; ++i) slots.push_back(NewCallback());
    IKCDBNode* level = bar->MakePath(nullptr, "セーブ(&S)\\クイックセーブ(&Q)");
    std::int32_t largest = 0;
    for (int round = 0; round < 8000; ++round) {
        // Emptying the level keeps its node valid and starts the keys at 0 again, so keys 0 to 9
        // find this round's items.
        bar->ClearSubmenu(level);
        for (int i = 0; i < 10; ++i) bar->AddItem(level, "slot", 1, 10, slots[static_cast<std::size_t>(i)].Get(), i);
        bar->Show(true, Handle());
        for (int i = 0; i < 10; ++i) largest = std::max(largest, Long(bar->FindItemByKey(level, i), "callback_handle"));
    }
    // 8000 rounds of ten ask for 80000 handles, more than 16 bits can number. A largest handle
    // above 65280 shows that the test really got to the end of the range.
    EXPECT_GT(largest, 0xFF00) << "the numbering reached the top";
    // The handle travels in the low 16 bits of wParam, so 0x10000 would arrive as 0 and find no
    // item.
    EXPECT_LT(largest, 0x10000);
    // Of the 80000 items added only ten remain, so callbacks of cleared items must be dropped; the
    // bound leaves some room above ten.
    EXPECT_LT(bar->CallbackCount(), 40u);
    for (int i = 0; i < 10; ++i) {
        const std::int32_t handle = Long(bar->FindItemByKey(level, i), "callback_handle");
        platform::SendMessage(Handle(), platform::WM_COMMAND, platform::MakeWParam(handle, 0), 0);
        // Exactly one call each: a handle shared by two items would give one callback two calls
        // and another none. The assertion also guards the calls[0] below.
        ASSERT_EQ(slots[static_cast<std::size_t>(i)]->calls.size(), 1u) << i;
        EXPECT_EQ(slots[static_cast<std::size_t>(i)]->calls[0].first, static_cast<unsigned long>(i));
    }
}

}  // namespace
