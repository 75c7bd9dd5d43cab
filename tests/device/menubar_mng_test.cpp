// The full-screen pop-up of the menu bar, frame by frame on a manual clock:
// the show and hide delays, the keyboard suppressed while the cursor is in
// the band, a cursor left where the bar pushed it, window mode, and a
// window without a bar.
#include <gtest/gtest.h>

#include "platform/window/cursor.h"
#include "platform/window/window_testing.h"
#include "tests/device/menubar_window_fixture.h"

namespace {

using namespace menubar_test;

class MenubarMngTest : public MenubarWindowTest {
protected:
    void SetUp() override {
        MenubarWindowTest::SetUp();
        MakeMainWindow(640, 480);
        manager = ref_ptr<KLibMenubarMng>::New();
    }
    void TearDown() override {
        manager.Reset();
        MenubarWindowTest::TearDown();
    }

    // Hands the bar over in full screen and lets the cursor rest away from
    // the top until the bar has gone.
    void StartFullScreenHidden() {
        display->fullScreen = true;
        window->SetMenubar(ref_ptr<KLibMenubar>(bar), manager.Get());
        platform::SetPointerPositionForTesting(300, 300);
        for (int frame = 0; frame < 40 && Shown(); ++frame) Frame();
        ASSERT_FALSE(Shown());
        input->suppressed = 0;
    }

    void Frame(std::uint32_t stepMs = 16) {
        clock->now += stepMs;
        Pump();
        manager->Exec();
    }
    bool Shown() { return platform::GetMenu(Handle()) != nullptr; }

    // Frames until the bar's state is `shown`; -1 when it did not come
    // within the limit.
    int FramesUntil(bool shown, int limit = 100) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (Shown() == shown) return frame;
        }
        return -1;
    }

    ref_ptr<KLibMenubarMng> manager;
};

TEST_F(MenubarMngTest, RestingAtTheTopShowsTheBarAfterTheShowDelayAndSuppressesTheKeyboard) {
    StartFullScreenHidden();
    platform::SetPointerPositionForTesting(300, 0);
    // The first frame in the band starts the wait; 16 ms frames pass 150 ms
    // at the tenth frame after it.
    EXPECT_EQ(FramesUntil(true), 11);
    EXPECT_EQ(input->suppressed, 11) << "every frame in the band";
}

TEST_F(MenubarMngTest, TheGamesDelaysAreHonouredToo) {
    manager->SetPopupDelays(200, 400);
    StartFullScreenHidden();
    platform::SetPointerPositionForTesting(300, 5);
    EXPECT_EQ(FramesUntil(true), 14);  // 13 x 16 = 208 > 200
    platform::SetPointerPositionForTesting(300, 200);
    EXPECT_EQ(FramesUntil(false), 27);  // 26 x 16 = 416 > 400
}

TEST_F(MenubarMngTest, LeavingTheBandHidesTheBarAfterTheHideDelayButAStillCursorKeepsIt) {
    StartFullScreenHidden();
    platform::SetPointerPositionForTesting(300, 19);
    ASSERT_GT(FramesUntil(true), 0);
    // The bar pushed the client area down under the resting cursor: it stays.
    EXPECT_EQ(FramesUntil(false, 60), -1);
    platform::SetPointerPositionForTesting(300, 100);
    EXPECT_EQ(FramesUntil(false), 14);  // 13 x 16 = 208 > 200
    input->suppressed = 0;
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_EQ(input->suppressed, 0);
}

TEST_F(MenubarMngTest, InWindowModeTheBarStaysAndTheKeyboardIsLeftAlone) {
    window->SetMenubar(ref_ptr<KLibMenubar>(bar), manager.Get());
    platform::SetPointerPositionForTesting(300, 300);
    bar->Show(false, Handle());
    ASSERT_FALSE(Shown());
    EXPECT_GT(FramesUntil(true), 0);
    EXPECT_EQ(FramesUntil(false, 60), -1);
    EXPECT_EQ(input->suppressed, 0);
}

TEST_F(MenubarMngTest, WithoutAMenuBarOrAWindowNothingHappens) {
    display->fullScreen = true;
    platform::SetPointerPositionForTesting(300, 0);
    for (int frame = 0; frame < 30; ++frame) Frame();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(input->suppressed, 0);
    GetInterfaceMng()->RegisterInstance(IID_IKWindow, nullptr);
    for (int frame = 0; frame < 30; ++frame) Frame();
    EXPECT_EQ(input->suppressed, 0);
}

}  // namespace
