// SDL's software renderer behind the renderer backend, on the dummy video
// driver: textures uploaded in part, drawn as a quad of a texture's part with
// nearest or linear filtering, alpha over for a blended one, read back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/display_modes.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/present/renderer_backend.h"
#include "platform/present/renderer_presenter.h"
#include "platform/present/renderer_testing.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_element.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_rect.h"
#include "platform/window/window_testing.h"

// SDL's hints, read as the library itself reads them (its headers are the
// platform library's own).
extern "C" const char* SDL_GetHint(const char* name);
extern "C" int SDL_ResetHint(const char* name);

namespace {

using namespace platform;

class SoftwareRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_RENDER_DRIVER", "software", 1);
        window = CreateNativeWindow("renderer", WS_VISIBLE | WS_CAPTION, 0, 0, 64, 48,
                                    [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        backend.reset();
        DestroyWindow(window);
        unsetenv("SDL_RENDER_DRIVER");
    }

    std::vector<std::uint32_t> Read() {
        std::vector<std::uint32_t> pixels(64 * 48, 0);
        EXPECT_TRUE(backend->ReadPixels({0, 0, 64, 48}, pixels.data(), 64 * 4));
        return pixels;
    }

    HWND window = nullptr;
    std::unique_ptr<RendererBackend> backend = MakeRendererBackend();
};

TEST_F(SoftwareRendererTest, AQuadOfATexturesPartFillsItsDestination) {
    ASSERT_TRUE(HasUsableRenderDriver());
    ASSERT_TRUE(backend->Create(window));
    // A 4 x 4 texture: its top half red, bottom half green; only the bottom
    // half is drawn, stretched over the left half of the window.
    const int texture = backend->CreateTexture(4, 4, false);
    ASSERT_NE(texture, 0);
    std::vector<std::uint32_t> pixels(16, 0xFFFF0000u);
    ASSERT_TRUE(backend->UpdateTexture(texture, {0, 0, 4, 4}, pixels.data(), 16));
    std::vector<std::uint32_t> green(8, 0xFF00FF00u);
    ASSERT_TRUE(backend->UpdateTexture(texture, {0, 2, 4, 4}, green.data(), 16));
    backend->SetScaleMode(texture, TextureScale::Nearest);
    ASSERT_TRUE(backend->Clear(0xFF000000u));
    TexturedQuad quad;
    quad.right = 32;
    quad.bottom = 48;
    quad.v0 = 0.5f;
    ASSERT_TRUE(backend->Draw(texture, quad));
    const std::vector<std::uint32_t> drawn = Read();
    EXPECT_EQ(drawn[10 * 64 + 10] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(drawn[40 * 64 + 20] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(drawn[10 * 64 + 40] & 0xFFFFFFu, 0x000000u);
    backend->Present();

    // A part that does not fall on whole texels: drawn as two triangles.
    const int large = backend->CreateTexture(16, 16, false);
    std::vector<std::uint32_t> halves(256, 0xFFFF0000u);
    std::fill(halves.begin() + 128, halves.end(), 0xFF00FF00u);
    ASSERT_TRUE(backend->UpdateTexture(large, {0, 0, 16, 16}, halves.data(), 64));
    backend->Clear(0xFF000000u);
    quad.v0 = 0.53f;
    quad.u1 = 0.97f;
    ASSERT_TRUE(backend->Draw(large, quad));
    const std::vector<std::uint32_t> fractional = Read();
    EXPECT_EQ(fractional[2 * 64 + 10] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(fractional[45 * 64 + 30] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(fractional[20 * 64 + 40] & 0xFFFFFFu, 0x000000u);
}

// A picture made on the CPU goes straight into the software renderer's
// drawable: at its place, row by row at the drawable's pitch, after the fills
// asked before it and under those asked after it, whatever the clip; a
// rectangle reaching past the drawable writes nothing.
TEST_F(SoftwareRendererTest, TheDrawableIsWrittenInPlaceBetweenTheDrawsAroundIt) {
    ASSERT_TRUE(backend->Create(window));
    ASSERT_TRUE(backend->WritesDrawable());
    ASSERT_TRUE(backend->FillRect({0, 0, 64, 48}, 0xFFFF0000u));
    const WindowRect clip{0, 0, 4, 4};
    ASSERT_TRUE(backend->Clip(&clip));
    // Each pixel names its place in the written rectangle.
    const WindowRect written{10, 5, 30, 25};
    ASSERT_TRUE(backend->WriteDrawable(written, [&](std::uint32_t* pixels, std::int32_t pitch) {
        for (std::int32_t y = 0; y < written.bottom - written.top; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) + y * pitch);
            for (std::int32_t x = 0; x < written.right - written.left; ++x)
                row[x] = 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x);
        }
    }));
    ASSERT_TRUE(backend->Clip(nullptr));
    ASSERT_TRUE(backend->FillRect({25, 20, 64, 48}, 0xFF0000FFu));
    EXPECT_FALSE(backend->WriteDrawable({60, 40, 65, 48}, [](std::uint32_t* pixels, std::int32_t) { pixels[0] = 0; }));
    const std::vector<std::uint32_t> drawn = Read();
    for (std::int32_t y = 0; y < 48; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            std::uint32_t expected = 0xFF0000u;
            if (x >= 25 && y >= 20) {
                expected = 0x0000FFu;
            } else if (x >= written.left && x < written.right && y >= written.top && y < written.bottom) {
                expected = static_cast<std::uint32_t>((y - written.top) << 8 | (x - written.left));
            }
            ASSERT_EQ(drawn[static_cast<std::size_t>(y) * 64 + x] & 0xFFFFFFu, expected) << x << "," << y;
        }
    }
}

TEST_F(SoftwareRendererTest, ABlendedTextureIsDrawnAlphaOver) {
    ASSERT_TRUE(backend->Create(window));
    // Quadrants: transparent, opaque white, half-transparent white,
    // transparent black.
    const int texture = backend->CreateTexture(16, 16, true);
    std::vector<std::uint32_t> pixels(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = y < 8 ? (x < 8 ? 0x00FFFFFFu : 0xFFFFFFFFu) : (x < 8 ? 0x80FFFFFFu : 0x00000000u);
    ASSERT_TRUE(backend->UpdateTexture(texture, {0, 0, 16, 16}, pixels.data(), 64));
    backend->SetScaleMode(texture, TextureScale::Nearest);
    backend->Clear(0xFF000000u);
    TexturedQuad quad;
    quad.right = 64;
    quad.bottom = 48;
    ASSERT_TRUE(backend->Draw(texture, quad));
    const std::vector<std::uint32_t> drawn = Read();
    EXPECT_EQ(drawn[10 * 64 + 10] & 0xFFFFFFu, 0x000000u);
    EXPECT_EQ(drawn[10 * 64 + 50] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_NEAR(static_cast<int>(drawn[40 * 64 + 10] & 0xFFu), 128, 2);
    EXPECT_EQ(drawn[40 * 64 + 50] & 0xFFFFFFu, 0x000000u);
}

// Without this SDL puts the window surface on screen through an OpenGL
// texture, loading a software OpenGL of about 90 MB; the environment's own
// setting stays in force.
TEST_F(SoftwareRendererTest, TheWindowSurfaceGoesToTheScreenWithoutOpenGl) {
    for (const char* environment : {static_cast<const char*>(nullptr), "1"}) {
        if (environment)
            setenv("SDL_FRAMEBUFFER_ACCELERATION", environment, 1);
        else
            unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
        ASSERT_TRUE(backend->Create(window));
        const char* hint = SDL_GetHint("SDL_FRAMEBUFFER_ACCELERATION");
        ASSERT_NE(hint, nullptr);
        EXPECT_STREQ(hint, environment ? environment : "0");
        backend->Destroy();
    }
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    SDL_ResetHint("SDL_FRAMEBUFFER_ACCELERATION");
}

// The software renderer draws into a window surface of the window's size at
// its making: it is made at its first use, once the display has placed the
// window, not when the device is set up at the frame's size.
TEST_F(SoftwareRendererTest, TheSoftwareRendererIsMadeAtItsFirstUse) {
    ASSERT_TRUE(backend->Create(window));
    EXPECT_TRUE(backend->HasRenderer());
    EXPECT_TRUE(backend->ScalesOnCpu());
    EXPECT_FALSE(SdlRendererExistsForTesting(window));
    SetWindowPos(window, nullptr, 0, 0, 40, 30, SWP_NOZORDER);
    ASSERT_TRUE(backend->Clear(0xFF102030u));
    EXPECT_TRUE(SdlRendererExistsForTesting(window));
    std::vector<std::uint32_t> pixels(40 * 30, 0);
    ASSERT_TRUE(backend->ReadPixels({0, 0, 40, 30}, pixels.data(), 40 * 4));
    EXPECT_EQ(pixels[29 * 40 + 39] & 0xFFFFFFu, 0x102030u);
    backend->Destroy();
    EXPECT_FALSE(backend->HasRenderer());
    EXPECT_FALSE(SdlRendererExistsForTesting(window));
}

TEST_F(SoftwareRendererTest, NothingIsDrawnWithoutARenderer) {
    EXPECT_EQ(backend->CreateTexture(4, 4, false), 0);
    EXPECT_FALSE(backend->Clear(0));
    EXPECT_FALSE(backend->Draw(1, {}));
    std::uint32_t pixel = 0;
    EXPECT_FALSE(backend->ReadPixels({0, 0, 1, 1}, &pixel, 4));
}

// The tests run on the dummy driver, which lists GPU renderers it cannot
// make: only the software renderer named by the hint counts as usable, so the
// display never spends its start failing to make one.
// A half-transparent panel with an opaque border, for the overlay.
class Panel final : public UiElement {
public:
    void Draw(UiCanvas& canvas) override {
        canvas.Fill(Rect(), 0x80FF4020u);
        canvas.Frame(Rect(), 0xFF20A0E0u, 2);
    }
};

std::uint64_t Fnv(const std::vector<std::uint32_t>& pixels) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint32_t pixel : pixels) {
        hash ^= pixel;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The presenter's composition on SDL's software renderer, read back as the
// window shows it: the frame quad on black (covering the window, letterboxed
// with fractional edges, off-centre) and the overlay's panel over it, each
// picture after one that left other pixels behind. The hashes are the
// pictures as this renderer composed them when they were first taken.
TEST_F(SoftwareRendererTest, ThePresentersPicturesStayAsTheyWere) {
    ASSERT_TRUE(HasUsableRenderDriver());
    backend.reset();
    std::shared_ptr<RendererPresenter> presenter = AttachRendererPresenter(window);
    ASSERT_NE(presenter, nullptr);
    ASSERT_TRUE(presenter->CreateDevice());
    ASSERT_TRUE(presenter->CreateFrameTexture(32, 18));
    presenter->SetReadBackForTesting(true);
    std::vector<std::uint32_t> frame(32 * 18);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8 & 0xFFFFFFu);
    ASSERT_TRUE(presenter->UploadFrame({0, 0, 32, 18}, frame.data(), 32 * 4));
    const auto quad = [](float left, float top, float right, float bottom) {
        TexturedQuad q;
        q.left = left;
        q.top = top;
        q.right = right;
        q.bottom = bottom;
        return q;
    };
    auto panel = std::make_shared<Panel>();
    struct Step {
        TexturedQuad quad;
        TextureScale scale;
        bool overlay;
        std::uint64_t hash;
    };
    const Step steps[] = {
        {quad(0, 0, 64, 48), TextureScale::Nearest, false, 0x638488eef9acbc13ull},
        {quad(0, 6, 64, 42), TextureScale::Linear, true, 0x10bd81bff4558a6full},
        {quad(0.5f, 6.25f, 63.5f, 41.75f), TextureScale::Linear, true, 0x371f28d75a849fe2ull},
        {quad(7.5f, 3.25f, 40.5f, 30.75f), TextureScale::Nearest, true, 0x4a4511ede9ddd8e7ull},
        {quad(0, 6, 64, 42), TextureScale::Linear, false, 0xbf47c15e9c117eb5ull},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        UiLayer* layer = GetUiLayer(window);
        ASSERT_NE(layer, nullptr);
        if (step.overlay && layer->IsEmpty()) layer->Add(panel, {20, 10, 50, 30}, 0, false);
        if (!step.overlay && !layer->IsEmpty()) layer->Remove(panel.get());
        ASSERT_TRUE(presenter->PresentFrame(step.quad, step.scale));
        ASSERT_EQ(presenter->ReadBackWidthForTesting(), 64);
        EXPECT_EQ(Fnv(presenter->ReadBackForTesting()), step.hash) << "step " << i;
    }
    presenter->DestroyDevice();
}

// On SDL's software renderer the presenter keeps the frame and scales a quad
// of whole pixels itself: what the window shows must be what the renderer's
// own stretch of the same texture gives (read back from a second window),
// after the first present and after a change that is scaled alone.
std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    return differing;
}

// A presenter on the software renderer that reads its pictures back, beside
// a plain renderer on a window of the same size whose own stretch is the
// reference (the size of the game's client on the dummy screen, and a little
// more).
class KeptFrameTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kWidth = 880;
    static constexpr std::int32_t kHeight = 496;

    void SetUp() override {
        setenv("SDL_RENDER_DRIVER", "software", 1);
        ASSERT_TRUE(HasUsableRenderDriver());
        window = Open("kept");
        reference = Open("reference");
        ASSERT_NE(window, nullptr);
        ASSERT_NE(reference, nullptr);
        ASSERT_TRUE(stretcher->Create(reference));
        presenter = AttachRendererPresenter(window);
        ASSERT_NE(presenter, nullptr);
        ASSERT_TRUE(presenter->CreateDevice());
        ASSERT_TRUE(presenter->KeepsFramePixels());
        presenter->SetReadBackForTesting(true);
    }
    void TearDown() override {
        if (presenter) presenter->DestroyDevice();
        stretcher.reset();
        if (reference) DestroyWindow(reference);
        if (window) DestroyWindow(window);
        unsetenv("SDL_RENDER_DRIVER");
    }

    static HWND Open(const char* name) {
        return CreateNativeWindow(name, WS_VISIBLE | WS_CAPTION, 0, 0, kWidth, kHeight,
                                  [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    }

    HWND window = nullptr;
    HWND reference = nullptr;
    std::unique_ptr<RendererBackend> stretcher = MakeRendererBackend();
    std::shared_ptr<RendererPresenter> presenter;
};

TEST_F(KeptFrameTest, AKeptFrameIsScaledAsTheRenderersOwnStretch) {
    struct Case {
        const char* what;
        std::int32_t width, height;  // the frame
        float left, top, right, bottom;
        float v0;  // whole texels: the rows a menu bar hides
        TextureScale scale;
    };
    const Case cases[] = {
        {"the game's frame in the dummy screen's client", 1920, 1080, 0, 0, 870, 489, 0.0f, TextureScale::Linear},
        // Drawn in bands on the workers, whose edges fall between rows that
        // read the same source rows.
        {"enlarged over the whole client", 300, 170, 0, 0, 870, 489, 0.0f, TextureScale::Linear},
        {"enlarged over the whole client, nearest", 300, 170, 0, 0, 870, 489, 0.0f, TextureScale::Nearest},
        {"shrunk, letterboxed", 150, 100, 0, 6, 64, 42, 0.0f, TextureScale::Linear},
        {"enlarged, off-centre", 21, 15, 3, 2, 61, 45, 0.0f, TextureScale::Linear},
        {"shrunk by odd steps", 97, 131, 5, 1, 52, 47, 0.0f, TextureScale::Linear},
        {"rows hidden", 90, 60, 0, 0, 64, 48, 12.0f / 60.0f, TextureScale::Linear},
        {"doubled, nearest", 32, 18, 0, 6, 64, 42, 0.0f, TextureScale::Nearest},
        {"one to one", 40, 30, 10, 9, 50, 39, 0.0f, TextureScale::Linear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(presenter->CreateFrameTexture(c.width, c.height));
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(c.width) * c.height);
        std::uint32_t seed = 99;
        for (std::uint32_t& pixel : frame) pixel = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
        ASSERT_TRUE(presenter->UploadFrame({0, 0, c.width, c.height}, frame.data(), c.width * 4));
        TexturedQuad quad;
        quad.left = c.left;
        quad.top = c.top;
        quad.right = c.right;
        quad.bottom = c.bottom;
        quad.v0 = c.v0;
        const int texture = stretcher->CreateTexture(c.width, c.height, false);
        ASSERT_NE(texture, 0);
        stretcher->SetScaleMode(texture, c.scale);
        const auto stretched = [&] {
            EXPECT_TRUE(stretcher->UpdateTexture(texture, {0, 0, c.width, c.height}, frame.data(), c.width * 4));
            stretcher->Clear(0xFF000000u);
            EXPECT_TRUE(stretcher->Draw(texture, quad));
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
            EXPECT_TRUE(stretcher->ReadPixels({0, 0, kWidth, kHeight}, pixels.data(), kWidth * 4));
            return pixels;
        };
        ASSERT_TRUE(presenter->PresentFrame(quad, c.scale));
        EXPECT_EQ(Differing(presenter->ReadBackForTesting(), stretched()), 0u);
        const WindowRect all = presenter->LastScaledForTesting();
        EXPECT_EQ(all.right - all.left, static_cast<std::int32_t>(c.right - c.left));

        // A small change is scaled alone, and the window still shows the
        // whole stretch of the changed frame (a shrink reads every source
        // pixel of four in a row).
        const WindowRect changed{c.width / 2, c.height / 2, c.width / 2 + 4, c.height / 2 + 4};
        for (std::int32_t y = changed.top; y < changed.bottom; ++y)
            for (std::int32_t x = changed.left; x < changed.right; ++x)
                frame[static_cast<std::size_t>(y) * c.width + x] ^= 0x00FFFFFFu;
        ASSERT_TRUE(presenter->UploadFrame(changed, frame.data(), c.width * 4));
        ASSERT_TRUE(presenter->PresentFrame(quad, c.scale));
        EXPECT_EQ(Differing(presenter->ReadBackForTesting(), stretched()), 0u);
        const WindowRect part = presenter->LastScaledForTesting();
        EXPECT_FALSE(IsEmptyRect(part));
        EXPECT_LE((part.right - part.left) * (part.bottom - part.top), (all.right - all.left) * (all.bottom - all.top) / 4);

        // Nothing changed: nothing is scaled, the picture stays.
        ASSERT_TRUE(presenter->PresentFrame(quad, c.scale));
        EXPECT_TRUE(IsEmptyRect(presenter->LastScaledForTesting()));
        EXPECT_EQ(Differing(presenter->ReadBackForTesting(), stretched()), 0u);
        stretcher->DestroyTexture(texture);
    }
}

// A frame scaled into a new texture is scaled only over the rows drawn so
// far: rows never written read as black, as the new texture does. What the
// window shows must still be the renderer's own stretch of the whole frame.
TEST_F(KeptFrameTest, AFrameScaledIntoANewTextureScalesOnlyTheRowsDrawnSoFar) {
    constexpr std::int32_t kFrameWidth = 1920;
    constexpr std::int32_t kFrameHeight = 1080;
    TexturedQuad quad;
    quad.right = 870;
    quad.bottom = 489;
    struct Case {
        const char* what;
        std::int32_t top, bottom;  // the rows drawn
        std::int32_t fewestScaled, mostScaled;  // rows of the scaled part
    };
    const Case cases[] = {
        {"nothing drawn yet", 0, 0, 0, 0},
        {"a band in the middle", 500, 540, 18, 40},
        {"the first row", 0, 1, 1, 4},
        {"the last row", kFrameHeight - 1, kFrameHeight, 1, 4},
        {"every row", 0, kFrameHeight, 489, 489},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter->ReleaseFrameTexture();
        ASSERT_TRUE(presenter->CreateFrameTexture(kFrameWidth, kFrameHeight));
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, 0);
        std::uint32_t seed = 7;
        for (std::int32_t y = c.top; y < c.bottom; ++y)
            for (std::int32_t x = 0; x < kFrameWidth; ++x)
                frame[static_cast<std::size_t>(y) * kFrameWidth + x] =
                    0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
        if (c.bottom > c.top) {
            ASSERT_TRUE(presenter->UploadFrame({0, c.top, kFrameWidth, c.bottom}, frame.data(), kFrameWidth * 4));
        }
        ASSERT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
        const WindowRect scaled = presenter->LastScaledForTesting();
        EXPECT_GE(scaled.bottom - scaled.top, c.fewestScaled);
        EXPECT_LE(scaled.bottom - scaled.top, c.mostScaled);

        const int texture = stretcher->CreateTexture(kFrameWidth, kFrameHeight, false);
        ASSERT_NE(texture, 0);
        stretcher->SetScaleMode(texture, TextureScale::Linear);
        ASSERT_TRUE(stretcher->UpdateTexture(texture, {0, 0, kFrameWidth, kFrameHeight}, frame.data(), kFrameWidth * 4));
        stretcher->Clear(0xFF000000u);
        ASSERT_TRUE(stretcher->Draw(texture, quad));
        std::vector<std::uint32_t> expected(static_cast<std::size_t>(kWidth) * kHeight, 0);
        ASSERT_TRUE(stretcher->ReadPixels({0, 0, kWidth, kHeight}, expected.data(), kWidth * 4));
        EXPECT_EQ(Differing(presenter->ReadBackForTesting(), expected), 0u);
        stretcher->DestroyTexture(texture);
    }
}

// Where the drawable keeps the last picture (SDL's software renderer), a
// present draws only what changed: the frame's scaled part, the overlay where
// it changed or moved (the frame under it first: the overlay is blended), an
// area asked for again. Each picture must be what a whole present of the same
// state shows; the reference is such a present, made after each step.
class PartialPresentTest : public SoftwareRendererTest {
protected:
    void Open() {
        backend.reset();
        presenter = AttachRendererPresenter(window);
        ASSERT_NE(presenter, nullptr);
        ASSERT_TRUE(presenter->CreateDevice());
        ASSERT_TRUE(presenter->CreateFrameTexture(32, 18));
        presenter->SetReadBackForTesting(true);
        frame.resize(32 * 18);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8 & 0xFFFFFFu);
        ASSERT_TRUE(presenter->UploadFrame({0, 0, 32, 18}, frame.data(), 32 * 4));
        // Letterboxed, so black bands lie under the overlay's lower part too.
        quad.left = 0;
        quad.top = 6;
        quad.right = 64;
        quad.bottom = 42;
    }
    void Close() {
        if (presenter) presenter->DestroyDevice();
        presenter.reset();
    }
    void ChangeFrame(const WindowRect& rect) {
        for (std::int32_t y = rect.top; y < rect.bottom; ++y)
            for (std::int32_t x = rect.left; x < rect.right; ++x) frame[static_cast<std::size_t>(y) * 32 + x] ^= 0x00A0F0C0u;
        ASSERT_TRUE(presenter->UploadFrame(rect, frame.data(), 32 * 4));
    }
    // What a present that draws everything shows now.
    std::vector<std::uint32_t> Whole() {
        presenter->DrawableLost();
        EXPECT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
        EXPECT_EQ(Area(presenter->LastPresentedForTesting()), Area(WholeDrawable()));
        return presenter->ReadBackForTesting();
    }
    WindowRect WholeDrawable() const {
        return {0, 0, presenter->ReadBackWidthForTesting(), presenter->ReadBackHeightForTesting()};
    }
    static std::int64_t Area(const WindowRect& r) {
        return IsEmptyRect(r) ? 0 : std::int64_t{r.right - r.left} * (r.bottom - r.top);
    }
    static bool Same(const WindowRect& a, const WindowRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    std::shared_ptr<RendererPresenter> presenter;
    std::vector<std::uint32_t> frame;
    TexturedQuad quad;
};

TEST_F(PartialPresentTest, EachPartialPresentShowsWhatAWholeOneWould) {
    ASSERT_TRUE(HasUsableRenderDriver());
    Open();
    UiLayer* layer = GetUiLayer(window);
    ASSERT_NE(layer, nullptr);
    auto panel = std::make_shared<Panel>();
    layer->Add(panel, {20, 10, 50, 30}, 0, false);
    ASSERT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
    ASSERT_EQ(presenter->ReadBackWidthForTesting(), 64);
    EXPECT_TRUE(Same(presenter->LastPresentedForTesting(), {0, 0, 64, 48})) << "the first present draws everything";

    // drawn: the part the present must draw exactly; null: a small part
    // holding the frame's change (its size follows the filter's reach).
    const WindowRect recomposed{2, 2, 6, 6};
    const WindowRect moved{20, 10, 54, 32};
    const WindowRect removed{24, 12, 54, 32};
    const WindowRect none{};
    struct Step {
        const char* what;
        std::function<void()> change;
        const WindowRect* drawn;
    };
    const Step steps[] = {
        {"the frame changed under the overlay", [&] { ChangeFrame({14, 6, 17, 8}); }, nullptr},
        {"the frame changed beside it", [&] { ChangeFrame({1, 1, 3, 2}); }, nullptr},
        {"nothing changed", [] {}, &none},
        {"the overlay moved", [&] { layer->MoveTo(panel.get(), {24, 12, 54, 32}); }, &moved},
        {"the overlay went", [&] { layer->Remove(panel.get()); }, &removed},
        {"an area asked for again", [&] { presenter->Recompose(&recomposed); }, &recomposed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        if (step.drawn != &recomposed) {
            ASSERT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
        }
        const WindowRect drawn = presenter->LastPresentedForTesting();
        if (step.drawn) {
            EXPECT_TRUE(Same(drawn, *step.drawn))
                << drawn.left << "," << drawn.top << "," << drawn.right << "," << drawn.bottom;
        } else {
            EXPECT_GT(Area(drawn), 0);
            EXPECT_LE(Area(drawn), Area(WholeDrawable()) / 4);
        }
        const std::vector<std::uint32_t> shown = presenter->ReadBackForTesting();
        EXPECT_EQ(Differing(shown, Whole()), 0u);
    }
    Close();
}

// A partial present, then the window system resizes or exposes the window
// (its surface may be new, and blank): the next present draws everything.
TEST_F(PartialPresentTest, AfterTheDrawableIsLostTheWholePictureIsDrawn) {
    ASSERT_TRUE(HasUsableRenderDriver());
    struct Case {
        const char* what;
        std::function<void(HWND)> lose;
    };
    const Case cases[] = {
        {"exposed", [](HWND w) { PushWindowEventForTesting(w, WindowEventForTesting::Exposed); }},
        {"resized to the same size",
         [](HWND w) { PushWindowEventForTesting(w, WindowEventForTesting::Resized, 64, 48); }},
        {"resized by the program",
         [](HWND w) { SetWindowPos(w, nullptr, 0, 0, 90, 70, SWP_NOMOVE | SWP_NOZORDER); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        ASSERT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
        ChangeFrame({4, 4, 6, 6});
        ASSERT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
        ASSERT_LT(Area(presenter->LastPresentedForTesting()), Area(WholeDrawable()) / 4) << "a partial present";

        c.lose(window);
        // The window's messages served (its paints validate it).
        Message message;
        while (PeekMessage(message, nullptr, true)) DispatchMessage(message);
        ChangeFrame({10, 10, 12, 12});
        ASSERT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
        const WindowRect drawn = presenter->LastPresentedForTesting();
        EXPECT_TRUE(Same(drawn, WholeDrawable()))
            << drawn.left << "," << drawn.top << "," << drawn.right << "," << drawn.bottom;
        const std::vector<std::uint32_t> shown = presenter->ReadBackForTesting();
        EXPECT_EQ(Differing(shown, Whole()), 0u);
        Close();
    }
}

// A GPU renderer that keeps its picture between presents (the SDL backend
// draws into a texture of the window's size for it): the frame texture's
// uploads since the last present are all of the frame that changed, so a
// present draws their image alone (the page marker's step: a few pixels), a
// present with nothing changed presents nothing, and whatever may have lost
// or replaced the picture draws all of it again.
TEST(KeptGpuPictureTest, APresentDrawsWhatWasUploadedAndNothingWhenNothingWas) {
    std::shared_ptr<RendererRecord> record = UseRecordingRendererForTesting();
    record->keepsDrawable = true;
    HWND window = CreateNativeWindow("kept", WS_VISIBLE, 0, 0, 640, 360,
                                     [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    ASSERT_NE(window, nullptr);
    std::shared_ptr<RendererPresenter> presenter = AttachRendererPresenter(window);
    ASSERT_NE(presenter, nullptr);
    ASSERT_TRUE(presenter->CreateDevice());
    ASSERT_FALSE(presenter->KeepsFramePixels());
    ASSERT_TRUE(presenter->CreateFrameTexture(1280, 720));
    const std::vector<std::uint32_t> frame(1280 * 720, 0xFF204060u);
    ASSERT_TRUE(presenter->UploadFrame({0, 0, 1280, 720}, frame.data(), 1280 * 4));
    // The frame halved into the window, filtered.
    TexturedQuad quad;
    quad.right = 640;
    quad.bottom = 360;
    const WindowRect whole{0, 0, 640, 360};
    const auto same = [](const WindowRect& a, const WindowRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    const auto show = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
    };
    show("first");
    EXPECT_TRUE(same(presenter->LastPresentedForTesting(), whole));

    // The marker: 40 x 40 frame pixels at (1000, 600), 20 x 20 in the window.
    const WindowRect marker{1000, 600, 1040, 640};
    const WindowRect markerShown{500, 300, 520, 320};
    UiLayer* layer = GetUiLayer(window);
    ASSERT_NE(layer, nullptr);
    auto panel = std::make_shared<Panel>();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool presents;
        bool wholly;
    };
    const Step steps[] = {
        {"the marker's step", [&] { presenter->UploadFrame(marker, frame.data(), 1280 * 4); }, true, false},
        {"nothing changed", [] {}, false, false},
        {"nothing again", [] {}, false, false},
        {"the window exposed", [&] { presenter->DrawableLost(); }, true, true},
        {"nothing after the expose", [] {}, false, false},
        {"an overlay element added", [&] { layer->Add(panel, {20, 10, 50, 30}, 0, false); }, true, false},
        {"the targets reset", [&] { record->pendingResets.targets = true; }, true, true},
        {"a new frame texture", [&] { presenter->CreateFrameTexture(1280, 720); }, true, true},
        {"the marker's next step", [&] { presenter->UploadFrame(marker, frame.data(), 1280 * 4); }, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        (void)presenter->TakeResets();
        const int presents = record->presents;
        ASSERT_TRUE(presenter->PresentFrame(quad, TextureScale::Linear));
        EXPECT_EQ(record->presents, presents + (step.presents ? 1 : 0));
        const WindowRect drawn = presenter->LastPresentedForTesting();
        if (!step.presents) {
            EXPECT_TRUE(IsEmptyRect(drawn));
        } else if (step.wholly) {
            EXPECT_TRUE(same(drawn, whole));
        } else {
            EXPECT_FALSE(IsEmptyRect(drawn));
            EXPECT_LE(std::int64_t{drawn.right - drawn.left} * (drawn.bottom - drawn.top), 60 * 60)
                << drawn.left << "," << drawn.top << "," << drawn.right << "," << drawn.bottom;
            // Everything the change shows on is drawn, under a clip of it.
            if (std::string(step.what).find("marker") != std::string::npos) {
                EXPECT_TRUE(same(IntersectRects(drawn, markerShown), markerShown));
            }
            ASSERT_FALSE(record->drawClips.empty());
            EXPECT_TRUE(same(record->drawClips.back(), drawn));
            // Only that part goes to the screen.
            ASSERT_FALSE(record->presentedAreas.empty());
            EXPECT_TRUE(same(record->presentedAreas.back(), drawn));
        }
    }
    layer->Remove(panel.get());
    presenter->DestroyDevice();
    DestroyWindow(window);
    ResetRendererForTesting();
}

TEST(HeadlessRendererChoiceTest, OnlyTheNamedSoftwareRendererIsUsable) {
    struct Row {
        const char* hint;
        bool usable;
    };
    const Row rows[] = {{nullptr, false}, {"opengl", false}, {"software", true}, {"SOFTWARE", true}};
    for (const Row& row : rows) {
        if (row.hint)
            setenv("SDL_RENDER_DRIVER", row.hint, 1);
        else
            unsetenv("SDL_RENDER_DRIVER");
        EXPECT_EQ(HasUsableRenderDriver(), row.usable) << (row.hint ? row.hint : "no hint");
    }
    unsetenv("SDL_RENDER_DRIVER");
}

TEST(RendererResetTest, EachBackendSeesAResetOnce) {
    std::unique_ptr<RendererBackend> first = MakeRendererBackend();
    std::unique_ptr<RendererBackend> second = MakeRendererBackend();
    NoteRendererReset(false);
    RendererResets seen = first->TakeResets();
    EXPECT_TRUE(seen.targets);
    EXPECT_FALSE(seen.device);
    EXPECT_FALSE(first->TakeResets().targets);
    NoteRendererReset(true);
    seen = second->TakeResets();
    EXPECT_TRUE(seen.targets);
    EXPECT_TRUE(seen.device);
}

TEST(RecordingRendererTest, TexturesOfFailingSizesAreRefusedAndCallsNoted) {
    std::shared_ptr<RendererRecord> record = UseRecordingRendererForTesting();
    record->failingTextureSizes.insert({1920, 1080});
    HWND window = CreateNativeWindow("recorded", WS_VISIBLE, 0, 0, 32, 32,
                                     [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    {
        std::unique_ptr<RendererBackend> backend = MakeRendererBackend();
        EXPECT_TRUE(HasUsableRenderDriver());
        ASSERT_TRUE(backend->Create(window));
        EXPECT_EQ(backend->CreateTexture(1920, 1080, false), 0);
        const int texture = backend->CreateTexture(2048, 2048, false);
        EXPECT_NE(texture, 0);
        std::uint32_t pixel = 0xFF123456u;
        EXPECT_TRUE(backend->UpdateTexture(texture, {5, 6, 6, 7}, &pixel, 4));
        EXPECT_FALSE(backend->UpdateTexture(texture, {2047, 0, 2049, 1}, &pixel, 8));
        backend->SetScaleMode(texture, TextureScale::Nearest);
        EXPECT_TRUE(backend->Draw(texture, {}));
        backend->Present();
    }
    EXPECT_EQ(record->textureRequests.size(), 2u);
    ASSERT_EQ(record->uploads.size(), 1u);
    ASSERT_EQ(record->draws.size(), 1u);
    EXPECT_EQ(record->draws[0].scale, TextureScale::Nearest);
    EXPECT_EQ(record->presents, 1);
    EXPECT_EQ(record->renderersDestroyed, 1);
    DestroyWindow(window);
    ResetRendererForTesting();
}

TEST(DisplayModesTest, InjectedModesStandForSdls) {
    SetDisplayModesForTesting({{1920, 1080, 32, 60}, {1280, 720, 16, 60}});
    const std::vector<DisplayModeInfo> modes = DisplayModes(0);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[1].bitsPerPixel, 16);
    SetDisplayModesForTesting({});
    // The dummy driver lists its one 1024 x 768 mode.
    const std::vector<DisplayModeInfo> dummy = DisplayModes(0);
    ASSERT_FALSE(dummy.empty());
    EXPECT_EQ(dummy[0].width, 1024);
    EXPECT_EQ(dummy[0].height, 768);
    EXPECT_EQ(dummy[0].bitsPerPixel, 32);
}

}  // namespace

namespace {

// The overlay is transparent outside its elements: its buffer and the
// renderer's texture of it cover the elements' bounds only, are let go with
// the last element, and show the same once an element is back.
TEST(OverlayMemoryTest, TheOverlayIsHeldOnlyWhileItHasElements) {
    std::shared_ptr<RendererRecord> record = UseRecordingRendererForTesting();
    HWND window = CreateNativeWindow("overlay", WS_VISIBLE, 0, 0, 64, 48,
                                     [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    ASSERT_NE(window, nullptr);
    std::shared_ptr<RendererPresenter> presenter = AttachRendererPresenter(window);
    ASSERT_NE(presenter, nullptr);
    ASSERT_TRUE(presenter->CreateDevice());
    UiLayer* layer = GetUiLayer(window);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(presenter->PresentEmpty());
    EXPECT_TRUE(layer->Overlay().empty());
    EXPECT_TRUE(record->textures.empty());

    auto panel = std::make_shared<Panel>();
    std::vector<std::uint32_t> shown;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        layer->Add(panel, {20, 10, 50, 30}, 0, false);
        ASSERT_TRUE(presenter->PresentEmpty());
        EXPECT_EQ(layer->Overlay().size(), 30u * 20u) << "the elements' bounds";
        ASSERT_EQ(record->textures.size(), 1u);
        EXPECT_EQ(layer->OverlayPixel({20, 10}), 0xFF20A0E0u);
        EXPECT_EQ(layer->OverlayPixel({30, 20}), 0x80FF4020u);
        EXPECT_EQ(layer->OverlayPixel({5, 5}), 0u);
        if (round == 0) shown = record->textures[0].pixels;
        EXPECT_EQ(record->textures[0].pixels, shown);

        layer->Remove(panel.get());
        ASSERT_TRUE(presenter->PresentEmpty());
        EXPECT_TRUE(layer->Overlay().empty());
        EXPECT_EQ(layer->OverlayPixel({30, 20}), 0u);
        EXPECT_TRUE(record->textures.empty());
    }
    presenter->DestroyDevice();
    DestroyWindow(window);
    ResetRendererForTesting();
}

}  // namespace
