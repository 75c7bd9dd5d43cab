// The root job's input focus: setting it, the modal scope and the focus lock,
// the first keyboard focus, the directional search, and the input pass.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "device/input.h"
#include "device/mouse.h"
#include "kernel/numeric.h"
#include "kernel/root_job.h"

namespace {

// A sprite's box on the screen, in 64 bits so that sums never overflow.
struct Box {
    // For an untransformed sprite x1 and y1 are position plus size, so they lie one past its last
    // column and row, as Contains expects of a right or bottom edge.
    std::int64_t x0, y0, x1, y1;
    // Integer division drops the half: edges 10 and 15 give a centre of 12.
    std::int64_t CentreX() const { return (x0 + x1) / 2; }
    std::int64_t CentreY() const { return (y0 + y1) / 2; }
};

// Without a transform the box is the truncated position plus the size, and a sprite with no size
// gets an empty box at its position. With a transform it is the upright rectangle around the
// quad's corners, so a rotated sprite's box also covers ground outside the sprite itself.
Box SpriteBox(KLibJob* sprite) {
    const KLibSpriteDrawState* state = sprite->GetDrawState();
    if (!state->transformEnabled) {
        const KLibSize* size = sprite->GetSizePtr();
        const std::int64_t x = TruncToInt32(state->position.x);
        const std::int64_t y = TruncToInt32(state->position.y);
        const std::int64_t width = size ? size->width : 0;
        const std::int64_t height = size ? size->height : 0;
        return Box{x, y, x + width, y + height};
    }
    float minX = state->quad[0].x, maxX = minX;
    float minY = state->quad[0].y, maxY = minY;
    for (const KLibVector3& corner : state->quad) {
        // fmin and fmax return the other operand when one is NaN, so a later corner that is NaN
        // leaves the bounds as they were.
        minX = std::fmin(minX, corner.x);
        maxX = std::fmax(maxX, corner.x);
        minY = std::fmin(minY, corner.y);
        maxY = std::fmax(maxY, corner.y);
    }
    return Box{TruncToInt32(minX), TruncToInt32(minY), TruncToInt32(maxX), TruncToInt32(maxY)};
}

// Half-open on both axes: with left 0 and right 640, x = 0 is inside and x = 640 is outside. An
// empty rectangle contains nothing.
bool Contains(const KLibRect& rect, std::int64_t x, std::int64_t y) {
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

bool Fires(IKInput* keyboard, std::uint32_t action) { return (keyboard->GetAction(action) & kActionTriggered) != 0; }

}  // namespace

// Climbs the parent links from the job, so the scope job itself counts as inside. With no scope
// set the answer is true for every job, even null; with one set, null is outside.
bool KLibRootJob::IsInModalScope(KLibJob* job) {
    if (!m_modalScope) return true;
    for (KLibJob* ancestor = job; ancestor; ancestor = ancestor->GetParent()) {
        if (ancestor == m_modalScope) return true;
    }
    return false;
}

// While a focus lock is held this changes nothing and still returns S_OK, so a caller that needs
// to know the outcome must look at m_focus afterwards, as SetFocusLock and DeliverInput do. A
// sprite that does not qualify gives E_FAIL and leaves the present focus alone. Focusing the
// sprite that already has the focus runs both its lost and gained hooks again.
HRESULT KLibRootJob::SetFocus(KLibJob* sprite, bool byPointer) {
    if (m_focusLock) return S_OK;
    if (!sprite) {
        if (m_focus) m_focus->OnFocusLost(byPointer);
        m_focus = nullptr;
        return S_OK;
    }
    // The sprite must have a draw state, belong to this root's tree, be visible with no input
    // flags set, and lie inside the modal scope.
    const KLibSpriteDrawState* state = sprite->GetDrawState();
    const bool qualifies =
        state && sprite->IsActive() == this && state->inputFlags == 0 && state->visible && IsInModalScope(sprite);
    if (!qualifies) return E_FAIL;
    if (m_focus) m_focus->OnFocusLost(byPointer);
    m_focus = sprite;
    // Only a successful new focus drops the remembered one; clearing the focus leaves it, so it
    // can still come back when the modal window has gone.
    m_focusTakenByModal = nullptr;
    sprite->OnFocusGained(byPointer);
    return S_OK;
}

HRESULT KLibRootJob::SetModalScope(KLibJob* job) {
    // Stored before the test below, which must judge the focus against the new scope. A held focus
    // lock keeps the focus even outside that scope, since SetFocus then does nothing.
    m_modalScope = job;
    if (job && m_focus && !IsInModalScope(m_focus)) SetFocus(nullptr, false);
    return S_OK;
}

// The lock is only taken on the sprite that has the focus, which is moved there first if need be.
// Locking the same sprite again succeeds; another sprite is refused until the lock is released
// with null.
HRESULT KLibRootJob::SetFocusLock(KLibJob* sprite) {
    if (!sprite) {
        m_focusLock = nullptr;
        return S_OK;
    }
    if (!m_focusLock) {
        if (m_focus != sprite) SetFocus(sprite, false);
        // Tests the focus itself, because the focus hooks run inside SetFocus and may have moved
        // it again.
        if (m_focus != sprite) return E_FAIL;
    } else if (m_focusLock != sprite) {
        return E_FAIL;
    }
    m_focusLock = sprite;
    return S_OK;
}

void KLibRootJob::ForgetJob(KLibJob* job) {
    // The lock must go first: while it is held, the SetFocus call below would return without
    // clearing the focus.
    if (m_focusLock && m_focusLock == job) SetFocusLock(nullptr);
    if (m_focus && m_focus == job) SetFocus(nullptr, false);
    if (m_focusTakenByModal == job) m_focusTakenByModal = nullptr;
    if (m_modalScope == job) SetModalScope(nullptr);
}

// The input pass.

void KLibRootJob::GiveBackFocusTakenByModal() {
    if (!m_focusTakenByModal) return;
    for (const Entry& entry : m_inputs)
        if (entry.kind & kJobKindModal) return;
    // Forgotten before the attempt, so the focus is offered back once and not again on later
    // frames if SetFocus refuses it.
    KLibJob* sprite = std::exchange(m_focusTakenByModal, nullptr);
    // A focus chosen meanwhile stays; a sprite that can no longer hold the
    // focus is refused by SetFocus.
    if (!m_focus) SetFocus(sprite, false);
}

// Works in a fixed order: restore a focus taken by a modal window, let the pointer choose, let the
// keyboard move the focus if the pointer did not, then deliver to the sprites, which so see the
// frame's final choice.
void KLibRootJob::UpdateInput() {
    GiveBackFocusTakenByModal();
    IKInput* keyboard = m_keyboard.Get();
    IKMouse* mouse = m_mouse.Get();
    KLibJob* hit = nullptr;
    bool focusedByPointer = false;
    if (mouse && !m_inputs.empty()) {
        const KLibPoint* position = mouse->GetPos();
        const KLibPoint point = position ? *position : KLibPoint{};
        // Backwards through the walk order, so the sprite filed last is tested first.
        for (auto entry = m_inputs.rbegin(); entry != m_inputs.rend(); ++entry) {
            KLibJob* sprite = entry->job;
            const KLibSpriteDrawState* state = sprite->GetDrawState();
            if (!state->visible) continue;
            // A visible modal window ends the search wherever the pointer is; only sprites filed
            // after it can be hit. Since invisible entries were skipped above, a hidden one does
            // not block.
            if (entry->kind & kJobKindModal) break;
            if (!IsInModalScope(sprite)) continue;
            if (state->inputFlags != 0 || !sprite->HitTest(point)) continue;
            // Unlike a modal window, a script window blocks only when the pointer is on it, and it
            // yields no hit.
            if (entry->kind & kJobKindScriptWindow) break;
            hit = sprite;
            // A resting pointer must not take the focus, or it would undo each keyboard move on
            // the next frame. The hit is still recorded, for MoveFocusByKeyboard.
            if (mouse->HasMoved()) {
                SetFocus(hit, true);
                focusedByPointer = true;
            }
            break;
        }
    }
    if (keyboard && !focusedByPointer) MoveFocusByKeyboard(keyboard, hit);
    if (mouse && m_focus && !m_focus->GetNavigation()) mouse->ResetCursorIdle();
    DeliverInput(mouse, keyboard);
}

// Moves the focus at most once per frame. With no focus, an arrow press only picks the first one
// and does not also step from it.
void KLibRootJob::MoveFocusByKeyboard(IKInput* keyboard, KLibJob* hit) {
    if (!m_focus) {
        if (Fires(keyboard, kActionLeft) || Fires(keyboard, kActionRight) || Fires(keyboard, kActionUp) ||
            Fires(keyboard, kActionDown)) {
            if (KLibJob* first = FindFirstFocus()) SetFocus(first, false);
        }
        return;
    }
    const KLibJob::NavigationRecord* links = m_focus->GetNavigation();
    if (!links) {
        // A focused sprite without navigation links keeps the focus only while the pointer is on
        // some sprite that can be hit.
        if (!hit) SetFocus(nullptr, false);
        return;
    }
    struct Key {
        KLibJob::NavigationLink link;
        std::uint32_t action;
        Direction direction;
    };
    const Key keys[] = {
        {links->left, kActionLeft, Direction::Left},
        {links->right, kActionRight, Direction::Right},
        {links->up, kActionUp, Direction::Up},
        {links->down, kActionDown, Direction::Down},
    };
    // Left, right, up, down is also the priority: with left and up pressed together, left decides.
    // A key linked to kNavigateNone is passed over, so the next one can still act.
    for (const Key& key : keys) {
        if (key.link == KLibJob::kNavigateNone || !Fires(keyboard, key.action)) continue;
        KLibJob* target = nullptr;
        switch (key.link) {
            // A link may redirect its key: with links->left set to kNavigateDown, the left key
            // searches downwards.
            case KLibJob::kNavigateOwnDirection:
                target = FindFocusInDirection(key.direction);
                break;
            case KLibJob::kNavigateLeft:
                target = FindFocusInDirection(Direction::Left);
                break;
            case KLibJob::kNavigateRight:
                target = FindFocusInDirection(Direction::Right);
                break;
            case KLibJob::kNavigateUp:
                target = FindFocusInDirection(Direction::Up);
                break;
            case KLibJob::kNavigateDown:
                target = FindFocusInDirection(Direction::Down);
                break;
            default:
                target = LinkedInputSprite(key.link);
                break;
        }
        if (target) SetFocus(target, false);
        // The first key that fires ends the pass even when it found no target; the focus then
        // stays where it is.
        return;
    }
}

// Compares link values against the sprites filed this frame; a link that matches none gives null,
// and the key press has no effect.
KLibJob* KLibRootJob::LinkedInputSprite(std::intptr_t link) {
    for (const Entry& entry : m_inputs) {
        KLibJob* sprite = entry.job;
        if (KLibJob::NavigationLinkTo(sprite) == link) return sprite;
    }
    return nullptr;
}

void KLibRootJob::DeliverInput(IKMouse* mouse, IKInput* keyboard) {
    // A handler may run a whole frame of its own (a modal question asked from
    // a button): that refills the frame's lists and may free jobs that left
    // the tree. The delivery walks a copy that holds its jobs, and skips those
    // that are no longer in this tree. The copy reuses the last frame's
    // storage; a delivery nested inside finds it taken and makes its own.
    std::vector<HeldEntry> inputs = std::exchange(m_heldInputs, {});
    inputs.clear();
    for (const Entry& entry : m_inputs) {
        HeldEntry held{ref_ptr<KLibJob>(), entry.kind};
        held.job.ResetCom(entry.job);
        inputs.push_back(std::move(held));
    }
    // Copied before the handlers run, because they may change m_focus. It marks the place in the
    // list where the focus stood when delivery began.
    KLibJob* focus = m_focus;
    bool seenFocus = false;
    for (auto entry = inputs.rbegin(); entry != inputs.rend(); ++entry) {
        KLibJob* sprite = entry->job.Get();
        // Checked at each step, since a handler called earlier in this loop may have removed the
        // job.
        if (sprite->IsActive() != this) continue;
        std::uint32_t flags = sprite->GetDrawState()->inputFlags;
        // Set before the modal test, so a modal window that has the focus itself does not take it
        // from itself.
        if (sprite == focus) seenFocus = true;
        // A modal window above the focused sprite takes the focus away.
        if ((entry->kind & kJobKindModal) && !seenFocus && m_focus) {
            KLibJob* taken = m_focus;
            SetFocus(nullptr, false);
            // Under a focus lock the focus is still there, and then nothing was taken that would
            // need giving back.
            if (!m_focus) m_focusTakenByModal = taken;
        }
        // Sprites outside the scope are still called, with bit 0x1 added to the local flags; their
        // draw state is not changed.
        if (!IsInModalScope(sprite)) flags |= 0x1;
        sprite->OnInput(flags, mouse, sprite->GetNavigation() ? keyboard : nullptr);
    }
    // Releases the held jobs now, so that the stored vector keeps only its capacity and no job
    // alive until the next frame. A nested delivery has already put its own vector back, which the
    // assignment below replaces.
    inputs.clear();
    m_heldInputs = std::move(inputs);
}

// Focus searches.

KLibJob* KLibRootJob::FindFirstFocus() {
    const bool viewUsable = m_viewRect.left < m_viewRect.right && m_viewRect.top < m_viewRect.bottom;
    KLibJob* best = nullptr;
    std::int64_t bestScore = 0;
    for (auto entry = m_inputs.rbegin(); entry != m_inputs.rend(); ++entry) {
        if (entry->kind & kJobKindModal) break;
        KLibJob* sprite = entry->job;
        const KLibSpriteDrawState* state = sprite->GetDrawState();
        if (!state->visible || state->inputFlags != 0 || !sprite->GetNavigation() || !IsInModalScope(sprite)) {
            continue;
        }
        const Box box = SpriteBox(sprite);
        // Only corners are tested: in a 640 by 480 view at the origin, a sprite reaching from
        // (-10, -10) to (650, 490) covers everything and is still no candidate.
        const bool candidate = viewUsable && (Contains(m_viewRect, box.x0, box.y0) ||
                                              (!state->transformEnabled && Contains(m_viewRect, box.x1, box.y1)));
        if (!candidate) continue;
        // In 64 bits: a reference point far outside the view must not overflow.
        const std::int64_t score = box.x0 * box.x0 + 10 * box.y0 * box.y0;
        if (!best || score < bestScore) {
            best = sprite;
            bestScore = score;
        }
    }
    return best;
}

// Searches in a cone that opens from the focused sprite's edge and widens over four passes. The
// first pass with any candidate decides, even if a wider one would hold something nearer.
KLibJob* KLibRootJob::FindFocusInDirection(Direction direction) {
    KLibJob* focus = m_focus;
    if (!focus || m_inputs.empty()) return nullptr;
    const Box from = SpriteBox(focus);
    const float x0 = static_cast<float>(from.x0);
    const float y0 = static_cast<float>(from.y0);
    const float x1 = static_cast<float>(from.x1);
    const float y1 = static_cast<float>(from.y1);
    const float centreX = static_cast<float>(from.CentreX());
    const float centreY = static_cast<float>(from.CentreY());
    // A quarter of the focused sprite's size is taken off the centre distances below, so small
    // misalignments cost nothing: for a width of 80, a centre offset of 15 counts as 0.
    const std::int64_t quarterWidth = (from.x1 - from.x0) / 4;
    const std::int64_t quarterHeight = (from.y1 - from.y0) / 4;
    const bool horizontal = direction == Direction::Left || direction == Direction::Right;

    // Going right, a corner 100 beyond x1 and 40 above y0 needs 100 * s > 40: slope 0.0005 refuses
    // it, slope 0.5 admits it.
    auto inCone = [&](float px, float py, float s) {
        switch (direction) {
            case Direction::Right:
                return px >= x1 && y0 - (px - x1) * s < py && py < y1 + (px - x1) * s;
            case Direction::Left:
                return px < x0 && y0 - (x0 - px) * s < py && py < y1 + (x0 - px) * s;
            case Direction::Down:
                return py >= y1 && py - y1 > (x0 - px) * s && py - y1 > (px - x1) * s;
            case Direction::Up:
                return py < y0 && y0 - py > (x0 - px) * s && y0 - py > (px - x1) * s;
        }
        return false;
    };
    // A second condition beside the cone: the candidate's centre must lie strictly further in the
    // direction, which keeps out large sprites that merely reach into the cone.
    auto ahead = [&](float cx, float cy) {
        switch (direction) {
            case Direction::Right:
                return centreX < cx;
            case Direction::Left:
                return centreX > cx;
            case Direction::Down:
                return centreY < cy;
            case Direction::Up:
                return centreY > cy;
        }
        return false;
    };

    // The first slope is nearly straight but not zero, because the cone's bounds are strict: a
    // neighbour of equal height on the same row, 20 away, passes by a margin of 0.01.
    const float slopes[] = {0.0005f, 0.5f, 1.0f, 5.0f};
    for (const float slope : slopes) {
        // The vertical tests multiply the sideways distance instead, so the slope is inverted: a
        // corner 30 below and 10 to the left needs 30 > 10 * s, which fails at s = 2000 and holds
        // at s = 2.
        const float s = horizontal ? slope : 1.0f / slope;
        KLibJob* best = nullptr;
        float bestScore = 0.0f;
        for (auto entry = m_inputs.rbegin(); entry != m_inputs.rend(); ++entry) {
            if (entry->kind & kJobKindModal) break;
            if (entry->kind & kJobKindScriptWindow) continue;
            KLibJob* sprite = entry->job;
            if (sprite == focus) continue;
            const KLibSpriteDrawState* state = sprite->GetDrawState();
            if (!state->visible || state->inputFlags != 0 || !sprite->GetNavigation() ||
                !IsInModalScope(sprite)) {
                continue;
            }
            const Box box = SpriteBox(sprite);
            const float cx = static_cast<float>(box.CentreX());
            const float cy = static_cast<float>(box.CentreY());
            if (!ahead(cx, cy)) continue;
            const float left = static_cast<float>(box.x0), right = static_cast<float>(box.x1);
            const float top = static_cast<float>(box.y0), bottom = static_cast<float>(box.y1);
            if (!inCone(left, top, s) && !inCone(right, top, s) && !inCone(left, bottom, s) &&
                !inCone(right, bottom, s)) {
                continue;
            }
            float dx = static_cast<float>(std::llabs(box.CentreX() - from.CentreX()) - quarterWidth);
            float dy = static_cast<float>(std::llabs(box.CentreY() - from.CentreY()) - quarterHeight);
            if (dx < 0.0f) dx = 0.0f;
            if (dy < 0.0f) dy = 0.0f;
            // Sideways offset weighs fifty times as much as distance ahead. Going right, dx 200
            // with dy 0 scores 40000 and beats dx 100 with dy 30, which scores 55000.
            const float score = horizontal ? dx * dx + 50.0f * dy * dy : dy * dy + 50.0f * dx * dx;
            if (!best || score < bestScore) {
                best = sprite;
                bestScore = score;
            }
        }
        if (best) return best;
    }
    return nullptr;
}
