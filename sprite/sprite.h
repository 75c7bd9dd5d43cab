// The base of every drawable object: a job with a requested draw state and
// two world draw states (this frame's and the previous frame's), which the
// root job's frame computes, compares and draws.
//
// The requested state is relative to the parent; the root job's change pass
// turns it into the world state once per frame (UpdateDrawState), combining
// the parent's world state by the inherit bits. The base draws nothing.
#pragma once

#include <cstdint>

#include "kernel/job.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite_draw_state.h"
#include "sprite/sprite_matrix.h"

struct IKBg;
struct IKDrawTarget;

class KLibSprite : public KLibJob {
public:
    // Bits of the inherit flags: which parent properties the world state
    // combines.
    static constexpr std::int32_t kInheritVisibility = 1;
    static constexpr std::int32_t kInheritPosition = 2;
    static constexpr std::int32_t kInheritOpacity = 4;
    static constexpr std::int32_t kInheritTransform = 8;
    static constexpr std::int32_t kInheritClip = 16;

    // Anchor mode bits; the lowest set bit of each axis wins, an axis without
    // one takes the explicit anchor's coordinate.
    static constexpr std::int32_t kAnchorLeft = 1;
    static constexpr std::int32_t kAnchorCentre = 2;
    static constexpr std::int32_t kAnchorRight = 4;
    static constexpr std::int32_t kAnchorTop = 16;
    static constexpr std::int32_t kAnchorMiddle = 32;
    static constexpr std::int32_t kAnchorBottom = 64;

    KLibSprite();
    ~KLibSprite() override;

    // A sprite runs no work of its own unless a subclass gives it some.
    void OnActivate() override;
    void Exec() override;
    void KillThread() override;

    // The requested state.
    virtual void SetVisible(bool visible);
    virtual bool IsVisible();
    virtual void SetPosition(const KLibVector3& position);
    virtual void SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t z);
    // Writable.
    virtual KLibVector3* GetPositionPtr();
    virtual void SetOffset(const KLibVector3& offset);
    // z becomes 0.
    virtual void SetOffsetXY(std::int32_t x, std::int32_t y);
    virtual KLibVector3* GetOffsetPtr();
    virtual void GetOffsetXY(std::int32_t& x, std::int32_t& y);
    virtual void SetSize(std::int32_t width, std::int32_t height);
    virtual void SetSizeFrom(const KLibSize& size);
    virtual void GetSize(std::int32_t& width, std::int32_t& height);
    KLibSize* GetSizePtr() override;
    virtual void SetOpacity(std::uint8_t opacity);
    virtual std::uint8_t GetOpacity();
    // Copies the matrix and enables the own transform; null disables it (the
    // stored matrix stays for the next call).
    virtual void SetMatrix(const KLibMatrix4x4* matrix);
    // Null while the own transform is disabled.
    virtual KLibMatrix4x4* GetMatrix();
    // Copies the rectangle (relative to the parent's origin) and enables the
    // clip; null disables it.
    virtual void SetClipRect(const KLibRect* clip);
    virtual KLibRect* GetClipRect();
    virtual void SetInheritFlags(std::int32_t flags);
    virtual std::int32_t GetInheritFlags();

    // Hit test of a point in screen pixels against the current world state:
    // the drawn box, or the transformed quad.
    bool HitTest(const KLibPoint& point) override;
    // The screen point relative to the sprite's origin (the box's top-left
    // corner is at -offset).
    virtual KLibVector3& ToLocal(KLibVector3& out, const KLibVector3& screenPoint);
    // The next frame reports the sprite as changed and redraws its area.
    virtual void Invalidate(const void* unused = nullptr);

    // The anchor: the point of the sprite's own box that owners place it by
    // and that the transform description pivots about.
    // An explicit anchor; the anchor mode becomes 0. 0.
    virtual HRESULT SetAnchor(const KLibVector3& anchor);
    virtual HRESULT SetAnchorF(float x, float y, float z);
    virtual HRESULT SetAnchorXYZ(std::int32_t x, std::int32_t y, std::int32_t z);
    virtual HRESULT SetAnchorMode(std::int32_t mode);
    // From the requested mode, size and explicit anchor.
    virtual const KLibVector3* GetAnchorPoint();
    // The explicit anchor, truncated.
    virtual HRESULT GetAnchorXYZ(std::int32_t& x, std::int32_t& y, std::int32_t& z);
    virtual HRESULT GetAnchorXY(std::int32_t& x, std::int32_t& y);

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
    void GetPositionXYZ(std::int32_t& x, std::int32_t& y, std::int32_t& z);

    // The transform description that owners set and Apply to this sprite.
    KLibSpriteMatrix& GetSpriteMatrix() { return m_matrix; }

protected:
    KLibSpriteMatrix m_matrix;
    // Which parent properties are combined into the world state; all by
    // default.
    std::int32_t m_inheritFlags = -1;
    KLibSpriteDrawState m_requested;
    KLibSpriteDrawState m_current;
    KLibSpriteDrawState m_previous;
    KLibVector3 m_anchorPoint;

private:
    // Position and transform of the current state (after the requested
    // visibility and opacity were taken).
    void ComposePlacement(const KLibSpriteDrawState* parent, std::int32_t flags);
    void ComposeQuad();
    void ComposeClip(const KLibSpriteDrawState* parent, std::int32_t flags);
    // Keeps the targets the two world states name alive while they do.
    void HoldStateTargets();
    void ReleaseStateTargets();

    IKDrawTarget* m_heldTargets[2] = {nullptr, nullptr};
};
