// A box sprite: its box filled with one colour, or, under a transform, the
// filled quadrilateral the box becomes (dimming panels, coloured bars).
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sprite/sprite.h"

class KLibSpriteBox : public KLibSprite {
public:
    KLibSpriteBox();
    ~KLibSpriteBox() override;

    void OnActivate() override;
    void Exec() override;
    void KillThread() override;
    void ThreadMain() override;
    void PreDraw() override;
    // Fills the world state's box or quad, limited to the rectangle and the
    // state's clip.
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override;
    // The requested colour and mode take effect here; a change of either
    // alone counts as a change of the box.
    bool UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) override;

    // 0xAARRGGBB; 0xFFFFFFFF (opaque white) at construction. 0.
    virtual HRESULT SetColor(std::uint32_t argb);
    virtual HRESULT GetColor(std::uint32_t& argb);
    // The picture fills' mode (0 blend, 1 add, 2). 0.
    virtual HRESULT SetBlendMode(std::int32_t mode);
    virtual std::int32_t GetBlendMode();

protected:
    std::int32_t m_currentMode = 0;
    std::uint32_t m_currentColour = 0xFFFFFFFFu;
    std::int32_t m_requestedMode = 0;
    std::uint32_t m_requestedColour = 0xFFFFFFFFu;
};

// A new box sprite made through the interface manager by its class; `out`
// is empty and the result E_FAIL when none can be made.
HRESULT CreateSpriteBox(ref_ptr<KLibSpriteBox>& out);
