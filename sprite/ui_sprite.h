// The base of every sprite that takes input: access to the root job's focus,
// a keyboard navigation record and the per-frame input hook.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "sprite/sprite.h"

struct IKMouse;
struct IKInput;

class KLibUISprite : public KLibSprite {
public:
    KLibUISprite();
    ~KLibUISprite() override;

    // The sprite hangs in an active tree whose root job names it the focus.
    virtual bool HasFocus();
    // False sets the disabled bit of the requested input flags (the sprite
    // takes no input), true clears it. 0.
    virtual HRESULT SetEnable(bool enable);
    // True while the disabled bit is clear.
    virtual bool IsEnable();
    // Copies the record (null clears it).
    virtual HRESULT SetNavigation(const NavigationRecord* record);
    const NavigationRecord* GetNavigation() override;
    // Per-frame input from the root job: flags bit 1 disabled, bit 0 locked
    // or outside the modal scope; the keyboard only for a sprite with a
    // navigation record. True when the sprite held the focus.
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override;
    void OnFocusGained(bool byPointer) override;
    void OnFocusLost(bool byPointer) override;

    // The requested input flags' bit a disabled sprite carries.
    static constexpr std::uint32_t kInputDisabled = 2;

private:
    NavigationRecord* m_navigationPtr = nullptr;
    NavigationRecord m_navigation;
};
