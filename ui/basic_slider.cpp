/*
 * Keeps a thumb position for two axes as fractions from 0 to 1 and derives values and pixels from
 * them through each axis's range and the track rectangle. OnInput starts a press, lets the
 * keyboard or the pointer move the fractions, and takes them back on a cancel. UpdateThumb then
 * clamps and snaps them, and the hooks are called from the flags gathered in that call. Exec just
 * shows the result. Set a range before its value, because the value is stored as a fraction of the
 * current range.
 */
#include "ui/basic_slider.h"

#include <algorithm>
#include <cmath>

#include "device/input.h"
#include "device/mouse.h"
#include "ui/focus_lock.h"

namespace {

constexpr std::uint32_t kActionReturn = kActionEnter;
constexpr std::uint32_t kActionEsc = kActionEscape;
constexpr std::uint32_t kKeyShift = 0x10;
constexpr std::uint32_t kWentDown = 0x1;
constexpr std::uint32_t kWentUp = 0x2;
// Tested on key actions, while kCaptureLost with the same value is tested on the mouse button.
constexpr std::uint32_t kTriggered = 0x10;
constexpr std::uint32_t kHeld = 0x100;
constexpr std::uint32_t kCaptureLost = 0x10;

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, where a plain cast would cut them off.
std::int32_t RoundAway(float value) { return static_cast<std::int32_t>(std::lround(static_cast<double>(value))); }

float Clamp01(float n) { return std::clamp(n, 0.0f, 1.0f); }

// `travel` is the room the thumb moves in along one axis, from `start`.
float NormToPixel(std::int32_t start, std::int32_t travel, float n) {
    return static_cast<float>(travel) * n + static_cast<float>(start);
}

float PixelToNorm(std::int32_t travel, float offset) {
    // A thumb as long as the track has no room to move, and 0 is given instead of dividing by
    // zero.
    return travel == 0 ? 0.0f : offset / static_cast<float>(travel);
}

}  // namespace

KLibBasicSlider::KLibBasicSlider(KLibSpriteParts* track, KLibSpriteParts* thumb, bool pageStep) {
    SetParts(track, thumb, pageStep);
}

KLibBasicSlider::~KLibBasicSlider() = default;

HRESULT KLibBasicSlider::SetParts(KLibSpriteParts* track, KLibSpriteParts* thumb, bool pageStep) {
    // The old parts leave the tree before their references are dropped, so they are not left
    // behind as children.
    if (m_trackParts) m_trackParts->Detach();
    if (m_thumbParts) m_thumbParts->Detach();
    m_trackParts.Reset();
    m_thumbParts.Reset();
    if (track) {
        m_trackParts.ResetCom(track);
        AddChild(track, 0);
    }
    if (thumb) {
        m_thumbParts.ResetCom(thumb);
    } else {
        m_thumbParts = ref_ptr<KLibSpriteParts>::New();
        m_thumbParts->KLibSprite::SetSize(1, 1);
    }
    AddChild(m_thumbParts.Get(), 1);
    // The thumb's size is copied here and used for all later travel and grab sums, so a thumb
    // resized afterwards needs SetParts again.
    const KLibSize thumbSize = *m_thumbParts->GetSizePtr();
    m_grab = thumbSize;
    m_thumbSize = thumbSize;
    // Calls the base directly: the slider's own SetSizeFrom leads to SetSize, which does nothing
    // once there is a track part.
    if (m_trackParts) KLibSprite::SetSizeFrom(*m_trackParts->GetSizePtr());
    m_pageStep = pageStep;
    const KLibSize& size = *GetSizePtr();
    // Resets the track to the whole slider, so a custom SetTrackRect has to come after SetParts,
    // and likewise after a SetSize that takes effect.
    m_track = {0, 0, size.width, size.height};
    return 0;
}

void KLibBasicSlider::SetSize(std::int32_t width, std::int32_t height) {
    // With a track part the slider's size is that of the part, so other sizes are ignored.
    if (m_trackParts) return;
    KLibSprite::SetSize(width, height);
    m_track = {0, 0, width, height};
}

void KLibBasicSlider::SetSizeFrom(const KLibSize& size) { SetSize(size.width, size.height); }

HRESULT KLibBasicSlider::SetTrackRect(const KLibRect* rect) {
    if (rect) {
        m_track = *rect;
    } else {
        const KLibSize& size = *GetSizePtr();
        m_track = {0, 0, size.width, size.height};
    }
    return 0;
}

KLibVector3* KLibBasicSlider::GetThumbPosition() { return m_thumbParts->GetPositionPtr(); }

// --- Axes ---

void KLibBasicSlider::Axis::SetRange(float low, float high, float grid) {
    minimum = low;
    maximum = high;
    step = grid;
    // The range may also fall, with low above high; just equal ends make the axis inactive.
    active = low != high;
}

void KLibBasicSlider::Axis::GetRange(std::int32_t* low, std::int32_t* high, std::int32_t* grid) const {
    if (low) *low = RoundAway(minimum);
    if (high) *high = RoundAway(maximum);
    if (grid) *grid = RoundAway(step);
}

void KLibBasicSlider::Axis::GetRange(float* low, float* high, float* grid) const {
    if (low) *low = minimum;
    if (high) *high = maximum;
    if (grid) *grid = step;
}

// Works for falling ranges too: from 100 to 0, a fraction of 0.25 gives 75.
float KLibBasicSlider::Axis::NormToValue(float n) const { return (maximum - minimum) * n + minimum; }

float KLibBasicSlider::Axis::ValueToNorm(float v) const {
    return minimum == maximum ? 0.0f : (v - minimum) / (maximum - minimum);
}

// The grid is counted from the lower end, whichever way the range runs, and a value half a step up
// goes to the next line. Both ends stay reachable off the grid. From 0 to 11 in steps of 4, 7
// becomes 8, and 10.5 rounds to 12 and is clamped to 11. A step of 0 returns the value unchanged,
// without clamping.
float KLibBasicSlider::Axis::Snap(float v) const {
    if (step == 0.0f) return v;
    const float lo = std::min(minimum, maximum);
    const float hi = std::max(minimum, maximum);
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    float d = v - lo;
    const float r = std::fmod(d, step);
    d = r < step * 0.5f ? d - r : d - r + step;
    return std::clamp(lo + d, lo, hi);
}

float KLibBasicSlider::Axis::SnappedNorm(float n) const { return ValueToNorm(Snap(NormToValue(n))); }

std::int32_t KLibBasicSlider::Axis::ThumbStart(std::int32_t start, std::int32_t travel, float norm) const {
    // An inactive axis puts the thumb at 0 and does not add the track's start.
    return active ? start + RoundAway(static_cast<float>(travel) * norm) : 0;
}

// --- Ranges and values ---

HRESULT KLibBasicSlider::SetRangeX(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
    // A step of 0 becomes 1 here, so snapping can be turned off just through the float overload.
    return SetRangeX(static_cast<float>(minimum), static_cast<float>(maximum),
                     static_cast<float>(step == 0 ? 1 : step));
}

HRESULT KLibBasicSlider::SetRangeX(float minimum, float maximum, float step) {
    // The fraction is kept, so the value changes with the range: 0.5 is 50 in 0 to 100 and 100 in
    // 0 to 200. Set the value again to hold it.
    m_x.SetRange(minimum, maximum, step);
    return 0;
}

HRESULT KLibBasicSlider::GetRangeX(std::int32_t* minimum, std::int32_t* maximum, std::int32_t* step) {
    m_x.GetRange(minimum, maximum, step);
    return 0;
}

HRESULT KLibBasicSlider::GetRangeX(float* minimum, float* maximum, float* step) {
    m_x.GetRange(minimum, maximum, step);
    return 0;
}

HRESULT KLibBasicSlider::SetValueX(float value) {
    m_normX = m_x.ValueToNorm(m_x.Snap(value));
    UpdateThumb();
    return 0;
}

std::int32_t KLibBasicSlider::GetValueX() { return RoundAway(GetValueXf()); }

float KLibBasicSlider::GetValueXf() { return m_x.NormToValue(m_normX); }

HRESULT KLibBasicSlider::SetPageX(float page) {
    m_x.page = page;
    return 0;
}

HRESULT KLibBasicSlider::SetRangeY(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
    return SetRangeY(static_cast<float>(minimum), static_cast<float>(maximum),
                     static_cast<float>(step == 0 ? 1 : step));
}

HRESULT KLibBasicSlider::SetRangeY(float minimum, float maximum, float step) {
    m_y.SetRange(minimum, maximum, step);
    return 0;
}

HRESULT KLibBasicSlider::GetRangeY(std::int32_t* minimum, std::int32_t* maximum, std::int32_t* step) {
    m_y.GetRange(minimum, maximum, step);
    return 0;
}

HRESULT KLibBasicSlider::GetRangeY(float* minimum, float* maximum, float* step) {
    m_y.GetRange(minimum, maximum, step);
    return 0;
}

HRESULT KLibBasicSlider::SetValueY(float value) {
    m_normY = m_y.ValueToNorm(m_y.Snap(value));
    UpdateThumb();
    return 0;
}

std::int32_t KLibBasicSlider::GetValueY() { return RoundAway(GetValueYf()); }

float KLibBasicSlider::GetValueYf() { return m_y.NormToValue(m_normY); }

HRESULT KLibBasicSlider::SetPageY(float page) {
    m_y.page = page;
    return 0;
}

// norm refers to m_normX or m_normY, so it must be written before UpdateThumb reads both. The move
// is made in value units, where the step and the page are defined.
void KLibBasicSlider::MoveBy(const Axis& axis, float& norm, bool lower, float d) {
    const float value = axis.NormToValue(norm);
    norm = axis.ValueToNorm(axis.Snap(lower ? value - d : value + d));
    UpdateThumb();
}

HRESULT KLibBasicSlider::Step(std::int32_t direction, std::int32_t steps, std::int32_t pages) {
    const bool vertical = direction == 8 || direction == 2;
    if (direction != 4 && direction != 6 && !vertical) return 0;
    Axis& axis = vertical ? m_y : m_x;
    float& norm = vertical ? m_normY : m_normX;
    // Steps and pages add up: with step 2 and page 20, one step and one page move by 22.
    const float d = static_cast<float>(steps) * axis.step + static_cast<float>(pages) * axis.page;
    const bool rising = axis.maximum > axis.minimum;
    // Left and up go towards the minimum of a rising range.
    const bool towardsStart = direction == 4 || direction == 8;
    // In a falling range the minimum is the larger number, so left has to add: from 100 to 0, left
    // from 50 by 10 gives 60.
    MoveBy(axis, norm, towardsStart == rising, d);
    return 0;
}

// --- Conversions ---

float KLibBasicSlider::NormToValueX(float n) const { return m_x.NormToValue(n); }

float KLibBasicSlider::ValueToNormX(float v) const { return m_x.ValueToNorm(v); }

float KLibBasicSlider::NormToPixelX(float n) const { return NormToPixel(m_track.left, TravelX(), n); }

// Expects an offset with the track's start already taken off, while NormToPixelX adds that start,
// so the two are not direct inverses.
float KLibBasicSlider::PixelToNormX(float offset) const { return PixelToNorm(TravelX(), offset); }

float KLibBasicSlider::NormToValueY(float n) const { return m_y.NormToValue(n); }

float KLibBasicSlider::ValueToNormY(float v) const { return m_y.ValueToNorm(v); }

float KLibBasicSlider::NormToPixelY(float n) const { return NormToPixel(m_track.top, TravelY(), n); }

float KLibBasicSlider::PixelToNormY(float offset) const { return PixelToNorm(TravelY(), offset); }

float KLibBasicSlider::SnapX(float v) const { return m_x.Snap(v); }

float KLibBasicSlider::SnapY(float v) const { return m_y.Snap(v); }

// The thumb's position is its left edge, so its width comes off: a 200 pixel track and a 20 pixel
// thumb leave 180.
std::int32_t KLibBasicSlider::TravelX() const { return m_track.right - m_track.left - m_thumbSize.width; }

std::int32_t KLibBasicSlider::TravelY() const { return m_track.bottom - m_track.top - m_thumbSize.height; }

void KLibBasicSlider::UpdateThumb() {
    // Pointer input stores raw fractions that can lie outside 0 to 1 and between grid lines; they
    // are put right here, before pixels and values are derived. From 0 to 4 in steps of 1, 0.3
    // means 1.2, snaps to 1 and becomes 0.25, which is pixel 45 of a travel of 180.
    m_normX = m_x.SnappedNorm(Clamp01(m_normX));
    m_normY = m_y.SnappedNorm(Clamp01(m_normY));
    m_thumb.left = m_x.ThumbStart(m_track.left, TravelX(), m_normX);
    m_thumb.right = m_thumb.left + m_thumbSize.width;
    m_thumb.top = m_y.ThumbStart(m_track.top, TravelY(), m_normY);
    m_thumb.bottom = m_thumb.top + m_thumbSize.height;
    m_valueX = m_x.NormToValue(m_normX);
    m_valueY = m_y.NormToValue(m_normY);
}

// --- Input ---

void KLibBasicSlider::LockFocus(bool lock) { HoldFocusLock(*this, lock); }

void KLibBasicSlider::BeginPress(bool byPointer) {
    // Saved for Cancel and KillThread, which put the slider back here. A pointer press does not
    // move the thumb yet; PointerPress does that from the next call on.
    m_savedX = m_normX;
    m_savedY = m_normY;
    m_pressed = true;
    m_pressedByPointer = byPointer;
    LockFocus(true);
    m_flags |= byPointer ? (kPressBegan | kDragging) : kPressBegan;
}

void KLibBasicSlider::Cancel() {
    LockFocus(false);
    // Sets the released flag too, but OnInput returns after OnCancel, so OnRelease is not called
    // for a cancel.
    m_flags |= kReleased | kCancelled;
    m_normX = m_savedX;
    m_normY = m_savedY;
    m_pressed = false;
}

void KLibBasicSlider::KeyboardPress(IKInput* keyboard, bool& cancel) {
    m_flags |= kPressing;
    if (!keyboard) {
        cancel = true;
        return;
    }
    // Enter both begins and ends a keyboard press. The two cannot fall into one call, since this
    // method runs from the call after BeginPress.
    if (keyboard->GetAction(kActionReturn) & kWentDown) {
        LockFocus(false);
        m_flags |= kReleased;
        m_pressed = false;
        return;
    }
    // Escape cancels in whatever state it is reported; the other actions cancel just when they go
    // down.
    if (keyboard->GetAction(kActionEsc) || (keyboard->GetAction(1) & kWentDown) ||
        (keyboard->GetAction(4) & kWentDown) || (keyboard->GetAction(2) & kWentDown)) {
        cancel = true;
        return;
    }
    std::int32_t steps = 1;
    std::int32_t pages = 0;
    // With shift an arrow moves one page, or five steps if paging is off.
    if (keyboard->GetAction(kKeyShift) & kHeld) {
        if (m_pageStep) {
            steps = 0;
            pages = 1;
        } else {
            steps = 5;
        }
    }
    if (keyboard->GetAction(kActionLeft) & kTriggered) Step(4, steps, pages);
    if (keyboard->GetAction(kActionRight) & kTriggered) Step(6, steps, pages);
    if (keyboard->GetAction(kActionUp) & kTriggered) Step(8, steps, pages);
    if (keyboard->GetAction(kActionDown) & kTriggered) Step(2, steps, pages);
}

void KLibBasicSlider::PointerPress(IKMouse* mouse, bool& cancel) {
    m_flags |= kPressing | kDragging;
    if (!mouse) {
        cancel = true;
        return;
    }
    const std::uint32_t button = mouse->GetButton(0);
    // The position is still read below, so the place of the release counts as the final value.
    if (button & kWentUp) {
        LockFocus(false);
        m_flags |= kReleased;
        m_pressed = false;
    }
    const bool lost = (button & kCaptureLost) != 0;
    if (const KLibPoint* at = mouse->GetPos()) {
        KLibVector3 local;
        ToLocal(local, KLibVector3{static_cast<float>(at->x), static_cast<float>(at->y), 0.0f});
        const auto x = static_cast<float>(static_cast<std::int32_t>(local.x));
        const auto y = static_cast<float>(static_cast<std::int32_t>(local.y));
        // Half the thumb is taken off to centre it under the pointer. With a track from 10, a 20
        // pixel thumb and 180 of travel, x = 110 gives 90 and so 0.5.
        m_normX = PixelToNormX(x - static_cast<float>(m_grab.width / 2) - static_cast<float>(m_track.left));
        m_normY = PixelToNormY(y - static_cast<float>(m_grab.height / 2) - static_cast<float>(m_track.top));
    }
    if (lost) {
        m_pressed = true;  // a cancel ends the press, whatever the release did
        cancel = true;
    }
}

bool KLibBasicSlider::OnInput(std::uint32_t, IKMouse* mouse, IKInput* keyboard) {
    m_lastFlags = m_flags;
    // Changes are measured within this call, so a value set by the owner between calls raises no
    // kChanged. KLibBasicList relies on that when it writes its scroll target each frame.
    const float startX = m_normX;
    const float startY = m_normY;
    m_flags = 0;
    bool result = false;
    bool cancel = false;
    if (HasFocus()) {
        m_flags |= kFocused;
        result = true;
        if (!m_pressed) {
            bool started = false;
            if (mouse && mouse->GetPos()) {
                KLibVector3 local;
                const KLibPoint& at = *mouse->GetPos();
                ToLocal(local, KLibVector3{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f});
                const auto x = static_cast<std::int32_t>(local.x);
                const auto y = static_cast<std::int32_t>(local.y);
                const KLibSize& size = *GetSizePtr();
                if (x >= 0 && y >= 0 && x < size.width && y < size.height && (mouse->GetButton(0) & kWentDown)) {
                    BeginPress(true);
                    started = true;
                }
            }
            // A pointer press wins over Enter in the same frame.
            if (!started && keyboard && (keyboard->GetAction(kActionReturn) & kWentDown)) BeginPress(false);
        } else if (!m_pressedByPointer) {
            KeyboardPress(keyboard, cancel);
        } else {
            PointerPress(mouse, cancel);
        }
    }
    // Comes before UpdateThumb and the change test, so the thumb follows the restored position and
    // going back is itself reported as a change.
    if (cancel) Cancel();
    UpdateThumb();
    const bool focusNow = (m_flags & kFocused) != 0;
    const bool focusBefore = (m_lastFlags & kFocused) != 0;
    if (focusNow && !focusBefore) {
        m_flags |= kFocusGained;
        OnFocusEnter();
    } else if (!focusNow && focusBefore) {
        m_flags |= kFocusLost;
        OnFocusLeave();
    }
    // OnValueChange comes before OnPress, OnCancel and OnRelease, so those hooks find the owner
    // already told of the new value.
    if (m_normX != startX || m_normY != startY) {
        m_flags |= kChanged;
        OnValueChange();
    }
    if (m_flags & kPressBegan) OnPress();
    if (m_flags & kCancelled) {
        OnCancel();
        return result;
    }
    if (m_flags & kReleased) OnRelease();
    return result;
}

void KLibBasicSlider::Exec() {
    const bool focused = (m_flags & kFocused) != 0;
    m_thumbParts->SetPositionXYZ(m_thumb.left, m_thumb.top, 0);
    // kPressing is not set by BeginPress, so the thumb shows "on" from the second frame of a
    // press.
    m_thumbParts->SetParts(!focused ? "off" : (m_flags & kPressing) ? "focus|on" : "focus|off");
    if (m_trackParts) m_trackParts->SetParts(focused ? "off|focus" : "off");
}

void KLibBasicSlider::KillThread() {
    // An open press is undone without any hook, and the focus lock is given up before the base
    // class runs. The thumb's rectangle catches up at the next UpdateThumb.
    if (m_pressed) {
        LockFocus(false);
        m_normX = m_savedX;
        m_normY = m_savedY;
        m_pressed = false;
    }
    KLibUISprite::KillThread();
}
