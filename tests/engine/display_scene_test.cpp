// A scene through the real display in this process: the sample's "bg_school"
// as a picture sprite with a half-transparent box over part of it, under the
// display's root job, presented through the renderer presenter (SDL's
// software renderer, read back) and through the window surface; the flat
// areas come out in their colours, scaled into the client. Once more on an X
// server of the test's own, read from the screen: this test's binary is
// started again there with the scene's test alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/display/gd3d9.h"
#include "device/display/klib_display_dx9.h"
#include "device/window.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "kernel/root_job.h"
#include "platform/window/message_queue.h"
#include "platform/present/presenter.h"
#include "platform/desktop/process.h"
#include "platform/present/renderer_presenter.h"
#include "platform/window/window_geometry.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "tests/engine/x_server.h"
#include "tests/engine/sample_data_test.h"
#include "tests/scenario/scenario_test_support.h"
#include "tools/sample_assets/sample_pictures.h"


namespace display_scene_test {

constexpr std::int32_t kFrameWidth = 1920;
constexpr std::int32_t kFrameHeight = 1080;
// The box: black at half opacity over the ground's left part.
constexpr KLibRect kBox{0, 700, 800, 1080};
constexpr std::uint32_t kBoxColour = 0x80000000u;
// Set in the run on the X server.
constexpr const char* kOnScreenVariable = "DISPLAY_SCENE_ON_SCREEN";

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// The background's colour at a frame point, under the box where it covers.
std::uint32_t Expected(std::int32_t x, std::int32_t y) {
    const std::uint32_t colour = sample_assets::BackgroundColourAt(sample_assets::kBgSchool, x, y);
    if (x < kBox.left || x >= kBox.right || y < kBox.top || y >= kBox.bottom) return colour & 0xFFFFFFu;
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) out |= (Channel(colour, shift) * 127 / 255) << shift;
    return out;
}

bool Near(std::uint32_t a, std::uint32_t b, std::uint32_t tolerance) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift));
        if (d > static_cast<int>(tolerance) || -d > static_cast<int>(tolerance)) return false;
    }
    return true;
}

// Frame points well inside flat areas (away from every edge, so filtering
// does not reach across one), with the box's part among them.
const std::int32_t kPoints[][2] = {{960, 300}, {100, 500}, {1800, 560}, {240, 200}, {1680, 200},
                                   {960, 840}, {1400, 900}, {400, 900},  {700, 760}};

class DisplaySceneTest : public SampleDataTest {
protected:
    void TearDown() override {
        if (display && display->GetRootJob()) display->GetRootJob()->Clear();
        if (display) display->Shutdown();
        sprite.Reset();
        box.Reset();
        display.Reset();
        if (window) window->Destroy();
        window.Reset();
        unsetenv("SDL_RENDER_DRIVER");
        ScenarioTest::TearDown();
    }

    ref_ptr<IKBg> LoadSchool() {
        ref_ptr<TestPlayer> player = InitializedPlayer();
        const std::string name = std::string("pic/") + player->GetScenarioNode()->GetString("bg/1/filename");
        ref_ptr<IKBgMng> pictures;
        mng->CreateInstance(CLSID_KLibBgMng, pictures.GetOutAddress());
        IKBg* raw = nullptr;
        ref_ptr<IKBg> picture;
        if (pictures && pictures->Load(name.c_str(), &raw, 0) == S_OK && raw) {
            picture.ResetCom(raw);
            raw->Release();
        }
        return picture;
    }

    // The window, the display of the kind, the scene, a few frames.
    void ShowScene(std::int32_t kind) {
        ref_ptr<IKBg> school = LoadSchool();
        ASSERT_TRUE(school.IsValid());
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibWindow, window.GetOutAddress()), S_OK);
        ASSERT_EQ(window->Create("scene", 0x12CB0000, 0, 0, kFrameWidth, kFrameHeight, nullptr, nullptr, nullptr,
                                 nullptr),
                  S_OK);
        display = ref_ptr<KLibDisplayDx9>::New();
        ASSERT_EQ(display->Init(window.Get(), kFrameWidth, kFrameHeight, 32, false, kFrameWidth, kFrameHeight, 32,
                                kFrameWidth, kFrameHeight, kind),
                  S_OK);
        if (display->GetPresenter() && display->GetPresenter()->GetPresenter())
            display->GetPresenter()->GetPresenter()->SetReadBackForTesting(true);
        sprite = ref_ptr<KLibSpriteBg>::New();
        sprite->SetBg(school.Get());
        box = ref_ptr<KLibSpriteBox>::New();
        box->SetPositionXYZ(kBox.left, kBox.top, 0);
        box->SetSize(kBox.right - kBox.left, kBox.bottom - kBox.top);
        box->SetColor(kBoxColour);
        display->GetRootJob()->AddChild(sprite.Get(), 0);
        display->GetRootJob()->AddChild(box.Get(), 1);
        for (int frame = 0; frame < 4; ++frame) FrameAndPump();
    }

    // A frame, then the window's messages, as the application's frame step.
    void FrameAndPump() {
        display->Frame(true);
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }

    // Whether every point has its colour.
    bool ShowsScene(const std::vector<std::uint32_t>& pixels, std::int32_t pitch) {
        const KLibRect d = display->LastDestination();
        for (const auto& point : kPoints) {
            const std::int32_t x = d.left + point[0] * (d.right - d.left) / kFrameWidth;
            const std::int32_t y = d.top + point[1] * (d.bottom - d.top) / kFrameHeight;
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) + x;
            if (at >= pixels.size() || !Near(pixels[at] & 0xFFFFFFu, Expected(point[0], point[1]), 3)) return false;
        }
        return true;
    }

    // Every point's colour in a picture of the client (rows of `pitch`
    // pixels), the frame scaled into D.
    void ExpectScene(const std::vector<std::uint32_t>& pixels, std::int32_t pitch, std::int32_t top) {
        const KLibRect d = display->LastDestination();
        ASSERT_GT(d.right - d.left, 0);
        for (const auto& point : kPoints) {
            const std::int32_t x = d.left + point[0] * (d.right - d.left) / kFrameWidth;
            const std::int32_t y = top + d.top + point[1] * (d.bottom - d.top) / kFrameHeight;
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) + x;
            ASSERT_LT(at, pixels.size());
            EXPECT_TRUE(Near(pixels[at] & 0xFFFFFFu, Expected(point[0], point[1]), 3))
                << point[0] << "," << point[1] << ": " << std::hex << pixels[at] << " for "
                << Expected(point[0], point[1]);
        }
    }

    ref_ptr<IKWindow> window;
    ref_ptr<KLibDisplayDx9> display;
    ref_ptr<KLibSpriteBg> sprite;
    ref_ptr<KLibSpriteBox> box;
};

TEST_F(DisplaySceneTest, TheRendererPresentsTheSceneScaledIntoTheClient) {
    if (getenv(kOnScreenVariable)) GTEST_SKIP() << "the dummy driver's run";
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ShowScene(kDisplayDirect3D);
    ASSERT_NE(display->GetPresenter(), nullptr);
    platform::RendererPresenter* presenter = display->GetPresenter()->GetPresenter();
    ASSERT_NE(presenter, nullptr);
    ASSERT_FALSE(presenter->ReadBackForTesting().empty());
    // The dummy screen's 1024 x 768: the client is 870 x 489, the picture
    // 869 x 489 in it.
    EXPECT_EQ(display->LastDestination().right, 869);
    ExpectScene(presenter->ReadBackForTesting(), presenter->ReadBackWidthForTesting(), 0);
}

TEST_F(DisplaySceneTest, TheWindowSurfaceShowsTheSameScene) {
    if (getenv(kOnScreenVariable)) GTEST_SKIP() << "the dummy driver's run";
    ShowScene(kDisplayGdi);
    platform::Presenter* presenter = platform::GetPresenter(window->GetHandle());
    ASSERT_NE(presenter, nullptr);
    ExpectScene(presenter->Composed(), presenter->Width(), 0);
}

// Run in the binary started again on the X server: the same scene read from
// the screen (the window at the screen's origin, without a window manager's
// frame; 1280 x 1024, so the client is 1088 x 612).
class DisplaySceneOnScreen : public DisplaySceneTest {
protected:
    void ShowAndShoot(std::int32_t kind) {
        const char* screen = getenv(kOnScreenVariable);
        if (!screen) GTEST_SKIP() << "runs only on the test's own X server";
        ShowScene(kind);
        EXPECT_EQ(display->LastDestination().right, 1088);
        XClient x(screen);
        ASSERT_TRUE(x.IsOpen());
        std::vector<std::uint32_t> shot;
        // Until the window system shows the latest picture: presenting and
        // pumping meanwhile, as the frame step does.
        for (int attempt = 0; attempt < 100; ++attempt) {
            display->Invalidate(nullptr);
            FrameAndPump();
            usleep(50000);
            shot = x.Screenshot();
            if (ShowsScene(shot, x.Width())) break;
        }
        ExpectScene(shot, x.Width(), 0);
    }
};

TEST_F(DisplaySceneOnScreen, TheRendererShowsTheScene) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ShowAndShoot(kDisplayDirect3D);
}

TEST_F(DisplaySceneOnScreen, TheWindowSurfaceShowsTheScene) { ShowAndShoot(kDisplayGdi); }

// With no renderer named, on an X server without a GPU (Mesa's OpenGL draws
// on the processor there), the picture is scaled and kept by the presenter
// and drawn through SDL's software renderer: a whole-window copy through the
// software OpenGL at each present cost a waiting page several per cent of a
// core.
TEST_F(DisplaySceneOnScreen, TheDefaultRendererWithoutAGpuDrawsOnTheProcessor) {
    if (!getenv(kOnScreenVariable)) GTEST_SKIP() << "runs only on the test's own X server";
    unsetenv("SDL_RENDER_DRIVER");
    ShowAndShoot(kDisplayDirect3D);
    if (HasFatalFailure() || !display) return;
    GD3D9* gpu = display->GetPresenter();
    if (!gpu || !gpu->GetPresenter() || !gpu->GetPresenter()->HasDevice())
        GTEST_SKIP() << "no renderer on this X server (no OpenGL at all)";
    EXPECT_TRUE(gpu->GetPresenter()->KeepsFramePixels());
}

TEST(DisplaySceneOnScreenTest, TheSceneTestRunsAgainOnAnXServer) {
    if (getenv(kOnScreenVariable)) GTEST_SKIP() << "already on the X server";
    XvfbServer server(1280, 1024);
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started (is the xvfb package installed?)";
    EXPECT_EQ(RunThisProgramOnXServer(server, "DisplaySceneOnScreen.*", kOnScreenVariable,
                                      {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"}),
              0)
        << "the run on the X server failed or did not end (its output is above)";
}

}  // namespace display_scene_test
