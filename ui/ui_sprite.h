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
    // A navigation entry: 0 no move, kNavigateOwnDirection a search in the
    // key's own direction, kNavigateLeft ... kNavigateDown a search that way,
    // any other value the sprite to focus (NavigationLinkTo).
    using NavigationLink = std::intptr_t;
    static constexpr NavigationLink kNavigateNone = 0;
    static constexpr NavigationLink kNavigateOwnDirection = -1;
    static constexpr NavigationLink kNavigateLeft = -2;
    static constexpr NavigationLink kNavigateRight = -3;
    static constexpr NavigationLink kNavigateUp = -4;
    static constexpr NavigationLink kNavigateDown = -5;

    struct NavigationRecord {
        NavigationLink left = kNavigateOwnDirection;
        NavigationLink right = kNavigateOwnDirection;
        NavigationLink up = kNavigateOwnDirection;
        NavigationLink down = kNavigateOwnDirection;
        std::uint32_t flag = 0;  // read by nobody
    };

    static NavigationLink NavigationLinkTo(KLibUISprite* sprite) { return reinterpret_cast<NavigationLink>(sprite); }

    KLibUISprite();
    ~KLibUISprite() override;

    // The sprite hangs in an active tree whose root job names it the focus.
    virtual bool HasFocus();
    // Copies the record (null clears it).
    virtual HRESULT SetNavigation(const NavigationRecord* record);
    virtual const NavigationRecord* GetNavigation();
    // Per-frame input from the root job: flags bit 1 disabled, bit 0 locked
    // or outside the modal scope; the keyboard only for a sprite with a
    // navigation record. True when the sprite held the focus.
    virtual bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard);
    virtual void OnFocusGained(bool byPointer);
    virtual void OnFocusLost(bool byPointer);

private:
    NavigationRecord* m_navigationPtr = nullptr;
    NavigationRecord m_navigation;
};
