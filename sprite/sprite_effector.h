// A group sprite: while its effect runs it opens a render group with an
// off-screen draw target of its own, into which it and the sprites walked
// after it are drawn.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sprite/sprite.h"

struct IKDrawTarget;
struct IKMultiRects;

class KLibSpriteEffector : public KLibSprite {
public:
    KLibSpriteEffector();
    ~KLibSpriteEffector() override;

    // 1 (a plain sprite) while the effect is not running.
    std::uint32_t GetKind() override;

    // The off-screen target of its group.
    IKDrawTarget* GetDrawTarget() override;
    // The target of the group the effector itself is filed into; null lets
    // go of it.
    void SetOuterTarget(IKDrawTarget* target) override;
    virtual IKDrawTarget* GetOuterTarget();
    // Before the group's sprites are updated: the changes of the group below,
    // or null when that group is frozen.
    void MergeOuterDirty(IKMultiRects* outerChanges) override;
    // After the group was drawn.
    void EndLayer() override;

protected:
    ref_ptr<IKDrawTarget> m_ownTarget;
    ref_ptr<IKDrawTarget> m_outerTarget;
    std::uint32_t m_frameCounter = 0;
    std::uint8_t m_enabled = 0;
    std::uint8_t m_exclusive = 0;
    std::uint8_t m_drawBelowOnce = 0;
};
