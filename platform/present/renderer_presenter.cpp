#include "platform/present/renderer_presenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/system/memory_pages.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_rect.h"

namespace platform {
namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// The whole number a fraction of a size falls on, when it falls on one.
bool WholeUnits(float fraction, std::int32_t size, std::int32_t& units) {
    const double exact = static_cast<double>(fraction) * size;
    const double rounded = std::floor(exact + 0.5);
    if (std::fabs(exact - rounded) > 1e-3) return false;
    units = static_cast<std::int32_t>(rounded);
    return true;
}

// The rows of the rectangle of the frame (rows of pitch bytes) that may
// hold anything but zero: rows lying wholly on pages never touched are left
// out above and below. All of it when the system cannot tell.
WindowRect RowsPerhapsDrawn(const std::uint32_t* frame, std::int32_t pitch, const WindowRect& rect) {
    if (IsEmptyRect(rect) || pitch <= 0) return rect;
    const auto* first = reinterpret_cast<const std::uint8_t*>(frame) + static_cast<std::ptrdiff_t>(rect.top) * pitch;
    const std::size_t bytes = static_cast<std::size_t>(rect.bottom - rect.top - 1) * static_cast<std::size_t>(pitch) +
                              static_cast<std::size_t>(rect.right) * sizeof(std::uint32_t);
    std::size_t touched = 0;
    std::size_t end = 0;
    if (!TouchedSpan(first, bytes, touched, end)) return rect;
    if (touched == end) return {};
    return {rect.left, rect.top + static_cast<std::int32_t>(touched / static_cast<std::size_t>(pitch)), rect.right,
            rect.top + static_cast<std::int32_t>((end - 1) / static_cast<std::size_t>(pitch)) + 1};
}

bool WholePixel(float value, std::int32_t& pixel) {
    if (std::floor(value) != value || std::fabs(value) > 1e8f) return false;
    pixel = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

RendererPresenter::RendererPresenter(HWND window)
    : Presenter(window), m_backend(MakeRendererBackend()) {}

RendererPresenter::~RendererPresenter() { DestroyDevice(); }

bool RendererPresenter::CreateDevice() {
    DestroyDevice();
    m_shownWhole = false;
    if (!m_backend || !m_backend->Create(Window())) return false;
    const bool cpuScaling = m_backend->ScalesOnCpu();
    // A frame kept for another kind of renderer is not this one's.
    if (cpuScaling != m_cpuScaling) ReleaseFrameTexture();
    m_cpuScaling = cpuScaling;
    return true;
}

void RendererPresenter::DestroyDevice() {
    if (!m_backend) return;
    m_backend->Destroy();
    m_shownWhole = false;
    m_frameTexture = 0;
    m_frameTextureStale = true;
    m_uploadedAll = true;
    // A frame kept in memory, or read from its source, is not the device's:
    // it outlives it.
    if (m_frame.empty() && !m_source) {
        m_textureWidth = 0;
        m_textureHeight = 0;
    }
    m_scaledTexture = 0;
    m_scaledValid = false;
    m_overlayTexture = 0;
    m_overlayWidth = 0;
    m_overlayHeight = 0;
    m_overlayArea = {};
    m_hasQuad = false;
}

bool RendererPresenter::HasDevice() const { return m_backend && m_backend->HasRenderer(); }

bool RendererPresenter::CreateFrameTexture(std::int32_t width, std::int32_t height) {
    if (m_cpuScaling && HasDevice()) {
        if (width <= 0 || height <= 0) return false;
        if (width != m_textureWidth || height != m_textureHeight || (m_frame.empty() && !m_source)) {
            ReleaseFrameTexture();
            // Black: the kept frame's alpha is never used.
            if (!m_frame.Allocate(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))) return false;
            m_textureWidth = width;
            m_textureHeight = height;
        }
        FrameChanged({0, 0, width, height});
        m_scaledValid = false;
        return true;
    }
    ReleaseFrameTexture();
    if (!HasDevice()) return false;
    m_frameTexture = m_backend->CreateTexture(width, height, false);
    if (!m_frameTexture) return false;
    m_textureWidth = width;
    m_textureHeight = height;
    m_uploadedAll = true;
    return true;
}

void RendererPresenter::ReleaseFrameTexture() {
    if (m_frameTexture && m_backend) m_backend->DestroyTexture(m_frameTexture);
    if (m_scaledTexture && m_backend) m_backend->DestroyTexture(m_scaledTexture);
    m_frameTexture = 0;
    m_frameTextureStale = true;
    m_uploadedAll = true;
    m_uploaded = false;
    m_scaledTexture = 0;
    m_scaledValid = false;
    m_frameChanged = false;
    m_frame.Release();
    m_source.reset();
    m_textureWidth = 0;
    m_textureHeight = 0;
    m_hasQuad = false;
}

bool RendererPresenter::UploadFrame(const WindowRect& rect, const std::uint32_t* pixels, std::int32_t pitch) {
    if (!HasFrameTexture() || !pixels) return false;
    const WindowRect clipped = IntersectRects(rect, {0, 0, m_textureWidth, m_textureHeight});
    if (IsEmptyRect(clipped)) return true;
    if (m_source && !KeepSourcePixels()) return false;
    const auto* first = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                                static_cast<std::ptrdiff_t>(clipped.top) * pitch) +
                        clipped.left;
    if (m_frame.empty()) {
        if (!m_backend->UpdateTexture(m_frameTexture, clipped, first, pitch)) return false;
        m_uploadedRect = m_uploaded ? UniteRects(m_uploadedRect, clipped) : clipped;
        m_uploaded = true;
        return true;
    }
    const auto width = static_cast<std::size_t>(clipped.right - clipped.left);
    for (std::int32_t y = clipped.top; y < clipped.bottom; ++y)
        std::memcpy(&m_frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_textureWidth) + clipped.left],
                    reinterpret_cast<const std::uint8_t*>(first) + static_cast<std::ptrdiff_t>(y - clipped.top) * pitch,
                    width * sizeof(std::uint32_t));
    FrameChanged(clipped);
    return true;
}

DrawContext RendererPresenter::FramePixels() {
    if (m_source && !KeepSourcePixels()) return {};
    if (m_frame.empty()) return {};
    return {m_frame.data(), m_textureWidth * 4, m_textureWidth, m_textureHeight};
}

bool RendererPresenter::ShowFrameFrom(std::shared_ptr<FrameSource> source, const WindowRect& changed) {
    // Only in place of a kept frame that exists.
    if (!m_cpuScaling || !HasDevice() || !source || (m_frame.empty() && !m_source)) return false;
    if (!FitsTheFrame(source->Pixels())) return false;
    // Another source (or the kept frame before it) may differ anywhere from
    // what was shown: all of it is scaled again.
    const bool another = source != m_source;
    m_frame.Release();
    m_source = std::move(source);
    FrameChanged(another ? WindowRect{0, 0, m_textureWidth, m_textureHeight} : changed);
    return true;
}

bool RendererPresenter::KeepSourcePixels() {
    const std::shared_ptr<FrameSource> source = std::move(m_source);
    m_source.reset();
    const std::int32_t width = m_textureWidth;
    const std::int32_t height = m_textureHeight;
    if (!m_frame.Allocate(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))) {
        ReleaseFrameTexture();
        return false;
    }
    const DrawContext pixels = source ? source->Pixels() : DrawContext{};
    if (FitsTheFrame(pixels)) {
        // What was shown last: nothing to scale again.
        for (std::int32_t y = 0; y < height; ++y)
            std::memcpy(&m_frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                        reinterpret_cast<const std::uint8_t*>(pixels.pixels) + static_cast<std::ptrdiff_t>(y) * pixels.pitch,
                        static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    } else {
        FrameChanged({0, 0, width, height});
    }
    return true;
}

bool RendererPresenter::FitsTheFrame(const DrawContext& pixels) const {
    return pixels.pixels && pixels.width == m_textureWidth && pixels.height == m_textureHeight &&
           pixels.pitch >= m_textureWidth * 4;
}

const std::uint32_t* RendererPresenter::FrameData(std::int32_t& pitch) {
    pitch = m_textureWidth * 4;
    if (!m_source) return m_frame.empty() ? nullptr : m_frame.data();
    const DrawContext pixels = m_source->Pixels();
    if (!FitsTheFrame(pixels)) return nullptr;
    pitch = pixels.pitch;
    return pixels.pixels;
}

void RendererPresenter::FrameChanged(const WindowRect& rect) {
    const WindowRect clipped = IntersectRects(rect, {0, 0, m_textureWidth, m_textureHeight});
    if ((m_frame.empty() && !m_source) || IsEmptyRect(clipped)) return;
    m_changed = m_frameChanged ? UniteRects(m_changed, clipped) : clipped;
    m_frameChanged = true;
    m_frameTextureStale = true;
}

bool RendererPresenter::PresentFrame(const TexturedQuad& quad, TextureScale scale) {
    if (!HasDevice()) return false;
    // The client area lies below the menu strip.
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    const float strip = state ? static_cast<float>(state->stripHeight) : 0.0f;
    m_quad = quad;
    m_quad.top += strip;
    m_quad.bottom += strip;
    m_scale = scale;
    m_hasQuad = HasFrameTexture();
    return DrawAndPresent(nullptr);
}

bool RendererPresenter::PresentEmpty() {
    if (!HasDevice()) return false;
    m_hasQuad = false;
    return DrawAndPresent(nullptr);
}

RendererResets RendererPresenter::TakeResets() {
    const RendererResets resets = m_backend ? m_backend->TakeResets() : RendererResets{};
    // Whatever was lost, the next present draws all of it.
    if (resets.targets || resets.device) m_shownWhole = false;
    return resets;
}

void RendererPresenter::DrawableLost() { m_shownWhole = false; }

bool RendererPresenter::ClearAroundQuad(std::int32_t width, std::int32_t height, bool part) {
    // A clear is not limited to the part drawn; a fill is.
    const auto clear = [&] { return part ? m_backend->FillRect({0, 0, width, height}, kOpaqueBlack)
                                         : m_backend->Clear(kOpaqueBlack); };
    if (!m_hasQuad) return clear();
    // The pixels a pixel or more inside the quad's edges are drawn whatever
    // way the renderer rounds them, and the quad is copied, not blended: only
    // the bands around them need the black.
    const WindowRect inner = IntersectRects(
        {static_cast<std::int32_t>(std::ceil(m_quad.left)) + 1, static_cast<std::int32_t>(std::ceil(m_quad.top)) + 1,
         static_cast<std::int32_t>(std::floor(m_quad.right)) - 1,
         static_cast<std::int32_t>(std::floor(m_quad.bottom)) - 1},
        {0, 0, width, height});
    if (IsEmptyRect(inner)) return clear();
    const WindowRect bands[] = {{0, 0, width, inner.top},
                                {0, inner.bottom, width, height},
                                {0, inner.top, inner.left, inner.bottom},
                                {inner.right, inner.top, width, inner.bottom}};
    for (const WindowRect& band : bands)
        if (!IsEmptyRect(band) && !m_backend->FillRect(band, kOpaqueBlack)) return false;
    return true;
}

namespace {

bool SameQuad(const TexturedQuad& a, const TexturedQuad& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.u0 == b.u0 &&
           a.v0 == b.v0 && a.u1 == b.u1 && a.v1 == b.v1;
}

// The drawable's pixels that a stretch of the quad from a texture of the
// size reads any texel of the rectangle for (texture coordinates): its image
// widened by the texel a filter reaches beyond, and a pixel more for the
// renderer's rounding. All of the drawable when the quad maps no texel.
WindowRect ImageOfTexels(const TexturedQuad& quad, std::int32_t textureWidth, std::int32_t textureHeight,
                         const WindowRect& texels, std::int32_t width, std::int32_t height) {
    const double left = static_cast<double>(quad.u0) * textureWidth;
    const double right = static_cast<double>(quad.u1) * textureWidth;
    const double top = static_cast<double>(quad.v0) * textureHeight;
    const double bottom = static_cast<double>(quad.v1) * textureHeight;
    if (right <= left || bottom <= top) return {0, 0, width, height};
    const double sx = (static_cast<double>(quad.right) - quad.left) / (right - left);
    const double sy = (static_cast<double>(quad.bottom) - quad.top) / (bottom - top);
    const auto at = [](double value) { return static_cast<std::int32_t>(std::clamp(value, -1e9, 1e9)); };
    const WindowRect image{at(std::floor(quad.left + (texels.left - 1 - left) * sx)) - 1,
                           at(std::floor(quad.top + (texels.top - 1 - top) * sy)) - 1,
                           at(std::ceil(quad.left + (texels.right + 1 - left) * sx)) + 1,
                           at(std::ceil(quad.top + (texels.bottom + 1 - top) * sy)) + 1};
    return IntersectRects(image, {0, 0, width, height});
}

}  // namespace

bool RendererPresenter::DrawAndPresent(const WindowRect* asked) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    if (!m_backend->HasRenderer()) return false;
    const std::int32_t width = state ? state->width : 0;
    const std::int32_t height = state ? state->height : 0;
    // Black around the picture; a picture over the whole drawable area
    // leaves nothing to clear.
    const bool covered = m_hasQuad && state && m_quad.left <= 0.0f && m_quad.top <= 0.0f &&
                         m_quad.right >= static_cast<float>(width) && m_quad.bottom >= static_cast<float>(height);
    // What changed, before anything is drawn: the overlay's part, the
    // frame's scaled part.
    const WindowRect overlayChanged = PrepareOverlay();
    m_lastScaled = {};
    KeptFrame kept;
    if (m_hasQuad && (!m_frame.empty() || m_source)) kept = ScaleKeptFrame();
    // The frame texture the renderer stretches itself (a GPU's): what was
    // uploaded to it since the last present is what of it changed.
    const bool fromTexture = m_hasQuad && m_frame.empty() && !m_source && m_frameTexture != 0;
    // Where the drawable still holds the last picture, only what changed is
    // drawn again: the frame's part at the same place, the overlay's part
    // (the frame under it first, as it is blended), what the caller asked.
    const bool part = m_backend->KeepsDrawable() && m_shownWhole && state && width == m_shownWidth &&
                      height == m_shownHeight && m_hasQuad &&
                      ((kept.scaled && m_shownScaled) || (fromTexture && m_shownFromTexture && !m_uploadedAll)) &&
                      SameQuad(m_quad, m_shownQuad) && m_scale == m_shownScale;
    WindowRect area{0, 0, width, height};
    if (part) {
        const WindowRect frameChanged =
            kept.scaled ? WindowRect{kept.destination.left + kept.changed.left, kept.destination.top + kept.changed.top,
                                     kept.destination.left + kept.changed.right,
                                     kept.destination.top + kept.changed.bottom}
            : m_uploaded ? ImageOfTexels(m_quad, m_textureWidth, m_textureHeight, m_uploadedRect, width, height)
                         : WindowRect{};
        area = UniteNonEmptyRects(frameChanged, overlayChanged);
        if (asked) area = UniteNonEmptyRects(area, *asked);
        area = IntersectRects(area, {0, 0, width, height});
        if (IsEmptyRect(area)) area = {};
    }
    bool drawn = true;
    if (!IsEmptyRect(area)) {
        if (part && !m_backend->Clip(&area)) {
            m_shownWhole = false;
            return false;
        }
        if (!covered && !(state ? ClearAroundQuad(width, height, part) : m_backend->Clear(kOpaqueBlack))) {
            if (part) m_backend->Clip(nullptr);
            m_shownWhole = false;
            return false;
        }
        if (kept.direct) {
            const WindowRect target = IntersectRects(area, kept.destination);
            drawn = IsEmptyRect(target) || WriteScaledFrame(kept, target);
        } else if (kept.scaled) {
            TexturedQuad copy;
            copy.left = m_quad.left;
            copy.top = m_quad.top;
            copy.right = m_quad.right;
            copy.bottom = m_quad.bottom;
            m_backend->SetScaleMode(m_scaledTexture, TextureScale::Nearest);
            drawn = m_backend->Draw(m_scaledTexture, copy);
        } else if (kept.whole) {
            // The scaled frame could not be had: nothing of it is drawn.
            drawn = false;
        } else if (m_hasQuad && (!m_frame.empty() || m_source)) {
            drawn = DrawStretchedFrame();
        } else if (m_hasQuad) {
            m_backend->SetScaleMode(m_frameTexture, m_scale);
            drawn = m_backend->Draw(m_frameTexture, m_quad);
        }
        DrawOverlay();
        if (part) m_backend->Clip(nullptr);
    }
    m_lastPresented = area;
    // What the next present may keep: a whole picture of this quad, drawn.
    if (!part) {
        m_shownWhole = drawn && state != nullptr;
        m_shownWidth = width;
        m_shownHeight = height;
        m_shownQuad = m_quad;
        m_shownScale = m_scale;
        m_shownScaled = kept.scaled;
        m_shownFromTexture = fromTexture;
    } else if (!drawn) {
        m_shownWhole = false;
    }
    // The texture's uploads are on screen now.
    if (fromTexture && drawn) {
        m_uploaded = false;
        m_uploadedAll = false;
    }
    if (m_readBack) ReadBack();
    // The window shows this picture already: a present would only cost
    // (on a GPU's drawable, a copy of the whole window).
    if (part && IsEmptyRect(area)) return true;
    if (part)
        m_backend->PresentArea(area);
    else
        m_backend->Present();
    return true;
}

RendererPresenter::KeptFrame RendererPresenter::ScaleKeptFrame() {
    KeptFrame kept;
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    WindowRect destination;
    WindowRect part;
    // A quad of whole pixels inside the window, from whole texels: the
    // renderer would stretch it with no clipping, as the stretch here does.
    const bool whole =
        state && WholePixel(m_quad.left, destination.left) && WholePixel(m_quad.top, destination.top) &&
        WholePixel(m_quad.right, destination.right) && WholePixel(m_quad.bottom, destination.bottom) &&
        WholeUnits(m_quad.u0, m_textureWidth, part.left) && WholeUnits(m_quad.v0, m_textureHeight, part.top) &&
        WholeUnits(m_quad.u1, m_textureWidth, part.right) && WholeUnits(m_quad.v1, m_textureHeight, part.bottom) &&
        !IsEmptyRect(destination) && !IsEmptyRect(part) && destination.left >= 0 && destination.top >= 0 &&
        destination.right <= state->width && destination.bottom <= state->height && part.left >= 0 &&
        part.top >= 0 && part.right <= m_textureWidth && part.bottom <= m_textureHeight;
    if (!whole) {
        m_scaledValid = false;
        return kept;
    }
    kept.whole = true;
    kept.destination = destination;
    kept.source = part;
    if (m_backend->WritesDrawable()) return PrepareDirectScale(kept);
    const std::int32_t width = destination.right - destination.left;
    const std::int32_t height = destination.bottom - destination.top;
    std::int32_t framePitch = 0;
    const std::uint32_t* frame = nullptr;
    WindowRect area = m_frameChanged ? m_stretch.ImageOf(m_changed) : WindowRect{};
    // What of the texture differs from the last picture drawn from it: all
    // of it once remade, even where a new texture's rows were left black.
    WindowRect textureChanged = area;
    if (!m_scaledTexture || !m_scaledValid || !m_stretch.Matches(part, width, height, m_scale)) {
        textureChanged = {0, 0, width, height};
        if (m_scaledTexture && (m_stretch.Width() != width || m_stretch.Height() != height)) {
            m_backend->DestroyTexture(m_scaledTexture);
            m_scaledTexture = 0;
        }
        bool fresh = false;
        if (!m_scaledTexture) {
            m_scaledTexture = m_backend->CreateTexture(width, height, false);
            fresh = true;
        }
        if (!m_scaledTexture) return kept;
        m_stretch.Set(part, width, height, m_scale);
        frame = FrameData(framePitch);
        if (!frame) return kept;
        // A new texture reads as zero, which is what black frame rows that
        // were never written scale to (its alpha is not used): only the rows
        // drawn so far need scaling. A first frame that is still black (a
        // fade's start) then costs no stretch at all.
        area = fresh ? m_stretch.ImageOf(RowsPerhapsDrawn(frame, framePitch, part)) : WindowRect{0, 0, width, height};
    }
    if (!IsEmptyRect(area)) {
        if (!frame) frame = FrameData(framePitch);
        if (!frame) return kept;
        // Straight into the texture where the renderer hands its memory out.
        const bool written = m_backend->WriteTexture(m_scaledTexture, area, [&](std::uint32_t* pixels, std::int32_t pitch) {
            m_stretch.Draw(frame, framePitch, area, pixels, pitch);
        });
        if (!written) return kept;
        m_lastScaled = area;
    }
    m_frameChanged = false;
    m_scaledValid = true;
    kept.scaled = true;
    kept.changed = textureChanged;
    return kept;
}

RendererPresenter::KeptFrame RendererPresenter::PrepareDirectScale(KeptFrame kept) {
    // No texture stands between the frame and the drawable.
    if (m_scaledTexture) m_backend->DestroyTexture(m_scaledTexture);
    m_scaledTexture = 0;
    const std::int32_t width = kept.destination.right - kept.destination.left;
    const std::int32_t height = kept.destination.bottom - kept.destination.top;
    if (!m_scaledValid || !m_stretch.Matches(kept.source, width, height, m_scale)) {
        m_stretch.Set(kept.source, width, height, m_scale);
        m_drawnImage = {};
        kept.changed = {0, 0, width, height};
    } else {
        kept.changed = m_frameChanged ? m_stretch.ImageOf(m_changed) : WindowRect{};
    }
    m_frameChanged = false;
    m_scaledValid = true;
    kept.scaled = true;
    kept.direct = true;
    return kept;
}

bool RendererPresenter::WriteScaledFrame(const KeptFrame& kept, const WindowRect& target) {
    std::int32_t framePitch = 0;
    const std::uint32_t* frame = FrameData(framePitch);
    if (!frame) return false;
    const std::int32_t left = kept.destination.left;
    const std::int32_t top = kept.destination.top;
    const WindowRect image{target.left - left, target.top - top, target.right - left, target.bottom - top};
    // Rows never drawn are black in the frame: reading them would only
    // bring their pages in.
    if (IsEmptyRect(m_drawnImage) || image.top < m_drawnImage.top || image.bottom > m_drawnImage.bottom)
        m_drawnImage = m_stretch.ImageOf(RowsPerhapsDrawn(frame, framePitch, kept.source));
    const WindowRect scaled =
        IntersectRects(image, {image.left, m_drawnImage.top, image.right, m_drawnImage.bottom});
    const bool written = m_backend->WriteDrawable(target, [&](std::uint32_t* pixels, std::int32_t pitch) {
        const auto rowBytes = static_cast<std::size_t>(image.right - image.left) * sizeof(std::uint32_t);
        for (std::int32_t y = image.top; y < image.bottom; ++y) {
            if (!IsEmptyRect(scaled) && y >= scaled.top && y < scaled.bottom) continue;
            std::memset(reinterpret_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y - image.top) * pitch, 0,
                        rowBytes);
        }
        if (IsEmptyRect(scaled)) return;
        std::uint32_t* first = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                                                static_cast<std::ptrdiff_t>(scaled.top - image.top) * pitch);
        m_stretch.Draw(frame, framePitch, scaled, first, pitch);
    });
    if (written && !IsEmptyRect(scaled)) m_lastScaled = UniteNonEmptyRects(m_lastScaled, scaled);
    return written;
}

bool RendererPresenter::DrawStretchedFrame() {
    // The renderer's own stretch, from a texture that stands in for the
    // kept frame.
    if (!m_frameTexture) {
        m_frameTexture = m_backend->CreateTexture(m_textureWidth, m_textureHeight, false);
        m_frameTextureStale = true;
    }
    if (!m_frameTexture) return false;
    if (m_frameTextureStale) {
        std::int32_t pitch = 0;
        const std::uint32_t* data = FrameData(pitch);
        if (!data) return false;
        m_frameTextureStale =
            !m_backend->UpdateTexture(m_frameTexture, {0, 0, m_textureWidth, m_textureHeight}, data, pitch);
    }
    m_backend->SetScaleMode(m_frameTexture, m_scale);
    return m_backend->Draw(m_frameTexture, m_quad);
}

WindowRect RendererPresenter::PrepareOverlay() {
    UiLayer* ui = GetUiLayer(Window());
    const WindowRect before = m_overlayTexture ? m_overlayArea : WindowRect{};
    const WindowRect redrawn = ui ? ui->Render() : WindowRect{};
    const WindowRect area = ui ? ui->OverlayArea() : WindowRect{};
    if (!ui || ui->IsEmpty() || IsEmptyRect(area) || ui->Overlay().empty()) {
        // Made again, whole, for the next element.
        if (m_overlayTexture) m_backend->DestroyTexture(m_overlayTexture);
        m_overlayTexture = 0;
        m_overlayWidth = m_overlayHeight = 0;
        m_overlayArea = {};
        return before;
    }
    // The overlay's texture covers the overlay's area (the elements'
    // bounds), copied texel for pixel over the picture.
    const std::int32_t width = area.right - area.left;
    const std::int32_t height = area.bottom - area.top;
    WindowRect upload = IntersectRects(redrawn, area);
    if (!m_overlayTexture || m_overlayWidth != width || m_overlayHeight != height) {
        if (m_overlayTexture) m_backend->DestroyTexture(m_overlayTexture);
        m_overlayTexture = m_backend->CreateTexture(width, height, true);
        m_overlayWidth = m_overlayTexture ? width : 0;
        m_overlayHeight = m_overlayTexture ? height : 0;
        upload = area;
    }
    if (!m_overlayTexture) {
        m_overlayArea = {};
        return before;
    }
    if (area.left != m_overlayArea.left || area.top != m_overlayArea.top) upload = area;
    m_overlayArea = area;
    if (!IsEmptyRect(upload)) {
        const std::uint32_t* first = ui->Overlay().data() +
                                     static_cast<std::size_t>(upload.top - area.top) * static_cast<std::size_t>(width) +
                                     (upload.left - area.left);
        m_backend->UpdateTexture(
            m_overlayTexture,
            {upload.left - area.left, upload.top - area.top, upload.right - area.left, upload.bottom - area.top},
            first, width * 4);
    }
    // Where it was and where it is now when it moved or changed size.
    if (upload.left == area.left && upload.top == area.top && upload.right == area.right &&
        upload.bottom == area.bottom)
        return UniteNonEmptyRects(before, area);
    return upload;
}

void RendererPresenter::DrawOverlay() {
    if (!m_overlayTexture) return;
    TexturedQuad part;
    part.left = static_cast<float>(m_overlayArea.left);
    part.top = static_cast<float>(m_overlayArea.top);
    part.right = static_cast<float>(m_overlayArea.right);
    part.bottom = static_cast<float>(m_overlayArea.bottom);
    m_backend->Draw(m_overlayTexture, part);
}

void RendererPresenter::ReadBack() {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    m_readBackWidth = state ? state->width : 0;
    m_readBackHeight = state ? state->height : 0;
    m_readBackPixels.assign(static_cast<std::size_t>(m_readBackWidth) * static_cast<std::size_t>(m_readBackHeight),
                            0);
    if (m_readBackPixels.empty() ||
        !m_backend->ReadPixels({0, 0, m_readBackWidth, m_readBackHeight}, m_readBackPixels.data(), m_readBackWidth * 4))
        m_readBackPixels.clear();
}

std::shared_ptr<RendererPresenter> AttachRendererPresenter(HWND window) {
    std::shared_ptr<Presenter> existing = FindPresenter(window);
    if (existing) return std::dynamic_pointer_cast<RendererPresenter>(existing);
    if (!IsWindow(window)) return nullptr;
    auto presenter = std::make_shared<RendererPresenter>(window);
    return InstallPresenter(window, presenter) ? presenter : nullptr;
}

void RendererPresenter::Recompose(const WindowRect* area) {
    if (NotedWhileHeld(area)) return;
    if (!HasDevice()) {
        Presenter::Recompose(area);
        return;
    }
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(Window());
    const WindowRect whole{0, 0, state ? state->width : 0, state ? state->height : 0};
    DrawAndPresent(area ? area : &whole);
}

void RendererPresenter::Output(const WindowRect& area, const std::uint32_t* pixels) {
    // Only without a renderer: the window surface, as the surface presenter.
    if (!HasDevice()) OutputToWindowSurface(area, pixels);
}

}  // namespace platform
