/*
 * Keeps a sprite's drawing state in three copies: the requested one that the setters write, the
 * current one composed with the parent, and the one before it. UpdateDrawState moves current to
 * previous, rebuilds current from the request through ComposePlacement, ComposeQuad and
 * ComposeClip in that order, and reports whether anything differs. It reads the parent's composed
 * state, so a parent has to be updated before its children. HitTest, ToLocal and
 * InvalidateDrawArea work on the current state and therefore see a setter's change after the next
 * update. References are held on the draw targets that the current and previous states name.
 */
#include "sprite/sprite.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "kernel/numeric.h"

namespace {

KLibRect Moved(const KLibRect& rect, std::int32_t dx, std::int32_t dy) {
    return KLibRect{AddClampedInt32(rect.left, dx), AddClampedInt32(rect.top, dy), AddClampedInt32(rect.right, dx),
                    AddClampedInt32(rect.bottom, dy)};
}

// Right and bottom edges are outside: (0, 0, 10, 10) holds (9, 9) but not (10, 10). Two rectangles
// sharing an edge never both claim a point, and an empty one holds none.
bool Contains(const KLibRect& rect, const KLibPoint& point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

// The edge value of the point against the edge from a to b; its sign says on
// which side of the edge the point lies (0 on the edge itself).
float EdgeValue(const KLibVector3& a, const KLibVector3& b, float x, float y) {
    // For the edge from (0, 0) to (10, 0), the point (5, 3) gives 15 + 15 = 30 and the point (5,
    // -3) gives -15 - 15 = -30.
    return (y - b.y) * (x - a.x) - (y - a.y) * (x - b.x);
}

// to <- from. The transform and the quad count only while the transform is
// on, so without one they are left out: the frame copies two states per
// sprite, and these are more than half of each.
void CopyState(KLibSpriteDrawState& to, const KLibSpriteDrawState& from) {
    // The memcpy calls below are valid just for a trivially copyable state.
    static_assert(std::is_trivially_copyable_v<KLibSpriteDrawState>);
    if (from.transformEnabled) {
        to = from;
        return;
    }
    // The bytes from transform up to inputFlags are skipped and keep their old values in the
    // destination. This relies on the order of the fields: one added between those two would not
    // be copied while the transform is off.
    constexpr std::size_t kHead = offsetof(KLibSpriteDrawState, transform);
    constexpr std::size_t kTail = offsetof(KLibSpriteDrawState, inputFlags);
    std::memcpy(static_cast<void*>(&to), &from, kHead);
    std::memcpy(reinterpret_cast<char*>(&to) + kTail, reinterpret_cast<const char*>(&from) + kTail,
                sizeof(KLibSpriteDrawState) - kTail);
}

// The anchor's coordinate on one axis from the mode's three bits for it.
float AnchorOnAxis(std::int32_t mode, std::int32_t nearBit, std::int32_t centreBit, std::int32_t farBit,
                   std::int32_t extent, float explicitValue) {
    // When several bits are set, near wins over centre and centre over far. With none set the
    // explicit value counts. The centre may fall on half a pixel: an extent of 101 gives 50.5.
    if (mode & nearBit) return 0.0f;
    if (mode & centreBit) return static_cast<float>(extent) * 0.5f;
    if (mode & farBit) return static_cast<float>(extent);
    return explicitValue;
}

}  // namespace

KLibSprite::KLibSprite() {
    // The three states start at their defaults as constructed (what Reset
    // would give them again); a text makes thousands of sprites at once.
    m_current.computed = 1;
    m_previous.computed = 1;
    SetKind(kJobKindSprite);
}

// The target references taken in HoldStateTargets end with the sprite.
KLibSprite::~KLibSprite() { ReleaseStateTargets(); }

void KLibSprite::OnActivate() {}
void KLibSprite::Exec() {}
void KLibSprite::KillThread() {}

// The requested state.

void KLibSprite::SetVisible(bool visible) { m_requested.visible = visible ? 1 : 0; }

bool KLibSprite::IsVisible() { return m_requested.visible != 0; }

void KLibSprite::SetPosition(const KLibVector3& position) { m_requested.position = position; }

void KLibSprite::SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t z) {
    m_requested.position = KLibVector3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Writing through this pointer changes the request directly, just as SetPosition does. The same
// holds for the offset and size pointers.
KLibVector3* KLibSprite::GetPositionPtr() { return &m_requested.position; }

void KLibSprite::SetOffset(const KLibVector3& offset) { m_requested.offset = offset; }

void KLibSprite::SetOffsetXY(std::int32_t x, std::int32_t y) {
    m_requested.offset = KLibVector3{static_cast<float>(x), static_cast<float>(y), 0.0f};
}

KLibVector3* KLibSprite::GetOffsetPtr() { return &m_requested.offset; }

void KLibSprite::GetOffsetXY(std::int32_t& x, std::int32_t& y) {
    x = TruncToInt32(m_requested.offset.x);
    y = TruncToInt32(m_requested.offset.y);
}

void KLibSprite::SetSize(std::int32_t width, std::int32_t height) { m_requested.size = KLibSize{width, height}; }

void KLibSprite::SetSizeFrom(const KLibSize& size) { m_requested.size = size; }

void KLibSprite::GetSize(std::int32_t& width, std::int32_t& height) {
    width = m_requested.size.width;
    height = m_requested.size.height;
}

KLibSize* KLibSprite::GetSizePtr() { return &m_requested.size; }

void KLibSprite::SetOpacity(std::uint8_t opacity) { m_requested.opacity = opacity; }

std::uint8_t KLibSprite::GetOpacity() { return m_requested.opacity; }

void KLibSprite::SetMatrix(const KLibMatrix4x4* matrix) {
    if (!matrix) {
        // The old matrix stays stored but GetMatrix answers null for it, and a later non-null
        // matrix overwrites it. SetClipRect treats its rectangle the same way.
        m_requested.transformEnabled = 0;
        return;
    }
    m_requested.transform = *matrix;
    m_requested.transformEnabled = 1;
}

KLibMatrix4x4* KLibSprite::GetMatrix() { return m_requested.transformEnabled ? &m_requested.transform : nullptr; }

void KLibSprite::SetClipRect(const KLibRect* clip) {
    if (!clip) {
        m_requested.clipEnabled = 0;
        return;
    }
    m_requested.clip = *clip;
    m_requested.clipEnabled = 1;
}

KLibRect* KLibSprite::GetClipRect() { return m_requested.clipEnabled ? &m_requested.clip : nullptr; }

void KLibSprite::SetInheritFlags(std::int32_t flags) { m_inheritFlags = flags; }

std::int32_t KLibSprite::GetInheritFlags() { return m_inheritFlags; }

void KLibSprite::GetPositionXY(std::int32_t& x, std::int32_t& y) {
    x = TruncToInt32(m_requested.position.x);
    y = TruncToInt32(m_requested.position.y);
}

void KLibSprite::GetPositionXYZ(std::int32_t& x, std::int32_t& y, std::int32_t& z) {
    GetPositionXY(x, y);
    z = TruncToInt32(m_requested.position.z);
}

// The argument is not used. The mark goes into the current state at the next update, which then
// clears it in the request, so one call marks one update.
void KLibSprite::Invalidate(const void*) { m_requested.dirty = 1; }

// The anchor.

HRESULT KLibSprite::SetAnchor(const KLibVector3& anchor) {
    m_requested.anchor = anchor;
    // Mode 0 has no edge or centre bit, so GetAnchorPoint takes these coordinates. A mode set
    // afterwards overrides x and y again without erasing them.
    m_requested.anchorMode = 0;
    return S_OK;
}

HRESULT KLibSprite::SetAnchorF(float x, float y, float z) { return SetAnchor(KLibVector3{x, y, z}); }

HRESULT KLibSprite::SetAnchorXYZ(std::int32_t x, std::int32_t y, std::int32_t z) {
    m_requested.anchor = KLibVector3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    m_requested.anchorMode = 0;
    return S_OK;
}

HRESULT KLibSprite::SetAnchorMode(std::int32_t mode) {
    m_requested.anchorMode = mode;
    return S_OK;
}

// Works the anchor out from the mode and the requested size at the time of the call, so it follows
// later size changes. The result lies in a member that the next call overwrites. Depth has no mode
// bits and is the explicit value.
const KLibVector3* KLibSprite::GetAnchorPoint() {
    const std::int32_t mode = m_requested.anchorMode;
    const KLibVector3& anchor = m_requested.anchor;
    m_anchorPoint.x =
        AnchorOnAxis(mode, kAnchorLeft, kAnchorCentre, kAnchorRight, m_requested.size.width, anchor.x);
    m_anchorPoint.y =
        AnchorOnAxis(mode, kAnchorTop, kAnchorMiddle, kAnchorBottom, m_requested.size.height, anchor.y);
    m_anchorPoint.z = anchor.z;
    return &m_anchorPoint;
}

HRESULT KLibSprite::GetAnchorXYZ(std::int32_t& x, std::int32_t& y, std::int32_t& z) {
    GetAnchorXY(x, y);
    z = TruncToInt32(m_requested.anchor.z);
    return S_OK;
}

// Gives the stored explicit anchor, whatever the mode; for the point the mode selects, use
// GetAnchorPoint.
HRESULT KLibSprite::GetAnchorXY(std::int32_t& x, std::int32_t& y) {
    x = TruncToInt32(m_requested.anchor.x);
    y = TruncToInt32(m_requested.anchor.y);
    return S_OK;
}

// Hit test and local coordinates.

bool KLibSprite::HitTest(const KLibPoint& point) {
    const KLibSpriteDrawState& state = m_current;
    // The clip is already in the same coordinates as the point, since ComposeClip moved it there.
    // Visibility is not tested here.
    if (state.clipEnabled && !Contains(state.clip, point)) return false;
    if (!state.transformEnabled) {
        // The box the sprite is drawn at: position less the origin offset.
        const std::int64_t left = TruncToInt32(state.position.x - state.offset.x);
        const std::int64_t top = TruncToInt32(state.position.y - state.offset.y);
        // At position 100 with offset 10 and width 50 the box covers x from 90 to 139. The 64-bit
        // left and top keep the sums from overflowing near the integer limits.
        return left <= point.x && point.x < left + state.size.width && top <= point.y &&
               point.y < top + state.size.height;
    }
    // Around the quad: top-left, top-right, bottom-right, bottom-left. Inside
    // means on the same side of all four edges, whichever the winding.
    static constexpr int kWalk[5] = {0, 1, 3, 2, 0};
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    int negative = 0;
    for (int edge = 0; edge < 4; ++edge) {
        // A point exactly on an edge gives 0 and is not counted as negative. It is therefore
        // inside a quad whose interior gives positive values and outside a mirrored one, whose
        // interior gives negative values.
        if (EdgeValue(state.quad[kWalk[edge]], state.quad[kWalk[edge + 1]], x, y) < 0.0f) ++negative;
    }
    return negative == 0 || negative == 4;
}

KLibVector3& KLibSprite::ToLocal(KLibVector3& out, const KLibVector3& screenPoint) {
    // The transform already contains the sprite's position and the parent's placement, so its
    // inverse undoes them together. Without one, the composed position is subtracted and the
    // offset is left out: position (100, 50) turns (130, 60) into (30, 10).
    if (m_current.transformEnabled) {
        KLibMatrix4x4 inverse;
        KLibMatrix4x4::Invert(inverse, m_current.transform);
        KLibMatrix4x4::TransformPoint(out, inverse, screenPoint);
        return out;
    }
    out = KLibVector3{screenPoint.x - m_current.position.x, screenPoint.y - m_current.position.y,
                      screenPoint.z - m_current.position.z};
    return out;
}

// Drawing: nothing in the base.

void KLibSprite::PreDraw() {}

HRESULT KLibSprite::Draw(IKBg*, const KLibSpriteDrawState*, const KLibRect*) { return S_OK; }

void KLibSprite::PostDraw() {}

KLibSpriteDrawState* KLibSprite::GetDrawState() { return &m_current; }

KLibSpriteDrawState* KLibSprite::GetPrevDrawState() { return &m_previous; }

// The world state.

bool KLibSprite::UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) {
    // Must come first, because the next line overwrites the current state with the request.
    CopyState(m_previous, m_current);
    CopyState(m_current, m_requested);
    // Without a parent the flags are 0, which is what keeps the flag-guarded uses of parent below
    // from reading a null pointer.
    const std::int32_t flags = parent ? m_inheritFlags : 0;
    // Its value travelled into the current state.
    m_requested.dirty = 0;
    m_current.target = target;
    // A sprite shows when both it and its parent do; a visible parent cannot turn on a sprite that
    // was hidden itself.
    if (flags & kInheritVisibility) m_current.visible = (m_current.visible && parent->visible) ? 1 : 0;
    // Tests the sprite's own request, not the composed value: a sprite hidden just through its
    // parent still gets its opacity and placement.
    if (m_requested.visible) {
        if (flags & kInheritOpacity) m_current.opacity = MulOpacity(m_requested.opacity, parent->opacity);
        ComposePlacement(parent, flags);
    }
    // Input flags pass down whatever the visibility.
    if (parent && m_current.inputFlags == 0) m_current.inputFlags = parent->inputFlags;
    // Has to follow ComposePlacement, which can turn the transform on because of the parent, and
    // comes before the children's updates, which read this quad in ComposeClip.
    if (m_current.transformEnabled) ComposeQuad();
    if (m_requested.visible) ComposeClip(parent, flags);
    m_current.computed = 1;
    // Skips the reference work on the usual update, where neither state has changed its target.
    if (m_previous.target != m_heldTargets[0] || m_current.target != m_heldTargets[1]) HoldStateTargets();
    return !m_current.IsSame(m_previous);
}

void KLibSprite::ComposePlacement(const KLibSpriteDrawState* parent, std::int32_t flags) {
    KLibSpriteDrawState& current = m_current;
    const bool ownTransform = m_requested.transformEnabled != 0;
    // Once a matrix is involved, either flag brings in the parent's placement. On the path without
    // matrices, the parent's position is added for kInheritPosition alone.
    const bool inherits = (flags & (kInheritPosition | kInheritTransform)) != 0;
    if (!ownTransform && !(inherits && parent->transformEnabled)) {
        // No transform anywhere: positions add (depth does not).
        if (flags & kInheritPosition) {
            // The current position starts as a copy of the request, so repeated updates do not add
            // up: a child at (20, 5) under a parent at (100, 50) comes to (120, 55) each time.
            current.position.x += parent->position.x;
            current.position.y += parent->position.y;
        }
        return;
    }
    // The sprite's own transform acts first, then its position, then the
    // parent's placement.
    KLibMatrix4x4 local = KLibMatrix4x4::Translation(current.position);
    // The first factor of Product acts first. Swapping the two would apply the sprite's own
    // rotation or scaling to its position as well.
    if (ownTransform) local = KLibMatrix4x4::Product(m_requested.transform, local);
    if (!inherits) {
        current.transform = local;
    } else if (parent->transformEnabled) {
        current.transform = KLibMatrix4x4::Product(local, parent->transform);
    } else {
        current.transform = KLibMatrix4x4::Product(local, KLibMatrix4x4::Translation(parent->position));
    }
    // The position field is left at the sprite's own value on this path, so code reading a state
    // must use the transform or the quad while this is on.
    current.transformEnabled = 1;
}

void KLibSprite::ComposeQuad() {
    KLibSpriteDrawState& current = m_current;
    const KLibVector3& offset = current.offset;
    const float width = static_cast<float>(current.size.width);
    const float height = static_cast<float>(current.size.height);
    // Stored row by row: top-left, top-right, bottom-left, bottom-right. HitTest's walk order
    // depends on this. The offset is the point of the sprite that lands on its position: size 40
    // by 20 with offset (20, 10) gives corners from (-20, -10) to (20, 10).
    const KLibVector3 corners[4] = {
        {0.0f - offset.x, 0.0f - offset.y, -offset.z},
        {width - offset.x, -offset.y, -offset.z},
        {-offset.x, height - offset.y, -offset.z},
        {width - offset.x, height - offset.y, -offset.z},
    };
    for (int i = 0; i < 4; ++i) KLibMatrix4x4::TransformPoint(current.quad[i], current.transform, corners[i]);
}

void KLibSprite::ComposeClip(const KLibSpriteDrawState* parent, std::int32_t flags) {
    KLibSpriteDrawState& current = m_current;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    if (parent) {
        // A sprite's own clip is given relative to the parent's origin, not to the sprite. For a
        // transformed parent that is its transformed top-left corner, since its position field
        // does not include the placement.
        const KLibVector3& origin = parent->transformEnabled ? parent->quad[0] : parent->position;
        originX = TruncToInt32(origin.x);
        originY = TruncToInt32(origin.y);
    }
    const bool ownClip = m_requested.clipEnabled != 0;
    // The parent's clip is already composed and is not moved again. An own clip (0, 0, 50, 50)
    // under a parent at (100, 20) becomes (100, 20, 150, 70); a parent clip of (120, 0, 300, 60)
    // cuts it to (120, 20, 150, 60).
    if ((flags & kInheritClip) && parent->clipEnabled) {
        if (!ownClip) {
            current.clip = parent->clip;
        } else {
            // An empty intersection leaves (0, 0, 0, 0): nothing is hit or drawn.
            RectIntersect(current.clip, Moved(m_requested.clip, originX, originY), parent->clip);
        }
        // Needed when the clip comes from the parent alone, since the request then left it off.
        current.clipEnabled = 1;
    } else if (ownClip) {
        current.clip = Moved(m_requested.clip, originX, originY);
    }
}

// Slot 0 belongs to the previous state and slot 1 to the current one. A target named by both is
// held twice, so that each slot can be released without regard to the other.
void KLibSprite::HoldStateTargets() {
    IKDrawTarget* wanted[2] = {m_previous.target, m_current.target};
    if (wanted[0] == m_heldTargets[0] && wanted[1] == m_heldTargets[1]) return;
    // The new references first: a target named by both may be the one let go.
    for (IKDrawTarget* target : wanted) {
        if (target) target->AddRef();
    }
    ReleaseStateTargets();
    m_heldTargets[0] = wanted[0];
    m_heldTargets[1] = wanted[1];
}

void KLibSprite::ReleaseStateTargets() {
    for (IKDrawTarget*& target : m_heldTargets) {
        if (IKDrawTarget* held = target) {
            // The slot is cleared before the release, so anything that release sets off finds it
            // empty and cannot release the same reference twice.
            target = nullptr;
            held->Release();
        }
    }
}

void KLibSprite::InvalidateDrawArea(bool reset) {
    // A hidden or inactive sprite returns here, so the reset below is skipped for it too.
    if (!m_current.visible || !IsActive()) return;
    if (m_current.target) {
        // Has to happen before the reset, which wipes the state that says where the sprite was
        // drawn.
        if (IKMultiRects* dirty = m_current.target->GetDirtyRects()) dirty->AddDrawState(&m_current);
    }
    if (reset) {
        KLibSpriteDrawState fresh;
        fresh.Reset();
        // With both states back at their defaults, the next update compares against a fresh state
        // instead of the old placement. The held references are then brought in line with the
        // targets the fresh states name.
        m_previous = fresh;
        m_current = fresh;
        HoldStateTargets();
    }
}
