// The window's presenter through a GPU renderer: one streaming frame texture
// that the display uploads into, drawn as one quad scaled into the client
// area on a black ground, and over it the window's UI overlay, a blended
// texture over the elements' bounds updated only where the overlay changed. Recompose draws the
// last frame quad and the overlay again and presents. Without a renderer
// (before it is made, after it is let go) it presents through the window
// surface as the surface presenter does.
//
// On a renderer that scales on the CPU (SDL's software renderer) the frame
// is kept here instead, in memory the display draws into directly, and a
// quad of whole pixels is scaled here, only where the picture is drawn
// again, straight into the window surface the renderer draws into (or, where
// that surface is not of 32-bit pixels, into a texture of the quad's size
// that the renderer copies 1:1): the same pixels as the renderer's own
// stretch of the whole frame at every present, for a fraction of the work.
// Other quads go through the renderer's stretch.
// When the display's frame is shown as it is, the presenter reads the
// display's own picture instead (ShowFrameFrom) and keeps no frame at all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/present/presenter.h"
#include "platform/present/renderer_backend.h"
#include "platform/present/software_stretch.h"

namespace platform {

// Pixels another part of the program owns (the display's frame), which the
// presenter reads instead of keeping a frame of its own. They are asked for
// at each use, so storage that moved or changed size since is never read at
// its old place; the source is held for as long as the presenter reads it.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The pixels now (0xAARRGGBB rows, alpha not used); empty when there are
    // none.
    virtual DrawContext Pixels() = 0;
};

class RendererPresenter final : public Presenter {
public:
    explicit RendererPresenter(HWND window);
    ~RendererPresenter() override;

    // The renderer, vsync on; false when none can be made.
    bool CreateDevice();
    // Lets the renderer and its textures go.
    void DestroyDevice();
    bool HasDevice() const;

    // A new frame texture (the old one goes); false when it cannot be made.
    // A frame kept in memory stays as it is when its size does not change
    // (nothing of it was lost), else it starts black (zero: its alpha is not
    // used).
    bool CreateFrameTexture(std::int32_t width, std::int32_t height);
    void ReleaseFrameTexture();
    bool HasFrameTexture() const { return m_frameTexture != 0 || !m_frame.empty() || m_source; }
    std::int32_t FrameTextureWidth() const { return m_textureWidth; }
    std::int32_t FrameTextureHeight() const { return m_textureHeight; }
    // Copies the rectangle of the pixels (rows of pitch bytes, the texture's
    // coordinates) into the frame texture; clipped to it.
    bool UploadFrame(const WindowRect& rect, const std::uint32_t* pixels, std::int32_t pitch);

    // The renderer scales on the CPU: the frame is kept in memory here
    // (known once the device is made).
    bool KeepsFramePixels() const { return m_cpuScaling; }
    // The frame kept in memory, texture-sized, to draw into; empty when the
    // frame is not kept here or has no texture yet ...
    DrawContext FramePixels();
    // ... and the rectangle of it drawn (texture coordinates), as an upload
    // would say.
    void FrameChanged(const WindowRect& rect);
    // Instead of a kept frame, the frame is read from the source (pixels of
    // the texture's size), `changed` being what differs from the frame shown
    // last (all of it when the source is another one): the kept frame's
    // memory goes. False, and nothing changes, when the frame is not kept
    // here or the source's pixels are not of the texture's size. Asking for
    // FramePixels or an upload afterwards makes a kept frame again, with the
    // source's pixels.
    bool ShowFrameFrom(std::shared_ptr<FrameSource> source, const WindowRect& changed);
    // The frame is read from a source now, not kept here.
    bool ReadsFrameSource() const { return m_source != nullptr; }

    // Black, the frame texture's part onto the quad's destination (client
    // coordinates) with the given filtering, the overlay, present. False
    // without a renderer.
    bool PresentFrame(const TexturedQuad& quad, TextureScale scale);
    // Black, the overlay, present: a frame without a frame texture.
    bool PresentEmpty();

    // What SDL reported since the last look.
    RendererResets TakeResets();

    // Shows the last frame again with the current overlay: the whole window,
    // or, where the drawable keeps the last picture, the area with what
    // changed since.
    void Recompose(const WindowRect* area) override;
    // The window was resized or exposed: the next present draws all of it.
    void DrawableLost() override;

    // Tests: each present first reads the drawn window back (the renderer's
    // read-back), kept until the next present.
    void SetReadBackForTesting(bool readBack) { m_readBack = readBack; }
    const std::vector<std::uint32_t>& ReadBackForTesting() const { return m_readBackPixels; }
    std::int32_t ReadBackWidthForTesting() const { return m_readBackWidth; }
    std::int32_t ReadBackHeightForTesting() const { return m_readBackHeight; }
    // Tests: the part of the quad (quad coordinates) the last present scaled
    // here; empty when it scaled nothing or the renderer stretched.
    const WindowRect& LastScaledForTesting() const { return m_lastScaled; }
    // Tests: the part of the drawable the last present drew (all of it, a
    // part where the drawable kept the picture before, or nothing).
    const WindowRect& LastPresentedForTesting() const { return m_lastPresented; }

protected:
    void Output(const WindowRect& area, const std::uint32_t* pixels) override;

private:
    // Draws the picture and presents it: all of it, or, when the drawable
    // holds the last picture of the same quad, only what changed since (the
    // frame's scaled part, the overlay's, and the area asked for).
    bool DrawAndPresent(const WindowRect* asked);
    // Black over the drawable area (width x height) where the frame quad
    // does not surely draw; part: a clear limited as the drawing is.
    bool ClearAroundQuad(std::int32_t width, std::int32_t height, bool part);
    // The overlay's texture brought up to date; the drawable's area that
    // changed with it (where it was and is, when it moved or went).
    WindowRect PrepareOverlay();
    void DrawOverlay();
    // The kept frame's quad of whole pixels, scaled here where it changed
    // into the scaled texture: whether it is (whole), whether the texture
    // is ready (scaled), where it goes and its part scaled now (texture
    // coordinates). Where the drawable can be written directly (direct),
    // nothing is scaled yet: the part drawn is scaled straight into it, and
    // changed is what differs from the picture shown last.
    struct KeptFrame {
        bool whole = false;
        bool scaled = false;
        bool direct = false;
        WindowRect destination{};
        WindowRect source{};
        WindowRect changed{};
    };
    KeptFrame ScaleKeptFrame();
    // The stretch set for a direct write of the kept frame's quad.
    KeptFrame PrepareDirectScale(KeptFrame kept);
    // The frame scaled straight into the drawable over the target (drawable
    // coordinates, inside the destination); rows of the frame never drawn
    // are written black without reading them.
    bool WriteScaledFrame(const KeptFrame& kept, const WindowRect& target);
    // The kept frame through the renderer's stretch (a quad not of whole
    // pixels).
    bool DrawStretchedFrame();
    void ReadBack();
    // The pixels are there and of the frame's size, in rows the frame can be
    // read from: a source's pixels are read only then.
    bool FitsTheFrame(const DrawContext& pixels) const;
    // The frame's pixels, kept or the source's; null when the source's are
    // gone or no longer of the texture's size.
    const std::uint32_t* FrameData(std::int32_t& pitch);
    // Makes the kept frame again from the source's pixels and lets the
    // source go; false when the memory cannot be had.
    bool KeepSourcePixels();

    std::unique_ptr<RendererBackend> m_backend;
    int m_frameTexture = 0;
    std::int32_t m_textureWidth = 0;
    std::int32_t m_textureHeight = 0;
    // The last frame drawn, in drawable coordinates.
    bool m_hasQuad = false;
    TexturedQuad m_quad;
    TextureScale m_scale = TextureScale::Linear;
    // The overlay's texture, its size and where it was last drawn.
    WindowRect m_overlayArea{};
    int m_overlayTexture = 0;
    std::int32_t m_overlayWidth = 0;
    std::int32_t m_overlayHeight = 0;
    // The frame kept in memory (texture-sized) and its part changed since
    // it was last scaled.
    bool m_cpuScaling = false;
    ZeroedPixels m_frame;
    // Or the frame read in place from where it is drawn.
    std::shared_ptr<FrameSource> m_source;
    bool m_frameChanged = false;
    WindowRect m_changed{};
    // The frame texture, when one stands in for the kept frame, needs all
    // of it again.
    bool m_frameTextureStale = true;
    // The frame texture's part uploaded since it was last drawn, or all of
    // it (a texture made anew, a device lost).
    bool m_uploaded = false;
    WindowRect m_uploadedRect{};
    bool m_uploadedAll = true;
    // The scaled frame: the quad's size, valid for the stretch's placement.
    SoftwareStretch m_stretch;
    int m_scaledTexture = 0;
    bool m_scaledValid = false;
    // The scaled rows known to read drawn frame rows (a row once drawn stays
    // so), for direct writes: within them no look at the frame's pages.
    WindowRect m_drawnImage{};
    WindowRect m_lastScaled{};
    // The drawable holds a whole picture of this quad, from the last present
    // that drew all of it, and each present since drew what changed.
    bool m_shownWhole = false;
    std::int32_t m_shownWidth = 0;
    std::int32_t m_shownHeight = 0;
    TexturedQuad m_shownQuad;
    TextureScale m_shownScale = TextureScale::Linear;
    bool m_shownScaled = false;
    // ... drawn by the renderer's stretch of the frame texture.
    bool m_shownFromTexture = false;
    WindowRect m_lastPresented{};
    bool m_readBack = false;
    std::vector<std::uint32_t> m_readBackPixels;
    std::int32_t m_readBackWidth = 0;
    std::int32_t m_readBackHeight = 0;
};

// The window's renderer presenter: the one it has, or a new one installed
// when it has none yet. Null when the window presents otherwise already (a
// window keeps its first presenter) or does not exist.
std::shared_ptr<RendererPresenter> AttachRendererPresenter(HWND window);

}  // namespace platform
