// Presentation of a 1920 x 1080 frame with varied content, under SDL's dummy
// driver (the software renderer for the renderer path; a hardware renderer
// where one exists is only reported): the window-surface path 1:1 and scaled
// to 1280 x 720 (area average), the renderer path whole, the renderer upload
// of a 200 x 100 dirty rectangle against the whole frame's, and the 1:1
// surface path with a menu strip in the overlay; a small change presented in
// the game's client on the dummy screen (870 x 489) beside the renderer's own
// stretch of the whole frame into it, which every present cost before the
// presenter scaled only what changed; the presenter's own stretch alone
// (1920 x 1080 into 1088 x 612), of the whole frame and of a 64 x 32 change's
// image. Anchor: memcpy of one frame (8,294,400 bytes).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "device/display.h"
#include "device/display/gd3d9.h"
#include "device/display/klib_display_dx9.h"
#include "device/draw_target.h"
#include "device/window.h"
#include "engine/builtin_class_table.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/present/renderer_backend.h"
#include "platform/present/software_stretch.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_element.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/window_geometry.h"
#include "sprite/sprite_box.h"

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;

void EnsureEngine() {
    static const bool ready = [] {
        InstallEngineBuiltinClasses();
        CreateInterfaceMng();
        return true;
    }();
    (void)ready;
}

// A bar over the menu strip, as a menu bar draws it.
class StripBar final : public platform::UiElement {
public:
    void Draw(platform::UiCanvas& canvas) override { canvas.Fill(Rect(), 0xFFF0F0F0u); }
};

// A window with the display of a kind on it, a client of the given size, a
// frame of varied content (a sprite keeps the tree from reporting its empty
// target every frame).
class Scene {
public:
    Scene(std::int32_t kind, std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t strip = 0) {
        EnsureEngine();
        IKInterfaceMng* mng = GetInterfaceMng();
        mng->CreateInstance(CLSID_KLibWindow, window.GetOutAddress());
        window->Create("bench", 0x12CB0000, 0, 0, clientWidth, clientHeight, nullptr, nullptr, nullptr, nullptr);
        display = ref_ptr<KLibDisplayDx9>::New();
        display->Init(window.Get(), kWidth, kHeight, 32, false, kWidth, kHeight, 32, clientWidth, clientHeight, kind);
        // The dummy screen is smaller than the client asked for: the client
        // is sized as the benchmark wants it.
        window->SetClientSize(clientWidth, clientHeight + strip);
        if (strip > 0) {
            platform::SetMenuStripHeight(window->GetHandle(), strip);
            platform::GetUiLayer(window->GetHandle())
                ->Add(std::make_shared<StripBar>(), {0, 0, clientWidth, strip}, 0, false);
        }
        Pump();
        box = ref_ptr<KLibSpriteBox>::New();
        box->SetSize(4, 4);
        display->GetRootJob()->AddChild(box.Get(), 0);
        for (int i = 0; i < 4; ++i) display->Frame(true);
        IKBg* surface = display->GetDrawTarget()->GetSurface();
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                surface->GetLines()[y][x] = 0xFF000000u | static_cast<std::uint32_t>((x * 7) ^ (y * 13)) * 0x010203u;
    }
    ~Scene() {
        display->GetRootJob()->Clear();
        display->Shutdown();
        box.Reset();
        display.Reset();
        window->Destroy();
        Pump();
    }

    static void Pump() {
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) platform::DispatchMessage(message);
    }

    // One frame with everything to present.
    void PresentWhole() {
        display->Invalidate(nullptr);
        display->Frame(true);
    }

    ref_ptr<IKWindow> window;
    ref_ptr<KLibDisplayDx9> display;
    ref_ptr<KLibSpriteBox> box;
};

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<std::uint8_t> from(kFrameBytes, 1);
    std::vector<std::uint8_t> to(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_MemcpyFrame);

void BM_SurfaceOneToOne(benchmark::State& state) {
    Scene scene(kDisplayGdi, kWidth, kHeight);
    for (auto _ : state) scene.PresentWhole();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_SurfaceOneToOne);

void BM_SurfaceScaledTo720(benchmark::State& state) {
    Scene scene(kDisplayGdi, 1280, 720);
    for (auto _ : state) scene.PresentWhole();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_SurfaceScaledTo720);

void BM_SurfaceOneToOneWithMenuStrip(benchmark::State& state) {
    Scene scene(kDisplayGdi, kWidth, kHeight, 20);
    for (auto _ : state) scene.PresentWhole();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_SurfaceOneToOneWithMenuStrip);

// The software renderer unless the environment names another driver (a
// hardware one, where there is one, is reported only).
void UseRendererDriver() {
    if (!getenv("SDL_RENDER_DRIVER")) setenv("SDL_RENDER_DRIVER", "software", 1);
}

void BM_RendererWhole(benchmark::State& state) {
    UseRendererDriver();
    Scene scene(kDisplayDirect3D, kWidth, kHeight);
    if (!scene.display->GetPresenter()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) scene.PresentWhole();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_RendererWhole);

// The whole frame presented into the game's client on the dummy screen
// (scaled to 870 x 489), as every frame of a transition is.
void BM_RendererScaledWhole(benchmark::State& state) {
    UseRendererDriver();
    Scene scene(kDisplayDirect3D, 870, 489);
    if (!scene.display->GetPresenter()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) scene.PresentWhole();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_RendererScaledWhole);

// The staging copy and the texture update alone, of a dirty rectangle of
// the given size (the whole frame, or 200 x 100).
void BM_RendererUpload(benchmark::State& state) {
    UseRendererDriver();
    Scene scene(kDisplayDirect3D, kWidth, kHeight);
    GD3D9* presenter = scene.display->GetPresenter();
    if (!presenter) {
        state.SkipWithError("no renderer");
        return;
    }
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    const KLibRect rect{(kWidth - width) / 2, (kHeight - height) / 2, (kWidth + width) / 2, (kHeight + height) / 2};
    IKBg* surface = scene.display->GetDrawTarget()->GetSurface();
    for (auto _ : state) {
        platform::DrawContext* staging = presenter->GetDC();
        for (std::int32_t y = rect.top; y < rect.bottom; ++y)
            std::memcpy(reinterpret_cast<std::uint8_t*>(staging->pixels) + static_cast<std::size_t>(y) * staging->pitch +
                            static_cast<std::size_t>(rect.left) * 4,
                        surface->GetLines()[y] + rect.left, static_cast<std::size_t>(rect.right - rect.left) * 4);
        presenter->ReleaseDC(&rect);
    }
}
BENCHMARK(BM_RendererUpload)->Args({kWidth, kHeight})->Args({200, 100});

// The game's client on the dummy screen: the frame scaled to 870 x 489, a
// 64 x 32 change (the wait cursor's size) presented each frame, through the
// display and the renderer presenter.
void BM_RendererScaledSmallChange(benchmark::State& state) {
    UseRendererDriver();
    Scene scene(kDisplayDirect3D, 870, 489);
    if (!scene.display->GetPresenter()) {
        state.SkipWithError("no renderer");
        return;
    }
    const KLibRect change{1700, 980, 1764, 1012};
    IKBg* surface = scene.display->GetDrawTarget()->GetSurface();
    std::uint32_t tint = 0;
    for (auto _ : state) {
        ++tint;
        for (std::int32_t y = change.top; y < change.bottom; ++y)
            for (std::int32_t x = change.left; x < change.right; ++x) surface->GetLines()[y][x] ^= tint;
        scene.display->Invalidate(&change);
        scene.display->Frame(true);
    }
}
BENCHMARK(BM_RendererScaledSmallChange);

// What each of those presents cost when the renderer stretched the whole
// frame: SDL's software renderer drawing a 1920 x 1080 texture into an
// 870 x 489 window, linear, and presenting.
void BM_RendererOwnStretchOfTheFrame(benchmark::State& state) {
    UseRendererDriver();
    platform::HWND window = platform::CreateNativeWindow(
        "stretch", platform::WS_VISIBLE | platform::WS_CAPTION, 0, 0, 870, 489,
        [](platform::HWND w, UINT m, platform::WPARAM wp, platform::LPARAM lp) {
            return platform::DefWindowProc(w, m, wp, lp);
        });
    std::unique_ptr<platform::RendererBackend> backend = platform::MakeRendererBackend();
    if (!window || !backend->Create(window)) {
        state.SkipWithError("no renderer");
        return;
    }
    const int texture = backend->CreateTexture(kWidth, kHeight, false);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
    backend->UpdateTexture(texture, {0, 0, kWidth, kHeight}, frame.data(), kWidth * 4);
    backend->SetScaleMode(texture, platform::TextureScale::Linear);
    platform::TexturedQuad quad;
    quad.right = 869;
    quad.bottom = 489;
    for (auto _ : state) {
        backend->Draw(texture, quad);
        backend->Present();
    }
    backend.reset();
    platform::DestroyWindow(window);
}
BENCHMARK(BM_RendererOwnStretchOfTheFrame);

// The presenter's stretch of the frame into a 1088 x 612 window on the CPU:
// the whole frame (drawn in bands on the workers, as a transition's every
// frame is), or the image of a 64 x 32 change (the wait cursor's size).
void BM_SoftwareStretch(benchmark::State& state) {
    constexpr std::int32_t kWindowWidth = 1088;
    constexpr std::int32_t kWindowHeight = 612;
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
    platform::SoftwareStretch stretch;
    stretch.Set({0, 0, kWidth, kHeight}, kWindowWidth, kWindowHeight, platform::TextureScale::Linear);
    const platform::WindowRect area = state.range(0) != 0 ? platform::WindowRect{0, 0, kWindowWidth, kWindowHeight}
                                                          : stretch.ImageOf({1700, 980, 1764, 1012});
    std::vector<std::uint32_t> window(static_cast<std::size_t>(kWindowWidth) * kWindowHeight);
    std::uint32_t* at = window.data() + static_cast<std::size_t>(area.top) * kWindowWidth + area.left;
    for (auto _ : state) {
        stretch.Draw(frame.data(), kWidth * 4, area, at, kWindowWidth * 4);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (area.right - area.left) * (area.bottom - area.top));
}
BENCHMARK(BM_SoftwareStretch)->ArgName("whole")->Arg(1)->Arg(0);

}  // namespace
