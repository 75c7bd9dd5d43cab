// The application with the real window, keyboard, mouse and display: F11,
// Alt+Enter and maximising switch between window and full screen (desktop
// full screen when the resolution is kept, else exclusive), and the window
// goes back to its remembered place and size.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/display.h"
#include "kernel/app.h"
#include "platform/window/display_modes.h"
#include "platform/window/full_screen.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_testing.h"
#include "tests/engine/scripted_app.h"
#include "tests/kernel/app_test_support.h"

namespace display_app_test {

using namespace app_test;

using TestApp = ScriptedApp;

// One run of the test: the label, which also ends the test's name, and whether the desktop's
// resolution is kept, which decides which kind of full screen is expected.
struct SwitchCase {
    const char* what;
    bool keepResolution;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// failure messages then show the label instead of raw bytes.
void PrintTo(const SwitchCase& row, std::ostream* out) { *out << row.what; }

class DisplayAppTest : public AppFixture, public ::testing::WithParamInterface<SwitchCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The display is larger than the 1920 x 1080 picture and the mode list holds both sizes,
        // so an exclusive switch to the picture's size can be told from one to the desktop's.
        platform::SetDisplaysForTesting({{0, 0, 2560, 1440}});
        platform::SetDisplayModesForTesting({{1920, 1080, 32, 60}, {2560, 1440, 32, 60}});
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::SetDisplaysForTesting({});
        platform::SetDisplayModesForTesting({});
    }

    // The description and the placement are locals, so the pointers handed to SetAppInfo are valid
    // only during that call.
    ref_ptr<TestApp> MakeApp(bool keepResolution) {
        AppDescription description;
        description.title = "Display";
        description.className = "DisplayAppClass";
        description.logicalWidth = 1920;
        description.logicalHeight = 1080;
        description.noResolutionChange = keepResolution ? 1 : 0;
        WindowPlacement placement;
        placement.x = 40;
        placement.y = 30;
        placement.width = 1280;
        placement.height = 720;
        ref_ptr<TestApp> app = ref_ptr<TestApp>::New();
        app->SetAppInfo(&description, &placement);
        return app;
    }

    // Pushed events are only queued; the frames run afterwards give the app the chance to act on
    // them before the mode is read.
    static void Frames(TestApp& app, int count) {
        for (int i = 0; i < count; ++i) app.DoFrame();
    }

    // Alt goes down first and is released last, so both Enter events carry the Alt flag and only
    // the final release comes without it.
    static void AltEnter(void* window) {
        platform::PushKeyEventForTesting(window, platform::VK_MENU, true, platform::FALT);
        platform::PushKeyEventForTesting(window, platform::VK_RETURN, true, platform::FALT);
        platform::PushKeyEventForTesting(window, platform::VK_RETURN, false, platform::FALT);
        platform::PushKeyEventForTesting(window, platform::VK_MENU, false);
    }

    // Asks the published display, not the window. It also answers false when no display is
    // published, so only a true proves a mode.
    static bool FullScreen() {
        ref_ptr<IKDisplay> display = Published<IKDisplay>(IID_IKDisplay);
        bool full = false;
        if (display) display->GetMode(nullptr, nullptr, nullptr, &full);
        return full;
    }
};

TEST_P(DisplayAppTest, F11AltEnterAndMaximisingSwitchScreenModes) {
    const SwitchCase& row = GetParam();
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse, Fake::Display});
    ref_ptr<TestApp> app = MakeApp(row.keepResolution);
    std::vector<bool> modes;
    platform::WindowRect before;
    platform::WindowRect after;
    // Taken before the run because the checks below compare differences, which leaves switches
    // counted earlier out of the result.
    const platform::FullScreenCalls start = platform::FullScreenCallsForTesting();
    // A failed ASSERT in here leaves only the lambda, not the test; the mode list then stays short
    // and the comparison after Run fails too.
    app->main = [&](TestApp& self) {
        void* window = self.Window();
        ASSERT_NE(window, nullptr);
        Frames(self, 4);
        platform::GetWindowRect(window, &before);
        modes.push_back(FullScreen());
        // F11 toggles.
        platform::PushKeyEventForTesting(window, platform::VK_F11, true);
        platform::PushKeyEventForTesting(window, platform::VK_F11, false);
        Frames(self, 4);
        modes.push_back(FullScreen());
        EXPECT_TRUE(platform::IsFullScreen(window));
        platform::PushKeyEventForTesting(window, platform::VK_F11, true);
        platform::PushKeyEventForTesting(window, platform::VK_F11, false);
        Frames(self, 4);
        modes.push_back(FullScreen());
        // Read after the first return from full screen, before Alt+Enter switches again.
        platform::GetWindowRect(window, &after);
        // Alt+Enter, through the accelerator.
        AltEnter(window);
        Frames(self, 4);
        modes.push_back(FullScreen());
        AltEnter(window);
        Frames(self, 4);
        modes.push_back(FullScreen());
        // Maximising asks for full screen.
        platform::PushWindowEventForTesting(window, platform::WindowEventForTesting::Maximized);
        Frames(self, 4);
        modes.push_back(FullScreen());
    };
    ASSERT_EQ(app->Run(), S_OK);
    // In order: at start, after F11 twice, after Alt+Enter twice, after maximising.
    EXPECT_EQ(modes, (std::vector<bool>{false, true, false, true, false, true}));
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    const platform::FullScreenCalls calls = platform::FullScreenCallsForTesting();
    // Three of the six readings are full screen (F11, Alt+Enter, maximising), hence three calls of
    // the expected kind and none of the other.
    if (row.keepResolution) {
        EXPECT_EQ(calls.desktop - start.desktop, 3);
        EXPECT_EQ(calls.exclusive, start.exclusive);
    } else {
        EXPECT_EQ(calls.exclusive - start.exclusive, 3);
        // The picture's width, not the desktop's 2560.
        EXPECT_EQ(calls.lastExclusive.width, 1920);
        EXPECT_EQ(calls.desktop, start.desktop);
    }
}

// The label becomes the test name's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, DisplayAppTest,
                         ::testing::Values(SwitchCase{"desktop", true}, SwitchCase{"exclusive", false}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.what); });

}  // namespace display_app_test
