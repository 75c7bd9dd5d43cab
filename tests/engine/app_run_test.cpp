// The engine application's run: services created, bound and published in
// order, the display's set-up, skipped services, the default fonts, the
// current application, termination.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/app.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "kernel/job.h"
#include "kernel/time_counter.h"
#include "platform/window/window_testing.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

// An application whose main flow the test gives.
class TestApp final : public KLibApp {
public:
    // The run is counted before main is called, because a quit request leaves main by an exception
    // and nothing after the call would be reached. With no main set, Run goes straight from set-up
    // to termination.
    void Main() override {
        ++mainRuns;
        if (main) main(*this);
    }
    // The window is looked at before the base class runs, since that call takes the services down.
    void Terminate() override {
        windowAliveAtTerminate = platform::IsWindow(Window());
        KLibApp::Terminate();
    }
    void* Window() { return MainWindowHandle(); }

    std::function<void(TestApp&)> main;
    int mainRuns = 0;
    bool windowAliveAtTerminate = false;
};

// The logical size given here is what the tests find again in the logged display.Init calls.
AppDescription Description(std::uint8_t queryOnQuit = 0) {
    AppDescription description;
    description.title = "Title";
    description.className = "Class";
    description.logicalWidth = 1920;
    description.logicalHeight = 1080;
    description.queryOnQuit = queryOnQuit;
    return description;
}

class AppRunTest : public AppFixture {
protected:
    // Without a placement the application uses its defaults, which the logs show as an 800 x 600
    // window, not full screen, at 32 bits.
    ref_ptr<TestApp> MakeApp(const AppDescription& description = Description(),
                             const WindowPlacement* placement = nullptr) {
        ref_ptr<TestApp> app = ref_ptr<TestApp>::New();
        app->SetAppInfo(&description, placement);
        return app;
    }

    // The registry entries from the application's first creation on.
    Log RegistryFromClock() const {
        // Whatever was logged before the first creation belongs to the test's own set-up. Entries
        // with a question mark are dropped, which leaves creations, publications and withdrawals.
        Log entries;
        bool started = false;
        for (const std::string& entry : world.registry) {
            // Once set, the flag stays set. It is updated before the entry is tested, so
            // create:Counter itself is kept.
            started = started || entry == "create:Counter";
            if (started && entry.find('?') == std::string::npos) entries.push_back(entry);
        }
        return entries;
    }

    std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : world.calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
};

TEST_F(AppRunTest, ServicesAreCreatedBoundPublishedAndWithdrawnInOrder) {
    Start();
    ref_ptr<TestApp> app = MakeApp();
    ASSERT_EQ(app->Run(), S_OK);

    // The whole sequence is compared, so moving, adding or dropping one step fails the test. Input
    // devices and sound managers are published only after all of their group have been created.
    // Withdrawal does not mirror publication: the display goes first, and frameclock and
    // unpublished are withdrawn although no publish entry stands for them.
    const Log expectedRegistry = {
        "create:Counter", "publish:clock",    "create:Window",    "publish:window",   "create:BgMng",
        "publish:bgmng",  "create:Display",   "publish:display",  "publish:rootjob",  "create:Input",
        "create:Mouse",   "publish:keyboard", "publish:mouse",    "create:PcmDevice", "create:MusicMng",
        "create:SeMng",   "publish:pcm",      "publish:music",    "publish:se",       "create:FontMaker",
        "publish:fontmaker1", "publish:fontmaker2", "create:Font", "create:Font",
        // Terminate: everything but the clock.
        "withdraw:display", "withdraw:rootjob", "withdraw:window", "withdraw:bgmng", "withdraw:mouse",
        "withdraw:keyboard", "withdraw:pcm", "withdraw:music", "withdraw:se", "withdraw:fontmaker2",
        "withdraw:fontmaker1", "withdraw:frameclock", "withdraw:unpublished"};
    EXPECT_EQ(RegistryFromClock(), expectedRegistry);

    // Calls on the services, in order: the window exists before the display is initialised on it,
    // and input and mouse receive the window only after that. At the end the display is shut down
    // before the window hook is removed. std::to_string turns the constant into the decimal text
    // that the log holds.
    const Log expectedCalls = {
        "window.Create(Title," + std::to_string(0x12CB0000) + ",0,0,800,600,0,Class)",
        "window.AddHook",
        "display.Init(1,1920,1080,32,0,1920,1080,32,1920,1080,0)",
        "input.SetWindow(1)",
        "mouse.SetWindow(1)",
        "mouse.SetTouchSupport(0)",
        "pcm.Init(1)",
        "music.SetDevice(1)",
        "se.SetDevice(1)",
        "font.Create(32,ＭＳ Ｐゴシック,4)",
        "font.Create(20,ＭＳ Ｐゴシック,4)",
        "fontmaker.SetFontSet(1)",
        "fontmaker.SetFontSet(1)",
        "display.Shutdown",
        "window.RemoveHook",
    };
    EXPECT_EQ(world.calls, expectedCalls);
    EXPECT_EQ(app->mainRuns, 1);
}

// One combination of the two options with the complete log entry it must lead to. The last number
// in that entry is the mode passed to the display: 1 or 2 with 3-D, 0 or 4 without.
struct DisplayModeCase {
    const char* name;
    std::uint8_t enable3D;
    std::uint8_t noResolutionChange;
    std::string expectedInit;
};

// Google Test finds this overload by the argument's type and prints the case by its name instead
// of as raw bytes.
void PrintTo(const DisplayModeCase& c, std::ostream* out) { *out << c.name; }

class DisplayModeTest : public AppRunTest, public ::testing::WithParamInterface<DisplayModeCase> {};

// The placement is full screen at 16 bits, 1000 x 700: the window size goes to
// the display only for 3-D without a resolution change.
TEST_P(DisplayModeTest, InitGetsTheModeOfTheOptions) {
    Start();
    AppDescription description = Description();
    description.enable3D = GetParam().enable3D;
    description.noResolutionChange = GetParam().noResolutionChange;
    WindowPlacement placement{10, 20, 1000, 700, 1, 16};
    ref_ptr<TestApp> app = MakeApp(description, &placement);
    app->Run();
    // Comparing with a list of one entry also shows that Init was called just once, so no second
    // attempt was made.
    EXPECT_EQ(CallsStartingWith("display.Init"), std::vector<std::string>{GetParam().expectedInit});
    EXPECT_EQ(app->GetDescription().enable3D, GetParam().enable3D);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DisplayModeTest,
    ::testing::Values(DisplayModeCase{"Direct3D", 1, 0, "display.Init(1,1920,1080,16,1,1920,1080,32,1920,1080,1)"},
                      DisplayModeCase{"Direct3DKeepingTheDesktop", 1, 1,
                                      "display.Init(1,1920,1080,16,1,1920,1080,32,1000,700,2)"},
                      DisplayModeCase{"Gdi", 0, 0, "display.Init(1,1920,1080,16,1,1920,1080,32,1920,1080,0)"},
                      DisplayModeCase{"GdiKeepingTheDesktop", 0, 1,
                                      "display.Init(1,1920,1080,16,1,1920,1080,32,1920,1080,4)"}),
    ByName());

TEST_F(AppRunTest, AFailed3DStartFallsBackToGdiWithTheOptionsCleared) {
    // Both passes share one fixture, so each resets by hand what a fixture does once per test.
    // Without a fresh World the second pass would count the Init calls of the first as well.
    for (const std::uint8_t noResolutionChange : {0, 1}) {
        SCOPED_TRACE(noResolutionChange);
        world = World();
        g_world = &world;
        // Only the 3-D start fails; the GDI result keeps its default, so the second attempt can
        // succeed.
        world.display3DResult = E_FAIL;
        Start();
        AppDescription description = Description();
        description.enable3D = 1;
        description.noResolutionChange = noResolutionChange;
        ref_ptr<TestApp> app = MakeApp(description);
        app->Run();
        const std::vector<std::string> inits = CallsStartingWith("display.Init");
        ASSERT_EQ(inits.size(), 2u);
        // The retry uses mode 0 in both passes. With noResolutionChange still set, a GDI start
        // would use mode 4, so this also shows that the option was cleared before the retry.
        EXPECT_EQ(inits[1], "display.Init(1,1920,1080,32,0,1920,1080,32,1920,1080,0)");
        EXPECT_EQ(app->GetDescription().enable3D, 0);
        EXPECT_EQ(app->GetDescription().noResolutionChange, 0);
        // The application goes first, then the services and the queued messages, so that the next
        // pass starts without leftovers.
        app.Reset();
        ReleaseInterfaceMng();
        platform::ResetMessageQueueForTesting();
    }
}

TEST_F(AppRunTest, AFailingGdiStartIsIgnored) {
    world.displayGdiResult = E_FAIL;
    Start();
    ref_ptr<TestApp> app = MakeApp();
    app->main = [](TestApp& self) { self.DoFrame(); };
    app->Run();
    // After a failed GDI start there is no further mode to try, so Init is called once, and the
    // frame still reaches the display.
    EXPECT_EQ(CallsStartingWith("display.Init").size(), 1u);
    EXPECT_EQ(CallsStartingWith("display.Frame").size(), 1u);
}

// A service whose class is missing is skipped: nothing is called on it,
// nothing published, and frames still run.
struct MissingCase {
    const char* name;
    // The fake class that Start is told to leave out.
    Fake missing;
    // Registry entries are compared whole, while the calls below are compared by prefix, so
    // "mouse." covers every call on the mouse.
    std::vector<std::string> absentRegistry;
    std::vector<std::string> absentCallPrefixes;
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class MissingServiceTest : public AppRunTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingServiceTest, IsSkippedWithoutACrash) {
    Start({GetParam().missing});
    ref_ptr<TestApp> app = MakeApp();
    int frames = 0;
    app->main = [&frames](TestApp& self) {
        // The counter lives outside the lambda. If a frame threw, Main would end early and the
        // count would stay below 3.
        for (; frames < 3; ++frames) self.DoFrame();
    };
    app->Run();
    EXPECT_EQ(frames, 3);
    for (const std::string& entry : GetParam().absentRegistry)
        EXPECT_EQ(std::count(world.registry.begin(), world.registry.end(), entry), 0) << entry;
    for (const std::string& prefix : GetParam().absentCallPrefixes)
        EXPECT_TRUE(CallsStartingWith(prefix).empty()) << prefix;
}

// A missing class can take others with it. Without the sound device, the music and sound effect
// managers are neither given a device nor published. Without a window, a frame does not update the
// mouse, the keyboard or the sound effects, although those services have their classes.
INSTANTIATE_TEST_SUITE_P(
    Services, MissingServiceTest,
    ::testing::Values(
        MissingCase{"SoundDevice", Fake::PcmDevice, {"publish:pcm", "publish:music", "publish:se"},
                    {"pcm.", "music.SetDevice", "se.SetDevice"}},
        MissingCase{"Window", Fake::Window, {"publish:window"}, {"window.", "mouse.Update", "input.Poll", "se.Update"}},
        MissingCase{"Keyboard", Fake::Input, {"publish:keyboard"}, {"input."}},
        MissingCase{"Mouse", Fake::Mouse, {"publish:mouse"}, {"mouse."}},
        MissingCase{"FontMaker", Fake::FontMaker, {"publish:fontmaker1", "publish:fontmaker2"}, {"fontmaker."}},
        MissingCase{"ImageManager", Fake::BgMng, {"publish:bgmng"}, {}}),
    ByName());

TEST_F(AppRunTest, WithoutADisplayClassTheProgramEndsWithTheFatalBox) {
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so starting and running the application there leaves this
    // process untouched. The pattern is matched against the child's error output. Its parentheses
    // are escaped to stand for themselves, and the cast turns the UTF-8 literal into the plain
    // char pointer the matcher takes.
    EXPECT_EXIT(
        {
            Start({Fake::Display});
            ref_ptr<TestApp> app = MakeApp();
            app->Run();
        },
        ::testing::ExitedWithCode(255),
        reinterpret_cast<const char*>(u8"必要インターフェイスの取得に失敗しました\\(2\\).*システムを終了します"));
}

TEST_F(AppRunTest, TheDefaultFontSetsAreRegisteredWithOneStyle) {
    Start();
    ref_ptr<TestApp> app = MakeApp();
    app->Run();
    // An assertion that stops the test, because the lines below index both entries. The large set
    // is registered before the small one.
    ASSERT_EQ(world.fontSets.size(), 2u);
    EXPECT_EQ(world.fontSets[0].first, kDefaultFontSetLarge);
    EXPECT_EQ(world.fontSets[1].first, kDefaultFontSetSmall);
    // Each set must carry the same style, so a value changed for one of them alone fails here.
    for (const auto& [set, style] : world.fontSets) {
        EXPECT_EQ(style.flags, 0x3003u);
        EXPECT_EQ(style.textColor, 0xFFFFFFFFu);
        EXPECT_EQ(style.textColor2, 0xFFFFFFFFu);
        EXPECT_EQ(style.edgeSize, 1u);
        EXPECT_EQ(style.edgeColor, 0x7F000000u);
        EXPECT_EQ(style.edgeColor2, 0x7F000000u);
        EXPECT_EQ(style.shadowColor, 0u);
        EXPECT_EQ(style.shadow2Color, 0u);
        EXPECT_EQ(style.blurX, 0u);
    }
}

// The focus counter starts at 1000 ms: the application is active at once.
TEST_F(AppRunTest, TheApplicationIsActiveRightAfterInitialising) {
    Start();
    ref_ptr<TestApp> app = MakeApp();
    bool activeAtStart = false;
    // Read before main has run a frame, so the answer comes from initialisation alone.
    app->main = [&activeAtStart](TestApp& self) { activeAtStart = self.IsActive(); };
    app->Run();
    EXPECT_TRUE(activeAtStart);
    EXPECT_EQ(app->GetTimerResolution(), 1u);
}

TEST_F(AppRunTest, GetAppAnswersTheRunningApplicationOnly) {
    Start();
    // Before any run there is no application to answer with, although one can be created without
    // harm to this result: only Run makes it current.
    EXPECT_EQ(GetApp(), nullptr);
    // Asking caches nothing and publishes nothing.
    EXPECT_EQ(std::count(world.registry.begin(), world.registry.end(), "publish:appmanager"), 0);

    ref_ptr<TestApp> app = MakeApp();
    IKApp* during = nullptr;
    bool runningDuring = false;
    app->main = [&](TestApp& self) {
        // Taken down during the run, because GetApp answers null again once Run has returned.
        during = GetApp();
        runningDuring = self.IsRunning();
    };
    app->Run();
    EXPECT_EQ(during, app.Get());
    EXPECT_TRUE(runningDuring);
    EXPECT_EQ(GetApp(), nullptr);
    EXPECT_FALSE(app->IsRunning());
}

// The quit request is never cleared: a second run ends at its first frame.
TEST_F(AppRunTest, ASecondRunOfTheSameObjectEndsAtItsFirstFrame) {
    Start();
    ref_ptr<TestApp> app = MakeApp();
    int framesDone = 0;
    app->main = [&framesDone](TestApp& self) {
        // The first run completes two frames, then asks to quit. The third DoFrame leaves by
        // exception before its increment, so the count stays at 2. In the second run the very
        // first DoFrame does the same, so the count is still 2 while Main has been entered twice.
        for (int i = 0; i < 2; ++i) {
            self.DoFrame();
            ++framesDone;
        }
        self.Quit(0);
        self.DoFrame();
        ++framesDone;
    };
    app->Run();
    EXPECT_EQ(framesDone, 2);
    app->Run();
    EXPECT_EQ(framesDone, 2);
    EXPECT_EQ(app->mainRuns, 2);
}

TEST_F(AppRunTest, TheRootJobGetsTheApplicationsMouseAndKeyboard) {
    Start();
    ref_ptr<TestApp> app = MakeApp();
    bool checked = false;
    app->main = [&checked](TestApp&) {
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        // A failed assertion returns from the lambda only, not from the test. The checked flag
        // therefore shows that the body ran to its end.
        ASSERT_TRUE(root.IsValid());
        IKMouse* mouse = nullptr;
        IKInput* keyboard = nullptr;
        root->GetInputDevices(&mouse, &keyboard);
        EXPECT_NE(mouse, nullptr);
        // The root job must hand out the very objects that are published, not others of the same
        // kind.
        EXPECT_EQ(mouse, Published<IKMouse>(IID_IKMouse).Get());
        EXPECT_NE(keyboard, nullptr);
        EXPECT_EQ(keyboard, Published<IKInput>(IID_IKInput).Get());
        // Handed out with a reference each.
        if (mouse) mouse->Release();
        if (keyboard) keyboard->Release();
        checked = true;
    };
    app->Run();
    EXPECT_TRUE(checked);
}

TEST_F(AppRunTest, AWindowThatOutlivesTheApplicationKeepsNoHookIntoIt) {
    Start();
    ref_ptr<TestApp> app = MakeApp();
    ref_ptr<IKWindow> window;
    // This reference keeps the window alive past the run and past the application.
    app->main = [&window](TestApp&) { window = Published<IKWindow>(IID_IKWindow); };
    app->Run();
    ASSERT_TRUE(window.IsValid());
    // The application is released first, so a hook still registered at this point would refer to
    // an object that is gone.
    app.Reset();
    EXPECT_EQ(static_cast<FakeWindow*>(window.Get())->HookCount(), 0u);
}

TEST_F(AppRunTest, TerminateKeepsTheEndModeEmptiesTheTreeAndKeepsTheClock) {
    // The display reports full screen at 16 bits, while the application starts from its default of
    // a 32-bit window. The values checked after the run can therefore only have come from the
    // display.
    world.fullScreen = true;
    world.bitsPerPixel = 16;
    Start();
    ref_ptr<TestApp> app = MakeApp();
    ref_ptr<KLibJob> child = ref_ptr<KLibJob>::New();
    app->main = [&child](TestApp& self) {
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        ASSERT_TRUE(root.IsValid());
        root->AddChild(child.Get(), 0);
        self.DoFrame();
        // The child still hangs in the tree after a frame, so its missing parent after the run is
        // the work of termination.
        ASSERT_TRUE(child->HasParent());
    };
    app->Run();
    EXPECT_EQ(app->GetPlacement().fullScreen, 1);
    EXPECT_EQ(app->GetPlacement().bitsPerPixel, 16u);
    EXPECT_FALSE(child->HasParent());
    EXPECT_FALSE(Published<IKDisplay>(IID_IKDisplay).IsValid());
    EXPECT_TRUE(Published<IKCounter>(IID_IKCounter).IsValid());
    // A counter made afterwards still finds the clock: no error box.
    KLibTimeCounter later;
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// A close request from the window system, taken inside a wait two loops
// deep, ends Main through the quit exception; the window is never destroyed
// by the request itself.
TEST_F(AppRunTest, ACloseRequestEndsMainFromInsideANestedWait) {
    Start();
    ref_ptr<TestApp> app = MakeApp(Description(0));
    bool leftNormally = false;
    int frames = 0;
    // A std::function taken by reference, since the lambda has to call itself by name. Depths 0
    // and 1 only call deeper; depth 2 holds the loop.
    std::function<void(TestApp&, int)> wait = [&](TestApp& self, int depth) {
        if (depth < 2) {
            wait(self, depth + 1);
            // Reached only if the inner wait returns. The exception passes through both outer
            // levels and skips this line.
            leftNormally = true;
            return;
        }
        // The loop has no exit of its own: only the exception thrown from DoFrame ends it.
        for (;;) {
            self.DoFrame();
            // The close event is queued after the third frame has been counted. The fourth DoFrame
            // takes it and throws before the increment, so the count stays at 3.
            if (++frames == 3)
                platform::PushWindowEventForTesting(self.Window(), platform::WindowEventForTesting::Close);
        }
    };
    app->main = [&wait](TestApp& self) { wait(self, 0); };
    app->Run();
    EXPECT_FALSE(leftNormally);
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(app->IsQuitRequested());
    EXPECT_TRUE(world.Handled(platform::WM_CLOSE));
    // The request only leads to quitting, so the window must still exist when Terminate begins.
    EXPECT_TRUE(app->windowAliveAtTerminate);
    EXPECT_EQ(CallsStartingWith("display.Shutdown").size(), 1u);
}

}  // namespace
