// The base of every drawable object: a job with a requested draw state and
// two world draw states (this frame's and the previous frame's), which the
// root job's frame computes, compares and draws.
#pragma once

#include <cstdint>

#include "kernel/job.h"
#include "platform/wintypes.h"
#include "sprite/sprite_draw_state.h"

struct IKBg;
struct IKDrawTarget;

class KLibSprite : public KLibJob {
public:
    KLibSprite();
    ~KLibSprite() override;

    // A sprite runs no work of its own unless a subclass gives it some.
    void OnActivate() override;
    void Exec() override;
    void KillThread() override;

    // The requested state.
    virtual void SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t z);
    virtual void SetSize(std::int32_t width, std::int32_t height);
    virtual void SetSizeFrom(const KLibSize& size);
    virtual void GetSize(std::int32_t& width, std::int32_t& height);

    // Hit test of a point in screen pixels against the current world state.
    bool HitTest(const KLibPoint& point) override;
    // The requested size record.
    KLibSize* GetSizePtr() override;
    // Once per frame before the draw calls.
    void PreDraw() override;
    // Draws the sprite, as the world state describes it, into the surface,
    // touching only pixels inside the rectangle.
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override;
    // Once per frame after the draw calls.
    void PostDraw() override;
    // Computes the current world state from the requested one and the
    // parent's world state (or null); true when it differs from the previous.
    bool UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) override;
    KLibSpriteDrawState* GetDrawState() override;
    KLibSpriteDrawState* GetPrevDrawState() override;
    // Marks the area last drawn dirty on its target; with reset, both world
    // states go back to the defaults. Called when the sprite leaves the tree
    // (reset) or is moved away (no reset).
    void InvalidateDrawArea(bool reset) override;

    // The requested position truncated toward zero.
    void GetPositionXY(std::int32_t& x, std::int32_t& y);

protected:
    // Which parent properties are combined into the world state; all by
    // default.
    std::int32_t m_inheritFlags = -1;
    KLibSpriteDrawState m_requested;
    KLibSpriteDrawState m_current;
    KLibSpriteDrawState m_previous;
    KLibVector3 m_anchorPoint;
};
