/*
 * Stands in for a real renderer in tests: instead of drawing, the backend writes what it was asked
 * into a RendererRecord it shares with the test. Control runs the other way through the same
 * record, as its failure flags and pending resets decide what the calls return. A renderer has to
 * be created before textures, drawing or presents are accepted. The factory installed at the end
 * gives every backend the same record, so its counts run on when a backend is replaced.
 */
#include "platform/present/renderer_testing.h"

#include <algorithm>
#include <cstring>

namespace platform {

// The pointer goes into the textures vector, so it holds only until a texture is next made or
// destroyed.
const RendererRecord::Texture* RendererRecord::FindTexture(int id) const {
    for (const Texture& texture : textures)
        if (texture.id == id) return &texture;
    return nullptr;
}

RecordingRendererBackend::RecordingRendererBackend(std::shared_ptr<RendererRecord> record)
    : m_record(std::move(record)) {}

RecordingRendererBackend::~RecordingRendererBackend() { Destroy(); }

// The old renderer goes first, even when the new one then fails: a failed call leaves none.
bool RecordingRendererBackend::Create(HWND window) {
    Destroy();
    if (m_record->failCreate || !IsWindow(window)) return false;
    ++m_record->renderersCreated;
    m_hasRenderer = true;
    return true;
}

// The early return keeps a repeated call, such as the destructor's after an explicit one, from
// counting twice.
void RecordingRendererBackend::Destroy() {
    if (!m_hasRenderer) return;
    m_hasRenderer = false;
    ++m_record->renderersDestroyed;
    m_record->textures.clear();
}

int RecordingRendererBackend::CreateTexture(std::int32_t width, std::int32_t height, bool blended) {
    m_record->textureRequests.push_back({width, height});
    // 0 can stand for failure because ids start at 1.
    if (!m_hasRenderer || width <= 0 || height <= 0 || m_record->failingTextureSizes.contains({width, height}))
        return 0;
    RendererRecord::Texture texture;
    texture.id = m_nextId++;
    texture.width = width;
    texture.height = height;
    texture.blended = blended;
    texture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    m_record->textures.push_back(std::move(texture));
    return m_record->textures.back().id;
}

void RecordingRendererBackend::DestroyTexture(int texture) {
    auto& textures = m_record->textures;
    textures.erase(std::remove_if(textures.begin(), textures.end(),
                                  [texture](const RendererRecord::Texture& t) { return t.id == texture; }),
                   textures.end());
}

RendererRecord::Texture* RecordingRendererBackend::Find(int texture) {
    for (RendererRecord::Texture& t : m_record->textures)
        if (t.id == texture) return &t;
    return nullptr;
}

// A rectangle reaching outside the texture is refused, not clipped, and leaves no upload in the
// record.
bool RecordingRendererBackend::UpdateTexture(int texture, const WindowRect& rect, const std::uint32_t* pixels,
                                             std::int32_t pitch) {
    RendererRecord::Texture* t = Find(texture);
    if (!t || !pixels || rect.left < 0 || rect.top < 0 || rect.right > t->width || rect.bottom > t->height ||
        rect.left >= rect.right || rect.top >= rect.bottom)
        return false;
    m_record->uploads.push_back({texture, rect});
    // The source starts at the rectangle's corner, the target at the texture's: for {2,1,5,3} in a
    // texture 8 wide, row 1 writes 12 bytes at index 10 and row 2 reads one pitch further on, into
    // index 18.
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
        std::memcpy(&t->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(t->width) + rect.left],
                    reinterpret_cast<const std::uint8_t*>(pixels) + static_cast<std::size_t>(y - rect.top) * pitch,
                    static_cast<std::size_t>(rect.right - rect.left) * sizeof(std::uint32_t));
    return true;
}

void RecordingRendererBackend::SetScaleMode(int texture, TextureScale scale) {
    if (RendererRecord::Texture* t = Find(texture)) t->scale = scale;
}

bool RecordingRendererBackend::Clear(std::uint32_t) {
    if (!m_hasRenderer || m_record->failDrawing) return false;
    ++m_record->clears;
    return true;
}

bool RecordingRendererBackend::FillRect(const WindowRect& rect, std::uint32_t) {
    if (!m_hasRenderer || m_record->failDrawing) return false;
    m_record->fills.push_back(rect);
    return true;
}

bool RecordingRendererBackend::Draw(int texture, const TexturedQuad& quad) {
    RendererRecord::Texture* t = Find(texture);
    if (!m_hasRenderer || !t || m_record->failDrawing) return false;
    // The scale is copied, so a later SetScaleMode leaves this entry as it was drawn.
    m_record->draws.push_back({texture, quad, t->scale});
    m_record->drawClips.push_back(m_clip);
    return true;
}

bool RecordingRendererBackend::Clip(const WindowRect* rect) {
    if (!m_hasRenderer) return false;
    m_clip = rect ? *rect : WindowRect{};
    m_record->clips.push_back(m_clip);
    return true;
}

bool RecordingRendererBackend::ReadPixels(const WindowRect&, std::uint32_t*, std::int32_t) { return false; }

void RecordingRendererBackend::Present() {
    if (!m_hasRenderer) return;
    ++m_record->presents;
    m_record->drawsAtLastPresent = m_record->draws.size();
    m_record->presentedAreas.push_back({});
}

void RecordingRendererBackend::PresentArea(const WindowRect& area) {
    Present();
    // Present has just added the entry replaced here; without a renderer it added none, hence the
    // check.
    if (m_hasRenderer) m_record->presentedAreas.back() = area;
}

RendererResets RecordingRendererBackend::TakeResets() {
    const RendererResets resets = m_record->pendingResets;
    m_record->pendingResets = {};
    return resets;
}

std::shared_ptr<RendererRecord> UseRecordingRendererForTesting() {
    auto record = std::make_shared<RendererRecord>();
    // The factory holds the record too, so it lives on even if the test drops its own pointer.
    SetRendererBackendFactoryForTesting([record] { return std::make_unique<RecordingRendererBackend>(record); });
    SetUsableRenderDriverForTesting([] { return true; });
    return record;
}

// Backends already made keep their record and go on writing to it.
void ResetRendererForTesting() {
    SetRendererBackendFactoryForTesting(nullptr);
    SetUsableRenderDriverForTesting(nullptr);
}

}  // namespace platform
