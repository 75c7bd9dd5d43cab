/*
 * Runs a button's press from frame to frame. OnInput drives it: it sets the last flags aside,
 * builds new ones and, while the button has the focus, begins, releases or cancels a press. Those
 * steps lock and unlock the focus in pairs, and beginning or releasing may call Fire, which
 * changes the on state and calls OnAction. The bits for switching and for gained or lost focus
 * come from comparing the new flags with the previous ones, so OnInput has to run once per frame.
 */
#include "ui/ui_button.h"

#include "device/input.h"
#include "device/mouse.h"
#include "kernel/error_reporter.h"
#include "ui/focus_lock.h"

namespace {

// Bits of the left mouse button this frame.
constexpr std::uint32_t kMouseDown = 0x1;
constexpr std::uint32_t kMouseUp = 0x2;
constexpr std::uint32_t kMouseDoubleClick = 0x4;
constexpr std::uint32_t kMouseCancelled = 0x10;

}  // namespace

KLibUIButton::KLibUIButton(std::int32_t type, bool fireOnRelease) : m_type(type), m_fireOnRelease(fireOnRelease) {}

KLibUIButton::~KLibUIButton() = default;

// The on state is left alone, so a button that was on reports kStateSwitched again in its first
// OnInput after this.
void KLibUIButton::ClearPressState() {
    m_pressed = false;
    m_previousStateFlags = 0;
    m_stateFlags = 0;
}

void KLibUIButton::OnActivate() {
    KLibUISprite::OnActivate();
    ClearPressState();
}

void KLibUIButton::KillThread() {
    // Must come before ClearPressState, which wipes the m_pressed that tells whether a lock is
    // held.
    if (m_pressed) LockFocus(false);
    ClearPressState();
    KLibUISprite::KillThread();
}

void KLibUIButton::LockFocus(bool lock) { HoldFocusLock(*this, lock); }

void KLibUIButton::ReportBadType() { g_errorReporter.Show("ボタンタイプが異常"); }

void KLibUIButton::BeginPress(bool byMouse) {
    LockFocus(true);
    m_pressed = true;
    m_pressedByMouse = byMouse;
    OnPressStart(byMouse);
    // When the button fires on press, the effect happens here, and a later CancelPress does not
    // undo it.
    if (!m_fireOnRelease) Fire();
    m_stateFlags |= kStatePressBegan;
}

void KLibUIButton::ReleasePress() {
    OnPressState(false, m_pressedByMouse);
    m_pressed = false;
    // OnAction runs with m_pressed already false but the focus still locked.
    if (m_fireOnRelease) Fire();
    m_stateFlags |= kStatePressEnded;
    LockFocus(false);
}

void KLibUIButton::CancelPress() {
    OnPressState(true, m_pressedByMouse);
    m_pressed = false;
    LockFocus(false);
    m_stateFlags |= kStatePressEnded | kStatePressCancelled;
}

bool KLibUIButton::OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) {
    m_previousStateFlags = m_stateFlags;
    m_stateFlags = (flags & kInputDisabled) ? kStateDisabled : 0;
    if (flags & kInputLocked) m_stateFlags |= kStateLocked;

    bool result = false;
    if (HasFocus()) {
        m_stateFlags |= kStateFocus;
        result = true;
        const std::uint32_t buttons = mouse ? mouse->GetButton(0) : 0;
        const bool overButton = mouse && mouse->GetPos() && HitTest(*mouse->GetPos());
        if (!m_pressed) {
            if (mouse && overButton && (buttons & kMouseDoubleClick)) OnDoubleClick();
            if (mouse && overButton && (buttons & kMouseDown)) {
                BeginPress(true);
            } else if (keyboard && (keyboard->GetAction(kActionEnter) & kActionPressed)) {
                BeginPress(false);
            }
        } else if (m_pressedByMouse) {
            // A press never ends in the frame it began, since this branch needs m_pressed from an
            // earlier frame. A momentary press ends in the next one even if the mouse button is
            // still down.
            if (m_type == kTypeMomentary || (buttons & kMouseUp)) {
                if (overButton) {
                    ReleasePress();
                } else {
                    CancelPress();
                }
            } else if (buttons & kMouseCancelled) {
                CancelPress();
            }
        } else {
            // Without a keyboard the release could not be seen, so the press counts as released
            // rather than holding on to the focus lock.
            if (!keyboard || m_type == kTypeMomentary || (keyboard->GetAction(kActionEnter) & kActionReleased)) {
                ReleasePress();
            } else if (keyboard->GetAction(kActionEscape) & kActionTriggered) {
                CancelPress();
            }
        }
    }
    if (m_pressed) m_stateFlags |= kStatePressed;

    // A momentary button is on for one frame.
    if (m_type == kTypeMomentary && (m_previousStateFlags & kStateOn) && m_on) m_on = false;
    // A momentary button fired in frame 1 has kStateOn set there; frame 2 finds it in the previous
    // flags, clears m_on and leaves the bit out.
    if (m_on) m_stateFlags |= kStateOn;

    const bool onNow = (m_stateFlags & kStateOn) != 0;
    const bool onBefore = (m_previousStateFlags & kStateOn) != 0;
    switch (m_type) {
        case kTypeLatch:
        case kTypeMomentary:
            if (onNow && !onBefore) m_stateFlags |= kStateSwitched;
            break;
        case kTypeToggle:
            if (onNow != onBefore) m_stateFlags |= kStateSwitched;
            break;
        default:
            ReportBadType();
            break;
    }

    const bool focusNow = (m_stateFlags & kStateFocus) != 0;
    const bool focusBefore = (m_previousStateFlags & kStateFocus) != 0;
    if (focusNow && !focusBefore) {
        m_stateFlags |= kStateFocusGained;
        OnFocusEnter();
    } else if (!focusNow && focusBefore) {
        m_stateFlags |= kStateFocusLost;
        OnFocusLeave();
    }

    // Comes last so that subclasses see the finished flags.
    UpdateStateImage();
    return result;
}

HRESULT KLibUIButton::SetType(std::int32_t type, bool fireOnRelease) {
    m_type = type;
    m_fireOnRelease = fireOnRelease;
    return S_OK;
}

HRESULT KLibUIButton::GetType(std::int32_t* type, bool* fireOnRelease) {
    if (type) *type = m_type;
    if (fireOnRelease) *fireOnRelease = m_fireOnRelease;
    return S_OK;
}

void KLibUIButton::UpdateStateImage() {}

void KLibUIButton::OnFocusEnter() {}

void KLibUIButton::OnFocusLeave() {}

void KLibUIButton::OnPressStart(bool) {}

void KLibUIButton::OnPressState(bool, bool) {}

void KLibUIButton::OnDoubleClick() {}

void KLibUIButton::OnAction() {}

void KLibUIButton::Fire() {
    switch (m_type) {
        case kTypeLatch:
        case kTypeMomentary:
            // A button already on ignores further presses, without OnAction, until it is switched
            // off.
            if (!m_on) {
                m_on = true;
                OnAction();
            }
            break;
        case kTypeToggle:
            m_on = !m_on;
            OnAction();
            break;
        default:
            ReportBadType();
            break;
    }
}

HRESULT KLibUIButton::SetOn(bool on) {
    if (m_on == on) return S_OK;
    // Only m_on changes here; kStateOn and kStateSwitched follow in the next OnInput. Resetting a
    // latch does not call OnAction.
    m_on = on;
    if (on || m_type == kTypeToggle) OnAction();
    return S_OK;
}
