#include "device/display/klib_draw_target_2d.h"

#include "device/display/klib_multi_rects.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

namespace {

ref_ptr<IKBg> MakePicture() {
    ref_ptr<IKBg> picture;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture) return {};
    return picture;
}

}  // namespace

// The dirty set is this library's own class and lives as long as the
// target: made directly, it cannot be missing.
KLibDrawTarget2D::KLibDrawTarget2D() : m_dirty(ref_ptr<KLibMultiRects>::New()) {}

KLibDrawTarget2D::~KLibDrawTarget2D() = default;

std::int32_t KLibDrawTarget2D::GetType() { return kType; }

HRESULT KLibDrawTarget2D::SetSize(const KLibSize* size) {
    if (!size) return E_FAIL;
    m_size = *size;
    // Set again at the size it has, the surface keeps its block and is only
    // cleared: no new frame-sized block to fault in.
    const KLibSize* extent = m_surface && m_surface->GetPixels() ? m_surface->GetExtent() : nullptr;
    const bool sameSize = extent && extent->width == m_size.width && extent->height == m_size.height;
    if (!sameSize) {
        m_surface.Reset();
        m_surface = MakePicture();
    }
    KLibRect frame;
    if (m_surface) {
        // A size the picture cannot take leaves it empty (and the grid with
        // no cells).
        m_surface->Create(m_size.width, m_size.height, false, true);
        frame = *m_surface->GetRect();
    }
    m_dirty->SetupGrid(&frame, &kCellSize);
    return S_OK;
}

const KLibSize* KLibDrawTarget2D::GetSize() { return &m_size; }

HRESULT KLibDrawTarget2D::SetClearColor(std::uint32_t argb) {
    m_clearColour = argb;
    return S_OK;
}

HRESULT KLibDrawTarget2D::Clear(const KLibRect* rect) {
    const std::uint8_t alpha = static_cast<std::uint8_t>(m_clearColour >> 24);
    if (alpha == 0) return S_OK;
    if (!m_surface) return E_FAIL;
    return m_surface->ColorBlt(m_clearColour & 0x00FFFFFFu, alpha, rect, nullptr, 0);
}

IKMultiRects* KLibDrawTarget2D::GetDirtyRects() { return m_dirty.Get(); }

IKBg* KLibDrawTarget2D::GetSurface() { return m_surface.Get(); }
