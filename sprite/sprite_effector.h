// An effector sprite: while its effect is enabled it opens a drawing layer
// with an off-screen draw target of its own, into which it and every sprite
// walked after it are drawn; its plug-in fills that target each frame
// (the default one copies the layer below) and the last layer's target is
// what the display presents.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sprite/effector_plugin.h"
#include "sprite/sprite.h"

struct IKDrawTarget;
struct IKMultiRects;

class KLibSpriteEffector : public KLibSprite {
public:
    KLibSpriteEffector();
    ~KLibSpriteEffector() override;

    // Computed each time: 1 (a plain sprite) while disabled; enabled, a layer
    // opener, drawn when the plug-in says so, hiding the earlier layers when
    // exclusive. Reading it consumes the draw-below-once flag.
    std::uint32_t GetKind() override;
    // Ignored: the kind is always computed.
    HRESULT SetKind(std::uint32_t kind) override;

    // Makes the own target (sized to the root job's frame) when there is
    // none, then begins the plug-in.
    void OnActivate() override;
    // The plug-in's per-frame update; the effect ends (the effector detaches
    // itself) when it answers false.
    void Exec() override;
    // Ends the plug-in.
    void KillThread() override;

    void PreDraw() override;
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override;
    void PostDraw() override;
    // Computes nothing: the effector presents its layer state.
    bool UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) override;
    KLibSpriteDrawState* GetDrawState() override;
    KLibSpriteDrawState* GetPrevDrawState() override;

    // Holds the target (null lets go) and describes it in the layer state.
    virtual HRESULT SetDrawTarget(IKDrawTarget* target);
    // The off-screen target of its layer (borrowed).
    IKDrawTarget* GetDrawTarget() override;
    virtual HRESULT SetEnable(bool enable);
    virtual bool IsEnable();
    // Switching it on also draws the earlier layers once more.
    virtual HRESULT SetExclusive(bool exclusive);
    // The earlier layers are drawn in the next frame in spite of exclusive.
    virtual HRESULT DrawBelowOnce();
    virtual bool IsExclusive();
    // The target of the layer the effector itself is filed into; null lets
    // go of it.
    void SetOuterTarget(IKDrawTarget* target) override;
    virtual IKDrawTarget* GetOuterTarget();
    // Null: the effect does nothing.
    virtual HRESULT SetPlugin(IKEffectorPlugin* plugin);
    virtual IKEffectorPlugin* GetPlugin();
    // Still in the tree: the effector detaches itself when its effect ends.
    virtual bool IsRunning();
    // Before the layer's sprites are updated: the changes of the layer below,
    // or null when that layer is not drawn.
    void MergeOuterDirty(IKMultiRects* outerChanges) override;
    // After the layer was drawn.
    void EndLayer() override;

    // The number of post-draw calls since the effect began.
    std::uint32_t GetFrameCounter() const { return m_frameCounter; }

protected:
    ref_ptr<IKDrawTarget> m_ownTarget;
    ref_ptr<IKDrawTarget> m_outerTarget;
    std::uint32_t m_frameCounter = 0;
    std::uint8_t m_enabled = 0;
    std::uint8_t m_exclusive = 0;
    std::uint8_t m_drawBelowOnce = 0;
    // What the effector presents as its own draw state: its own target at
    // (0, 0) with the surface's size, visible and opaque.
    KLibSpriteDrawState m_layerState;
    ref_ptr<IKEffectorPlugin> m_plugin;

private:
    IKMultiRects* OwnDirtySet();
    IKBg* OwnSurface();
    IKBg* OuterSurface();
};
