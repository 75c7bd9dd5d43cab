#include "director/layer/sc_layer.h"

#include "kernel/logical_screen.h"
#include "sprite/sprite_matrix.h"

KLibScLayer::KLibScLayer() {
    // Walked and updated, never filed for drawing: only its picture draws.
    SetKind(kJobKindSprite);
}

KLibScLayer::~KLibScLayer() = default;

HRESULT KLibScLayer::SetPicture(KLibSprite* picture, std::int32_t /*changeTimeMs*/) {
    FinishChange();
    if (picture == m_picture.Get()) return S_OK;
    if (m_picture) m_picture->Detach();
    m_picture.ResetCom(picture);
    if (m_picture) AddChild(m_picture.Get(), 0);
    return S_OK;
}

HRESULT KLibScLayer::FinishChange() { return S_OK; }

bool KLibScLayer::IsChanging() { return false; }

HRESULT KLibScLayer::SetPlacement(const PlaneInfo* placement) {
    if (!placement) return S_OK;
    m_placement = *placement;
    ApplyPlacement();
    return S_OK;
}

void KLibScLayer::ApplyPlacement() {
    if (!m_picture) return;
    const std::int32_t screenHeight = GetLogicalScreenSize().height;
    const KLibSize* size = m_picture->GetSizePtr();
    const std::int32_t pictureHeight = size ? size->height : 0;
    m_picture->SetPositionXYZ(m_placement.x, m_placement.y + screenHeight - pictureHeight, 0);
    m_picture->SetOpacity(static_cast<std::uint8_t>(m_placement.alpha & 0xFF));
    if (m_placement.zoomX == kPlaneZoomOne && m_placement.zoomY == kPlaneZoomOne) return;
    KLibSpriteMatrix scale;
    scale.SetScale(static_cast<float>(m_placement.zoomX) / kPlaneZoomOne,
                   static_cast<float>(m_placement.zoomY) / kPlaneZoomOne);
    scale.Apply(m_picture.Get());
}
