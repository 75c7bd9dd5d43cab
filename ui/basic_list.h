// The engine's general list control: items (a picture under an owner's id)
// shown as a grid of equal cells in a scrollable view, in a display order the
// owner edits or a filter computes. Each shown item gets parts that are told
// its state by the names "focus", "confirm", "select" and "disable"; the
// selection is kept inside the view with an eased scroll; attached sliders
// and scroll buttons drive the scroll position. The owner derives from the
// list and hears of selections, confirmations and moves through its hooks.
// Input runs every frame in OnInput (basic_list_input.cpp).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/ui_sprite.h"
#include "ui/basic_list_parts.h"
#include "ui/basic_slider.h"

class KLibUIButton;

class KLibBasicList : public KLibUISprite {
public:
    struct ItemRecord {
        std::uint32_t id = 0;
        bool enabled = true;
        ref_ptr<IKBg> picture;
        ref_ptr<KLibSpriteParts> parts;
        std::int32_t x = 0;  // cell origin in content pixels
        std::int32_t y = 0;
        std::string tipText;
    };

    // Null cell size: 0 x 0; columns below 1 become 1.
    KLibBasicList(const KLibSize* cellSize, std::int32_t columns);
    ~KLibBasicList() override;

    void OnActivate() override;
    // Leaving the active tree gives up the focus and the press.
    void KillThread() override;
    HRESULT SetNavigation(const NavigationRecord* record) override;
    const char* GetTipText(std::int32_t level) override;
    HRESULT SetTipText(const char* text) override;
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override;

    virtual HRESULT SetLayout(const KLibSize* cellSize, std::int32_t columns);
    virtual HRESULT SetFilter(KLibBasicListFilter* filter);
    virtual HRESULT AddItem(std::uint32_t id, IKBg* picture);
    virtual HRESULT SetItem(std::uint32_t id, IKBg* picture);
    virtual HRESULT MoveItem(std::uint32_t id, std::int32_t index);
    virtual HRESULT RemoveItem(std::uint32_t id);
    // Empties the list; a selected or confirmed id names nothing any more
    // and becomes -1, so input works again.
    virtual HRESULT RemoveAllItems();
    virtual std::int32_t GetCount();
    virtual std::int32_t GetIndex(std::uint32_t id);
    virtual IKBg* GetItemPicture(std::uint32_t id);
    virtual std::int32_t GetIdAt(std::int32_t index);
    virtual bool HasItem(std::uint32_t id);
    virtual HRESULT SetItemEnable(std::uint32_t id, bool enable);
    virtual bool IsItemEnable(std::uint32_t id);
    virtual bool GetSelect(std::int32_t* id);
    virtual bool GetConfirm(std::int32_t* id);
    virtual HRESULT SetSelect(std::int32_t id);
    virtual HRESULT SetConfirm(std::int32_t id);
    virtual HRESULT SetReorderEnable(bool enable);
    virtual bool IsReorderEnable();
    virtual bool IsKeySelect();
    virtual HRESULT SetItemTipText(std::int32_t id, const char* text);
    virtual const char* GetItemTipText(std::int32_t id);
    virtual HRESULT SwapIndex(std::int32_t a, std::int32_t b);
    virtual HRESULT SwapItem(std::uint32_t a, std::uint32_t b);
    virtual HRESULT ScrollBy(std::int32_t dx, std::int32_t dy, bool animate);
    virtual HRESULT ScrollTo(const KLibPoint& point, bool animate);
    virtual HRESULT ScrollToItem(std::uint32_t id, bool animate);
    virtual HRESULT SetScrollAnimation(std::int32_t timeMs, std::int32_t maxDistance);
    virtual std::int32_t GetScrollTime();
    virtual std::int32_t GetScrollMaxDistance();
    virtual HRESULT SetSelectMargin(std::int32_t pixels);
    virtual std::int32_t GetSelectMargin();
    virtual HRESULT SetScrollAxes(bool horizontal, bool vertical);
    virtual HRESULT SetWrapNavigation(bool wrap);
    virtual bool IsWrapNavigation();
    virtual HRESULT AddSlider(KLibBasicSlider* slider, bool vertical);
    virtual HRESULT AddScrollButton(KLibUIButton* button, std::int32_t rows, std::int32_t pages, std::int32_t columns);
    virtual HRESULT ClearScrollControls();
    virtual HRESULT SetWheelRows(std::int32_t rows);
    virtual std::int32_t GetWheelRows();
    virtual ref_ptr<KLibBasicListItem> CreateItemParts(std::uint32_t id, IKBg* picture, const KLibSize& size);
    virtual ref_ptr<KLibSpriteParts> MakeItemParts(std::uint32_t id, const KLibSize& size);
    virtual ref_ptr<KLibSprite> MakeItemSprite(std::uint32_t id, const KLibSize& size);
    virtual void OnConfirm(std::int32_t) {}
    virtual void OnSelect(std::int32_t) {}
    virtual void OnItemMoved(std::int32_t) {}
    virtual void OnConfirmDisabled(std::int32_t) {}
    virtual void Refresh(bool disabled);

    // The grid neighbour of an index in direction 8, 2, 4 or 6.
    std::int32_t GetNeighbourIndex(std::int32_t index, std::int32_t direction, bool wrap) const;
    // The index of the cell at a content point; the count for none.
    std::int32_t GetIndexAt(const KLibPoint& content) const;
    bool IsInContent(const KLibPoint& content) const;

    // What tests and owners read.
    KLibPoint GetScrollPosition() const { return {m_scrollX, m_scrollY}; }
    KLibPoint GetScrollTarget() const { return {m_targetX, m_targetY}; }
    KLibSize GetContentSize() const { return {m_contentWidth, m_contentHeight}; }
    const ItemRecord* FindItem(std::uint32_t id) const;
    // Runs the scroll animation's step (OnInput runs it each frame).
    void StepScroll();

private:
    struct ScrollButton {
        ref_ptr<KLibUIButton> button;
        std::int32_t rows = 0;
        std::int32_t pages = 0;
        std::int32_t columns = 0;
    };
    struct AttachedSlider {
        ref_ptr<KLibBasicSlider> slider;
        bool vertical = false;
        bool changedLastFrame = false;
    };

    void Place(std::uint32_t id, IKBg* picture, std::size_t index, bool addOrSet, bool exchange);
    void RebuildFiltered();
    const char* StateNames(const ItemRecord& item, bool disabled, bool focus) const;
    void KeepSelectionVisible();
    void LockFocus(bool lock);
    void SelectIndex(std::int32_t index);
    void IdleInput(IKMouse* mouse, IKInput* keyboard, const KLibPoint& local, const KLibPoint& content,
                   bool pointerMoved);
    void PressedInput(IKMouse* mouse, const KLibPoint& local);
    void DragInput(IKMouse* mouse, const KLibPoint& content, bool pointerMoved);
    void BeginDragOrder();
    void RestoreDragOrder();
    void EndDragOrder(bool restore);
    void ApplyScrollControls(IKInput* keyboard);

    std::int32_t m_inputState = 0;
    std::string m_tipText;
    bool m_filterChanged = false;
    ref_ptr<KLibBasicListFilter> m_filter;
    bool m_refreshNeeded = true;
    std::uint32_t m_lastInputFlags = 0;
    std::map<std::uint32_t, ItemRecord> m_items;
    std::vector<ItemRecord*> m_order;
    std::int32_t m_columns = 1;
    std::int32_t m_cellWidth = 0;
    std::int32_t m_cellHeight = 0;
    std::int32_t m_contentWidth = 0;
    std::int32_t m_contentHeight = 0;
    std::int32_t m_scrollX = 0;
    std::int32_t m_scrollY = 0;
    std::int32_t m_targetX = 0;
    std::int32_t m_targetY = 0;
    std::int32_t m_startX = 0;
    std::int32_t m_startY = 0;
    std::int32_t m_scrollTime = 230;
    std::int32_t m_maxDistance = 0;
    std::int32_t m_selectMargin = 20;
    std::int32_t m_wheelRows = 3;
    KLibTimeCounter m_scrollTimer;
    bool m_reorder = false;
    bool m_wrap = false;
    std::int32_t m_confirmed = -1;
    std::int32_t m_selected = -1;
    std::int32_t m_lastSelected = -1;
    std::list<ScrollButton> m_buttons;
    std::list<AttachedSlider> m_sliders;
    std::int32_t m_pressX = 0;
    std::int32_t m_pressY = 0;
    std::list<std::uint32_t> m_dragOrder;
    ref_ptr<KLibSprite> m_dragImage;
    bool m_hadFocus = false;
    bool m_keyboardNavigation = true;
    NavigationRecord m_published;
    NavigationRecord m_own{-1, -1, -1, -1, 0};
    bool m_keepSelectionVisible = true;
    bool m_scrollHorizontal = true;
    bool m_scrollVertical = true;
};
