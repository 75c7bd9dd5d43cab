// The display service on a real window under SDL's dummy driver: set-up,
// frames and presentation through the renderer presenter (recording backend)
// and the window surface, requests and their order, metrics and the hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/device/display_test_support.h"
#include "device/display/gd3d9.h"
#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "image/bg.h"
#include "platform/system/frame_timing.h"
#include "platform/present/presenter.h"
#include "platform/present/renderer_presenter.h"
#include "platform/present/software_stretch.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_paint.h"
#include "tests/fixtures/rect_compare.h"

namespace {

using display_test::DisplayTest;
using display_test::InOrder;

TEST_F(DisplayTest, AWindowStartSetsTheRendererUpTwiceAroundThePlacement) {
    MakeDisplay(kDisplayDirect3D, 1280, 720);
    ASSERT_NE(display->GetPresenter(), nullptr);
    EXPECT_EQ(display->GetPresenter()->GetState(), 1);
    EXPECT_TRUE(InOrder(DeviceLines(), {"・Direct3D9の初期化...完了", "・Direct3D9の画面列挙", "・Windowモードへ変更",
                                        "○バックバッファ作成完了)[1920,1080]", "・Windowモードへ変更完了",
                                        "(0,0,1280,720)", "・Windowモードへ変更", "・Windowモードへ変更完了"}))
        << ::testing::PrintToString(DeviceLines());
    EXPECT_FALSE(display->CurrentMode().fullScreen);
    EXPECT_NE(display->GetRootJob(), nullptr);
    EXPECT_NE(display->GetSceneFader(), nullptr);
    // The set-up's frame presented nothing through the renderer.
    EXPECT_EQ(record->presents, 0);
}

// The pauses that let the desktop's mode settle come only after a window
// really left full screen: a start in window mode has none to wait for.
TEST_F(DisplayTest, OnlyLeavingFullScreenPausesForTheDesktopsMode) {
    std::vector<std::uint32_t> sleeps;
    platform::SetSleepHookForTesting([&sleeps](std::uint32_t ms) { sleeps.push_back(ms); });
    struct RealSleep {
        ~RealSleep() { platform::SetSleepHookForTesting(nullptr); }
    } restore;
    const auto pauses = [&sleeps] {
        return std::count(sleeps.begin(), sleeps.end(), KLibDisplayDx9::kWindowStepPauseMs);
    };
    MakeDisplay(kDisplayDirect3D, 1280, 720);
    EXPECT_EQ(pauses(), 0) << ::testing::PrintToString(sleeps);
    display->SetMode(1920, 1080, 32, true);
    Frame();
    ASSERT_TRUE(display->CurrentMode().fullScreen);
    display->SetMode(1920, 1080, 32, false);
    Frame();
    EXPECT_FALSE(display->CurrentMode().fullScreen);
    EXPECT_EQ(pauses(), 2) << "one before the window set-up, one after: " << ::testing::PrintToString(sleeps);
}

TEST_F(DisplayTest, TheFrameIsPresentedIntoTheCentredDestination) {
    MakeDisplay(kDisplayDirect3D, 1280, 1024);
    Frame();
    EXPECT_EQ(display->LastDestination(), (KLibRect{0, 152, 1280, 872}));
    KLibRect screen;
    KLibRect view;
    display->GetRootJob()->GetInputRects(&screen, &view);
    EXPECT_EQ(screen, (KLibRect{0, 152, 1280, 872}));
    EXPECT_EQ(view, (KLibRect{0, 0, 1920, 1080}));
    ASSERT_EQ(record->presents, 1);
    const platform::TexturedQuad& quad = record->draws.back().quad;
    EXPECT_FLOAT_EQ(quad.top, 152.0f);
    EXPECT_FLOAT_EQ(quad.bottom, 872.0f);
    EXPECT_EQ(record->draws.back().scale, platform::TextureScale::Linear);
}

TEST_F(DisplayTest, NothingDirtyMeansNothingPresented) {
    MakeDisplay(kDisplayDirect3D, 1920, 1080);
    AddBox(0, 0, 8, 8, 0xFF102030u);
    for (int i = 0; i < 4; ++i) Frame();
    const int presents = record->presents;
    Frame();
    Frame();
    EXPECT_EQ(record->presents, presents);
    // A rectangle is uploaded alone.
    record->uploads.clear();
    const KLibRect area{10, 20, 30, 40};
    display->Invalidate(&area);
    Frame();
    EXPECT_EQ(record->presents, presents + 1);
    ASSERT_EQ(record->uploads.size(), 1u);
    EXPECT_EQ(record->uploads[0].rect.left, 10);
    EXPECT_EQ(record->uploads[0].rect.bottom, 40);
}

// A sprite's change is presented in the frame it happens and not again in
// the next (the picture there is the same); a frame in which nothing
// changed presents nothing until the window is exposed or resized, which
// presents the whole picture again.
TEST_F(DisplayTest, AChangeIsPresentedOnceAndAnExposeOrAResizeAgain) {
    MakeDisplay(kDisplayDirect3D, 1920, 1080);
    ref_ptr<KLibSpriteBox> box = AddBox(0, 0, 8, 8, 0xFF102030u);
    for (int i = 0; i < 4; ++i) Frame();
    int presents = record->presents;
    record->uploads.clear();
    box->SetPositionXYZ(100, 60, 0);
    Frame();
    ASSERT_EQ(record->presents, presents + 1);
    ASSERT_EQ(record->uploads.size(), 1u);
    // The old place and the new one.
    EXPECT_EQ(record->uploads[0].rect.left, 0);
    EXPECT_EQ(record->uploads[0].rect.top, 0);
    EXPECT_GE(record->uploads[0].rect.right, 108);
    EXPECT_GE(record->uploads[0].rect.bottom, 68);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(record->presents, presents + 1);

    struct Case {
        const char* name;
        platform::WindowEventForTesting event;
        std::int32_t width;
        std::int32_t height;
    };
    for (const Case& c : {Case{"exposed", platform::WindowEventForTesting::Exposed, 0, 0},
                          Case{"resized", platform::WindowEventForTesting::Resized, 1280, 720}}) {
        presents = record->presents;
        record->uploads.clear();
        platform::PushWindowEventForTesting(Handle(), c.event, c.width, c.height);
        Pump();
        Frame();
        EXPECT_EQ(record->presents, presents + 1) << c.name;
        ASSERT_EQ(record->uploads.size(), 1u) << c.name;
        EXPECT_EQ(record->uploads[0].rect.left, 0) << c.name;
        EXPECT_EQ(record->uploads[0].rect.top, 0) << c.name;
        EXPECT_EQ(record->uploads[0].rect.right, 1920) << c.name;
        EXPECT_EQ(record->uploads[0].rect.bottom, 1080) << c.name;
        Frame();
        EXPECT_EQ(record->presents, presents + 1) << c.name;
    }
}

// A waiting page where only the page marker steps, on a renderer that keeps
// its picture between presents (a GPU's, through the texture the backend
// draws into): the frames between its steps present nothing, and each step
// presents the marker's own rectangle, not the window.
TEST_F(DisplayTest, AMarkerThatStepsIsPresentedAtItsStepsAndOnlyWhereItIs) {
    MakeDisplay(kDisplayDirect3D, 960, 540);
    record->keepsDrawable = true;
    AddBox(0, 0, 1920, 1080, 0xFF203040u);
    ref_ptr<KLibSpriteBox> marker = AddBox(1800, 1000, 32, 32, 0xFFF0E0D0u);
    for (int i = 0; i < 4; ++i) Frame();
    const KLibRect& to = display->LastDestination();
    ASSERT_EQ(to.right - to.left, 960);
    // The marker halved into the window.
    const platform::WindowRect shown{to.left + 900, to.top + 500, to.left + 916, to.top + 516};
    const int presents = record->presents;
    constexpr int kFramesPerStep = 9;
    constexpr int kSteps = 4;
    for (int frame = 1; frame <= kSteps * kFramesPerStep; ++frame) {
        if (frame % kFramesPerStep == 0) {
            marker->SetColor(frame / kFramesPerStep % 2 ? 0xFF101010u : 0xFFF0E0D0u);
            const std::size_t draws = record->draws.size();
            Frame();
            ASSERT_GT(record->draws.size(), draws) << frame;
            const platform::WindowRect clip = record->drawClips.back();
            EXPECT_LE(std::int64_t{clip.right - clip.left} * (clip.bottom - clip.top), 32 * 32) << frame;
            EXPECT_LE(clip.left, shown.left);
            EXPECT_LE(clip.top, shown.top);
            EXPECT_GE(clip.right, shown.right);
            EXPECT_GE(clip.bottom, shown.bottom);
            ASSERT_FALSE(record->presentedAreas.empty());
            EXPECT_EQ(record->presentedAreas.back().right, clip.right) << "only the marker's rectangle is presented";
            EXPECT_EQ(record->presentedAreas.back().bottom, clip.bottom);
        } else {
            Frame();
        }
    }
    EXPECT_EQ(record->presents, presents + kSteps);
}

TEST_F(DisplayTest, ANotReadyRendererPresentsNothingAndTheNextReadyFrameEverything) {
    MakeDisplay(kDisplayDirect3D, 1920, 1080);
    AddBox(0, 0, 8, 8, 0xFF102030u);
    for (int i = 0; i < 4; ++i) Frame();
    const int presents = record->presents;
    platform::PushWindowEventForTesting(Handle(), platform::WindowEventForTesting::Minimized);
    Pump();
    const KLibRect area{0, 0, 8, 8};
    display->Invalidate(&area);
    Frame();
    EXPECT_EQ(record->presents, presents);
    EXPECT_TRUE(display->DirtyArea().IsAllDirty());
    platform::PushWindowEventForTesting(Handle(), platform::WindowEventForTesting::Restored);
    Pump();
    record->uploads.clear();
    Frame();
    EXPECT_EQ(record->presents, presents + 1);
    ASSERT_FALSE(record->uploads.empty());
    EXPECT_EQ(record->uploads.back().rect.right, 1920);
    EXPECT_EQ(record->uploads.back().rect.bottom, 1080);
}

TEST_F(DisplayTest, TheSurfacePathDrawsTheFrameScaledIntoTheClientAndBlackAround) {
    MakeDisplay(kDisplayGdi, 1280, 1024);
    AddBox(0, 0, 1920, 1080, 0xFFC03020u);
    Frame();
    platform::Presenter* presenter = platform::GetPresenter(Handle());
    ASSERT_NE(presenter, nullptr);
    const std::vector<std::uint32_t>& shown = presenter->Composed();
    const std::int32_t width = presenter->Width();
    auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(640, 512), 0xC03020u);
    EXPECT_EQ(at(0, 152), 0xC03020u);
    EXPECT_EQ(at(1279, 871), 0xC03020u);
    EXPECT_EQ(at(640, 151), 0x000000u);
    EXPECT_EQ(at(640, 872), 0x000000u);
}

// The window path stretches the picture into the client. Once it has drawn
// it whole, a frame that changed a small part redraws only that part's
// image, and every pixel of it must be what a whole redraw gives (the
// stretch's filter reaches past a changed pixel's own footprint), up and
// down in scale.
TEST_F(DisplayTest, AStretchedWindowPictureRedrawsWhatChangedAsAWholeRedrawWould) {
    struct Client {
        std::int32_t width;
        std::int32_t height;
    };
    for (const Client& client : {Client{869, 489}, Client{1280, 1024}, Client{1600, 900}}) {
        SCOPED_TRACE(::testing::Message() << client.width << " x " << client.height);
        MakeDisplay(kDisplayGdi, client.width, client.height);
        AddBox(0, 0, 1920, 1080, 0xFF203040u);
        ref_ptr<KLibSpriteBox> mark = AddBox(700, 401, 33, 17, 0xFFF0E0D0u);
        Frame();
        platform::Presenter* presenter = platform::GetPresenter(Handle());
        ASSERT_NE(presenter, nullptr);
        mark->SetColor(0xFF10F020u);
        mark->SetPositionXYZ(703, 399, 0);
        Frame();
        const std::vector<std::uint32_t> partial = presenter->Composed();
        display->Invalidate(nullptr);
        Frame();
        const std::vector<std::uint32_t>& whole = presenter->Composed();
        ASSERT_EQ(partial.size(), whole.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < whole.size(); ++i)
            if ((partial[i] & 0xFFFFFFu) != (whole[i] & 0xFFFFFFu)) ++differing;
        EXPECT_EQ(differing, 0u);
        TearDown();
        SetUp();
    }
}

// On a renderer that scales on the CPU, a frame shown as it is (the whole
// surface 1:1) is scaled straight from the display's own picture: the
// presenter keeps no copy of it. Whatever happens to the picture between
// presents (a change, the fader's layer shown and gone, a reset, a resize),
// the window always shows the whole stretch of the frame shown; a view that
// is not the frame as it is (scrolled, or stretched onto the mode) goes back
// to a kept frame.
TEST_F(DisplayTest, OnACpuScalingRendererTheFrameIsScaledFromTheDisplaysOwnPicture) {
    scalesOnCpu = true;
    MakeDisplay(kDisplayDirect3D, 960, 540);
    AddBox(0, 0, 1920, 1080, 0xFF203040u);
    ref_ptr<KLibSpriteBox> mark = AddBox(700, 401, 33, 17, 0xFFF0E0D0u);
    Frame();
    platform::RendererPresenter* kept = display->GetPresenter()->GetPresenter();
    ASSERT_NE(kept, nullptr);
    // The window's picture against the whole stretch of the surface shown.
    const auto differing = [&]() -> std::size_t {
        IKBg* surface = display->GetRootJob()->GetCurrentDrawTarget()->GetSurface();
        const KLibRect& to = display->LastDestination();
        const std::int32_t width = to.right - to.left;
        const std::int32_t height = to.bottom - to.top;
        if (record->draws.empty()) return SIZE_MAX;
        const platform::RendererRecord::Texture* shown = record->FindTexture(record->draws.back().texture);
        if (!shown || shown->width != width || shown->height != height) return SIZE_MAX;
        platform::SoftwareStretch stretch;
        stretch.Set({0, 0, surface->GetExtent()->width, surface->GetExtent()->height}, width, height,
                    platform::TextureScale::Linear);
        std::vector<std::uint32_t> whole(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        stretch.Draw(surface->GetPixels(), surface->GetPitch(), {0, 0, width, height}, whole.data(), width * 4);
        std::size_t count = 0;
        for (std::size_t i = 0; i < whole.size(); ++i)
            if ((whole[i] & 0xFFFFFFu) != (shown->pixels[i] & 0xFFFFFFu)) ++count;
        return count;
    };
    EXPECT_TRUE(kept->ReadsFrameSource());
    EXPECT_EQ(differing(), 0u);

    struct Step {
        const char* what;
        std::function<void()> act;
        bool fromSource;
    };
    const KLibRect scrolled{0, 8, 1920, 1088};
    const Step steps[] = {
        {"a small change", [&] { mark->SetPositionXYZ(703, 399, 0); }, true},
        {"the frozen screen (the fader's layer)", [&] { display->GetSceneFader()->Prepare(); }, true},
        {"a change under the frozen screen", [&] { mark->SetColor(0xFF10F020u); }, true},
        {"the fader gone", [&] { display->GetSceneFader()->Stop(); }, true},
        {"lost targets", [&] { record->pendingResets.targets = true; }, true},
        {"a lost device", [&] { record->pendingResets.device = true; }, true},
        {"a resized window",
         [&] {
             platform::PushWindowEventForTesting(Handle(), platform::WindowEventForTesting::Resized, 1280, 720);
             Pump();
         },
         true},
        {"a scrolled view", [&] { display->SetViewRect(&scrolled); }, false},
        {"the view back", [&] { display->SetViewRect(nullptr); }, true},
        {"a smaller frame, stretched onto the mode", [&] { display->SetFrameSize(1280, 720, 32); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        Frame();
        Frame();
        EXPECT_EQ(kept->ReadsFrameSource(), step.fromSource);
        if (step.fromSource) {
            EXPECT_EQ(differing(), 0u);
        }
    }
}

TEST_F(DisplayTest, ASetModeEqualToTheCurrentOneIsNoRequest) {
    MakeDisplay(kDisplayGdi, 1920, 1080);
    std::int32_t pending = -1;
    display->SetMode(1920, 1080, 32, false);
    ASSERT_EQ(display->GetMetric(kDisplayMetricModeChangePending, &pending, 0), S_OK);
    EXPECT_EQ(pending, 0);
    display->SetMode(1920, 1080, 32, true);
    display->GetMetric(kDisplayMetricModeChangePending, &pending, 0);
    EXPECT_EQ(pending, 1);
    display->SetMode(1920, 1080, 32, false);
    Frame();
    display->GetMetric(kDisplayMetricModeChangePending, &pending, 0);
    EXPECT_EQ(pending, 0);
}

TEST_F(DisplayTest, ANewFrameSizeMakesANewFaderAndTarget) {
    MakeDisplay(kDisplayGdi, 1920, 1080);
    IKSceneFader* fader = display->GetSceneFader();
    display->SetFrameSize(1280, 720, 32);
    std::int32_t width = 0;
    display->GetFrameSize(&width, nullptr, nullptr);
    EXPECT_EQ(width, 1920);
    Frame();
    display->GetFrameSize(&width, nullptr, nullptr);
    EXPECT_EQ(width, 1280);
    EXPECT_NE(display->GetSceneFader(), fader);
    // The view follows the requested frame when reset.
    display->SetViewRect(nullptr);
    KLibRect view;
    display->GetViewRect(&view);
    EXPECT_EQ(view, (KLibRect{0, 0, 1280, 720}));
}

TEST_F(DisplayTest, MetricsReportTheModeTheWindowRectangleAndThePendingFlag) {
    platform::SetDisplaysForTesting({{0, 0, 1366, 768}});
    MakeDisplay(kDisplayGdi, 1920, 1080);
    std::int32_t value = -1;
    const std::int32_t expected[] = {1920, 1080, 1159, 652, 1159, 652};
    for (std::int32_t index = 0; index < 6; ++index) {
        ASSERT_EQ(display->GetMetric(index, &value, 0), S_OK);
        EXPECT_EQ(value, expected[index]) << index;
    }
    ASSERT_EQ(display->GetMetric(kDisplayMetricModeChangePending, &value, 0), S_OK);
    EXPECT_EQ(value, 0);
    value = 77;
    EXPECT_EQ(display->GetMetric(9, &value, 0), 1);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(display->GetMetric(0, nullptr, 0), E_FAIL);
}

TEST_F(DisplayTest, TheWindowIsPlacedOnTheMonitorAndShrunkToIt) {
    platform::SetDisplaysForTesting({{0, 0, 1366, 768}});
    MakeDisplay(kDisplayGdi, 1920, 1080);
    platform::WindowRect client;
    ASSERT_TRUE(platform::GetClientRect(Handle(), &client));
    EXPECT_EQ(client.right, 1159);
    EXPECT_EQ(client.bottom, 652);
}

TEST_F(DisplayTest, TheHookRepaintsRemembersTheWindowAndSnapsADrag) {
    MakeDisplay(kDisplayGdi, 1920, 1080);
    AddBox(0, 0, 8, 8, 0xFF102030u);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(display->DirtyArea().IsDirty());
    // WM_PAINT: the paint rectangle becomes dirty, the message handled.
    const platform::WindowRect paint{100, 200, 300, 400};
    platform::InvalidateRect(Handle(), &paint, false);
    Pump();
    EXPECT_TRUE(display->DirtyArea().IsDirty());
    EXPECT_EQ(display->DirtyArea().Union(), (KLibRect{100, 200, 300, 400}));
    platform::WindowRect left;
    EXPECT_FALSE(platform::GetUpdateRect(Handle(), &left));
    display->Frame(true);
    EXPECT_FALSE(display->DirtyArea().IsDirty());

    // WM_SIZING on the right edge to a client width of 1000.
    platform::WindowRect proposed{100, 50, 1100, 700};
    platform::SendMessage(Handle(), platform::WM_SIZING, 2, reinterpret_cast<platform::LPARAM>(&proposed));
    EXPECT_EQ(proposed.right - proposed.left, 992);
    EXPECT_EQ(proposed.bottom - proposed.top, 558);
    EXPECT_EQ(display->RequestedMode().windowWidth, 992);
    EXPECT_EQ(display->CurrentMode().windowHeight, 558);

    // A double click on the bottom border: the natural size.
    platform::SendMessage(Handle(), platform::WM_NCLBUTTONDBLCLK, platform::HTBOTTOM, 0);
    Pump();
    platform::WindowRect client;
    platform::GetClientRect(Handle(), &client);
    EXPECT_EQ(client.right, 1920);
    EXPECT_EQ(client.bottom, 1080);
}

TEST_F(DisplayTest, AnExclusiveSwitchWithoutALargeEnoughModeFallsBackToWindowMode) {
    platform::SetDisplayModesForTesting({{1280, 720, 32, 60}});
    MakeDisplay(kDisplayGdi, 1920, 1080);
    display->SetMode(1920, 1080, 32, true);
    Frame();
    bool fullScreen = true;
    display->GetMode(nullptr, nullptr, nullptr, &fullScreen);
    EXPECT_FALSE(fullScreen);
    EXPECT_FALSE(display->CurrentMode().fullScreen);
    std::int32_t pending = -1;
    display->GetMetric(kDisplayMetricModeChangePending, &pending, 0);
    EXPECT_EQ(pending, 0);
    // No retry in the next frame.
    const platform::FullScreenCalls before = platform::FullScreenCallsForTesting();
    Frame();
    EXPECT_EQ(platform::FullScreenCallsForTesting().exclusive, before.exclusive);
}

TEST_F(DisplayTest, ASixteenBitRequestRunsAtThirtyTwoAndKeepsItsRecord) {
    platform::SetDisplayModesForTesting({{1920, 1080, 32, 60}});
    MakeDisplay(kDisplayDirect3D, 1920, 1080);
    display->SetMode(1920, 1080, 16, true);
    Frame();
    EXPECT_TRUE(InOrder(DeviceLines(), {"・フルスクリーンモードへ変更(1920,1080 16bpp 0Hz)",
                                        "・フルスクリーンモードへ変更(1920,1080 32bpp 0Hz)",
                                        "・フルスクリーンモードへ変更完了"}))
        << ::testing::PrintToString(DeviceLines());
    std::int32_t bits = 0;
    bool fullScreen = false;
    display->GetMode(nullptr, nullptr, &bits, &fullScreen);
    EXPECT_EQ(bits, 16);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(display->GetPresenter()->GetState(), 2);
    EXPECT_EQ(platform::FullScreenCallsForTesting().lastExclusive.bitsPerPixel, 32);
    // The same depth again: no switch, only the window form.
    const int exclusive = platform::FullScreenCallsForTesting().exclusive;
    display->SetMode(1920, 1080, 16, true);
    Frame();
    EXPECT_EQ(platform::FullScreenCallsForTesting().exclusive, exclusive);
}

TEST_F(DisplayTest, LeavingFullScreenWithAPresenterThatCannotSetUpTheWindowFallsBackToTheSurface) {
    MakeDisplay(kDisplayDirect3D, 1920, 1080, true);
    ASSERT_NE(display->GetPresenter(), nullptr);
    ASSERT_TRUE(display->CurrentMode().fullScreen);
    record->failingTextureSizes = {{1920, 1080}, {2048, 2048}};
    display->SetMode(1920, 1080, 32, false);
    Frame();
    EXPECT_FALSE(display->CurrentMode().fullScreen);
    EXPECT_EQ(display->GetPresenter(), nullptr);
    int windowSetUps = 0;
    for (const std::string& line : DeviceLines())
        if (line == "・Windowモードへ変更") ++windowSetUps;
    EXPECT_GE(windowSetUps, 6);
    // The surface path serves from now on.
    const int presents = record->presents;
    display->Invalidate(nullptr);
    Frame();
    EXPECT_EQ(record->presents, presents);
}

TEST_F(DisplayTest, TheDisplayLeavesNoHookBehindOnTheWindow) {
    MakeDisplay(kDisplayGdi, 640, 360);
    display->Shutdown();
    display.Reset();
    // The window outlives the display: its messages reach no dead object
    // (the sanitizers' part), and no hook of the display snaps a drag to the
    // picture's proportions any more.
    platform::SendMessage(Handle(), platform::WM_SIZE, 0, 0);
    platform::SendMessage(Handle(), platform::WM_PAINT, 0, 0);
    platform::WindowRect proposed{100, 50, 1100, 700};
    platform::SendMessage(Handle(), platform::WM_SIZING, 2, reinterpret_cast<platform::LPARAM>(&proposed));
    EXPECT_EQ(proposed.right - proposed.left, 1000);
    EXPECT_EQ(proposed.bottom - proposed.top, 650);
}

}  // namespace
