/*
 * Shows a window's frame through a renderer in a fixed order: black where the picture may not
 * reach, the frame quad, the UI overlay, an optional read-back, then the present. A caller makes
 * the device, then a frame texture, uploads pixels into it and calls PresentFrame, which keeps the
 * quad and filter so that Recompose can repeat the drawing. A texture handle of 0 means none, and
 * the handles, sizes and quad flag are reset together when the renderer goes. Without a renderer
 * the window surface is used instead.
 */
#include "platform/renderer_presenter.h"

#include <algorithm>
#include <cmath>

#include "platform/ui_layer.h"
#include "platform/window_internal.h"
#include "platform/window_rect.h"

namespace platform {
namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

RendererPresenter::RendererPresenter(HWND window)
    : Presenter(window), m_backend(MakeRendererBackend()) {}

RendererPresenter::~RendererPresenter() { DestroyDevice(); }

bool RendererPresenter::CreateDevice() {
    DestroyDevice();
    return m_backend && m_backend->Create(Window());
}

void RendererPresenter::DestroyDevice() {
    if (!m_backend) return;
    // The handles belong to the renderer that goes here, so they are zeroed rather than destroyed
    // one by one; kept, they would be used with the next renderer.
    m_backend->Destroy();
    m_frameTexture = 0;
    m_textureWidth = 0;
    m_textureHeight = 0;
    m_overlayTexture = 0;
    m_overlayWidth = 0;
    m_overlayHeight = 0;
    m_hasQuad = false;
}

bool RendererPresenter::HasDevice() const { return m_backend && m_backend->HasRenderer(); }

bool RendererPresenter::CreateFrameTexture(std::int32_t width, std::int32_t height) {
    ReleaseFrameTexture();
    if (!HasDevice()) return false;
    m_frameTexture = m_backend->CreateTexture(width, height, false);
    // On failure the sizes stay 0 from the release above, and UploadFrame refuses until a texture
    // exists.
    if (!m_frameTexture) return false;
    m_textureWidth = width;
    m_textureHeight = height;
    return true;
}

void RendererPresenter::ReleaseFrameTexture() {
    if (m_frameTexture && m_backend) m_backend->DestroyTexture(m_frameTexture);
    m_frameTexture = 0;
    m_textureWidth = 0;
    m_textureHeight = 0;
    // The kept quad refers to the texture just released, so a Recompose before the next
    // PresentFrame draws black and the overlay alone.
    m_hasQuad = false;
}

bool RendererPresenter::UploadFrame(const WindowRect& rect, const std::uint32_t* pixels, std::int32_t pitch) {
    if (!m_frameTexture || !pixels) return false;
    const WindowRect clipped = IntersectRects(rect, {0, 0, m_textureWidth, m_textureHeight});
    // Nothing inside the texture to copy counts as success, not as a failed upload.
    if (IsEmptyRect(clipped)) return true;
    // The pointer moves to the clipped corner, rows in bytes and columns in pixels: top 2, left 3
    // and a pitch of 256 start 2 * 256 + 3 * 4 = 524 bytes in.
    const auto* first = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                                static_cast<std::ptrdiff_t>(clipped.top) * pitch) +
                        clipped.left;
    return m_backend->UpdateTexture(m_frameTexture, clipped, first, pitch);
}

bool RendererPresenter::PresentFrame(const TexturedQuad& quad, TextureScale scale) {
    if (!HasDevice()) return false;
    // The client area lies below the menu strip.
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    const float strip = state ? static_cast<float>(state->stripHeight) : 0.0f;
    m_quad = quad;
    // From client to drawable coordinates: with a strip of 20, a quad from 0 to 480 is kept as 20
    // to 500, so Recompose must not add the strip again.
    m_quad.top += strip;
    m_quad.bottom += strip;
    m_scale = scale;
    m_hasQuad = m_frameTexture != 0;
    return DrawAndPresent();
}

bool RendererPresenter::PresentEmpty() {
    if (!HasDevice()) return false;
    // Dropping the quad also makes later Recompose calls show black under the overlay, not the
    // earlier frame.
    m_hasQuad = false;
    return DrawAndPresent();
}

RendererResets RendererPresenter::TakeResets() { return m_backend ? m_backend->TakeResets() : RendererResets{}; }

bool RendererPresenter::ClearAroundQuad(std::int32_t width, std::int32_t height) {
    if (!m_hasQuad) return m_backend->Clear(kOpaqueBlack);
    // The pixels a pixel or more inside the quad's edges are drawn whatever
    // way the renderer rounds them, and the quad is copied, not blended: only
    // the bands around them need the black.
    const WindowRect inner = IntersectRects(
        {static_cast<std::int32_t>(std::ceil(m_quad.left)) + 1, static_cast<std::int32_t>(std::ceil(m_quad.top)) + 1,
         static_cast<std::int32_t>(std::floor(m_quad.right)) - 1,
         static_cast<std::int32_t>(std::floor(m_quad.bottom)) - 1},
        {0, 0, width, height});
    // A quad from 10.5 to 100.5 across gives an inner left of 12 and an exclusive right of 99. A
    // quad too small to have an inside clears the whole target.
    if (IsEmptyRect(inner)) return m_backend->Clear(kOpaqueBlack);
    // The top and bottom bands take the full width and the side bands just the rows between, so no
    // pixel is filled twice. Where the inside touches the window's edge, the band is empty and
    // skipped.
    const WindowRect bands[] = {{0, 0, width, inner.top},
                                {0, inner.bottom, width, height},
                                {0, inner.top, inner.left, inner.bottom},
                                {inner.right, inner.top, width, inner.bottom}};
    for (const WindowRect& band : bands)
        if (!IsEmptyRect(band) && !m_backend->FillRect(band, kOpaqueBlack)) return false;
    return true;
}

bool RendererPresenter::DrawAndPresent() {
    // Black around the picture; a picture over the whole drawable area
    // leaves nothing to clear.
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    const bool covered = m_hasQuad && state && m_quad.left <= 0.0f && m_quad.top <= 0.0f &&
                         m_quad.right >= static_cast<float>(state->width) &&
                         m_quad.bottom >= static_cast<float>(state->height);
    if (!m_backend->HasRenderer()) return false;
    if (!covered && !(state ? ClearAroundQuad(state->width, state->height) : m_backend->Clear(kOpaqueBlack)))
        return false;
    if (m_hasQuad) {
        // Set before each draw of the quad, so a repeat from Recompose uses the filter of the last
        // PresentFrame.
        m_backend->SetScaleMode(m_frameTexture, m_scale);
        m_backend->Draw(m_frameTexture, m_quad);
    }
    DrawOverlay();
    // Read before presenting, because SDL leaves the back buffer's contents undefined after a
    // present.
    if (m_readBack) ReadBack();
    m_backend->Present();
    return true;
}

void RendererPresenter::DrawOverlay() {
    UiLayer* ui = GetUiLayer(Window());
    if (!ui) return;
    // The returned rectangle limits the upload to what was redrawn, provided the texture already
    // holds the rest.
    const WindowRect redrawn = ui->Render();
    if (ui->IsEmpty() || ui->Width() <= 0 || ui->Height() <= 0) return;
    WindowRect upload = redrawn;
    if (!m_overlayTexture || m_overlayWidth != ui->Width() || m_overlayHeight != ui->Height()) {
        if (m_overlayTexture) m_backend->DestroyTexture(m_overlayTexture);
        m_overlayTexture = m_backend->CreateTexture(ui->Width(), ui->Height(), true);
        m_overlayWidth = m_overlayTexture ? ui->Width() : 0;
        m_overlayHeight = m_overlayTexture ? ui->Height() : 0;
        // A new texture holds none of the earlier overlay, so the whole of it is uploaded whatever
        // Render reported.
        upload = {0, 0, m_overlayWidth, m_overlayHeight};
    }
    if (!m_overlayTexture) return;
    upload = IntersectRects(upload, {0, 0, m_overlayWidth, m_overlayHeight});
    if (!IsEmptyRect(upload)) {
        // Overlay rows are packed without padding at four bytes a pixel, which both the pitch and
        // the start offset below rely on.
        const std::int32_t pitch = m_overlayWidth * 4;
        const std::uint32_t* first =
            ui->Overlay().data() + static_cast<std::size_t>(upload.top) * static_cast<std::size_t>(m_overlayWidth) +
            upload.left;
        m_backend->UpdateTexture(m_overlayTexture, upload, first, pitch);
    }
    // Outside its elements the overlay is transparent: only their bounds are
    // blended over the picture, texel for pixel.
    const WindowRect bounds = IntersectRects(ui->ContentBounds(), {0, 0, m_overlayWidth, m_overlayHeight});
    if (IsEmptyRect(bounds)) return;
    const auto width = static_cast<float>(m_overlayWidth);
    const auto height = static_cast<float>(m_overlayHeight);
    TexturedQuad part;
    part.left = static_cast<float>(bounds.left);
    part.top = static_cast<float>(bounds.top);
    part.right = static_cast<float>(bounds.right);
    part.bottom = static_cast<float>(bounds.bottom);
    // Texture coordinates are fractions of the overlay's size: bounds from 200 to 400 in a width
    // of 800 give 0.25 to 0.5, drawn 200 pixels wide and so unscaled.
    part.u0 = part.left / width;
    part.v0 = part.top / height;
    part.u1 = part.right / width;
    part.v1 = part.bottom / height;
    m_backend->Draw(m_overlayTexture, part);
}

void RendererPresenter::ReadBack() {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    m_readBackWidth = state ? state->width : 0;
    m_readBackHeight = state ? state->height : 0;
    m_readBackPixels.assign(static_cast<std::size_t>(m_readBackWidth) * static_cast<std::size_t>(m_readBackHeight),
                            0);
    // A window that is gone gives a size of 0 by 0 and no read; a failed read also leaves the
    // pixels empty, so empty means nothing was read.
    if (m_readBackPixels.empty() ||
        !m_backend->ReadPixels({0, 0, m_readBackWidth, m_readBackHeight}, m_readBackPixels.data(), m_readBackWidth * 4))
        m_readBackPixels.clear();
}

std::shared_ptr<RendererPresenter> AttachRendererPresenter(HWND window) {
    std::shared_ptr<Presenter> existing = FindPresenter(window);
    // The cast gives null for a presenter of another kind, which stays in place.
    if (existing) return std::dynamic_pointer_cast<RendererPresenter>(existing);
    if (!IsWindow(window)) return nullptr;
    auto presenter = std::make_shared<RendererPresenter>(window);
    // If the install is refused, the new presenter is dropped with its last reference.
    return InstallPresenter(window, presenter) ? presenter : nullptr;
}

void RendererPresenter::Recompose(const WindowRect* area) {
    if (!HasDevice()) {
        Presenter::Recompose(area);
        return;
    }
    DrawAndPresent();
}

// SDL cannot use a window surface and a renderer on one window, so this does nothing while a
// renderer exists.
void RendererPresenter::Output(const WindowRect& area, const std::uint32_t* pixels) {
    // Only without a renderer: the window surface, as the surface presenter.
    if (!HasDevice()) OutputToWindowSurface(area, pixels);
}

}  // namespace platform
