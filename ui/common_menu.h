// The game's popup menu: a framed window listing text items one below the
// other. The item under the pointer or the keyboard focus is highlighted by
// a glow that glides to it; a click chooses an item, which the owner reads
// once a frame with GetResult (the highlight then blinks). Esc, the right
// button or a left click outside the menu set the canceled flag for that
// frame.
//
// Owner's order: construct, AddItem (SetItemEnable), hang under the root
// job, Layout (the size is known at once), position, "open" and frames while
// busy, frames reading GetResult / IsCanceled, "close" and frames while
// busy, detach. A menu serves one choice: nothing resets the result.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "image/bg.h"
#include "kernel/guid.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "ui/sc_window.h"

class KLibSpriteBg;
class KLibUIButton;

class AvgCommonMenu : public KLibScWindow {
public:
    static constexpr std::uint32_t kKindCommonWindow = 0x7001;
    // Vertical space after every item, and the text style's line gap.
    static constexpr std::int32_t kItemGap = 26;
    // The highlighted text colour (red 0x50, green 0xD8, blue 0xFF, opaque)
    // in the text sprite's byte order.
    static constexpr std::uint32_t kHighlightTextColor = 0xFFFFD850u;
    static constexpr std::uint32_t kOpenMs = 100;
    static constexpr std::uint32_t kCloseHoldMs = 100;
    static constexpr std::uint32_t kCloseFadeMs = 50;
    static constexpr std::uint32_t kGlideMs = 80;
    static constexpr std::uint32_t kBlinkMs = 150;
    static constexpr std::uint8_t kDisabledOpacity = 128;

    struct Item {
        Item(std::int32_t id, const char* itemText, bool isEnabled);

        ref_ptr<KLibUIButton> button;
        ref_ptr<IKBg> normal;
        ref_ptr<IKBg> highlighted;
        std::string text;
        std::int32_t identifier;
        bool enabled;
    };

    // Loads "pic/parts/common/cmn_window.png" and
    // "pic/parts/common/cmn_select.png" and hangs the highlight (key 1).
    AvgCommonMenu();
    ~AvgCommonMenu() override;

    // Joining an active tree restarts the idle-frame count and lays out.
    void OnActivate() override;
    void OnState(std::uint32_t elapsedMs) override;

    // Empties the added items; the built ones stay until the next layout. 0.
    virtual HRESULT ClearItems();
    // Appends an enabled item (null text: empty). 0.
    virtual HRESULT AddItem(std::int32_t identifier, const char* text);
    // The first built and the first added item with the identifier. 0.
    virtual HRESULT SetItemEnable(std::int32_t identifier, bool enabled);
    // The item to focus in the second idle frame. 0.
    virtual HRESULT SetInitialFocus(std::int32_t identifier);
    // Switches the focus item's button off and the identifier's on, and
    // makes the identifier the result. 0.
    virtual HRESULT Select(std::int32_t identifier);
    virtual std::int32_t GetResult();
    virtual std::int32_t GetFocusItem();
    virtual bool IsCanceled();
    // Rebuilds the item pictures and buttons and the frame. 0.
    virtual HRESULT Layout();
    // The font sets of the next layout. 0.
    HRESULT SetFontSets(const GUID& first, const GUID& second);

    // For the owner's tests and placement: the frame and the highlight.
    KLibSpriteBg* GetFrameSprite() const;
    KLibSpriteBg* GetHighlightSprite() const;
    const std::list<Item>& GetBuiltItems() const { return m_built; }

private:
    void StepState(std::uint32_t elapsedMs);
    void StepIdle();
    void ApplyItemEnables();
    void UpdateCanceled();
    void ScanItems();
    void MoveHighlightTo(const Item& item);
    void FitHighlight(std::int32_t width, std::int32_t height);
    void PlaceHighlight();
    void BlinkHighlight();
    Item* FindItem(std::int32_t identifier);
    void RenderItem(Item& item);
    void BuildFrame(std::int32_t contentWidth, std::int32_t contentHeight, std::int32_t& dx, std::int32_t& dy);
    void PlaceButtons(std::int32_t contentWidth, std::int32_t dx, std::int32_t dy);

    std::int32_t m_idleFrames = 0;
    std::int32_t m_initialFocus = -1;
    std::int32_t m_focusItem = -1;
    std::int32_t m_result = -1;
    std::map<std::int32_t, Item*> m_itemMap;
    std::list<Item> m_added;
    std::list<Item> m_built;
    ref_ptr<KLibSpriteBg> m_frame;
    ref_ptr<IKBg> m_window;
    ref_ptr<KLibSpriteBg> m_highlight;
    ref_ptr<IKBg> m_select;
    KLibTimeCounter m_decideTimer;
    KLibTimeCounter m_moveTimer;
    float m_moveStart[3] = {0, 0, 0};
    float m_moveTarget[3] = {0, 0, 0};
    bool m_firstMove = true;
    GUID m_fontSet;
    GUID m_rubyFontSet;
    bool m_canceled = false;
};
