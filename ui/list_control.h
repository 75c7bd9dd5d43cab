// The scrolling list of the game screens: it shows the items of a store it
// asks its provider for, in rows and columns, scrolls by animated steps and
// jumps, hides what lies outside its clipping rectangle, keeps a
// keyboard-focused item in view and drives the background preparation of
// its items. Items, scroll arrows and the thumb report through callbacks
// bound to PushEvent; the owning screen reads the queue (PeekEventName,
// PopEvent) and answers "btn_up", "btn_down" and "scr_pick" with ScrollUp,
// ScrollDown and ScrollTo.
//
// The owning screen sets the layout fields (step divisor, times, gaps,
// reversed, column count, view and clipping rectangles) before it fills the
// list.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/sprite.h"
#include "ui/list_item_container.h"
#include "ui/ui_callback_status.h"

class AVGPtButton;
class AvgListParts;
class AvgScrollPick;
struct IKBg;

class AvgListControl : public KLibSprite {
public:
    // The animation counter's states.
    static constexpr std::int32_t kScrollIdle = 0;
    static constexpr std::int32_t kScrollAnimating = 1;
    static constexpr std::int32_t kScrollFinished = 2;

    AvgListControl();
    ~AvgListControl() override;

    void Exec() override;
    // Shows or hides the thumb and the arrows; the items are not touched.
    virtual void SetVisibleAll(bool visible);
    virtual void Layout();
    // The x of the next column and the y of the next row.
    virtual std::int32_t NextColumnX(std::int32_t x, const KLibSize& size, std::int32_t row, std::int32_t column);
    virtual std::int32_t NextRowY(std::int32_t y, const KLibSize& size, std::int32_t row, std::int32_t column);

    void PushEvent(const AvgUICallbackStatus& record);
    // The oldest record's name; "" when the queue is empty.
    std::string PeekEventName() const;
    // False (the record untouched) when the queue is empty.
    bool PopEvent(AvgUICallbackStatus& out);

    // Content length 0, then the first provider is kept and every item of
    // its store is taken in.
    void SetItemProvider(AvgListItemProvider* provider);
    AvgListItemContainer* GetItemContainer();
    std::int32_t GetItemCount();
    AvgListParts* GetItem(std::int32_t index);
    std::int32_t ClampItemIndex(std::int32_t index);
    bool RemoveItem(std::int32_t index);

    void ScrollUp(std::int32_t steps);
    void ScrollDown(std::int32_t steps);
    void ScrollTo(std::int32_t position);
    void FocusItem(std::int32_t index, bool remember);
    void SetFollowFocus(bool follow) { m_followFocus = follow; }
    // The items are laid out again in the next frame (after a sort).
    void RequestLayout() { m_relayout = true; }

    HRESULT AddScrollButton(std::int32_t x, std::int32_t y, IKBg* picture, const AvgUICallbackStatus& record);
    HRESULT SetScrollPick(IKBg* picture, const KLibRect& track, const AvgUICallbackStatus& record);
    HRESULT SetScrollPickImage(IKBg* picture);

    void SetContentLength(std::int32_t length);
    // The preparation step of the items; true when an item changed.
    bool ScheduleRealize();

    std::int32_t GetContentLength() const { return m_contentLength; }
    std::int32_t GetScrollPosition() const { return m_scrollPos; }
    std::int32_t GetScrollTarget() const { return m_scrollTo; }
    std::int32_t GetColumnCount() const { return columnCount; }
    std::int32_t GetFirstVisible() const { return m_firstVisible; }
    std::int32_t GetLastVisible() const { return m_lastVisible; }
    std::int32_t GetScrollState() const { return m_counter.GetState(); }
    AvgScrollPick* GetScrollPick() { return m_thumb.Get(); }

    // Layout fields, set by the owning screen before it fills the list.
    std::int32_t stepDivisor = 10;
    std::int32_t stepTime = 20;
    std::int32_t scrollToTime = 100;
    std::int32_t rowGap = 10;
    std::int32_t columnGap = 10;
    bool reversed = false;
    std::int32_t columnCount = 0;
    KLibRect viewRect;
    KLibRect clipRect;

protected:
    // Takes in slot `index` of the store.
    void OnItemAdded(int index, AvgListParts* item);

private:
    std::int32_t ScrollMax() const;
    void StartScroll(std::int32_t target, std::int32_t duration);
    void StepAnimation(std::int32_t elapsed);
    void FollowFocus();
    void KeepThumbOnPosition();

    bool m_followFocus = false;
    std::deque<AvgUICallbackStatus> m_events;
    ref_ptr<AvgListItemProvider> m_provider;
    std::list<ref_ptr<AVGPtButton>> m_scrollButtons;
    ref_ptr<AvgScrollPick> m_thumb;
    std::int32_t m_contentLength = 0;
    KLibRect m_trackRect;
    std::int32_t m_scrollFrom = 0;
    std::int32_t m_scrollTo = 0;
    std::int32_t m_scrollPos = 0;
    std::int32_t m_scrollDuration = 0;
    KLibTimeCounter m_counter;
    bool m_allPrepared = false;
    std::int32_t m_lastVisible = 0;
    std::int32_t m_firstVisible = 0;
    bool m_relayout = false;
    std::int32_t m_lastFocused = -1;
    std::int32_t m_deferredFocus = -1;
    std::int32_t m_pendingFocus = -1;
};
