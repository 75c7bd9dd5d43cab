// The GPU presenter over the recording renderer backend: its log lines, the
// frame texture and its power-of-two retry, the quad's filtering and texture
// part, the full-screen depth chain, readiness and resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/display/gd3d9.h"
#include "kernel/log_file.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/present/renderer_presenter.h"
#include "platform/present/renderer_testing.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_element.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/display_modes.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/window_testing.h"
#include "tests/fixtures/temp_home.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class GD3D9Test : public ::testing::Test {
protected:
    void SetUp() override {
        record = platform::UseRecordingRendererForTesting();
        platform::SetDisplayModesForTesting({{1920, 1080, 32, 60}, {1920, 1080, 32, 50}, {1280, 720, 32, 60}});
        folders.SetLogFolder(home.Root());
        SetCurrentSpecialFolderSource([this] { return &folders; });
        DeviceLog().Close();
        SystemLog().Close();
        window = platform::CreateNativeWindow("gd3d9", platform::WS_VISIBLE | platform::WS_CAPTION, 0, 0, 1280, 720,
                                              [](platform::HWND w, UINT m, platform::WPARAM wp, platform::LPARAM lp) {
                                                  return platform::DefWindowProc(w, m, wp, lp);
                                              });
    }
    void TearDown() override {
        presenter.reset();
        platform::DestroyWindow(window);
        DeviceLog().Close();
        SystemLog().Close();
        SetCurrentSpecialFolderSource(nullptr);
        platform::SetDisplayModesForTesting({});
        platform::ResetRendererForTesting();
    }

    std::vector<std::string> DeviceLines() { return Lines(home.Root() + "/device.log"); }
    std::vector<std::string> SystemLines() { return Lines(home.Root() + "/system.log"); }

    TempHome home;
    KLibSpecialFolder folders;
    std::shared_ptr<platform::RendererRecord> record;
    platform::HWND window = nullptr;
    std::unique_ptr<GD3D9> presenter = std::make_unique<GD3D9>();
};

TEST_F(GD3D9Test, AWindowSetUpLogsItsStepsAndMakesTheFrameTexture) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(1920, 1080, 32));
    EXPECT_EQ(presenter->GetState(), 1);
    EXPECT_EQ(DeviceLines(), (std::vector<std::string>{"・Direct3D9の初期化...完了", "・Direct3D9の画面列挙",
                                                        "・Windowモードへ変更", "○バックバッファ作成完了)[1920,1080]",
                                                        "・Windowモードへ変更完了"}));
    ASSERT_EQ(record->textures.size(), 1u);
    EXPECT_EQ(record->textures[0].width, 1920);
    // The modes, one entry per size and depth with its rates, smallest first.
    const std::vector<KLibD3DModeInfo> modes = presenter->GetModes();
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].width, 1280);
    EXPECT_EQ(modes[1].refreshRates, (std::vector<std::int32_t>{60, 50}));
}

TEST_F(GD3D9Test, WithoutAUsableDriverInitFails) {
    platform::SetUsableRenderDriverForTesting([] { return false; });
    EXPECT_FALSE(presenter->Init(window));
    EXPECT_EQ(DeviceLines(), std::vector<std::string>{"・Direct3D9の初期化...失敗(2)"});
}

TEST_F(GD3D9Test, AFailedTextureIsRetriedAtThePowerOfTwoSize) {
    record->failingTextureSizes.insert({1920, 1080});
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(1920, 1080, 32));
    const std::vector<std::string> lines = DeviceLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "×バックバッファ作成失敗(0)[1920,1080](80004005)");
    EXPECT_EQ(lines[4], "○バックバッファ作成完了)[2048,2048]");
    ASSERT_TRUE(presenter->Present(0, 1080, 0, nullptr));
    ASSERT_FALSE(record->draws.empty());
    const platform::TexturedQuad& quad = record->draws.back().quad;
    EXPECT_FLOAT_EQ(quad.u1, 0.9375f);
    EXPECT_FLOAT_EQ(quad.v1, 0.52734375f);
    EXPECT_FLOAT_EQ(quad.v0, 0.0f);
    // Both sizes failing: no window set-up.
    record->failingTextureSizes.insert({2048, 2048});
    EXPECT_FALSE(presenter->ToWindow(1920, 1080, 32));
    EXPECT_EQ(DeviceLines().back(), "×バックバッファ作成失敗(1)[2048,2048](80004005)");
}

TEST_F(GD3D9Test, TheQuadsFilterFollowsTheHorizontalScaleAndTheMenuBarsRowsAreCut) {
    struct Row {
        KLibRect destination;
        std::int32_t cut;
        bool nearest;
        float vTop;
    };
    const Row rows[] = {
        {{0, 0, 1280, 720}, 0, false, 0.0f},
        {{0, 0, 3840, 2160}, 0, true, 0.0f},
        {{0, 0, 1920, 1080}, 0, true, 0.0f},
        {{0, 0, 1920, 1060}, 20, true, 20.0f / 1080.0f},
    };
    for (const Row& row : rows) {
        const GD3D9Quad quad = ComputePresentQuad(1920, 1080, 1920, 1080, row.cut,
                                                  row.destination.bottom - row.destination.top, &row.destination);
        EXPECT_EQ(quad.nearest, row.nearest);
        EXPECT_FLOAT_EQ(quad.vTop, row.vTop);
    }
    // On the power-of-two texture the cut rows scale like the bottom edge.
    const KLibRect destination{0, 0, 1920, 1060};
    const GD3D9Quad quad = ComputePresentQuad(1920, 1080, 2048, 2048, 20, 1060, &destination);
    EXPECT_FLOAT_EQ(quad.vTop, 20.0f / 1080.0f * 1080.0f / 2048.0f);
    EXPECT_FLOAT_EQ(quad.vBottom, 1080.0f / 2048.0f);

    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(1920, 1080, 32));
    const KLibRect small{0, 0, 1280, 720};
    ASSERT_TRUE(presenter->Present(0, 720, 0, &small));
    EXPECT_EQ(record->draws.back().scale, platform::TextureScale::Linear);
    EXPECT_FLOAT_EQ(record->draws.back().quad.right, 1280.0f);
}

TEST_F(GD3D9Test, AFullScreenRequestFallsBackAlongTheListedDepths) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToFullscreen(1920, 1080, 15, 0));
    EXPECT_EQ(presenter->GetState(), 2);
    const std::vector<std::string> lines = DeviceLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "・フルスクリーンモードへ変更(1920,1080 15bpp 0Hz)");
    EXPECT_EQ(lines[3], "・フルスクリーンモードへ変更(1920,1080 32bpp 0Hz)");
    EXPECT_EQ(lines[4], "○バックバッファ作成完了)[1920,1080]");
    EXPECT_EQ(lines[5], "・フルスクリーンモードへ変更完了");
    // A depth nobody knows.
    EXPECT_FALSE(presenter->ToFullscreen(1920, 1080, 8, 0));
}

TEST_F(GD3D9Test, TheStagingPictureUploadsOnlyWhatTheDisplayTouched) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    record->uploads.clear();
    platform::DrawContext* context = presenter->GetDC();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->width, 64);
    EXPECT_EQ(context->pitch, 256);
    context->pixels[5 * 64 + 7] = 0xFF112233u;
    const KLibRect touched{7, 5, 8, 6};
    presenter->ReleaseDC(&touched);
    ASSERT_EQ(record->uploads.size(), 1u);
    EXPECT_EQ(record->uploads[0].rect.left, 7);
    EXPECT_EQ(record->uploads[0].rect.bottom, 6);
    EXPECT_EQ(record->textures[0].pixels[5 * 64 + 7], 0xFF112233u);
}

// Outside its elements the window's UI overlay is transparent: it is held
// over the elements' bounds only, and a present blends just that, texel for
// pixel, over the frame.
TEST_F(GD3D9Test, TheUiOverlayIsDrawnOverItsElementsBoundsOnly) {
    class Patch final : public platform::UiElement {
    public:
        void Draw(platform::UiCanvas& canvas) override { canvas.Fill(Rect(), 0x80FF0000u); }
    };
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    platform::UiLayer* layer = platform::GetUiLayer(window);
    ASSERT_NE(layer, nullptr);
    const auto patch = std::make_shared<Patch>();
    layer->Add(patch, {100, 40, 300, 60}, 0, false);
    record->draws.clear();
    ASSERT_TRUE(presenter->Present(0, 32, 0, nullptr));
    ASSERT_EQ(record->draws.size(), 2u) << "the frame, then the overlay";
    const platform::TexturedQuad& quad = record->draws[1].quad;
    EXPECT_FLOAT_EQ(quad.left, 100.0f);
    EXPECT_FLOAT_EQ(quad.top, 40.0f);
    EXPECT_FLOAT_EQ(quad.right, 300.0f);
    EXPECT_FLOAT_EQ(quad.bottom, 60.0f);
    const platform::RendererRecord::Texture* overlay = nullptr;
    for (const auto& texture : record->textures)
        if (texture.id == record->draws[1].texture) overlay = &texture;
    ASSERT_NE(overlay, nullptr);
    // The overlay is held over the bounds alone: the whole texture, texel
    // for pixel.
    EXPECT_EQ(overlay->width, 200);
    EXPECT_EQ(overlay->height, 20);
    EXPECT_FLOAT_EQ(quad.u0, 0.0f);
    EXPECT_FLOAT_EQ(quad.v0, 0.0f);
    EXPECT_FLOAT_EQ(quad.u1, 1.0f);
    EXPECT_FLOAT_EQ(quad.v1, 1.0f);
    EXPECT_EQ(overlay->pixels[0], 0x80FF0000u);
    layer->Remove(patch.get());
}

TEST_F(GD3D9Test, AMinimisedWindowIsNotReadyWithoutAskingTheRenderer) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    EXPECT_TRUE(presenter->IsReady());
    platform::PushWindowEventForTesting(window, platform::WindowEventForTesting::Minimized);
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, true)) platform::DispatchMessage(message);
    ASSERT_TRUE(platform::IsIconic(window));
    record->pendingResets.device = true;
    record->failCreate = true;
    EXPECT_FALSE(presenter->IsReady());
    // The reset was not even looked at.
    EXPECT_TRUE(record->pendingResets.device);
}

TEST_F(GD3D9Test, AResetThatFailsIsLoggedAndLeavesThePresenterNotReady) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    record->pendingResets.device = true;
    record->failCreate = true;
    EXPECT_FALSE(presenter->IsReady());
    EXPECT_EQ(SystemLines(), std::vector<std::string>{"DeviceResetError(80004005)"});
    EXPECT_FALSE(presenter->Present(0, 32, 0, nullptr));
    // The device back: a new renderer and texture, filled from the staging
    // picture.
    record->failCreate = false;
    record->uploads.clear();
    EXPECT_TRUE(presenter->IsReady());
    ASSERT_EQ(record->textures.size(), 1u);
    ASSERT_EQ(record->uploads.size(), 1u);
    EXPECT_EQ(record->uploads[0].rect.right, 64);
    EXPECT_TRUE(presenter->Present(0, 32, 0, nullptr));
}

// A renderer that cannot draw: one device-log line per run of failed
// presents, whether the frame texture or nothing was to be shown.
TEST_F(GD3D9Test, AFailingPresentIsLoggedOncePerRunOfFailures) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    const std::size_t setUpLines = DeviceLines().size();
    const auto failures = [&] {
        const std::vector<std::string> lines = DeviceLines();
        return std::count(lines.begin() + static_cast<std::ptrdiff_t>(std::min(setUpLines, lines.size())),
                          lines.end(), std::string("×画面の表示失敗"));
    };
    record->failDrawing = true;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(presenter->Present(0, 32, 0, nullptr));
    EXPECT_EQ(failures(), 1);
    EXPECT_EQ(DeviceLines().size(), setUpLines + 1);
    record->failDrawing = false;
    EXPECT_TRUE(presenter->Present(0, 32, 0, nullptr));
    record->failDrawing = true;
    EXPECT_FALSE(presenter->Present(0, 32, 0, nullptr));
    EXPECT_FALSE(presenter->Present(0, 32, 0, nullptr));
    EXPECT_EQ(failures(), 2);
}

TEST_F(GD3D9Test, ATargetResetMakesANewTextureFromTheStagingPicture) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    presenter->GetDC()->pixels[0] = 0xFF445566u;
    presenter->ReleaseDC(nullptr);
    const int before = record->textures[0].id;
    record->pendingResets.targets = true;
    EXPECT_TRUE(presenter->Present(0, 32, 0, nullptr));
    ASSERT_EQ(record->textures.size(), 1u);
    EXPECT_NE(record->textures[0].id, before);
    EXPECT_EQ(record->textures[0].pixels[0], 0xFF445566u);
}

}  // namespace

namespace {

// The start sets the window up twice around the placement, and a resize
// sets it up again: at the same frame size the texture and what it shows
// stay (nothing is made and filled again), the log reads as for a new
// texture; another frame size makes a new one.
TEST_F(GD3D9Test, AWindowSetUpAgainAtTheSameSizeKeepsTheTextureAndItsPixels) {
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    presenter->GetDC()->pixels[3] = 0xFF0A0B0Cu;
    presenter->ReleaseDC(nullptr);
    ASSERT_EQ(record->textures.size(), 1u);
    const int first = record->textures[0].id;
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    presenter->Refresh();
    ASSERT_EQ(record->textures.size(), 1u);
    EXPECT_EQ(record->textures[0].id, first);
    EXPECT_EQ(record->textures[0].pixels[3], 0xFF0A0B0Cu);
    EXPECT_EQ(presenter->GetState(), 1);
    int made = 0;
    for (const std::string& line : DeviceLines())
        if (line == "○バックバッファ作成完了)[64,32]") ++made;
    EXPECT_EQ(made, 3);
    ASSERT_TRUE(presenter->ToWindow(32, 16, 32));
    ASSERT_EQ(record->textures.size(), 1u);
    EXPECT_NE(record->textures[0].id, first);
    EXPECT_EQ(record->textures[0].width, 32);
}

}  // namespace

namespace {

// A frame handed over as a source is read where it lies, asked for at each
// use: a source whose pixels stopped being the frame's size is never read
// (a full scale after a reset reads nothing past its end), and drawing
// through GetDC again makes a kept frame holding the source's last pixels
// and lets the source go.
TEST_F(GD3D9Test, AFrameHandedOverAsASourceIsReadInPlaceWhileItHasTheFramesSize) {
    struct Source final : platform::FrameSource {
        std::vector<std::uint32_t> pixels;
        std::int32_t width = 0;
        std::int32_t height = 0;
        platform::DrawContext Pixels() override { return {pixels.data(), width * 4, width, height}; }
        void Resize(std::int32_t w, std::int32_t h, std::uint32_t colour) {
            width = w;
            height = h;
            // New storage: nothing of the old block stays readable.
            pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour);
        }
    };
    record->scalesOnCpu = true;
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    platform::RendererPresenter* kept = presenter->GetPresenter();
    ASSERT_NE(kept, nullptr);
    auto source = std::make_shared<Source>();
    source->Resize(32, 32, 0xFF445566u);
    EXPECT_FALSE(presenter->ShowFrameFrom(source, {0, 0, 32, 32})) << "not the frame's size";
    EXPECT_FALSE(kept->ReadsFrameSource());

    source->Resize(64, 32, 0xFF102030u);
    ASSERT_TRUE(presenter->ShowFrameFrom(source, {0, 0, 1, 1}));
    EXPECT_TRUE(kept->ReadsFrameSource());
    // Twice the frame's size, whole pixels: the scaled texture is the
    // source doubled, all of it at first (a new source may differ anywhere).
    const KLibRect destination{0, 0, 128, 64};
    ASSERT_TRUE(presenter->Present(0, 64, 0, &destination));
    ASSERT_EQ(record->textures.size(), 1u);
    EXPECT_EQ(record->textures[0].pixels[63 * 128 + 127], 0xFF102030u);
    source->pixels[5 * 64 + 7] = 0xFF112233u;
    record->uploads.clear();
    ASSERT_TRUE(presenter->ShowFrameFrom(source, {7, 5, 8, 6}));
    ASSERT_TRUE(presenter->Present(0, 64, 0, &destination));
    ASSERT_EQ(record->uploads.size(), 1u);
    EXPECT_LE(record->uploads[0].rect.right - record->uploads[0].rect.left, 6);
    EXPECT_EQ(record->textures[0].pixels[11 * 128 + 15], 0xFF112233u);

    // The source shrinks behind the presenter's back; a reset then scales
    // all of it again, from nothing.
    source->Resize(8, 8, 0xFFFFFFFFu);
    record->pendingResets.targets = true;
    presenter->Present(0, 64, 0, &destination);
    source->Resize(64, 32, 0xFF102030u);
    source->pixels[5 * 64 + 7] = 0xFF112233u;

    platform::DrawContext* context = presenter->GetDC();
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(kept->ReadsFrameSource());
    EXPECT_EQ(source.use_count(), 1) << "let go";
    EXPECT_NE(context->pixels, source->pixels.data());
    EXPECT_EQ(context->pixels[5 * 64 + 7], 0xFF112233u);
    EXPECT_EQ(context->pixels[31 * 64 + 63], 0xFF102030u);
    presenter->ReleaseDC(nullptr);
}

// On a renderer that scales on the CPU the presenter keeps the frame: the
// display draws straight into it (no staging copy lives), a present scales
// only the image of what was touched, and neither a reset nor a set-up
// again at the same size loses what was drawn.
TEST_F(GD3D9Test, OnARendererThatScalesOnTheCpuTheDisplayDrawsIntoTheKeptFrame) {
    record->scalesOnCpu = true;
    ASSERT_TRUE(presenter->Init(window));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    EXPECT_EQ(presenter->StagingPixelsForTesting(), 0u);
    platform::RendererPresenter* kept = presenter->GetPresenter();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(record->textures.empty()) << "no frame-sized texture";
    platform::DrawContext* context = presenter->GetDC();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->pixels, kept->FramePixels().pixels);
    EXPECT_EQ(context->width, 64);
    EXPECT_EQ(context->pixels[0] & 0xFFFFFFu, 0u) << "black at first (its alpha is not used)";
    // Drawn whole: rows never drawn would read as the new texture does and
    // be left out of the first scaling.
    std::fill(context->pixels, context->pixels + 64 * 32, 0xFF405060u);
    presenter->ReleaseDC(nullptr);

    // Twice the frame's size: the first present scales all of it.
    const KLibRect destination{0, 0, 128, 64};
    ASSERT_TRUE(presenter->Present(0, 64, 0, &destination));
    ASSERT_EQ(record->textures.size(), 1u);
    EXPECT_EQ(record->textures[0].width, 128);
    ASSERT_EQ(record->uploads.size(), 1u);
    EXPECT_EQ(record->uploads[0].rect.right, 128);
    EXPECT_EQ(record->uploads[0].rect.bottom, 64);

    record->uploads.clear();
    context = presenter->GetDC();
    context->pixels[5 * 64 + 7] = 0xFF112233u;
    const KLibRect touched{7, 5, 8, 6};
    presenter->ReleaseDC(&touched);
    EXPECT_TRUE(record->uploads.empty()) << "drawn in place, scaled at the present";
    ASSERT_TRUE(presenter->Present(0, 64, 0, &destination));
    ASSERT_EQ(record->uploads.size(), 1u);
    const platform::WindowRect scaled = record->uploads[0].rect;
    EXPECT_LE(scaled.right - scaled.left, 6);
    EXPECT_LE(scaled.bottom - scaled.top, 6);
    EXPECT_EQ(record->textures[0].pixels[11 * 128 + 15], 0xFF112233u);
    ASSERT_FALSE(record->draws.empty());
    EXPECT_FLOAT_EQ(record->draws.back().quad.right, 128.0f);
    EXPECT_FLOAT_EQ(record->draws.back().quad.u1, 1.0f) << "copied 1:1";

    record->pendingResets.targets = true;
    ASSERT_TRUE(presenter->Present(0, 64, 0, &destination));
    ASSERT_TRUE(presenter->ToWindow(64, 32, 32));
    context = presenter->GetDC();
    EXPECT_EQ(context->pixels[5 * 64 + 7], 0xFF112233u);
    presenter->ReleaseDC(nullptr);
    EXPECT_EQ(presenter->StagingPixelsForTesting(), 0u);
}

}  // namespace
