// The keyboard service: configured actions bound to key codes, polled once
// per frame. Nothing asks for a key directly: it asks for an action and gets
// its state bits for this frame.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite_draw_state.h"

struct IKWindow;

// State bits of an action this frame. The values that occur are 0, 0x111
// (went down), 0x100 (held), 0x110 (held and repeated) and 0x002 (went up).
inline constexpr std::uint32_t kActionPressed = 0x001;
inline constexpr std::uint32_t kActionReleased = 0x002;
inline constexpr std::uint32_t kActionTriggered = 0x010;  // went down or repeated
inline constexpr std::uint32_t kActionHeld = 0x100;

// The actions SetDefaultActions makes besides 0..255 (one per key code).
inline constexpr std::uint32_t kActionUp = 0x1000;
inline constexpr std::uint32_t kActionDown = 0x1001;
inline constexpr std::uint32_t kActionLeft = 0x1002;
inline constexpr std::uint32_t kActionRight = 0x1003;
inline constexpr std::uint32_t kActionEnter = 0x1005;
inline constexpr std::uint32_t kActionEscape = 0x1006;

// Key codes that are no keys: 1, 2 and 4 read the mouse buttons 0, 1 and 2;
// these two the wheel turned up (away from the user) and down. Codes of 256
// and above never read as down.
inline constexpr std::uint32_t kKeyWheelUp = 136;
inline constexpr std::uint32_t kKeyWheelDown = 137;

struct IKInput : IUnknown {
    // The keyboard needs no window and keeps nothing. 0.
    virtual HRESULT SetWindow(IKWindow* window) = 0;
    // Removes every action, the default ones included.
    virtual HRESULT Reset() = 0;
    virtual HRESULT RemoveAction(std::uint32_t action) = 0;
    // Adds the default actions to what is there.
    virtual HRESULT SetDefaultActions() = 0;
    // Key repeat is on when the flag is 1; creates the action when missing.
    virtual HRESULT SetActionFlag(std::uint32_t action, std::uint32_t flag) = 0;
    // Appends the key (0 is ignored); creates the action when missing.
    virtual HRESULT AddActionKey(std::uint32_t action, std::uint32_t keyCode) = 0;
    // The hold time before the first repeat and the time between repeats.
    virtual HRESULT SetRepeat(std::int32_t delayMs, std::uint32_t intervalMs) = 0;
    // The action's state bits this frame; 0 while suppressed or unknown.
    virtual std::uint32_t GetAction(std::uint32_t action) = 0;
    virtual bool IsTriggered(std::uint32_t action) = 0;
    // Milliseconds since the action went down while its state is not 0.
    virtual std::uint32_t GetHoldTime(std::uint32_t action) = 0;
    virtual bool IsAnyPressed() = 0;
    virtual bool IsAnyActive() = 0;
    // Overwrites an existing action's state until the next poll.
    virtual HRESULT SetActionState(std::uint32_t action, std::uint32_t state) = 0;
    // The logical cursor position of the last poll (borrowed).
    virtual const KLibPoint* GetCursorPos() = 0;
    virtual bool HasCursorMoved() = 0;
    // Until the next poll every action query answers 0 or false.
    virtual void Suppress() = 0;
    virtual bool IsSuppressed() = 0;
    virtual void Poll(bool active) = 0;
};
