// The press-and-release logic of every button: three button types, an on
// state, a running press that locks the root job's focus on the button, and
// a state-flags word rebuilt every frame that tells subclasses what to show.
//
// Type 0 latches: a press switches it on, and it stays on until its owner
// switches it off (owners poll IsOn and reset it). Type 1 toggles on every
// press. Type 2 is momentary: on for one frame, and its press ends in the
// frame after it began.
#pragma once

#include <cstdint>

#include "platform/system/wintypes.h"
#include "sprite/ui_sprite.h"

class KLibUIButton : public KLibUISprite {
public:
    // Button types.
    static constexpr std::int32_t kTypeLatch = 0;
    static constexpr std::int32_t kTypeToggle = 1;
    static constexpr std::int32_t kTypeMomentary = 2;

    // Bits of the state flags, rebuilt by every OnInput.
    static constexpr std::uint32_t kStateOn = 0x1;
    static constexpr std::uint32_t kStatePressed = 0x2;     // a press runs at the end of the frame
    static constexpr std::uint32_t kStateDisabled = 0x4;    // input bit 1
    static constexpr std::uint32_t kStateLocked = 0x8;      // input bit 0 (locked, or outside the modal part)
    static constexpr std::uint32_t kStateFocus = 0x10;
    static constexpr std::uint32_t kStatePressBegan = 0x100;
    static constexpr std::uint32_t kStatePressEnded = 0x200;
    static constexpr std::uint32_t kStatePressCancelled = 0x400;  // always with kStatePressEnded
    static constexpr std::uint32_t kStateFocusGained = 0x1000;
    static constexpr std::uint32_t kStateFocusLost = 0x2000;
    static constexpr std::uint32_t kStateSwitched = 0x4000;  // on switched this frame (types 0, 2: on only)

    // fireOnRelease: the press takes effect when released; else when it
    // begins.
    KLibUIButton(std::int32_t type, bool fireOnRelease);
    ~KLibUIButton() override;

    // Joining an active tree clears the press and the state flags.
    void OnActivate() override;
    // Leaving it unlocks the focus when pressed and clears them too. The on
    // state survives both.
    void KillThread() override;
    // The press logic; true when the button held the focus.
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override;

    virtual HRESULT SetType(std::int32_t type, bool fireOnRelease);
    // Either pointer may be null. 0.
    virtual HRESULT GetType(std::int32_t* type, bool* fireOnRelease);
    // At the end of every OnInput: subclasses show the look of the state
    // flags. Empty here.
    virtual void UpdateStateImage();
    // In the frame the focus bit is first set, and first clear again.
    virtual void OnFocusEnter();
    virtual void OnFocusLeave();
    virtual void OnPressStart(bool byMouse);
    // When a press ends: cancelled for a release outside, Esc during a
    // keyboard press or a lost capture.
    virtual void OnPressState(bool cancelled, bool byMouse);
    // The left button was double-clicked over the button.
    virtual void OnDoubleClick();
    // The on state was set by a press or by SetOn (for type 1 either way).
    virtual void OnAction();

    // The effect of a press: types 0 and 2 switch on (once), type 1 flips.
    void Fire();
    // Nothing when unchanged; else stores the value and calls OnAction when
    // it is true or the type is 1. 0.
    HRESULT SetOn(bool on);
    bool IsOn() const { return m_on; }
    bool IsOff() const { return !m_on; }
    bool IsPressed() const { return m_pressed; }

    // This frame's state flags and the last frame's.
    std::uint32_t StateFlags() const { return m_stateFlags; }
    std::uint32_t PreviousStateFlags() const { return m_previousStateFlags; }

private:
    // A press begins, is released (its effect runs when fired on release)
    // or is cancelled (no effect).
    void BeginPress(bool byMouse);
    void ReleasePress();
    void CancelPress();
    void LockFocus(bool lock);
    void ReportBadType();
    void ClearPressState();

    bool m_on = false;
    bool m_pressed = false;
    bool m_pressedByMouse = false;
    std::int32_t m_type;
    bool m_fireOnRelease;
    std::uint32_t m_previousStateFlags = 0;
    std::uint32_t m_stateFlags = 0;
};
