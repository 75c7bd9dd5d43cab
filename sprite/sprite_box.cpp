/*
 * Fills a sprite's area with one colour, as an upright box or, under a transform, as the
 * quadrilateral its corners form. The setters touch only the requested values; UpdateDrawState
 * latches them along with the base class's world state, and Draw reads the latched pair. A new
 * colour or mode therefore shows only after the next UpdateDrawState.
 */
#include "sprite/sprite_box.h"


#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/numeric.h"
#include "kernel/service_ids.h"

namespace {

enum Corner { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

// The quad of a transform that only moves or scales: an upright rectangle
// whose corners are in their places.
bool IsUprightRectangle(const KLibVector3* quad) {
    // The comparisons are exact. A mirrored box fails one of the last two and goes to the quad
    // fill, while zero width or height still passes.
    const KLibVector3& tl = quad[kTopLeft];
    const KLibVector3& tr = quad[kTopRight];
    const KLibVector3& bl = quad[kBottomLeft];
    const KLibVector3& br = quad[kBottomRight];
    return tl.x == bl.x && tl.y == tr.y && tr.x == br.x && bl.y == br.y && tr.x >= tl.x && bl.y >= tl.y;
}

}  // namespace

KLibSpriteBox::KLibSpriteBox() { SetKind(kJobKindSprite | kJobKindDraws); }

KLibSpriteBox::~KLibSpriteBox() = default;

void KLibSpriteBox::OnActivate() {}
void KLibSpriteBox::Exec() {}
void KLibSpriteBox::KillThread() {}
void KLibSpriteBox::ThreadMain() {}
void KLibSpriteBox::PreDraw() {}

HRESULT KLibSpriteBox::SetColor(std::uint32_t argb) {
    m_requestedColour = argb;
    return S_OK;
}

HRESULT KLibSpriteBox::GetColor(std::uint32_t& argb) {
    argb = m_requestedColour;
    return S_OK;
}

HRESULT KLibSpriteBox::SetBlendMode(std::int32_t mode) {
    m_requestedMode = mode;
    return S_OK;
}

std::int32_t KLibSpriteBox::GetBlendMode() { return m_requestedMode; }

bool KLibSpriteBox::UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) {
    const std::int32_t lastMode = m_currentMode;
    const std::uint32_t lastColour = m_currentColour;
    m_currentMode = m_requestedMode;
    m_currentColour = m_requestedColour;
    // Kept out of the || below so that the world state is computed even when the colour or mode
    // has already changed.
    const bool changed = KLibSprite::UpdateDrawState(parent, target);
    return changed || m_currentMode != lastMode || m_currentColour != lastColour;
}

HRESULT KLibSpriteBox::Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) {
    if (!surface || !state || !rect) return E_FAIL;
    KLibRect limit = *rect;
    // Nothing left after clipping counts as success. The caller's rectangle stays as it was, since
    // limit is a copy.
    if (state->clipEnabled && !RectIntersect(limit, limit, state->clip)) return S_OK;
    // The fills take 0x00RRGGBB and the opacity apart.
    const std::uint32_t colour = m_currentColour & 0x00FFFFFFu;
    // Opacity 128 with colour alpha 0x80 gives (128 + 1) * 128 >> 8 = 64.
    const std::uint8_t opacity = MulOpacity(state->opacity, m_currentColour >> 24);
    if (!state->transformEnabled) {
        const std::int32_t left = TruncToInt32(state->position.x - state->offset.x);
        const std::int32_t top = TruncToInt32(state->position.y - state->offset.y);
        // The size is added after truncation, so a fractional position doesn't alter it:
        // position.x 100.5, offset.x 20 and width 50 give 80 to 130.
        const KLibRect box{left, top, AddClampedInt32(left, state->size.width), AddClampedInt32(top, state->size.height)};
        return surface->ColorBlt(colour, opacity, &box, &limit, m_currentMode);
    }
    const KLibVector3* quad = state->quad;
    if (IsUprightRectangle(quad)) {
        const KLibRect box{TruncToInt32(quad[kTopLeft].x), TruncToInt32(quad[kTopLeft].y),
                           TruncToInt32(quad[kBottomRight].x), TruncToInt32(quad[kBottomRight].y)};
        return surface->ColorBlt(colour, opacity, &box, &limit, m_currentMode);
    }
    KLibPoint corners[4];
    // The corners keep the quad's order, which runs row by row and not round the edge.
    for (int i = 0; i < 4; ++i) corners[i] = KLibPoint{TruncToInt32(quad[i].x), TruncToInt32(quad[i].y)};
    return surface->ColorQuadBlt(corners, colour, opacity, &limit, m_currentMode);
}

HRESULT CreateSpriteBox(ref_ptr<KLibSpriteBox>& out) {
    out.Reset();
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return E_FAIL;
    if (FAILED(mng->CreateInstance(CLSID_KLibSpriteBox, out.GetOutAddress())) || !out) {
        out.Reset();
        return E_FAIL;
    }
    return S_OK;
}
