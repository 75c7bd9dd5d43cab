// The keyboard service: configured actions bound to key codes, polled once
// per frame.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/wintypes.h"
#include "sprite/sprite_draw_state.h"

struct IKWindow;

// State bits of an action this frame.
inline constexpr std::uint32_t kActionPressed = 0x001;
inline constexpr std::uint32_t kActionReleased = 0x002;
inline constexpr std::uint32_t kActionTriggered = 0x010;  // went down or repeated
inline constexpr std::uint32_t kActionHeld = 0x100;

// The navigation actions.
inline constexpr std::uint32_t kActionUp = 0x1000;
inline constexpr std::uint32_t kActionDown = 0x1001;
inline constexpr std::uint32_t kActionLeft = 0x1002;
inline constexpr std::uint32_t kActionRight = 0x1003;

struct IKInput : IUnknown {
    virtual HRESULT SetWindow(IKWindow* window) = 0;
    // Removes every action, the default ones included.
    virtual HRESULT Reset() = 0;
    virtual HRESULT RemoveAction(std::uint32_t action) = 0;
    virtual HRESULT SetDefaultActions() = 0;
    // Key repeat is on when the flag is 1.
    virtual HRESULT SetActionFlag(std::uint32_t action, std::uint32_t flag) = 0;
    virtual HRESULT AddActionKey(std::uint32_t action, std::uint32_t keyCode) = 0;
    virtual HRESULT SetRepeat(std::int32_t delayMs, std::uint32_t intervalMs) = 0;
    // The action's state bits this frame; 0 while suppressed or unknown.
    virtual std::uint32_t GetAction(std::uint32_t action) = 0;
    virtual bool IsTriggered(std::uint32_t action) = 0;
    virtual std::uint32_t GetHoldTime(std::uint32_t action) = 0;
    virtual bool IsAnyPressed() = 0;
    virtual bool IsAnyActive() = 0;
    virtual HRESULT SetActionState(std::uint32_t action, std::uint32_t state) = 0;
    virtual const KLibPoint* GetCursorPos() = 0;
    virtual bool HasCursorMoved() = 0;
    virtual void Suppress() = 0;
    virtual bool IsSuppressed() = 0;
    virtual void Poll(bool active) = 0;
    // A window command arrived; the mark lasts until the next poll.
    virtual void MarkCommand() = 0;
    virtual bool IsCommandMarked() = 0;
};
