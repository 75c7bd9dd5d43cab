#include "sprite/sprite.h"

#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "kernel/numeric.h"

KLibSprite::KLibSprite() {
    m_requested.Reset();
    m_current.Reset();
    m_previous.Reset();
    m_current.computed = 1;
    m_previous.computed = 1;
    SetKind(kJobKindSprite);
}

KLibSprite::~KLibSprite() = default;

void KLibSprite::OnActivate() {}
void KLibSprite::Exec() {}
void KLibSprite::KillThread() {}

void KLibSprite::SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t z) {
    m_requested.position = KLibVector3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

void KLibSprite::SetSize(std::int32_t width, std::int32_t height) { m_requested.size = KLibSize{width, height}; }

void KLibSprite::SetSizeFrom(const KLibSize& size) { SetSize(size.width, size.height); }

void KLibSprite::GetPositionXY(std::int32_t& x, std::int32_t& y) {
    x = TruncToInt32(m_requested.position.x);
    y = TruncToInt32(m_requested.position.y);
}

void KLibSprite::GetSize(std::int32_t& width, std::int32_t& height) {
    width = m_requested.size.width;
    height = m_requested.size.height;
}

// The world-state composition and the hit test come with the sprite
// subsystem; until then no sprite reports a change or a hit.
bool KLibSprite::HitTest(const KLibPoint&) { return false; }

bool KLibSprite::UpdateDrawState(const KLibSpriteDrawState*, IKDrawTarget*) { return false; }

KLibSize* KLibSprite::GetSizePtr() { return &m_requested.size; }

void KLibSprite::PreDraw() {}

HRESULT KLibSprite::Draw(IKBg*, const KLibSpriteDrawState*, const KLibRect*) { return S_OK; }

void KLibSprite::PostDraw() {}

KLibSpriteDrawState* KLibSprite::GetDrawState() { return &m_current; }

KLibSpriteDrawState* KLibSprite::GetPrevDrawState() { return &m_previous; }

void KLibSprite::InvalidateDrawArea(bool reset) {
    if (!m_current.visible || !IsActive()) return;
    if (m_current.target) {
        if (IKMultiRects* dirty = m_current.target->GetDirtyRects()) dirty->AddDrawState(&m_current);
    }
    if (reset) {
        KLibSpriteDrawState fresh;
        fresh.Reset();
        m_previous = fresh;
        m_current = fresh;
    }
}
