// The real window, mouse and keyboard services together, headless, driven as
// the application's frame step drives them: input injected as SDL events,
// the window's messages pumped into the mouse's hook, then the mouse's update
// and the keyboard's poll.
#include <gtest/gtest.h>

#include <vector>

#include "device/window/keyboard.h"
#include "device/window/mouse.h"
#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "tests/device/window_services_fixture.h"

namespace {

using namespace window_services_test;

// One action is bound to three sources (the Z key, key 1, which is the left button, and wheel
// down), so the tests can drive the same action from the keyboard, a button, a tap or the wheel.
class WindowServicesFrameTest : public WindowServicesTest {
protected:
    void SetUp() override {
        WindowServicesTest::SetUp();
        clock->now = 10000;
        MakeWindow(320, 240);
        mouse = ref_ptr<KLibMouse>::New();
        mouse->SetWindow(window.Get());
        // The input service is never handed the mouse in this fixture. It shares the window with
        // it, and the mouse is published here under its interface.
        KLibIfSingleton<IKMouse>::Set(mouse.Get(), IID_IKMouse);
        input = ref_ptr<KLibInput>::New();
        input->SetWindow(window.Get());
        input->SetActionFlag(kAction, 1);
        input->AddActionKey(kAction, 'Z');
        input->AddActionKey(kAction, 1);
        input->AddActionKey(kAction, kKeyWheelDown);
    }
    // Both services were given the window, so they are released while it still exists. The base
    // then destroys it and withdraws the published mouse.
    void TearDown() override {
        input.Reset();
        mouse.Reset();
        WindowServicesTest::TearDown();
    }

    // One frame of the application's step, stepMs after the last.
    std::uint32_t Frame(std::uint32_t action, std::uint32_t stepMs = 100) {
        // The order matters: time moves first, pumping brings the injected events to the hooks,
        // the mouse's update settles its state for the frame, and only then does the poll turn
        // keys and buttons into action states.
        clock->now += stepMs;
        Pump();
        mouse->Update(true);
        input->Poll(true);
        return input->GetAction(action);
    }

    static constexpr std::uint32_t kAction = 0x10000020;
    ref_ptr<KLibMouse> mouse;
    ref_ptr<KLibInput> input;
};

// Frames are 100 ms apart, so the sixth comes 500 ms after the first. 0x100 stays set while the
// key is held, 0x001 appears on the first frame only, 0x010 on the first and on the repeat, and
// 0x002 alone marks the release.
TEST_F(WindowServicesFrameTest, AHeldKeyGoesDownRepeatsAndGoesUp) {
    platform::PushKeyEventForTesting(Handle(), 'Z', true);
    std::vector<std::uint32_t> states;
    for (int frame = 0; frame < 6; ++frame) states.push_back(Frame(kAction));
    platform::PushKeyEventForTesting(Handle(), 'Z', false);
    states.push_back(Frame(kAction));
    EXPECT_EQ(states, (std::vector<std::uint32_t>{0x111, 0x100, 0x100, 0x100, 0x100, 0x110, 0x002}));
}

TEST_F(WindowServicesFrameTest, EachMouseButtonIsAKey) {
    for (std::uint32_t key : {1u, 2u, 4u}) {
        // The keys are 1, 2 and 4, with 3 left out, so the button index cannot be had by
        // subtracting one.
        const int button = key == 1 ? 0 : key == 2 ? 1 : 2;
        platform::PushButtonEventForTesting(Handle(), button, true, 10, 10);
        EXPECT_EQ(Frame(key), 0x111u) << key;
        EXPECT_EQ(Frame(key), 0x100u) << key;
        platform::PushButtonEventForTesting(Handle(), button, false, 10, 10);
        EXPECT_EQ(Frame(key), 0x100u) << key << ": the release frame still counts the press once";
        EXPECT_EQ(Frame(key), 0x002u) << key;
    }
}

// A wheel step has no release event. It counts as pressed for the frame that pumped it, and the
// next frame without a step reports 0x002.
TEST_F(WindowServicesFrameTest, WheelStepsAreKeysOfTheirDirection) {
    platform::PushWheelEventForTesting(Handle(), 1, 10, 10);
    EXPECT_EQ(Frame(kKeyWheelUp), 0x111u);
    EXPECT_EQ(input->GetAction(kKeyWheelDown), 0u);
    EXPECT_EQ(Frame(kKeyWheelUp), 0x002u);
    platform::PushWheelEventForTesting(Handle(), -3, 10, 10);
    EXPECT_EQ(Frame(kAction), 0x111u) << "bound with the other keys of one action";
    // Each step is 120 units and the sign gives the direction: -3 steps in one event make -360.
    EXPECT_EQ(mouse->GetWheel(), -360);
}

TEST_F(WindowServicesFrameTest, AFingerTapIsAClickOfTheLeftButton) {
    mouse->SetTouchSupport(true);
    // Press and release are both queued before the first frame, yet that frame must still report a
    // fresh press.
    platform::PushButtonEventForTesting(Handle(), 0, true, 10, 10, 1, true);
    platform::PushButtonEventForTesting(Handle(), 0, false, 10, 10, 1, true);
    EXPECT_EQ(Frame(kAction), 0x111u);
    EXPECT_EQ(mouse->GetButton(0), 0x20000009u);
    // The release comes with the touch timer, in real time.
    std::vector<std::uint32_t> states;
    const std::uint32_t start = platform::TickMilliseconds();
    // The manual clock cannot bring this release about, so the loop really sleeps. The 5000 ms
    // bound keeps a release that never comes from hanging the test.
    while (platform::TickMilliseconds() - start < 5000) {
        platform::Sleep(20);
        states.push_back(Frame(kAction, 20));
        if (states.back() == 0x002) break;
    }
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.back(), 0x002u);
    // Everything before the release must be plainly held, with no second press and no repeat.
    for (std::size_t i = 0; i + 1 < states.size(); ++i) EXPECT_EQ(states[i], 0x100u) << i;
}

// The logical rectangle is six times the view on both axes (1920 / 320 and 1440 / 240), so the
// pointer at (160, 60) reads as (960, 360).
TEST_F(WindowServicesFrameTest, TheKeyboardReadsTheMousesLogicalPosition) {
    const KLibRect view{0, 0, 320, 240};
    const KLibRect logical{0, 0, 1920, 1440};
    mouse->SetRects(&view, &logical);
    platform::PushPointerMoveForTesting(Handle(), 160, 60);
    Frame(kAction);
    EXPECT_TRUE(input->HasCursorMoved());
    EXPECT_EQ(input->GetCursorPos()->x, 960);
    EXPECT_EQ(input->GetCursorPos()->y, 360);
}

}  // namespace
