// The window's presenter through a GPU renderer: one streaming frame texture
// that the display uploads into, drawn as one quad scaled into the client
// area on a black ground, and over it the window's UI overlay, a window-sized
// blended texture updated only where the overlay changed. Recompose draws the
// last frame quad and the overlay again and presents. Without a renderer
// (before it is made, after it is let go) it presents through the window
// surface as the surface presenter does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/presenter.h"
#include "platform/renderer_backend.h"

namespace platform {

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
    bool CreateFrameTexture(std::int32_t width, std::int32_t height);
    void ReleaseFrameTexture();
    bool HasFrameTexture() const { return m_frameTexture != 0; }
    std::int32_t FrameTextureWidth() const { return m_textureWidth; }
    std::int32_t FrameTextureHeight() const { return m_textureHeight; }
    // Copies the rectangle of the pixels (rows of pitch bytes, the texture's
    // coordinates) into the frame texture; clipped to it.
    bool UploadFrame(const WindowRect& rect, const std::uint32_t* pixels, std::int32_t pitch);

    // Black, the frame texture's part onto the quad's destination (client
    // coordinates) with the given filtering, the overlay, present. False
    // without a renderer.
    bool PresentFrame(const TexturedQuad& quad, TextureScale scale);
    // Black, the overlay, present: a frame without a frame texture.
    bool PresentEmpty();

    // What SDL reported since the last look.
    RendererResets TakeResets();

    // Shows the last frame again with the current overlay (the whole window:
    // a GPU present is never partial).
    void Recompose(const WindowRect* area) override;

    // Tests: each present first reads the drawn window back (the renderer's
    // read-back), kept until the next present.
    void SetReadBackForTesting(bool readBack) { m_readBack = readBack; }
    const std::vector<std::uint32_t>& ReadBackForTesting() const { return m_readBackPixels; }
    std::int32_t ReadBackWidthForTesting() const { return m_readBackWidth; }
    std::int32_t ReadBackHeightForTesting() const { return m_readBackHeight; }

protected:
    void Output(const WindowRect& area, const std::uint32_t* pixels) override;

private:
    bool DrawAndPresent();
    // Black over the drawable area (width x height) where the frame quad
    // does not surely draw.
    bool ClearAroundQuad(std::int32_t width, std::int32_t height);
    void DrawOverlay();
    void ReadBack();

    std::unique_ptr<RendererBackend> m_backend;
    int m_frameTexture = 0;
    std::int32_t m_textureWidth = 0;
    std::int32_t m_textureHeight = 0;
    // The last frame drawn, in drawable coordinates.
    bool m_hasQuad = false;
    TexturedQuad m_quad;
    TextureScale m_scale = TextureScale::Linear;
    // The overlay's texture and its size.
    int m_overlayTexture = 0;
    std::int32_t m_overlayWidth = 0;
    std::int32_t m_overlayHeight = 0;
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
