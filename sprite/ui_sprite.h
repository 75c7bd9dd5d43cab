// The base of every sprite that takes input: the input bits (locked,
// disabled), access to the root job's focus, a keyboard navigation record, a
// tooltip text with its level, a held user object and the per-frame input
// hook.
//
// A UI sprite draws nothing of its own: what is seen are its children, which
// inherit its position, visibility and opacity. Its world input bits are its
// own, or its parent's when its own are both clear, so locking or disabling
// a window covers every UI sprite below it that has no bits of its own.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite.h"

struct IKMouse;
struct IKInput;

class KLibUISprite : public KLibSprite {
public:
    // The requested input flags' bits: a locked sprite and a disabled one
    // take no focus and no hits.
    static constexpr std::uint32_t kInputLocked = 1;
    static constexpr std::uint32_t kInputDisabled = 2;

    KLibUISprite();
    ~KLibUISprite() override;

    // When the sprite hangs in an active tree, asks its root job for the
    // focus (not by pointer; the root job may refuse). 0.
    virtual HRESULT TakeFocus();
    // When the sprite holds the focus, the focus goes to none. 0.
    virtual HRESULT ReleaseFocus();
    // The sprite hangs in an active tree whose root job names it the focus.
    virtual bool HasFocus();
    // False sets the disabled bit of the requested input flags (the sprite
    // takes no input), true clears it. 0.
    virtual HRESULT SetEnable(bool enable);
    // True while the disabled bit is clear.
    virtual bool IsEnable();
    // Sets or clears the locked bit of the requested input flags. 0.
    virtual HRESULT SetInputLock(bool lock);
    virtual bool IsInputLocked();
    // Copies the record (null clears it).
    virtual HRESULT SetNavigation(const NavigationRecord* record);
    const NavigationRecord* GetNavigation() override;
    // The tip text when a text is set and level is at most the tip level;
    // else null.
    virtual const char* GetTipText(std::int32_t level);
    // Null empties the text and clears the has-tip flag; any other text (the
    // empty one too) is copied and counts as set. 0.
    virtual HRESULT SetTipText(const char* text);
    // The held object (borrowed) when level is at most the tip level; else
    // null.
    virtual IUnknown* GetUserObject(std::int32_t level);
    // Drops the held object, then holds the new one (null holds none). 0.
    virtual HRESULT SetUserObject(IUnknown* object);
    virtual HRESULT SetTipLevel(std::int32_t level);
    virtual std::int32_t GetTipLevel();
    // Per-frame input from the root job: flags bit 1 disabled, bit 0 locked
    // or outside the modal scope; the keyboard only for a sprite with a
    // navigation record. True when the sprite held the focus; the base does
    // nothing and answers false.
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override;
    void OnFocusGained(bool byPointer) override;
    void OnFocusLost(bool byPointer) override;

private:
    NavigationRecord* m_navigationPtr = nullptr;
    NavigationRecord m_navigation;
    std::int32_t m_tipLevel = 0;
    bool m_hasTip = false;
    std::string m_tipText;
    ref_ptr<IUnknown> m_userObject;
};
