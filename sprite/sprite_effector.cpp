#include "sprite/sprite_effector.h"

#include "device/draw_target.h"
#include "device/multi_rects.h"

KLibSpriteEffector::KLibSpriteEffector() = default;

KLibSpriteEffector::~KLibSpriteEffector() = default;

std::uint32_t KLibSpriteEffector::GetKind() {
    const bool drawBelowOnce = m_drawBelowOnce != 0;
    m_drawBelowOnce = 0;
    if (!m_enabled) return kJobKindSprite;
    std::uint32_t kind = kJobKindGroupSprite | kJobKindSprite;
    if (m_exclusive && !drawBelowOnce) kind |= kJobKindFreezeBelow;
    return kind;
}

IKDrawTarget* KLibSpriteEffector::GetDrawTarget() { return m_ownTarget.Get(); }

void KLibSpriteEffector::SetOuterTarget(IKDrawTarget* target) { m_outerTarget.ResetCom(target); }

IKDrawTarget* KLibSpriteEffector::GetOuterTarget() { return m_outerTarget.Get(); }

// The effect's plug-in decides what the group's dirty set takes over from
// below and keeps after drawing; without one there is nothing to do.
void KLibSpriteEffector::MergeOuterDirty(IKMultiRects*) {}

void KLibSpriteEffector::EndLayer() {}
