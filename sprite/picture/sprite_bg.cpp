/*
 * Implements a sprite that shows a rectangle of a picture. The setters store a requested picture
 * through TakePicture and choose a rectangle, which ends in SetSourceRect, where the sprite also
 * takes its size. UpdateDrawState copies the requested picture, rectangle and mode to the drawn
 * ones, and Draw and PaintsOver read only those, so it has to run before a change becomes visible.
 * Draw then picks a scaled blit for an upright box or hands a transformed sprite to DrawQuad.
 * Source rectangles are cut to the picture at drawing time, not when they are set.
 */
#include "sprite/picture/sprite_bg.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/cdb_node.h"
#include "image/klib_bg.h"
#include "kernel/interface_mng.h"
#include "kernel/kept_blocks.h"
#include "kernel/numeric.h"
#include "kernel/service_ids.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/source_cut.h"

namespace {

// The difference is taken in 64 bits because it can exceed 32: from -2147483648 to 2147483647 is
// 4294967295, which is clamped to 2147483647. A reversed pair gives a negative span.
std::int32_t SaturatedSpan(std::int32_t from, std::int32_t to) {
    const std::int64_t span = static_cast<std::int64_t>(to) - from;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(span, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

bool SameRect(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The quad is an axis-aligned rectangle the right way round.
bool IsAxisAligned(const KLibVector3* q) {
    // The corners run top-left, top-right, bottom-left, bottom-right. The last two tests turn away
    // mirrored quads, which a plain box blit could not show mirrored.
    return q[0].x == q[2].x && q[0].y == q[1].y && q[1].x == q[3].x && q[2].y == q[3].y && q[1].x >= q[0].x &&
           q[2].y >= q[0].y;
}

bool IsParallelogram(const KLibVector3* q) { return std::fabs((q[3].x - q[2].x) - (q[1].x - q[0].x)) < 1.0f; }

// A scaled blit of the picture's rectangle into the box at (x, y) of the size.
void BltBox(IKBg& surface, IKBg& picture, const KLibRect& source, std::int32_t x, std::int32_t y,
            const KLibSize& size, std::uint8_t opacity, const KLibRect& clip, std::int32_t mode) {
    SourceCut cut;
    if (!CutToPicture(source, *picture.GetExtent(), cut)) return;
    if (cut.IsWhole()) {
        surface.Blt(&picture, x, y, opacity, &source, &size, &clip, mode);
        return;
    }
    const KLibRect box = CutBox(cut, x, y, size.width, size.height);
    const KLibSize boxSize{SaturatedSpan(box.left, box.right), SaturatedSpan(box.top, box.bottom)};
    // A thin remainder can round to no width or height at all, and then there is nothing to blit.
    if (boxSize.width <= 0 || boxSize.height <= 0) return;
    surface.Blt(&picture, box.left, box.top, opacity, &cut.source, &boxSize, &clip, mode);
}

using KeptSpriteBgBlocks = KLibKeptBlocks<sizeof(KLibSpriteBg), KLibSpriteBg::kMostKeptBlocks>;

}  // namespace

void* KLibSpriteBg::operator new(std::size_t size) {
    // Kept blocks have exactly the size of this class, so a derived class of another size goes
    // straight to the allocator, as it does when Take has no block to give.
    if (size == sizeof(KLibSpriteBg)) {
        if (void* block = KeptSpriteBgBlocks::Take()) return block;
    }
    return ::operator new(size);
}

void* KLibSpriteBg::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size == sizeof(KLibSpriteBg)) {
        if (void* block = KeptSpriteBgBlocks::Take()) return block;
    }
    return ::operator new(size, std::nothrow);
}

void KLibSpriteBg::operator delete(void* block, std::size_t size) noexcept {
    if (!block) return;
    // The size test mirrors the one in operator new: a block of another size must never enter the
    // kept ones, since Take would hand it out as a full one. When Keep declines, the block is
    // freed normally.
    if (size == sizeof(KLibSpriteBg) && KeptSpriteBgBlocks::Keep(block)) return;
    ::operator delete(block);
}

// Only when a constructor threw: the block goes back to the allocator.
void KLibSpriteBg::operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

std::size_t KLibSpriteBg::KeptBlocksForTesting() { return KeptSpriteBgBlocks::Count(); }

HRESULT CreateSpriteBg(ref_ptr<KLibSpriteBg>& out) {
    out.Reset();
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return E_FAIL;
    // A call that reports success but delivers no object counts as a failure too, so callers that
    // get S_OK can use the sprite at once.
    if (FAILED(mng->CreateInstance(CLSID_KLibSpriteBg, out.GetOutAddress())) || !out) {
        out.Reset();
        return E_FAIL;
    }
    return S_OK;
}

KLibSpriteBg::KLibSpriteBg() { SetKind(kJobKindSprite | kJobKindDraws); }

KLibSpriteBg::~KLibSpriteBg() {
    m_info.Reset();
    m_picture.Reset();
    m_drawnPicture.Reset();
    m_image.Reset();
}

void KLibSpriteBg::OnActivate() {}
void KLibSpriteBg::Exec() {}
void KLibSpriteBg::KillThread() {}
void KLibSpriteBg::ThreadMain() {}
bool KLibSpriteBg::HitTest(const KLibPoint& point) { return KLibSprite::HitTest(point); }
void KLibSpriteBg::PreDraw() {}
void KLibSpriteBg::PostDraw() { KLibSprite::PostDraw(); }

// The info tree belongs to one picture and is dropped when a different one arrives. Emptying the
// picture leaves the cache alone, but the next picture then differs from the empty reference and
// clears it before it can be read.
bool KLibSpriteBg::TakePicture(IKBg* picture) {
    if (!picture) {
        m_picture.Reset();
        m_image.Reset();
        return false;
    }
    if (m_picture.Get() != picture) {
        m_picture.ResetCom(picture);
        m_info.Reset();
    }
    return true;
}

IKCDBNode* KLibSpriteBg::InfoNode() {
    // The tree is fetched on first use and then reused; while there is none, each call asks the
    // picture again.
    if (!m_info && m_picture) m_info.ResetCom(m_picture->GetInfoNode());
    return m_info.Get();
}

HRESULT KLibSpriteBg::SetBgLayer(IKBg* picture, const char* layer, std::int32_t index) {
    if (!TakePicture(picture)) return S_OK;
    return SetLayer(layer, index);
}

HRESULT KLibSpriteBg::SetBgPattern(IKBg* picture, std::int32_t cell) {
    if (!TakePicture(picture)) return S_OK;
    return SetPattern(cell);
}

HRESULT KLibSpriteBg::SetBg(IKBg* picture) {
    if (!TakePicture(picture)) return S_OK;
    return SetPattern(0);
}

// With a null picture this returns E_FAIL, unlike the other setters that take a picture, because
// SetSourceRect runs regardless and finds none.
HRESULT KLibSpriteBg::SetBgRect(IKBg* picture, const KLibRect* rect) {
    SetBg(picture);
    return SetSourceRect(rect);
}

HRESULT KLibSpriteBg::GetBg(IKBg** picture, KLibRect* source) {
    if (!m_picture || !picture) return E_FAIL;
    m_picture.CopyTo(picture);
    if (source) *source = m_rect;
    return S_OK;
}

HRESULT KLibSpriteBg::SetLayer(const char* name, std::int32_t index) {
    if (IKCDBNode* info = InfoNode()) {
        if (IKCDBNode* layer = info->FindNode(LayerNodePath(name, index).c_str())) {
            IKCDBDataLongArray* values = layer->GetOrCreateLongArray("rect");
            const KLibRect rect{values->Get(0), values->Get(1), values->Get(2), values->Get(3)};
            return SetSourceRect(&rect);
        }
    }
    // An empty rectangle gives the sprite zero size, and CutToPicture refuses it at drawing time,
    // so an unknown layer shows nothing instead of the previous one.
    const KLibRect nothing{0, 0, 0, 0};
    return SetSourceRect(&nothing);
}

HRESULT KLibSpriteBg::SetPattern(std::int32_t cell) {
    if (IKCDBNode* info = InfoNode()) {
        const std::int32_t width = info->GetOrCreateLong("PgxInfo/width")->Get();
        const std::int32_t height = info->GetOrCreateLong("PgxInfo/height")->Get();
        const std::int32_t num = info->GetOrCreateLong("PgxInfo/num")->Get();
        if (num > 1) {
            // Only the upper end is clamped: with 4 cells, cell 9 becomes 3, while a negative cell
            // is passed on as it is.
            const KLibRect rect = PatternCellRect(width, height, std::min(cell, num - 1));
            return SetSourceRect(&rect);
        }
    }
    return SetSourceRect(nullptr);
}

HRESULT KLibSpriteBg::SetSourceRect(const KLibRect* rect) {
    if (!m_picture) return E_FAIL;
    m_rect = rect ? *rect : *m_picture->GetRect();
    // The sprite's size follows the requested rectangle even where that reaches outside the
    // picture; the drawing code relies on this to place the inner part correctly.
    SetSize(SaturatedSpan(m_rect.left, m_rect.right), SaturatedSpan(m_rect.top, m_rect.bottom));
    return S_OK;
}

HRESULT KLibSpriteBg::GetSourceRect(KLibRect* out) {
    if (!m_picture || !out) return E_FAIL;
    *out = m_rect;
    return S_OK;
}

HRESULT KLibSpriteBg::SetImage(IKImage* image) {
    m_image.ResetCom(image);
    return S_OK;
}

IKImage* KLibSpriteBg::GetImage() { return m_image.Get(); }

HRESULT KLibSpriteBg::SetBltMode(std::int32_t mode) {
    m_mode = mode;
    return S_OK;
}

std::int32_t KLibSpriteBg::GetBltMode() { return m_mode; }

HRESULT KLibSpriteBg::SetHitFlag(bool flag) {
    m_hitFlag = flag;
    return S_OK;
}

bool KLibSpriteBg::GetHitFlag() { return m_hitFlag; }

bool KLibSpriteBg::UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) {
    // Holding a reference keeps the previous picture alive until the comparison below, so a new
    // picture cannot appear at the same address and pass for the old one.
    const ref_ptr<IKBg> lastPicture = m_drawnPicture;
    const KLibRect lastRect = m_drawnRect;
    const std::int32_t lastMode = m_drawnMode;
    m_drawnPicture = m_picture;
    m_drawnRect = m_rect;
    m_drawnMode = m_mode;
    if (m_image) {
        // Held for the call: the source may detach itself.
        const ref_ptr<IKImage> image = m_image;
        // The source changes the requested members, which were already copied above, so its
        // changes wait for the next update.
        image->Update(this);
    }
    // Returning early loses nothing, as the drawn members are already up to date. The base call
    // must still come first, because it has to run whether or not the picture changed.
    if (KLibSprite::UpdateDrawState(parent, target)) return true;
    if (m_drawnMode != lastMode || m_drawnPicture.Get() != lastPicture.Get()) return true;
    return m_drawnPicture && !SameRect(m_drawnRect, lastRect);
}

HRESULT KLibSpriteBg::Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) {
    const ref_ptr<IKBg> picture = m_drawnPicture;
    if (!picture || !surface || !state) return S_OK;
    KLibRect clip = rect ? *rect : *surface->GetRect();
    // The world clip narrows the dirty rectangle in place; when they do not meet, there is nothing
    // to draw.
    if (state->clipEnabled && !RectIntersect(clip, state->clip, clip)) return S_OK;
    if (!state->transformEnabled) {
        const std::int32_t x = TruncToInt32(state->position.x - state->offset.x);
        const std::int32_t y = TruncToInt32(state->position.y - state->offset.y);
        BltBox(*surface, *picture, m_drawnRect, x, y, state->size, state->opacity, clip, m_drawnMode);
        return S_OK;
    }
    DrawQuad(*surface, *picture, *state, clip);
    return S_OK;
}

// Answers true only when every pixel of the rectangle on the surface is sure to be overwritten, so
// any doubt gives false. The tests follow the blit in Draw, and a change to how Draw places or
// scales the picture has to be matched here.
bool KLibSpriteBg::PaintsOver(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect& rect) {
    IKBg* picture = m_drawnPicture.Get();
    // The cast also yields null for a null surface, so the surface can be dereferenced further
    // down.
    if (!picture || !state || !state->visible || !dynamic_cast<KLibBg*>(surface)) return false;
    if (state->transformEnabled || state->opacity != 255 || m_drawnMode != kBltNormal || picture->HasAlpha() ||
        !picture->GetPixels())
        return false;
    SourceCut cut;
    // A cut source would leave part of the sprite's box unpainted.
    if (!CutToPicture(m_drawnRect, *picture->GetExtent(), cut) || !cut.IsWhole()) return false;
    const std::int64_t width = std::int64_t{m_drawnRect.right} - m_drawnRect.left;
    const std::int64_t height = std::int64_t{m_drawnRect.bottom} - m_drawnRect.top;
    if (state->size.width != width || state->size.height != height) return false;
    // What the blit writes: the box at the position, inside the clips.
    KLibRect area;
    if (!RectIntersect(area, rect, *surface->GetRect())) return false;
    const KLibRect& c = state->clip;
    if (state->clipEnabled && (area.left < c.left || area.top < c.top || area.right > c.right || area.bottom > c.bottom))
        return false;
    // The position is computed exactly as in Draw but held in 64 bits, so that adding the width or
    // height cannot overflow.
    const std::int64_t x = TruncToInt32(state->position.x - state->offset.x);
    const std::int64_t y = TruncToInt32(state->position.y - state->offset.y);
    // A sprite at x = 10 and 100 wide writes columns 10 to 110: an area from 20 to 110 is covered,
    // one from 20 to 111 is not.
    return area.left >= x && area.top >= y && area.right <= x + width && area.bottom <= y + height;
}

// Tries the simplest blit first: a box for an upright quad, then a parallelogram, then the general
// quad. The box goes through BltBox, which does its own cut; the other two share the cut made
// here.
void KLibSpriteBg::DrawQuad(IKBg& surface, IKBg& picture, const KLibSpriteDrawState& state, const KLibRect& clip) {
    const KLibVector3* q = state.quad;
    if (IsAxisAligned(q)) {
        const std::int32_t x = TruncToInt32(q[0].x);
        const std::int32_t y = TruncToInt32(q[0].y);
        // Both corners are truncated before subtracting, so quads that share an edge meet on the
        // same pixel. From 10.6 to 20.4 the box runs 10 to 20, 10 wide, where truncating the
        // difference of 9.8 would give 9.
        const KLibSize size{SaturatedSpan(x, TruncToInt32(q[3].x)), SaturatedSpan(y, TruncToInt32(q[3].y))};
        BltBox(surface, picture, m_drawnRect, x, y, size, state.opacity, clip, m_drawnMode);
        return;
    }
    SourceCut cut;
    if (!CutToPicture(m_drawnRect, *picture.GetExtent(), cut)) return;
    if (IsParallelogram(q)) {
        // The fourth corner follows from the other three.
        const QuadCorners corners{{q[0].x, q[1].x, q[2].x, q[1].x + q[2].x - q[0].x},
                                  {q[0].y, q[1].y, q[2].y, q[1].y + q[2].y - q[0].y}};
        KLibPoint points[4];
        CutQuad(cut, corners, points);
        surface.ParallelogramBlt(&picture, &cut.source, points, state.opacity, &clip, m_drawnMode);
        return;
    }
    const QuadCorners corners{{q[0].x, q[1].x, q[2].x, q[3].x}, {q[0].y, q[1].y, q[2].y, q[3].y}};
    KLibPoint points[4];
    CutQuad(cut, corners, points);
    const KLibRect& s = cut.source;
    // Source corners are listed in the same order as the destination points, since the two arrays
    // are paired by index. They come from the cut rectangle because the points were cut in the
    // same proportion.
    const KLibPoint sourcePoints[4] = {{s.left, s.top}, {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom}};
    surface.QuadBlt(&picture, sourcePoints, points, state.opacity, &clip, false, m_drawnMode);
}
