// The engine list's input, once a frame: refresh, pointer selection and
// confirmation, keyboard moves through the grid, reordering by dragging or
// Ctrl with the arrows, the wheel, the attached scroll controls and the
// scroll animation.
#include <algorithm>

#include "device/input.h"
#include "device/mouse.h"
#include "ui/basic_list.h"
#include "ui/focus_lock.h"
#include "ui/ui_button.h"

namespace {

constexpr std::uint32_t kKeyCtrl = 0x11;
constexpr std::uint32_t kKeyPageUp = 0x21;
constexpr std::uint32_t kKeyPageDown = 0x22;
constexpr std::uint32_t kKeyEnd = 0x23;
constexpr std::uint32_t kKeyHome = 0x24;
constexpr std::uint32_t kWheelUp = 136;
constexpr std::uint32_t kWheelDown = 137;
constexpr std::uint32_t kMouseDown = 0x1;
constexpr std::uint32_t kMouseUp = 0x2;
constexpr std::uint32_t kMouseCancelled = 0x10;
// A press becomes a drag once the pointer is more than this far away.
constexpr std::int32_t kDragDistanceSquared = 100;

bool Triggered(IKInput* keyboard, std::uint32_t action) {
    return (keyboard->GetAction(action) & kActionTriggered) != 0;
}

}  // namespace

// Gives back i itself when there is no move that way; IdleInput compares the result with i to tell
// whether an arrow stays inside the grid. Needs 0 <= i < n and a column count of at least 1.
std::int32_t KLibBasicList::GetNeighbourIndex(std::int32_t i, std::int32_t direction, bool wrap) const {
    const std::int32_t c = m_columns;
    const auto n = static_cast<std::int32_t>(m_order.size());
    switch (direction) {
    case 8: {
        if (i >= c) return i - c;
        if (!wrap) return i;
        // Puts i into the row that starts at the last multiple of c, then goes one row up if that
        // cell is empty. With 10 items in 4 columns, index 1 goes to 9, while 3 gives 11 and falls
        // back to 7.
        const std::int32_t t = (n / c) * c + i;
        return t < n ? t : t - c;
    }
    case 2: {
        // A short last row has no cell below some of the columns. With 10 items in 4 columns, 7
        // gives 11, capped to 10, so it stays at 7 or wraps to 3, the top of its column.
        const std::int32_t t = std::min(i + c, n);
        if (t < n) return t;
        return wrap ? i % c : i;
    }
    case 4: {
        if (i % c != 0) return i - 1;
        if (!wrap) return i;
        // Wraps to the end of the same row, or to the last item if the row is short: 8 of 10 items
        // in 4 columns goes to 9.
        const std::int32_t t = std::min(i + c - 1, n);
        return t == n ? n - 1 : t;
    }
    case 6: {
        if (i % c == c - 1) return wrap ? i - c + 1 : i;
        const std::int32_t t = std::min(i + 1, n);
        return t < n ? t : i;
    }
    default: return i;
    }
}

std::int32_t KLibBasicList::GetIndexAt(const KLibPoint& content) const {
    const auto count = static_cast<std::int32_t>(m_order.size());
    // The count serves as the answer for no cell, so callers test index < count. Points below zero
    // are turned away here, because the integer divisions below would round them towards cell 0.
    if (!IsInContent(content) || m_cellWidth <= 0 || m_cellHeight <= 0) return count;
    const std::int32_t index = (content.y / m_cellHeight) * m_columns + content.x / m_cellWidth;
    // The empty cells after the last item lie inside the content but give an index past the end;
    // the cap turns them into the count as well.
    return std::min(index, count);
}

bool KLibBasicList::IsInContent(const KLibPoint& content) const {
    return content.x >= 0 && content.x < m_contentWidth && content.y >= 0 && content.y < m_contentHeight;
}

void KLibBasicList::LockFocus(bool lock) { HoldFocusLock(*this, lock); }

// Calls OnSelect just when the id really changes. The refresh it asks for happens at the top of
// the next OnInput, not at once.
void KLibBasicList::SelectIndex(std::int32_t index) {
    const std::int32_t id = GetIdAt(index);
    if (id == m_selected) return;
    m_selected = id;
    m_refreshNeeded = true;
    OnSelect(id);
}

bool KLibBasicList::OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) {
    // Refresh runs before the input is read, so what this frame changes is shown from the next
    // call on. A change of flags also forces it, since the disabled state is handed to Refresh.
    if (m_refreshNeeded || flags != m_lastInputFlags) {
        Refresh((flags & kInputDisabled) != 0);
        m_refreshNeeded = false;
    }
    m_lastInputFlags = flags;

    KLibPoint local;
    bool pointerMoved = false;
    KLibPoint screen;
    if (mouse && mouse->GetPos()) {
        screen = *mouse->GetPos();
        KLibVector3 point;
        ToLocal(point, KLibVector3{static_cast<float>(screen.x), static_cast<float>(screen.y), 0.0f});
        local = {static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)};
        pointerMoved = mouse->HasMoved();
    }
    // Taken once, before the wheel and the scroll step below move the view, so hit tests use the
    // scroll position this frame began with.
    const KLibPoint content{local.x + m_scrollX, local.y + m_scrollY};

    // Arrow keys need a cell to start from, so a list with items and no selection takes its first
    // item. This happens without focus too.
    if (m_keyboardNavigation && keyboard && m_selected == -1 && !m_order.empty()) {
        m_selected = GetIdAt(0);
        m_refreshNeeded = true;
        m_keepSelectionVisible = true;
        OnSelect(m_selected);
    }

    // State 0 is idle, 1 a held press and 2 a drag. States 1 and 2 hold the focus lock, and each
    // way back to 0 in the handlers releases it.
    if (HasFocus()) {
        switch (m_inputState) {
        case 0: IdleInput(mouse, keyboard, local, content, pointerMoved); break;
        case 1: PressedInput(mouse, local); break;
        case 2: DragInput(mouse, content, pointerMoved); break;
        default: break;
        }
        if (m_dragImage) m_dragImage->SetPositionXYZ(screen.x, screen.y, 0);
    }
    // Stored after the handlers, so IdleInput still sees last frame's answer and takes no keys in
    // the frame the focus arrives.
    m_hadFocus = HasFocus();

    // The wheel works without focus, but not while an item is confirmed. With 3 wheel rows and
    // cells 40 pixels high, a notch asks for 120 pixels.
    if (flags == 0 && IsVisible() && m_confirmed == -1 && keyboard) {
        if (Triggered(keyboard, kWheelUp)) ScrollBy(0, -(m_wheelRows * m_cellHeight), true);
        if (Triggered(keyboard, kWheelDown)) ScrollBy(0, m_wheelRows * m_cellHeight, true);
    }
    ApplyScrollControls(keyboard);
    if (m_scrollTimer.GetState() == 1) StepScroll();
    return true;
}

void KLibBasicList::IdleInput(IKMouse* mouse, IKInput* keyboard, const KLibPoint& local, const KLibPoint& content,
                              bool pointerMoved) {
    if (m_confirmed != -1) return;
    const KLibSize& view = *GetSizePtr();
    const std::int32_t count = GetCount();
    // Tested in view coordinates, because GetIndexAt knows just the content and would accept cells
    // that are scrolled out of sight.
    if (mouse && local.x >= 0 && local.y >= 0 && local.x < view.width && local.y < view.height) {
        const std::int32_t under = GetIndexAt(content);
        if (under < count) {
            // A resting pointer selects nothing; otherwise it would take back each selection made
            // with the keys.
            if (pointerMoved) SelectIndex(under);
            if (mouse->GetButton(0) & kMouseDown) {
                m_pressX = local.x;
                m_pressY = local.y;
                m_inputState = 1;
                m_keepSelectionVisible = true;
                LockFocus(true);
            }
        }
    }
    if (!m_keyboardNavigation || !keyboard) {
        KLibUISprite::SetNavigation(nullptr);
        return;
    }
    if (m_selected == -1 || !m_hadFocus) return;
    const std::int32_t i = GetIndex(static_cast<std::uint32_t>(m_selected));
    // Starts from the owner's neighbours and blanks the directions in which the grid itself can
    // move, so at an edge the owner's entry stands. At index 0 of a large grid without wrap, left
    // and up keep the owner's values. The base setter is named explicitly so that the list's own
    // override is not entered.
    m_published = m_own;
    if (GetNeighbourIndex(i, 4, m_wrap) != i) m_published.left = kNavigateNone;
    if (GetNeighbourIndex(i, 6, m_wrap) != i) m_published.right = kNavigateNone;
    if (GetNeighbourIndex(i, 8, m_wrap) != i) m_published.up = kNavigateNone;
    if (GetNeighbourIndex(i, 2, m_wrap) != i) m_published.down = kNavigateNone;
    KLibUISprite::SetNavigation(&m_published);

    std::int32_t j = i;
    if ((keyboard->GetAction(kKeyCtrl) & kActionHeld) == 0) {
        // Counts whole visible rows, at least one: a view of 100 pixels with 40 pixel cells pages
        // by 2.
        const std::int32_t rowsPerPage = std::max(1, m_cellHeight > 0 ? view.height / m_cellHeight : 1);
        // Paging goes row by row and stops where the next step would leave the items, which keeps
        // the column. With 4 columns and 10 items, page down from 3 reaches 7 and stays, as 11
        // does not exist.
        if (Triggered(keyboard, kKeyPageUp))
            for (std::int32_t k = 0; k < rowsPerPage; ++k)
                if (j >= m_columns) j -= m_columns;
        if (Triggered(keyboard, kKeyPageDown))
            for (std::int32_t k = 0; k < rowsPerPage; ++k)
                if (std::min(j + m_columns, count) < count) j += m_columns;
        if (Triggered(keyboard, kKeyHome)) j = 0;
        if (Triggered(keyboard, kKeyEnd)) j = count - 1;
        // The arrows start from i, not j, so an arrow overrides a paging key, Home or End of the
        // same frame.
        if (Triggered(keyboard, kActionUp)) j = GetNeighbourIndex(i, 8, m_wrap);
        if (Triggered(keyboard, kActionDown)) j = GetNeighbourIndex(i, 2, m_wrap);
        if (Triggered(keyboard, kActionLeft)) j = GetNeighbourIndex(i, 4, m_wrap);
        if (Triggered(keyboard, kActionRight)) j = GetNeighbourIndex(i, 6, m_wrap);
        if (j != i) SelectIndex(j);
        // Reads m_selected after the move above, so a key move in the same frame confirms the new
        // item. m_confirmed is set before OnConfirm, so a value the hook puts there is not
        // overwritten afterwards.
        if (keyboard->GetAction(kActionEnter) & kActionReleased) {
            const std::int32_t id = m_selected;
            if (IsItemEnable(static_cast<std::uint32_t>(id))) {
                m_confirmed = id;
                m_refreshNeeded = true;
                OnConfirm(id);
            } else {
                OnConfirmDisabled(id);
            }
        }
        return;
    }
    // A filter computes the order, so there is nothing to edit by hand while one is set. Unlike
    // selection moves, these moves do not wrap, and arrows of one frame add up.
    if (m_filter || !m_reorder) return;
    if (Triggered(keyboard, kActionUp) && j >= m_columns) j -= m_columns;
    if (Triggered(keyboard, kActionDown) && std::min(j + m_columns, count) < count) j += m_columns;
    if (Triggered(keyboard, kActionLeft) && j % m_columns != 0) j -= 1;
    if (Triggered(keyboard, kActionRight) && j % m_columns != m_columns - 1 && std::min(j + 1, count) < count) j += 1;
    if (j != i) {
        const std::int32_t id = m_selected;
        MoveItem(static_cast<std::uint32_t>(id), j);
        OnItemMoved(id);
        m_keepSelectionVisible = true;
        m_refreshNeeded = true;
    }
}

void KLibBasicList::PressedInput(IKMouse* mouse, const KLibPoint& local) {
    const std::int32_t dx = local.x - m_pressX;
    const std::int32_t dy = local.y - m_pressY;
    // Compares squares to avoid a root. An offset of 6 and 8 gives exactly 100 and is still a
    // press.
    if (dx * dx + dy * dy > kDragDistanceSquared) {
        if (!m_filter && m_reorder && m_selected != -1) {
            // The order must be saved before the first MoveItem of the drag, or there would be
            // nothing to go back to.
            BeginDragOrder();
            m_inputState = 2;
            const KLibSize cell{m_cellWidth, m_cellHeight};
            m_dragImage = MakeItemSprite(static_cast<std::uint32_t>(m_selected), cell);
            if (m_dragImage) {
                m_dragImage->SetInheritFlags(0);
                m_dragImage->SetOpacity(150);
                AddChild(m_dragImage.Get(), 10);
            }
        } else {
            // Moving too far where no drag is possible drops the press, so the later release
            // confirms nothing.
            m_inputState = 0;
            LockFocus(false);
        }
        return;
    }
    // A missing mouse counts as a cancel, so the press and its focus lock cannot outlive the
    // device.
    const std::uint32_t button = mouse ? mouse->GetButton(0) : kMouseCancelled;
    if (button & kMouseCancelled) {
        m_inputState = 0;
        LockFocus(false);
        return;
    }
    if (button & kMouseUp) {
        const std::int32_t id = m_selected;
        if (id != -1 && IsItemEnable(static_cast<std::uint32_t>(id))) {
            m_confirmed = id;
            OnConfirm(id);
        } else {
            OnConfirmDisabled(id);
        }
        m_inputState = 0;
        LockFocus(false);
        m_refreshNeeded = true;
    }
}

void KLibBasicList::DragInput(IKMouse* mouse, const KLibPoint& content, bool pointerMoved) {
    const std::int32_t under = GetIndexAt(content);
    const bool overGrid = IsInContent(content) && under < GetCount();
    // The item moves while the drag is still going on, as a preview. The comparison with its
    // present index avoids moving it onto itself.
    if (overGrid && pointerMoved && under != GetIndex(static_cast<std::uint32_t>(m_selected))) {
        MoveItem(static_cast<std::uint32_t>(m_selected), under);
        m_refreshNeeded = true;
        m_keepSelectionVisible = true;
    }
    if (m_dragImage) m_dragImage->SetOpacity(overGrid ? 150 : 90);
    // Outside the grid the saved order comes back, so the preview shows what a release there would
    // leave.
    if (!overGrid) {
        RestoreDragOrder();
        m_keepSelectionVisible = true;
        m_refreshNeeded = true;
    }
    const std::uint32_t button = mouse ? mouse->GetButton(0) : kMouseCancelled;
    if (!(button & (kMouseUp | kMouseCancelled))) return;
    m_inputState = 0;
    LockFocus(false);
    if (m_dragImage) m_dragImage->Detach();
    m_dragImage.Reset();
    const bool keep = overGrid && !(button & kMouseCancelled);
    // Ended before OnItemMoved, so the hook sees the final order. A drag that is cancelled or
    // released outside restores the order and calls no hook.
    EndDragOrder(!keep);
    if (keep) OnItemMoved(m_selected);
    m_keepSelectionVisible = true;
    m_refreshNeeded = true;
}

// Keeps ids instead of pointers, so items removed during the drag can be skipped later.
void KLibBasicList::BeginDragOrder() {
    m_dragOrder.clear();
    for (const ItemRecord* item : m_order) m_dragOrder.push_back(item->id);
}

void KLibBasicList::RestoreDragOrder() {
    std::vector<ItemRecord*> order;
    for (std::uint32_t id : m_dragOrder) {
        const auto found = m_items.find(id);
        if (found != m_items.end()) order.push_back(&found->second);
    }
    // The sizes differ if items were added meanwhile; the present order then stays, as the saved
    // one would drop them. After a plain removal both are one shorter and the restore goes ahead.
    if (order.size() == m_order.size()) m_order = std::move(order);
}

void KLibBasicList::EndDragOrder(bool restore) {
    if (restore) RestoreDragOrder();
    m_dragOrder.clear();
}

void KLibBasicList::ApplyScrollControls(IKInput*) {
    const bool locked = m_confirmed != -1;
    const KLibSize& view = *GetSizePtr();
    for (ScrollButton& entry : m_buttons) {
        if (entry.button->StateFlags() & KLibUIButton::kStateSwitched) {
            ScrollBy(entry.columns * m_cellWidth, entry.rows * m_cellHeight + entry.pages * view.height, true);
            entry.button->SetInputLock(locked);
        }
    }
    for (AttachedSlider& entry : m_sliders) {
        KLibBasicSlider& slider = *entry.slider;
        slider.SetInputLock(locked);
        // The range must be set before the value, which the slider normalises against it. 900
        // pixels of content in a 300 pixel view give 0 to 600; content that fits gives 0 to 0.
        if (entry.vertical)
            slider.SetRangeY(0, std::max(0, m_contentHeight - view.height), 1);
        else
            slider.SetRangeX(0, std::max(0, m_contentWidth - view.width), 1);
        const bool changed = (slider.GetStateFlags() & KLibBasicSlider::kChanged) != 0;
        // An untouched slider follows the scroll target, not the eased position, so its thumb goes
        // straight to where the scroll will end.
        if (!changed) {
            if (entry.vertical)
                slider.SetValueY(m_targetY);
            else
                slider.SetValueX(m_targetX);
        } else {
            KLibPoint to{m_scrollX, m_scrollY};
            if (entry.vertical)
                to.y = static_cast<std::int32_t>(slider.GetValueYf());
            else
                to.x = static_cast<std::int32_t>(slider.GetValueXf());
            // The first changed frame eases towards the value; further changes in a row apply at
            // once, so the view keeps up with a dragged thumb.
            ScrollTo(to, !entry.changedLastFrame);
        }
        entry.changedLastFrame = changed;
    }
}
