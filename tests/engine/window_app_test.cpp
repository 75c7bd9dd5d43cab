// The application with the engine's own window, keyboard and mouse: made
// from the built-in classes, bound and published; keys and clicks injected
// as SDL events reach the actions through the frame step; the boxes the
// window owns are drawn in it and answered by keys while its timers run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "device/input.h"
#include "device/mouse.h"
#include "device/window.h"
#include "kernel/app.h"
#include "kernel/error_reporter.h"
#include "platform/window/cursor.h"
#include "platform/message_boxes/message_box.h"
#include "platform/message_boxes/sdl_message_box.h"
#include "platform/window/window_testing.h"
#include "tests/engine/scripted_app.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

using TestApp = ScriptedApp;

class WindowAppTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        platform::ResetPointerForTesting();
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::ResetPointerForTesting();
    }

    ref_ptr<TestApp> MakeApp(std::uint8_t queryOnQuit = 0) {
        AppDescription description;
        description.title = "Window";
        description.className = "WindowAppClass";
        description.queryOnQuit = queryOnQuit;
        ref_ptr<TestApp> app = ref_ptr<TestApp>::New();
        app->SetAppInfo(&description, nullptr);
        return app;
    }

    // A frame whose clock has moved on: keys are read only 200 ms after the
    // clock's start.
    void Frame(TestApp& app) {
        world.tick += 50;
        app.DoFrame();
    }
};

TEST_F(WindowAppTest, TheRealServicesTakeKeysAndClicksThroughTheFrameStep) {
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse});
    ref_ptr<TestApp> app = MakeApp();
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> clicks;
    app->main = [&](TestApp& self) {
        void* window = self.Window();
        ASSERT_NE(window, nullptr);
        ref_ptr<IKInput> input = Published<IKInput>(IID_IKInput);
        ref_ptr<IKMouse> mouse = Published<IKMouse>(IID_IKMouse);
        ASSERT_TRUE(input.IsValid() && mouse.IsValid());
        for (int frame = 0; frame < 6; ++frame) Frame(self);
        // A frame polls first and pumps in its wait: what is pumped in one
        // frame is read by the next.
        platform::PushKeyEventForTesting(window, 'Z', true);
        platform::PushButtonEventForTesting(window, 0, true, 30, 30);
        Frame(self);
        Frame(self);
        keys.push_back(input->GetAction('Z'));
        clicks.push_back(input->GetAction(1));
        platform::PushKeyEventForTesting(window, 'Z', false);
        platform::PushButtonEventForTesting(window, 0, false, 30, 30);
        Frame(self);
        Frame(self);
        keys.push_back(input->GetAction('Z'));
        clicks.push_back(mouse->GetButton(0));
    };
    ASSERT_EQ(app->Run(), S_OK);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0x111, 0x002}));
    EXPECT_EQ(clicks, (std::vector<std::uint32_t>{0x111, 0x10000002}));
    for (const char* entry : {"create:Window", "publish:window", "create:Input", "create:Mouse", "publish:keyboard",
                              "publish:mouse", "withdraw:mouse", "withdraw:keyboard"})
        EXPECT_NE(std::find(world.registry.begin(), world.registry.end(), entry), world.registry.end()) << entry;
}

// The quit question is drawn in the window and answered by keys: Esc
// cancels it (the game goes on), Enter confirms it.
TEST_F(WindowAppTest, TheQuitQuestionIsDrawnInTheWindowAndAnsweredByKeys) {
    platform::SetMessageBoxBackend(std::make_unique<platform::WindowMessageBoxBackend>(true));
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse});
    ref_ptr<TestApp> app = MakeApp(1);
    int framesAfterCancel = 0;
    app->main = [&](TestApp& self) {
        void* window = self.Window();
        platform::PushWindowEventForTesting(window, platform::WindowEventForTesting::Close);
        platform::PushKeyEventForTesting(window, platform::VK_ESCAPE, true);
        Frame(self);
        Frame(self);
        ASSERT_FALSE(self.IsQuitRequested());
        framesAfterCancel = 2;
        platform::PushWindowEventForTesting(window, platform::WindowEventForTesting::Close);
        platform::PushKeyEventForTesting(window, platform::VK_RETURN, true);
        for (;;) {
            Frame(self);
            ++framesAfterCancel;
        }
    };
    ASSERT_EQ(app->Run(), S_OK);
    EXPECT_TRUE(app->IsQuitRequested());
    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "終了してもよろしいですか？");
    EXPECT_EQ(boxes[0].caption, "Window");
    EXPECT_EQ(boxes[0].answer, platform::MessageBoxResult::Cancel);
    EXPECT_EQ(boxes[1].answer, platform::MessageBoxResult::Ok);
    // The frame that served the second request ended in the quit.
    EXPECT_EQ(framesAfterCancel, 2);
}

// Counts the window's timer 77; its third tick answers the box with Enter.
class TimerCounter final : public KLibCounted<IKWindowHook> {
public:
    explicit TimerCounter(int* ticks) : m_ticks(ticks) {}
    std::intptr_t Invoke(void* window, UINT message, std::uintptr_t id, std::intptr_t,
                         KLibWindowCallbackInfo& info) override {
        if (message != platform::WM_TIMER || id != 77) return 0;
        if (++*m_ticks == 3) platform::PushKeyEventForTesting(window, platform::VK_RETURN, true);
        info.handled = true;
        return 0;
    }

private:
    int* m_ticks;
};

// An error box has the window as its owner: drawn there while the window's
// timers keep firing, and its key never reaches the game.
TEST_F(WindowAppTest, AnErrorBoxIsDrawnOverTheWindowWhileItsTimersRun) {
    platform::SetMessageBoxBackend(std::make_unique<platform::WindowMessageBoxBackend>(true));
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse});
    ref_ptr<TestApp> app = MakeApp();
    int ticks = 0;
    std::uint32_t enterAfter = 1;
    app->main = [&](TestApp& self) {
        ref_ptr<IKWindow> window = Published<IKWindow>(IID_IKWindow);
        ref_ptr<IKWindowHook> counting;
        counting.ResetCom(new TimerCounter(&ticks));
        window->AddHook(counting.Get());
        for (int frame = 0; frame < 6; ++frame) Frame(self);
        platform::SetTimer(self.Window(), 77, 20, nullptr);
        g_errorReporter.Show("%s", "壊れています");
        platform::KillTimer(self.Window(), 77);
        Frame(self);
        enterAfter = Published<IKInput>(IID_IKInput)->GetAction(kActionEnter);
        window->RemoveHook(counting.Get());
    };
    ASSERT_EQ(app->Run(), S_OK);
    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].text, "壊れています");
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(enterAfter, 0u) << "the box's Enter is not the game's";
}

}  // namespace
