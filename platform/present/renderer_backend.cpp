#include "platform/present/renderer_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/window/sdl_setup.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_rect.h"

namespace platform {
namespace {

std::function<std::unique_ptr<RendererBackend>()> g_factory;
std::function<bool()> g_usableDriver;
// Resets SDL reported; counted so that every backend sees each once.
std::uint64_t g_targetResets = 0;
std::uint64_t g_deviceResets = 0;

// The texel a fraction of the texture's size falls on, when it falls on one
// exactly.
bool WholeTexels(float fraction, int size, int& texel) {
    const double texels = static_cast<double>(fraction) * size;
    const double rounded = std::floor(texels + 0.5);
    if (std::fabs(texels - rounded) > 1e-3) return false;
    texel = static_cast<int>(rounded);
    return true;
}

// The renderer draws through an OpenGL that rasterises on the processor.
bool DrawsOpenGlOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || SDL_strncmp(info.name, "opengl", 6) != 0)
        return false;
    constexpr unsigned kGlRenderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (SDL_strstr(name, software)) return true;
    return false;
}

bool NamesSoftwareRenderer() {
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return hint && SDL_strcasecmp(hint, "software") == 0;
}

class SdlRendererBackend final : public RendererBackend {
public:
    SdlRendererBackend() : m_seenTargetResets(g_targetResets), m_seenDeviceResets(g_deviceResets) {}
    ~SdlRendererBackend() override { Destroy(); }

    bool Create(HWND window) override {
        Destroy();
        SDL_Window* sdl = detail::SdlWindowOf(window);
        if (!sdl) return false;
        // Software only when asked for by name: "no hardware" keeps meaning
        // the window surface.
        if (NamesSoftwareRenderer()) {
            // SDL would otherwise put the software renderer's window surface
            // on screen through an OpenGL texture, which on a machine without
            // a GPU loads a software OpenGL (about 90 MB resident, most of it
            // a compiler) to copy pixels the window system takes directly.
            // The environment's own setting still wins.
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
            // The software renderer draws into a window surface of the
            // window's size when it is made. The display sets its device up
            // before it places the window (at the frame's size, 8 MB at
            // 1920 x 1080, then let go for the placed window's): it is made
            // at its first use instead, by when the window has its size.
            m_pending = sdl;
            m_software = true;
            return true;
        }
        m_renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_ACCELERATED);
        if (m_renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && DrawsOpenGlOnTheCpu(m_renderer)) {
            // An OpenGL without a GPU (Mesa's llvmpipe or softpipe) runs
            // every quad through its shaders on the processor, a copy of
            // the whole window at each present: a waiting page whose marker
            // steps cost several per cent of a core. SDL's own software
            // renderer, whose drawable the presenter writes where the
            // picture changed, does the same work for a fraction of that.
            // A renderer named by the environment is kept as it is.
            SDL_DestroyRenderer(m_renderer);
            m_renderer = nullptr;
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
            m_pending = sdl;
            m_software = true;
        }
        return m_renderer != nullptr || m_pending != nullptr;
    }

    void Destroy() override {
        for (auto& entry : m_textures) SDL_DestroyTexture(entry.second);
        m_textures.clear();
        DropComposed();
        m_composeRefused = false;
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
        m_pending = nullptr;
        m_software = false;
    }

    bool HasRenderer() const override { return m_renderer != nullptr || m_pending != nullptr; }
    bool ScalesOnCpu() const override { return m_software; }
    // A GPU renderer keeps its picture in the composed texture, while that
    // is of the window's size and no reset has lost its pixels.
    bool KeepsDrawable() const override {
        if (m_software) return true;
        if (!m_composed || m_composedTargetResets != g_targetResets || m_composedDeviceResets != g_deviceResets)
            return false;
        std::int32_t width = 0;
        std::int32_t height = 0;
        return WindowPixels(width, height) && width == m_composedWidth && height == m_composedHeight;
    }

    int CreateTexture(std::int32_t width, std::int32_t height, bool blended) override {
        if (!Made() || width <= 0 || height <= 0) return 0;
        // An opaque texture on a renderer that draws on the CPU takes the
        // window's own layout when that is ours without alpha: copied 1:1
        // it is then a plain copy of rows, not a conversion of every pixel.
        Uint32 format = SDL_PIXELFORMAT_ARGB8888;
        if (!blended && m_software) {
            SDL_Window* window = SDL_RenderGetWindow(m_renderer);
            if (window && SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888) format = SDL_PIXELFORMAT_RGB888;
        }
        SDL_Texture* texture = SDL_CreateTexture(m_renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture) return 0;
        SDL_SetTextureBlendMode(texture, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        const int id = m_nextId++;
        m_textures[id] = texture;
        return id;
    }

    void DestroyTexture(int texture) override {
        auto found = m_textures.find(texture);
        if (found == m_textures.end()) return;
        SDL_DestroyTexture(found->second);
        m_textures.erase(found);
    }

    bool UpdateTexture(int texture, const WindowRect& rect, const std::uint32_t* pixels, std::int32_t pitch) override {
        SDL_Texture* sdl = Find(texture);
        if (!sdl || !pixels || rect.left >= rect.right || rect.top >= rect.bottom) return false;
        const SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        return SDL_UpdateTexture(sdl, &area, pixels, pitch) == 0;
    }

    bool WriteTexture(int texture, const WindowRect& rect,
                      const std::function<void(std::uint32_t* pixels, std::int32_t pitch)>& fill) override {
        SDL_Texture* sdl = Find(texture);
        if (!sdl || rect.left >= rect.right || rect.top >= rect.bottom) return false;
        const SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(sdl, &area, &pixels, &pitch) != 0) return false;
        fill(static_cast<std::uint32_t*>(pixels), pitch);
        SDL_UnlockTexture(sdl);
        return true;
    }

    bool WritesDrawable() override { return DrawableSurface() != nullptr; }

    bool WriteDrawable(const WindowRect& rect,
                       const std::function<void(std::uint32_t* pixels, std::int32_t pitch)>& fill) override {
        if (!m_software || !Made() || rect.left >= rect.right || rect.top >= rect.bottom) return false;
        // What was asked before lands first.
        if (SDL_RenderFlush(m_renderer) != 0) return false;
        SDL_Surface* surface = DrawableSurface();
        if (!surface || rect.left < 0 || rect.top < 0 || rect.right > surface->w || rect.bottom > surface->h)
            return false;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        auto* first = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(rect.top) * surface->pitch +
                      static_cast<std::ptrdiff_t>(rect.left) * 4;
        fill(reinterpret_cast<std::uint32_t*>(first), surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        return true;
    }

    void SetScaleMode(int texture, TextureScale scale) override {
        if (SDL_Texture* sdl = Find(texture))
            SDL_SetTextureScaleMode(sdl, scale == TextureScale::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }

    bool Clear(std::uint32_t argb) override {
        if (!Made()) return false;
        BindComposed();
        SDL_SetRenderDrawColor(m_renderer, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                               static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24));
        return SDL_RenderClear(m_renderer) == 0;
    }

    bool FillRect(const WindowRect& rect, std::uint32_t argb) override {
        if (!Made() || rect.left >= rect.right || rect.top >= rect.bottom) return false;
        BindComposed();
        SDL_SetRenderDrawColor(m_renderer, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                               static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24));
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        const SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        return SDL_RenderFillRect(m_renderer, &area) == 0;
    }

    bool Draw(int texture, const TexturedQuad& quad) override {
        SDL_Texture* sdl = Find(texture);
        if (!Made() || !sdl) return false;
        BindComposed();
        int width = 0;
        int height = 0;
        if (SDL_QueryTexture(sdl, nullptr, nullptr, &width, &height) != 0) return false;
        const SDL_FRect destination{quad.left, quad.top, quad.right - quad.left, quad.bottom - quad.top};
        SDL_Rect source;
        // A part of whole texels is a plain copy; any other part goes as two
        // triangles with the fractions as they are (SDL aligns texels itself).
        if (WholeTexels(quad.u0, width, source.x) && WholeTexels(quad.v0, height, source.y) &&
            WholeTexels(quad.u1, width, source.w) && WholeTexels(quad.v1, height, source.h)) {
            source.w -= source.x;
            source.h -= source.y;
            return SDL_RenderCopyF(m_renderer, sdl, &source, &destination) == 0;
        }
        const SDL_Color white{255, 255, 255, 255};
        const SDL_Vertex vertices[4] = {
            {{quad.left, quad.top}, white, {quad.u0, quad.v0}},
            {{quad.right, quad.top}, white, {quad.u1, quad.v0}},
            {{quad.left, quad.bottom}, white, {quad.u0, quad.v1}},
            {{quad.right, quad.bottom}, white, {quad.u1, quad.v1}},
        };
        const int indices[6] = {0, 1, 2, 1, 3, 2};
        return SDL_RenderGeometry(m_renderer, sdl, vertices, 4, indices, 6) == 0;
    }

    bool Clip(const WindowRect* rect) override {
        if (!Made()) return false;
        BindComposed();
        if (!rect) return SDL_RenderSetClipRect(m_renderer, nullptr) == 0;
        const SDL_Rect area{rect->left, rect->top, std::max(0, rect->right - rect->left),
                            std::max(0, rect->bottom - rect->top)};
        return SDL_RenderSetClipRect(m_renderer, &area) == 0;
    }

    bool ReadPixels(const WindowRect& rect, std::uint32_t* pixels, std::int32_t pitch) override {
        if (!Made() || !pixels || rect.left >= rect.right || rect.top >= rect.bottom) return false;
        BindComposed();
        const SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        return SDL_RenderReadPixels(m_renderer, &area, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
    }

    void Present() override {
        if (!Made()) return;
        if (m_composedBound) {
            // The window's own view again (no clip), and the composed
            // picture over all of it.
            m_composedBound = false;
            if (SDL_SetRenderTarget(m_renderer, nullptr) != 0 ||
                SDL_RenderCopy(m_renderer, m_composed, nullptr, nullptr) != 0) {
                // Not shown whole: the next present draws everything again,
                // straight into the window.
                DropComposed();
                m_composeRefused = true;
            }
        }
        SDL_RenderPresent(m_renderer);
    }

    void PresentArea(const WindowRect& area) override {
        // The software renderer's present puts the whole window surface on
        // screen: where only the page marker changed, its rectangle is all
        // the window system needs.
        SDL_Surface* surface = DrawableSurface();
        SDL_Window* window = surface ? SDL_RenderGetWindow(m_renderer) : nullptr;
        const WindowRect inside = IntersectRects(area, {0, 0, surface ? surface->w : 0, surface ? surface->h : 0});
        if (!window || IsEmptyRect(inside) || SDL_RenderFlush(m_renderer) != 0) {
            Present();
            return;
        }
        const SDL_Rect rect{inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top};
        if (SDL_UpdateWindowSurfaceRects(window, &rect, 1) != 0) Present();
    }

    RendererResets TakeResets() override {
        RendererResets resets;
        resets.targets = m_seenTargetResets != g_targetResets;
        resets.device = m_seenDeviceResets != g_deviceResets;
        m_seenTargetResets = g_targetResets;
        m_seenDeviceResets = g_deviceResets;
        return resets;
    }

private:
    // The renderer, made now when it was left for its first use.
    bool Made() {
        if (!m_renderer && m_pending) {
            m_renderer = SDL_CreateRenderer(m_pending, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_SOFTWARE);
            m_pending = nullptr;
        }
        return m_renderer != nullptr;
    }

    // The window surface the software renderer draws into, when it holds
    // 32-bit pixels the program can write as they are.
    SDL_Surface* DrawableSurface() {
        if (!m_software || !Made()) return nullptr;
        SDL_Window* window = SDL_RenderGetWindow(m_renderer);
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!surface || !surface->format || !surface->pixels) return nullptr;
        const Uint32 format = surface->format->format;
        return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? surface : nullptr;
    }

    // The window's drawable size in pixels.
    bool WindowPixels(std::int32_t& width, std::int32_t& height) const {
        SDL_Window* window = m_renderer ? SDL_RenderGetWindow(m_renderer) : nullptr;
        if (!window) return false;
        int w = 0;
        int h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        width = w;
        height = h;
        return w > 0 && h > 0;
    }

    // A GPU renderer's back buffer holds nothing certain after a present, so
    // a picture drawn there must be drawn whole every time. It draws into a
    // texture of the window's size instead, which keeps what was drawn: a
    // present where little changed draws that little and copies the texture
    // (on a software OpenGL the whole picture again, the frame scaled with
    // filtering, cost several times the copy). Made at the first drawing of
    // a present, again when the window's size changed; where the renderer
    // cannot draw into textures, drawing goes straight to the window.
    void BindComposed() {
        if (m_software || m_composedBound || m_composeRefused || !m_renderer) return;
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (!WindowPixels(width, height)) return;
        if (m_composed && (width != m_composedWidth || height != m_composedHeight)) DropComposed();
        if (!m_composed) {
            if (!SDL_RenderTargetSupported(m_renderer)) {
                m_composeRefused = true;
                return;
            }
            m_composed = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
            if (!m_composed) {
                m_composeRefused = true;
                return;
            }
            SDL_SetTextureBlendMode(m_composed, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(m_composed, SDL_ScaleModeNearest);
            m_composedWidth = width;
            m_composedHeight = height;
        }
        if (SDL_SetRenderTarget(m_renderer, m_composed) != 0) {
            DropComposed();
            m_composeRefused = true;
            return;
        }
        // What a reset since took is drawn again now: KeepsDrawable said so
        // before this present began.
        m_composedTargetResets = g_targetResets;
        m_composedDeviceResets = g_deviceResets;
        m_composedBound = true;
    }

    void DropComposed() {
        if (m_composedBound && m_renderer) SDL_SetRenderTarget(m_renderer, nullptr);
        m_composedBound = false;
        if (m_composed) SDL_DestroyTexture(m_composed);
        m_composed = nullptr;
        m_composedWidth = 0;
        m_composedHeight = 0;
    }

    SDL_Texture* Find(int texture) const {
        auto found = m_textures.find(texture);
        return found == m_textures.end() ? nullptr : found->second;
    }

    SDL_Renderer* m_renderer = nullptr;
    // The window of a software renderer not made yet.
    SDL_Window* m_pending = nullptr;
    bool m_software = false;
    std::map<int, SDL_Texture*> m_textures;
    int m_nextId = 1;
    // The picture a GPU renderer draws into and each present copies to the
    // window; bound while a present's drawing goes on.
    SDL_Texture* m_composed = nullptr;
    std::int32_t m_composedWidth = 0;
    std::int32_t m_composedHeight = 0;
    bool m_composedBound = false;
    bool m_composeRefused = false;
    std::uint64_t m_composedTargetResets = 0;
    std::uint64_t m_composedDeviceResets = 0;
    std::uint64_t m_seenTargetResets;
    std::uint64_t m_seenDeviceResets;
};

}  // namespace

RendererBackend::~RendererBackend() = default;

bool RendererBackend::WriteTexture(int texture, const WindowRect& rect,
                                   const std::function<void(std::uint32_t* pixels, std::int32_t pitch)>& fill) {
    if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
    const std::int32_t pitch = (rect.right - rect.left) * 4;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.right - rect.left) *
                                      static_cast<std::size_t>(rect.bottom - rect.top));
    fill(pixels.data(), pitch);
    return UpdateTexture(texture, rect, pixels.data(), pitch);
}

bool HasUsableRenderDriver() {
    if (g_usableDriver) return g_usableDriver();
    if (!StartSdl() || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const bool software = NamesSoftwareRenderer();
    // The headless drivers list the GPU renderers but can make none of them:
    // there only SDL's software renderer, when named, is usable, and the
    // display does not spend its start failing to make the others.
    if (!software && detail::IsHeadlessVideo()) return false;
    const int count = SDL_GetNumRenderDrivers();
    for (int i = 0; i < count; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0) continue;
        if (software ? SDL_strcasecmp(info.name, "software") == 0 : (info.flags & SDL_RENDERER_ACCELERATED) != 0)
            return true;
    }
    return false;
}

std::unique_ptr<RendererBackend> MakeRendererBackend() {
    if (g_factory) return g_factory();
    return std::make_unique<SdlRendererBackend>();
}

void SetRendererBackendFactoryForTesting(std::function<std::unique_ptr<RendererBackend>()> factory) {
    g_factory = std::move(factory);
}

void SetUsableRenderDriverForTesting(std::function<bool()> answer) { g_usableDriver = std::move(answer); }

bool SdlRendererExistsForTesting(HWND window) {
    SDL_Window* sdl = detail::SdlWindowOf(window);
    return sdl && SDL_GetRenderer(sdl) != nullptr;
}

void NoteRendererReset(bool device) {
    if (device)
        ++g_deviceResets;
    else
        ++g_targetResets;
}

}  // namespace platform
