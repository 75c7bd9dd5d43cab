#include "ui/basic_slider.h"

#include <algorithm>
#include <cmath>

#include "device/input.h"
#include "device/mouse.h"
#include "kernel/root_job.h"

namespace {

constexpr std::uint32_t kActionReturn = kActionEnter;
constexpr std::uint32_t kActionEsc = kActionEscape;
constexpr std::uint32_t kKeyShift = 0x10;
constexpr std::uint32_t kWentDown = 0x1;
constexpr std::uint32_t kWentUp = 0x2;
constexpr std::uint32_t kTriggered = 0x10;
constexpr std::uint32_t kHeld = 0x100;
constexpr std::uint32_t kCaptureLost = 0x10;

std::int32_t RoundAway(float value) { return static_cast<std::int32_t>(std::lround(static_cast<double>(value))); }

float Clamp01(float n) { return std::clamp(n, 0.0f, 1.0f); }

}  // namespace

KLibBasicSlider::KLibBasicSlider(KLibSpriteParts* track, KLibSpriteParts* thumb, bool pageStep) {
    SetParts(track, thumb, pageStep);
}

KLibBasicSlider::~KLibBasicSlider() = default;

HRESULT KLibBasicSlider::SetParts(KLibSpriteParts* track, KLibSpriteParts* thumb, bool pageStep) {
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
    const KLibSize thumbSize = *m_thumbParts->GetSizePtr();
    m_grab = thumbSize;
    m_thumbSize = thumbSize;
    if (m_trackParts) KLibSprite::SetSizeFrom(*m_trackParts->GetSizePtr());
    m_pageStep = pageStep;
    const KLibSize& size = *GetSizePtr();
    m_track = {0, 0, size.width, size.height};
    return 0;
}

void KLibBasicSlider::SetSize(std::int32_t width, std::int32_t height) {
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

// --- Ranges and values ---

HRESULT KLibBasicSlider::SetRangeX(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
    return SetRangeX(static_cast<float>(minimum), static_cast<float>(maximum),
                     static_cast<float>(step == 0 ? 1 : step));
}

HRESULT KLibBasicSlider::SetRangeX(float minimum, float maximum, float step) {
    m_x.minimum = minimum;
    m_x.maximum = maximum;
    m_x.step = step;
    m_activeX = minimum != maximum;
    return 0;
}

HRESULT KLibBasicSlider::GetRangeX(std::int32_t* minimum, std::int32_t* maximum, std::int32_t* step) {
    if (minimum) *minimum = RoundAway(m_x.minimum);
    if (maximum) *maximum = RoundAway(m_x.maximum);
    if (step) *step = RoundAway(m_x.step);
    return 0;
}

HRESULT KLibBasicSlider::GetRangeX(float* minimum, float* maximum, float* step) {
    if (minimum) *minimum = m_x.minimum;
    if (maximum) *maximum = m_x.maximum;
    if (step) *step = m_x.step;
    return 0;
}

HRESULT KLibBasicSlider::SetValueX(float value) {
    m_normX = ValueToNormX(SnapX(value));
    UpdateThumb();
    return 0;
}

std::int32_t KLibBasicSlider::GetValueX() { return RoundAway(GetValueXf()); }

float KLibBasicSlider::GetValueXf() { return NormToValueX(m_normX); }

HRESULT KLibBasicSlider::SetPageX(float page) {
    m_x.page = page;
    return 0;
}

HRESULT KLibBasicSlider::SetRangeY(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
    return SetRangeY(static_cast<float>(minimum), static_cast<float>(maximum),
                     static_cast<float>(step == 0 ? 1 : step));
}

HRESULT KLibBasicSlider::SetRangeY(float minimum, float maximum, float step) {
    m_y.minimum = minimum;
    m_y.maximum = maximum;
    m_y.step = step;
    m_activeY = minimum != maximum;
    return 0;
}

HRESULT KLibBasicSlider::GetRangeY(std::int32_t* minimum, std::int32_t* maximum, std::int32_t* step) {
    if (minimum) *minimum = RoundAway(m_y.minimum);
    if (maximum) *maximum = RoundAway(m_y.maximum);
    if (step) *step = RoundAway(m_y.step);
    return 0;
}

HRESULT KLibBasicSlider::GetRangeY(float* minimum, float* maximum, float* step) {
    if (minimum) *minimum = m_y.minimum;
    if (maximum) *maximum = m_y.maximum;
    if (step) *step = m_y.step;
    return 0;
}

HRESULT KLibBasicSlider::SetValueY(float value) {
    m_normY = ValueToNormY(SnapY(value));
    UpdateThumb();
    return 0;
}

std::int32_t KLibBasicSlider::GetValueY() { return RoundAway(GetValueYf()); }

float KLibBasicSlider::GetValueYf() { return NormToValueY(m_normY); }

HRESULT KLibBasicSlider::SetPageY(float page) {
    m_y.page = page;
    return 0;
}

void KLibBasicSlider::MoveBy(Axis& axis, float& norm, bool lower, float d) {
    const float value = (axis.maximum - axis.minimum) * norm + axis.minimum;
    const float moved = lower ? value - d : value + d;
    const float snapped = Snap(axis, moved);
    norm = axis.minimum == axis.maximum ? 0.0f : (snapped - axis.minimum) / (axis.maximum - axis.minimum);
    UpdateThumb();
}

HRESULT KLibBasicSlider::Step(std::int32_t direction, std::int32_t steps, std::int32_t pages) {
    const bool vertical = direction == 8 || direction == 2;
    if (direction != 4 && direction != 6 && !vertical) return 0;
    Axis& axis = vertical ? m_y : m_x;
    float& norm = vertical ? m_normY : m_normX;
    const float d = static_cast<float>(steps) * axis.step + static_cast<float>(pages) * axis.page;
    const bool rising = axis.maximum > axis.minimum;
    // Left and up go towards the minimum of a rising range.
    const bool towardsStart = direction == 4 || direction == 8;
    MoveBy(axis, norm, towardsStart == rising, d);
    return 0;
}

// --- Conversions ---

float KLibBasicSlider::NormToValueX(float n) const { return (m_x.maximum - m_x.minimum) * n + m_x.minimum; }

float KLibBasicSlider::ValueToNormX(float v) const {
    return m_x.minimum == m_x.maximum ? 0.0f : (v - m_x.minimum) / (m_x.maximum - m_x.minimum);
}

float KLibBasicSlider::NormToPixelX(float n) const {
    return static_cast<float>(m_track.right - m_thumbSize.width - m_track.left) * n +
           static_cast<float>(m_track.left);
}

float KLibBasicSlider::PixelToNormX(float offset) const {
    const std::int32_t room = m_track.right - m_thumbSize.width - m_track.left;
    return room == 0 ? 0.0f : offset / static_cast<float>(room);
}

float KLibBasicSlider::NormToValueY(float n) const { return (m_y.maximum - m_y.minimum) * n + m_y.minimum; }

float KLibBasicSlider::ValueToNormY(float v) const {
    return m_y.minimum == m_y.maximum ? 0.0f : (v - m_y.minimum) / (m_y.maximum - m_y.minimum);
}

float KLibBasicSlider::NormToPixelY(float n) const {
    return static_cast<float>(m_track.bottom - m_thumbSize.height - m_track.top) * n +
           static_cast<float>(m_track.top);
}

float KLibBasicSlider::PixelToNormY(float offset) const {
    const std::int32_t room = m_track.bottom - m_thumbSize.height - m_track.top;
    return room == 0 ? 0.0f : offset / static_cast<float>(room);
}

float KLibBasicSlider::Snap(const Axis& axis, float v) {
    if (axis.step == 0.0f) return v;
    const float lo = std::min(axis.minimum, axis.maximum);
    const float hi = std::max(axis.minimum, axis.maximum);
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    float d = v - lo;
    const float r = std::fmod(d, axis.step);
    d = r < axis.step * 0.5f ? d - r : d - r + axis.step;
    return std::clamp(lo + d, lo, hi);
}

float KLibBasicSlider::SnapX(float v) const { return Snap(m_x, v); }

float KLibBasicSlider::SnapY(float v) const { return Snap(m_y, v); }

float KLibBasicSlider::SnappedNorm(const Axis& axis, float n) {
    if (axis.minimum == axis.maximum) return 0.0f;
    return (Snap(axis, axis.minimum + (axis.maximum - axis.minimum) * n) - axis.minimum) /
           (axis.maximum - axis.minimum);
}

void KLibBasicSlider::UpdateThumb() {
    m_normX = SnappedNorm(m_x, Clamp01(m_normX));
    m_normY = SnappedNorm(m_y, Clamp01(m_normY));
    if (m_activeX) {
        const float travel = static_cast<float>(m_track.right - m_track.left - m_thumbSize.width);
        m_thumb.left = m_track.left + RoundAway(travel * m_normX);
    } else {
        m_thumb.left = 0;
    }
    m_thumb.right = m_thumb.left + m_thumbSize.width;
    if (m_activeY) {
        const float travel = static_cast<float>(m_track.bottom - m_track.top - m_thumbSize.height);
        m_thumb.top = m_track.top + RoundAway(travel * m_normY);
    } else {
        m_thumb.top = 0;
    }
    m_thumb.bottom = m_thumb.top + m_thumbSize.height;
    m_valueX = NormToValueX(m_normX);
    m_valueY = NormToValueY(m_normY);
}

// --- Input ---

void KLibBasicSlider::LockFocus(bool lock) {
    KLibRootJob* root = IsActive();
    if (!root) return;
    if (lock)
        root->SetFocusLock(this);
    else if (root->GetFocusLock() == this)
        root->SetFocusLock(nullptr);
}

void KLibBasicSlider::BeginPress(bool byPointer) {
    m_savedX = m_normX;
    m_savedY = m_normY;
    m_pressed = true;
    m_pressedByPointer = byPointer;
    LockFocus(true);
    m_flags |= byPointer ? (kPressBegan | kDragging) : kPressBegan;
}

void KLibBasicSlider::Cancel() {
    LockFocus(false);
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
    if (keyboard->GetAction(kActionReturn) & kWentDown) {
        LockFocus(false);
        m_flags |= kReleased;
        m_pressed = false;
        return;
    }
    if (keyboard->GetAction(kActionEsc) || (keyboard->GetAction(1) & kWentDown) ||
        (keyboard->GetAction(4) & kWentDown) || (keyboard->GetAction(2) & kWentDown)) {
        cancel = true;
        return;
    }
    std::int32_t steps = 1;
    std::int32_t pages = 0;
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
            if (!started && keyboard && (keyboard->GetAction(kActionReturn) & kWentDown)) BeginPress(false);
        } else if (!m_pressedByPointer) {
            KeyboardPress(keyboard, cancel);
        } else {
            PointerPress(mouse, cancel);
        }
    }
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
    m_thumbParts->SetParts(!focused ? "off" : (m_flags & kPressing) ? "focus|on" : "focus|off");
    if (m_trackParts) m_trackParts->SetParts(focused ? "off|focus" : "off");
}

void KLibBasicSlider::KillThread() {
    if (m_pressed) {
        LockFocus(false);
        m_normX = m_savedX;
        m_normY = m_savedY;
        m_pressed = false;
    }
    KLibUISprite::KillThread();
}
