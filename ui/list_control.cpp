/*
 * Lays out a list's items in rows and columns around a scroll position and moves that position by
 * timed animation. Filling runs from SetItemProvider through the store's enumeration to
 * OnItemAdded, which builds up the content length slot by slot. Scroll requests only set a target;
 * Exec advances the animation, then runs preparation, focus following and, when m_relayout is set,
 * Layout, in that order. Layout recomputes positions, visibility, the visible index range and the
 * content length, which in turn updates the thumb's range and clamps the position. Button and
 * thumb events wait in m_events until they are popped.
 */
#include "ui/list_control.h"

#include <algorithm>
#include <utility>

#include "kernel/callback.h"
#include "kernel/frame_activity.h"
#include "kernel/numeric.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/list_parts.h"
#include "ui/list_realize_schedule.h"
#include "ui/picture_cells.h"
#include "ui/push_repeat_pt_button.h"
#include "ui/scroll_pick.h"

namespace {

std::int32_t Height(const KLibRect& rect) { return Difference(rect.bottom, rect.top); }
std::int32_t Width(const KLibRect& rect) { return Difference(rect.right, rect.left); }

// A sprite that reports no size counts as 0 by 0, so callers can do sums without a null test.
KLibSize SizeOf(KLibSprite& sprite) {
    const KLibSize* size = sprite.GetSizePtr();
    return size ? *size : KLibSize{};
}

}  // namespace

AvgListControl::AvgListControl() = default;

AvgListControl::~AvgListControl() = default;

// Queue.

void AvgListControl::PushEvent(const AvgUICallbackStatus& record) { m_events.push_back(record); }

std::string AvgListControl::PeekEventName() const { return m_events.empty() ? std::string() : m_events.front().name; }

bool AvgListControl::PopEvent(AvgUICallbackStatus& out) {
    if (m_events.empty()) return false;
    out = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

// Items.

void AvgListControl::SetItemProvider(AvgListItemProvider* provider) {
    // OnItemAdded adds to the current length, so a refill has to start from 0 or the old rows
    // would be counted too.
    SetContentLength(0);
    if (!provider) return;
    if (!m_provider) m_provider.ResetCom(provider);
    AvgListItemContainer* store = GetItemContainer();
    if (!store) return;
    ref_ptr<IKCallbackProc_v2<int, AvgListParts*>> added = MakeCallback(this, &AvgListControl::OnItemAdded);
    store->EnumItems(added.Get());
}

AvgListItemContainer* AvgListControl::GetItemContainer() { return m_provider ? m_provider->Invoke() : nullptr; }

std::int32_t AvgListControl::GetItemCount() {
    AvgListItemContainer* store = GetItemContainer();
    return store ? store->GetCount() : 0;
}

AvgListParts* AvgListControl::GetItem(std::int32_t index) {
    AvgListItemContainer* store = GetItemContainer();
    return store ? store->GetItem(index) : nullptr;
}

std::int32_t AvgListControl::ClampItemIndex(std::int32_t index) {
    const std::int32_t count = GetItemCount();
    if (count <= 0) return 0;
    return std::clamp(index, 0, count - 1);
}

bool AvgListControl::RemoveItem(std::int32_t index) {
    AvgListItemContainer* store = GetItemContainer();
    if (!store || !store->RemoveAt(index)) return false;
    Layout();
    return true;
}

void AvgListControl::OnItemAdded(int index, AvgListParts* item) {
    if (!item) return;
    item->SetIndex(index);
    AddChild(item, 0);
    // With no preset count the first item's width decides: a view 640 wide and an item 200 wide
    // give 640 / 200 = 3 columns. Realize comes first so that a width it sets is the one read.
    if (columnCount == 0 && index == 0) {
        item->Realize();
        const std::int32_t width = SizeOf(*item).width;
        if (width != 0) columnCount = Width(viewRect) / width;
    }
    // An empty slot 0 or a first item without width leaves no count: one
    // column then, so the row test below never divides by zero.
    if (columnCount <= 0) columnCount = 1;
    // Items are realized at once only until the length fills the clipping height; the others are
    // left to the preparation pass.
    if (m_contentLength < Height(clipRect) && !item->IsRealized()) item->Realize();
    // Only the first slot of a row adds height: with 3 columns, heights of 50 and a gap of 10,
    // indexes 0, 3 and 6 bring the length to 50, 110 and 170.
    if (columnCount == 1 || index % columnCount == 0) {
        std::int32_t length = m_contentLength;
        if (length != 0) length = AddClampedInt32(length, rowGap);
        SetContentLength(AddClampedInt32(length, SizeOf(*item).height));
    }
    item->SetClipRect(&clipRect);
    if (m_followFocus) {
        KLibJob::NavigationRecord navigation;
        navigation.left = navigation.right = navigation.up = navigation.down = kNavigateOwnDirection;
        navigation.flag = 0;
        item->SetNavigation(&navigation);
    }
    m_allPrepared = false;
}

// Layout.

std::int32_t AvgListControl::NextColumnX(std::int32_t x, const KLibSize& size, std::int32_t, std::int32_t) {
    return AddClampedInt32(AddClampedInt32(x, size.width), columnGap);
}

std::int32_t AvgListControl::NextRowY(std::int32_t y, const KLibSize& size, std::int32_t, std::int32_t) {
    return AddClampedInt32(AddClampedInt32(y, size.height), rowGap);
}

void AvgListControl::Layout() {
    AvgListItemContainer* store = GetItemContainer();
    const std::int32_t columns = std::max(columnCount, 1);
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int64_t total = 0;
    bool laidOut = false;
    bool runOpen = false;
    for (std::int32_t i = 0; store && i < store->GetCount(); ++i) {
        AvgListParts* item = store->GetItemAt(i);
        if (!item) continue;
        laidOut = true;
        const KLibSize size = SizeOf(*item);
        const std::int32_t row = i / columns;
        const std::int32_t column = i % columns;
        if (column == 0) total += static_cast<std::int64_t>(rowGap) + size.height;
        // With a view from 100 to 400, a height of 50 and scroll 20, the first row lies at 100 -
        // 20 = 80, or on a reversed list at 20 + 400 - 50 = 370 with later rows above it. The sum
        // is made in 64 bits so that it cannot overflow before the clamp.
        const std::int64_t y64 = reversed ? static_cast<std::int64_t>(m_scrollPos) + viewRect.bottom - size.height - dy
                                          : static_cast<std::int64_t>(viewRect.top) - m_scrollPos + dy;
        const std::int32_t y = static_cast<std::int32_t>(std::clamp<std::int64_t>(y64, INT32_MIN, INT32_MAX));
        item->SetPositionXYZ(AddClampedInt32(viewRect.left, dx), y, 0);
        if (column == columns - 1) {
            dy = NextRowY(dy, size, row, column);
            dx = 0;
        } else {
            dx = NextColumnX(dx, size, row, column);
        }
        // An item that just touches the clipping edge stays visible: with a top of 100 and a
        // height of 50, y = 50 is shown and y = 49 is hidden.
        const bool hidden = static_cast<std::int64_t>(y) + size.height < clipRect.top || y > clipRect.bottom;
        item->SetVisible(!hidden);
        if (hidden) {
            // A run of shown items ends at the slot before the hidden one; a run still open after
            // the loop ends at the last slot. When no item is shown, both bounds keep their former
            // values.
            if (runOpen) m_lastVisible = i - 1;
            runOpen = false;
        } else if (!runOpen) {
            m_firstVisible = i;
            runOpen = true;
        }
    }
    if (runOpen && store) m_lastVisible = store->GetCount() - 1;
    // Each row added a gap, one more than lies between the rows: 3 rows of 50 with a gap of 10
    // give 180 - 10 = 170.
    const std::int64_t length = laidOut ? total - rowGap : 0;
    SetContentLength(static_cast<std::int32_t>(std::clamp<std::int64_t>(length, INT32_MIN, INT32_MAX)));
}

void AvgListControl::SetContentLength(std::int32_t length) {
    const bool changed = length != m_contentLength;
    m_contentLength = length;
    // The range has to be renewed before KeepThumbOnPosition, which clamps the position against
    // it.
    if (m_thumb && changed)
        m_thumb->SetRange(0, length, m_trackRect.top, m_trackRect.bottom, Height(viewRect));
    KeepThumbOnPosition();
}

void AvgListControl::KeepThumbOnPosition() {
    // During a drag both the thumb and the position are left alone, so the list does not pull
    // against the user. Without a thumb the position is not clamped here.
    if (!m_thumb || m_thumb->IsDragging()) return;
    m_scrollPos = std::clamp(m_scrollPos, m_thumb->GetRangeMin(), m_thumb->GetRangeMax());
    m_thumb->SetThumbPos(m_thumb->ValueToPos(m_scrollPos));
}

// Scrolling.

std::int32_t AvgListControl::ScrollMax() const {
    return std::max(0, Difference(m_contentLength, Height(viewRect)));
}

void AvgListControl::StartScroll(std::int32_t target, std::int32_t duration) {
    // Starting from the position shown now lets a scroll that interrupts another continue without
    // a jump. Content that fits the view can only scroll to 0.
    m_scrollFrom = m_scrollPos;
    m_scrollTo = m_contentLength > Height(viewRect) ? target : 0;
    m_scrollDuration = duration;
    m_counter.Reset(0, kScrollAnimating);
}

void AvgListControl::ScrollUp(std::int32_t steps) {
    // A clipping height of 300, 2 steps and a divisor of 10 give 60. The delta is applied to the
    // target, not the current position, so quick repeated presses add up while the list is still
    // moving.
    const std::int64_t delta =
        stepDivisor == 0 ? 0 : static_cast<std::int64_t>(Height(clipRect)) * steps / stepDivisor;
    const std::int64_t target = reversed ? std::min<std::int64_t>(m_scrollTo + delta, ScrollMax())
                                         : std::max<std::int64_t>(m_scrollTo - delta, 0);
    StartScroll(static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 0, ScrollMax())), stepTime);
}

// The mirror of ScrollUp: down raises the position, or lowers it on a reversed list.
void AvgListControl::ScrollDown(std::int32_t steps) {
    const std::int64_t delta =
        stepDivisor == 0 ? 0 : static_cast<std::int64_t>(Height(clipRect)) * steps / stepDivisor;
    const std::int64_t target = reversed ? std::max<std::int64_t>(m_scrollTo - delta, 0)
                                         : std::min<std::int64_t>(m_scrollTo + delta, ScrollMax());
    StartScroll(static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 0, ScrollMax())), stepTime);
}

void AvgListControl::ScrollTo(std::int32_t position) {
    StartScroll(std::clamp(position, 0, ScrollMax()), scrollToTime);
}

void AvgListControl::FocusItem(std::int32_t index, bool remember) {
    const std::int32_t i = ClampItemIndex(index);
    m_pendingFocus = remember ? i : -1;
    // Item positions are out of date while a layout is pending, so the request waits until Exec
    // has run Layout.
    if (m_relayout) {
        m_deferredFocus = i;
        return;
    }
    AvgListParts* item = GetItem(i);
    if (!item) return;
    const std::int32_t y = TruncToInt32(item->GetPositionPtr()->y);
    const std::int32_t h = SizeOf(*item).height;
    // On a reversed list a larger position moves the items down, so the
    // correction is mirrored.
    const std::int32_t sign = reversed ? -1 : 1;
    // With a view from 100 to 400, an item at y = 70 moves the position by -30, and one of height
    // 50 at y = 380 moves it by 430 - 400 = 30.
    if (y < viewRect.top) {
        ScrollTo(AddClampedInt32(m_scrollPos, sign * Difference(y, viewRect.top)));
    } else if (static_cast<std::int64_t>(y) + h > viewRect.bottom) {
        ScrollTo(AddClampedInt32(m_scrollPos, sign * Difference(AddClampedInt32(y, h), viewRect.bottom)));
    } else if (remember) {
        m_pendingFocus = -1;
        item->TakeFocus();
    }
}

// Per frame.

void AvgListControl::StepAnimation(std::int32_t elapsed) {
    m_relayout = true;
    // The order of these tests means the division is reached only with 0 <= elapsed < duration, so
    // never with a zero duration. From 100 to 200 in 20, elapsed 5 gives f = 0.25 and position
    // 125.
    if (m_scrollFrom == m_scrollTo) {
        m_scrollPos = m_scrollFrom;
    } else if (elapsed >= m_scrollDuration) {
        m_scrollPos = m_scrollTo;
    } else if (elapsed < 0) {
        m_scrollPos = m_scrollFrom;
    } else {
        const float f = static_cast<float>(elapsed) / static_cast<float>(m_scrollDuration);
        m_scrollPos = TruncToInt32((1.0f - f) * static_cast<float>(m_scrollFrom) + f * static_cast<float>(m_scrollTo));
    }
    // The test is strict: at exactly the duration the position is already on target, but the state
    // changes only in a later frame.
    if (elapsed > m_scrollDuration) {
        m_counter.Reset(0, kScrollFinished);
        m_scrollDuration = 0;
        m_scrollPos = m_scrollFrom = m_scrollTo;
    } else {
        frame_activity::NoteBusy();  // the scroll moves every frame until it ends
    }
    KeepThumbOnPosition();
}

void AvgListControl::Exec() {
    KLibSprite::Exec();
    // The state is read once, before the step, so the frame that ends a scroll still counts as
    // animating; pending focus and focus following wait for the next one.
    const std::int32_t state = m_counter.GetState();
    const auto elapsed = static_cast<std::int32_t>(m_counter.GetTime());
    if (state == kScrollAnimating) {
        StepAnimation(elapsed);
    } else {
        m_counter.Reset(0, kScrollIdle);
        if (m_pendingFocus != -1) {
            if (AvgListParts* item = GetItem(m_pendingFocus)) item->TakeFocus();
            m_pendingFocus = -1;
        }
    }
    if (ScheduleRealize()) m_relayout = true;
    if (m_followFocus && GetItemCount() > 0 && state != kScrollAnimating) FollowFocus();
    if (m_relayout) {
        // Cleared before the deferred FocusItem call, which would otherwise only defer itself
        // again.
        m_relayout = false;
        Layout();
        if (m_deferredFocus != -1) {
            FocusItem(m_deferredFocus, false);
            m_deferredFocus = -1;
        }
    }
}

void AvgListControl::FollowFocus() {
    for (std::int32_t i = m_firstVisible; i <= m_lastVisible; ++i) {
        AvgListParts* item = GetItem(i);
        // Acting only when the focus moves to another item lets the user scroll away from a
        // focused one without being pulled back.
        if (item && item->HasFocus() && i != m_lastFocused) {
            m_lastFocused = i;
            FocusItem(i, false);
        }
    }
}

bool AvgListControl::ScheduleRealize() {
    return ScheduleListRealize(GetItemContainer(), m_firstVisible, m_lastVisible, m_allPrepared);
}

// Arrows and thumb.

void AvgListControl::SetVisibleAll(bool visible) {
    if (m_thumb) m_thumb->SetVisible(visible);
    for (ref_ptr<AVGPtButton>& button : m_scrollButtons) button->SetVisible(visible);
}

HRESULT AvgListControl::AddScrollButton(std::int32_t x, std::int32_t y, IKBg* picture,
                                        const AvgUICallbackStatus& record) {
    // The callback holds a plain pointer to this list, so the button must not report after the
    // list is gone.
    auto button = ref_ptr<PushRepeatPtButton>::New(
        picture, "", [this](const AvgUICallbackStatus& r) { PushEvent(r); }, record);
    button->SetPositionXYZ(x, y, 0);
    AddChild(button.Get(), 0);
    ref_ptr<AVGPtButton> held;
    held.ResetCom(button.Get());
    m_scrollButtons.push_back(std::move(held));
    return S_OK;
}

HRESULT AvgListControl::SetScrollPick(IKBg* picture, const KLibRect& track, const AvgUICallbackStatus& record) {
    m_trackRect = track;
    // The old thumb has to leave the child list before its pointer is replaced, or it would stay
    // there beside the new one.
    if (m_thumb && m_thumb->GetParent() == this) m_thumb->Detach();
    m_thumb = ref_ptr<AvgScrollPick>::New(
        picture, [this](const AvgUICallbackStatus& r) { PushEvent(r); }, record, reversed);
    m_thumb->SetRange(0, m_contentLength, track.top, track.bottom, Height(viewRect));
    m_thumb->SetPositionXYZ(track.left, track.top, 0);
    AddChild(m_thumb.Get(), 0);
    if (!m_thumb->IsDragging())
        m_thumb->SetThumbPos(m_thumb->ValueToPos(std::clamp(0, m_thumb->GetRangeMin(), m_thumb->GetRangeMax())));
    return S_OK;
}

HRESULT AvgListControl::SetScrollPickImage(IKBg* picture) {
    if (m_thumb) m_thumb->SetGripImage(picture);
    return S_OK;
}
