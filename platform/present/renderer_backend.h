// What draws through a GPU renderer on a window: SDL's renderer behind a small
// interface, so that the renderer presenter's calls can be recorded by a fake
// in tests. One backend serves one window; textures are numbered from 1.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/window/native_window.h"

namespace platform {

enum class TextureScale { Nearest, Linear };

// A textured quad: the texture's area from (u0, v0) to (u1, v1), in
// fractions of its size, drawn onto the destination rectangle (window
// drawable coordinates).
struct TexturedQuad {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float u0 = 0;
    float v0 = 0;
    float u1 = 1;
    float v1 = 1;
};

// What SDL reported since the last look: the targets were reset (the
// textures need their pixels again) or the whole device was (the renderer and
// its textures must be made anew).
struct RendererResets {
    bool targets = false;
    bool device = false;
};

class RendererBackend {
public:
    virtual ~RendererBackend();

    // Makes the renderer on the window (vsync on); false when no usable
    // driver makes one. SDL's software renderer, named by the hint, is made
    // at its first use (by then the window has its placed size); it counts
    // as made from here on.
    virtual bool Create(HWND window) = 0;
    virtual void Destroy() = 0;
    virtual bool HasRenderer() const = 0;
    // The renderer scales textures on the CPU (SDL's software renderer): a
    // presenter does better to scale only what changed itself, with the
    // renderer's own mapping, and have the renderer copy 1:1.
    virtual bool ScalesOnCpu() const { return false; }
    // What was drawn stays in the drawable from one present to the next
    // (SDL's software renderer draws into the window's surface, which the
    // present only puts on screen): a presenter may draw again only the part
    // that changed. Until the drawable is lost: the window resized, exposed,
    // the renderer made anew.
    virtual bool KeepsDrawable() const { return false; }

    // A streaming texture taking ARGB8888 pixels, all zero at first; 0 when
    // it cannot be made.
    // Blended textures are drawn alpha over, others copied (their alpha not
    // used).
    virtual int CreateTexture(std::int32_t width, std::int32_t height, bool blended) = 0;
    virtual void DestroyTexture(int texture) = 0;
    virtual bool UpdateTexture(int texture, const WindowRect& rect, const std::uint32_t* pixels,
                               std::int32_t pitch) = 0;
    virtual void SetScaleMode(int texture, TextureScale scale) = 0;
    // Writes the rectangle of the texture through fill, which is handed
    // memory for it (rows of pitch bytes) and writes every pixel of it;
    // false when the texture cannot take it. By default fill writes into a
    // buffer the texture is then updated from; SDL's hands over the
    // texture's own memory.
    virtual bool WriteTexture(int texture, const WindowRect& rect,
                              const std::function<void(std::uint32_t* pixels, std::int32_t pitch)>& fill);
    // The drawable is memory the program may write itself, 0xAARRGGBB rows
    // whose alpha is not used (SDL's software renderer on a 32-bit window
    // surface): a picture made on the CPU goes there without a texture of
    // its own, nor a copy of it.
    virtual bool WritesDrawable() { return false; }
    // Writes the rectangle of the drawable (inside it) through fill, handed
    // the drawable's memory for it (rows of pitch bytes), which writes every
    // pixel of it; after the fills and draws before it, before those after
    // it; the clip does not apply. False, nothing written, where the
    // drawable cannot be written so.
    virtual bool WriteDrawable(const WindowRect& rect,
                               const std::function<void(std::uint32_t* pixels, std::int32_t pitch)>& fill) {
        (void)rect, (void)fill;
        return false;
    }

    virtual bool Clear(std::uint32_t argb) = 0;
    // Writes the colour as it is over the rectangle (no blending).
    virtual bool FillRect(const WindowRect& rect, std::uint32_t argb) = 0;
    virtual bool Draw(int texture, const TexturedQuad& quad) = 0;
    // Limits the fills and draws that follow to the rectangle (drawable
    // coordinates); null lifts the limit. Clear ignores it.
    virtual bool Clip(const WindowRect* rect) = 0;
    // The drawn picture so far (before Present), window drawable
    // coordinates, 0xAARRGGBB rows of pitch bytes.
    virtual bool ReadPixels(const WindowRect& rect, std::uint32_t* pixels, std::int32_t pitch) = 0;
    virtual void Present() = 0;
    // Puts only the area (drawable coordinates) of what was drawn on screen,
    // where the drawable kept the rest as it is shown; by default the whole
    // drawable, as Present.
    virtual void PresentArea(const WindowRect& area) {
        (void)area;
        Present();
    }

    // The resets SDL reported since the last call (and forgets them).
    virtual RendererResets TakeResets() = 0;
};

// Whether a renderer can be had at all: an accelerated driver, or SDL's
// software renderer when SDL's render-driver hint names it. False without
// video.
bool HasUsableRenderDriver();

// A backend on SDL's renderer, or the one tests installed.
std::unique_ptr<RendererBackend> MakeRendererBackend();

// Tests: what MakeRendererBackend makes from now on (empty: SDL's again).
void SetRendererBackendFactoryForTesting(std::function<std::unique_ptr<RendererBackend>()> factory);
// Tests: what HasUsableRenderDriver answers (empty: ask SDL again).
void SetUsableRenderDriverForTesting(std::function<bool()> answer);

// The event pump's side: SDL reported a reset of the render targets or of the
// render device. Every backend takes it at its next look.
void NoteRendererReset(bool device);

}  // namespace platform
