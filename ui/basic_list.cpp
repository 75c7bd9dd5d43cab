/*
 * Lays out items in a grid of equal cells and scrolls a view over it. The records live in a map by
 * id, while a separate vector of pointers into that map gives the display order, so a record and
 * its pointer have to go together. Most changes only set flags; Refresh later applies the filter,
 * places the parts and picks their states. Scrolling works through a start, a target and a current
 * position, which StepScroll moves along and Refresh subtracts from each cell's place.
 */
#include "ui/basic_list.h"

#include <algorithm>
#include <stdexcept>

#include "kernel/root_job.h"
#include "ui/ui_button.h"

namespace {

// Room set aside up front, not a limit. RebuildFiltered replaces the vector, and this reserve with
// it.
constexpr std::size_t kReservedEntries = 1024;

// Refresh and ScrollToItem divide by the column count, so zero and negative counts become 1.
std::int32_t AtLeastOne(std::int32_t columns) { return columns < 1 ? 1 : columns; }

}  // namespace

KLibBasicList::KLibBasicList(const KLibSize* cellSize, std::int32_t columns) : m_columns(AtLeastOne(columns)) {
    if (cellSize) {
        m_cellWidth = cellSize->width;
        m_cellHeight = cellSize->height;
    }
    m_order.reserve(kReservedEntries);
    // The qualified call skips this class's own SetNavigation, which would also switch keyboard
    // navigation on.
    KLibUISprite::SetNavigation(&m_own);
}

KLibBasicList::~KLibBasicList() = default;

// With start, target and current position made equal, StepScroll has no distance left to cover, so
// a scroll cut short earlier does not resume on activation.
void KLibBasicList::OnActivate() {
    KLibUISprite::OnActivate();
    m_startX = m_targetX = m_scrollX;
    m_startY = m_targetY = m_scrollY;
    m_scrollTimer.Reset(static_cast<std::uint32_t>(m_scrollTime), 1);
    m_inputState = 0;
}

// Gives the focus back before the base class ends the job, and only if this list is the one
// holding it.
void KLibBasicList::KillThread() {
    if (KLibRootJob* root = IsActive()) {
        if (root->GetFocus() == this) root->SetFocus(nullptr, false);
    }
    m_inputState = 0;
    KLibUISprite::KillThread();
}

// Null only switches the keyboard flag off; the last record stays in place. Otherwise the record
// is copied and the base class gets the address of the copy, so the caller's record need not
// outlive the call.
HRESULT KLibBasicList::SetNavigation(const NavigationRecord* record) {
    if (!record) {
        m_keyboardNavigation = false;
        return 0;
    }
    m_own = *record;
    m_keyboardNavigation = true;
    KLibUISprite::SetNavigation(&m_own);
    return 0;
}

// The argument is ignored. The selected item's text comes first if it has one, then the list's
// own, then null.
const char* KLibBasicList::GetTipText(std::int32_t) {
    if (m_selected >= 0) {
        const auto found = m_items.find(static_cast<std::uint32_t>(m_selected));
        if (found != m_items.end() && !found->second.tipText.empty()) return found->second.tipText.c_str();
    }
    return m_tipText.empty() ? nullptr : m_tipText.c_str();
}

HRESULT KLibBasicList::SetTipText(const char* text) { return SetItemTipText(-1, text); }

HRESULT KLibBasicList::SetLayout(const KLibSize* cellSize, std::int32_t columns) {
    m_cellWidth = cellSize ? cellSize->width : 0;
    m_cellHeight = cellSize ? cellSize->height : 0;
    m_columns = AtLeastOne(columns);
    m_refreshNeeded = true;
    return 0;
}

HRESULT KLibBasicList::SetFilter(KLibBasicListFilter* filter) {
    if (filter) {
        m_filter.ResetCom(filter);
        m_filterChanged = true;
    } else {
        // The filter may have left items out of the order, so dropping it puts them all back. If
        // no filter was set, the order is left alone and keeps any manual moves.
        if (m_filter) {
            m_order.clear();
            for (auto& [id, item] : m_items) m_order.push_back(&item);
        }
        m_filter.Reset();
    }
    m_refreshNeeded = true;
    return 0;
}

// --- Items ---

void KLibBasicList::Place(std::uint32_t id, IKBg* picture, std::size_t index, bool addOrSet, bool exchange) {
    // The two flags choose the outcome. An unknown id is inserted only with addOrSet; a known id
    // gets a new picture with exchange, and otherwise moves to index. AddItem with a known id
    // therefore moves that item to the end and leaves its picture as it was.
    const auto found = m_items.find(id);
    if (found == m_items.end()) {
        if (!addOrSet) return;
        if (m_order.size() >= m_order.max_size()) throw std::length_error("KLibBasicList: display order");
        ItemRecord& item = m_items[id];
        item.id = id;
        item.picture.ResetCom(picture);
        m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_order.size())), &item);
    } else if (exchange) {
        ItemRecord& item = found->second;
        item.picture.ResetCom(picture);
        // The parts were built from the old picture. Dropping them makes the next Refresh build
        // new ones.
        if (item.parts) item.parts->Detach();
        item.parts.Reset();
    } else {
        ItemRecord* item = &found->second;
        const auto at = std::find(m_order.begin(), m_order.end(), item);
        // An item the filter has left out has no place in the order, so there is nothing to move.
        if (at != m_order.end()) {
            m_order.erase(at);
            // The index is limited again because the erase made the order one shorter: with three
            // entries, index 3 now becomes 2.
            m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_order.size())), item);
        }
    }
    // A plain move does not ask for filtering, since RebuildFiltered would sort the moved item
    // straight back.
    if (addOrSet) m_filterChanged = true;
    m_refreshNeeded = true;
}

HRESULT KLibBasicList::AddItem(std::uint32_t id, IKBg* picture) {
    Place(id, picture, m_order.size(), true, false);
    return 0;
}

HRESULT KLibBasicList::SetItem(std::uint32_t id, IKBg* picture) {
    Place(id, picture, m_order.size(), true, true);
    return 0;
}

HRESULT KLibBasicList::MoveItem(std::uint32_t id, std::int32_t index) {
    // Negative values are caught before the cast, which would turn -1 into a huge number and send
    // the item to the end instead of the front.
    const std::size_t clamped = index < 0 ? 0 : std::min(static_cast<std::size_t>(index), m_order.size());
    Place(id, nullptr, clamped, false, false);
    return 0;
}

HRESULT KLibBasicList::RemoveItem(std::uint32_t id) {
    const auto found = m_items.find(id);
    if (found == m_items.end()) return 0;
    ItemRecord* item = &found->second;
    // The pointer leaves the order while the record still exists; erasing the record first would
    // leave it dangling.
    m_order.erase(std::remove(m_order.begin(), m_order.end(), item), m_order.end());
    if (item->parts) item->parts->Detach();
    if (m_selected == static_cast<std::int32_t>(id)) m_selected = -1;
    if (m_confirmed == static_cast<std::int32_t>(id)) m_confirmed = -1;
    m_items.erase(found);
    m_filterChanged = true;
    m_refreshNeeded = true;
    return 0;
}

HRESULT KLibBasicList::RemoveAllItems() {
    // Detach the parts while the records can still reach them.
    for (auto& [id, item] : m_items)
        if (item.parts) item.parts->Detach();
    m_items.clear();
    m_order.clear();
    // No item is left for these ids to name: a confirmed one would block
    // every selection until the owner reset it.
    m_selected = -1;
    m_confirmed = -1;
    m_refreshNeeded = true;
    return 0;
}

std::int32_t KLibBasicList::GetCount() { return static_cast<std::int32_t>(m_order.size()); }

// Searches the display order only. An id not found there gives the count, one past the last index,
// which KeepSelectionVisible tests for.
std::int32_t KLibBasicList::GetIndex(std::uint32_t id) {
    for (std::size_t i = 0; i < m_order.size(); ++i)
        if (m_order[i]->id == id) return static_cast<std::int32_t>(i);
    return GetCount();
}

IKBg* KLibBasicList::GetItemPicture(std::uint32_t id) {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second.picture.Get();
}

std::int32_t KLibBasicList::GetIdAt(std::int32_t index) {
    if (index < 0 || index >= GetCount()) return -1;
    return static_cast<std::int32_t>(m_order[static_cast<std::size_t>(index)]->id);
}

bool KLibBasicList::HasItem(std::uint32_t id) { return m_items.contains(id); }

const KLibBasicList::ItemRecord* KLibBasicList::FindItem(std::uint32_t id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : &found->second;
}

HRESULT KLibBasicList::SetItemEnable(std::uint32_t id, bool enable) {
    const auto found = m_items.find(id);
    if (found == m_items.end()) return E_FAIL;
    found->second.enabled = enable;
    m_refreshNeeded = true;
    return 0;
}

bool KLibBasicList::IsItemEnable(std::uint32_t id) {
    const auto found = m_items.find(id);
    return found != m_items.end() && found->second.enabled;
}

bool KLibBasicList::GetSelect(std::int32_t* id) {
    if (id) *id = m_selected;
    return m_selected != -1;
}

bool KLibBasicList::GetConfirm(std::int32_t* id) {
    if (id) *id = m_confirmed;
    return m_confirmed != -1;
}

// Negative and unknown ids all become -1, meaning no selection. The check looks at the records,
// not the display order, so an item hidden by the filter can still be selected.
HRESULT KLibBasicList::SetSelect(std::int32_t id) {
    m_selected = id >= 0 && HasItem(static_cast<std::uint32_t>(id)) ? id : -1;
    m_refreshNeeded = true;
    return 0;
}

HRESULT KLibBasicList::SetConfirm(std::int32_t id) {
    m_confirmed = id >= 0 && HasItem(static_cast<std::uint32_t>(id)) ? id : -1;
    m_refreshNeeded = true;
    return 0;
}

HRESULT KLibBasicList::SetReorderEnable(bool enable) {
    m_reorder = enable;
    return 0;
}

bool KLibBasicList::IsReorderEnable() { return m_reorder; }

bool KLibBasicList::IsKeySelect() { return false; }

HRESULT KLibBasicList::SetItemTipText(std::int32_t id, const char* text) {
    if (id == -1) {
        m_tipText = text ? text : "";
        return 0;
    }
    const auto found = m_items.find(static_cast<std::uint32_t>(id));
    // The sign is tested as well as the lookup, because the cast makes a large unsigned id out of
    // a negative one, and such an item could exist.
    if (id < 0 || found == m_items.end()) return E_FAIL;
    found->second.tipText = text ? text : "";
    return 0;
}

const char* KLibBasicList::GetItemTipText(std::int32_t id) {
    if (id == -1) return m_tipText.c_str();
    const auto found = m_items.find(static_cast<std::uint32_t>(id));
    return id < 0 || found == m_items.end() ? nullptr : found->second.tipText.c_str();
}

HRESULT KLibBasicList::SwapIndex(std::int32_t a, std::int32_t b) {
    m_refreshNeeded = true;
    if (m_order.empty()) return 0;
    // Indices outside the list mean its ends: with three entries, -1 and 9 swap the first and the
    // last.
    const std::int32_t last = GetCount() - 1;
    a = std::clamp(a, 0, last);
    b = std::clamp(b, 0, last);
    std::swap(m_order[static_cast<std::size_t>(a)], m_order[static_cast<std::size_t>(b)]);
    return 0;
}

HRESULT KLibBasicList::SwapItem(std::uint32_t a, std::uint32_t b) {
    m_refreshNeeded = true;
    return SwapIndex(GetIndex(a), GetIndex(b));
}

// --- Scrolling ---

HRESULT KLibBasicList::ScrollBy(std::int32_t dx, std::int32_t dy, bool animate) {
    return ScrollTo({m_scrollX + dx, m_scrollY + dy}, animate);
}

HRESULT KLibBasicList::ScrollTo(const KLibPoint& point, bool animate) {
    const KLibSize& view = *GetSizePtr();
    // Keeps the view inside the content. With a view of 300 and content of 1000, position 800
    // becomes 700; content smaller than the view gives 0. The content size is the one Refresh last
    // computed.
    auto clamp = [](std::int32_t position, std::int32_t viewSize, std::int32_t contentSize) {
        if (position < 0) return 0;
        if (position + viewSize > contentSize) return std::max(0, contentSize - viewSize);
        return position;
    };
    // An axis that may not scroll keeps its current position whatever point asks for.
    const std::int32_t x = m_scrollHorizontal ? clamp(point.x, view.width, m_contentWidth) : m_scrollX;
    const std::int32_t y = m_scrollVertical ? clamp(point.y, view.height, m_contentHeight) : m_scrollY;
    // A maximum distance of 0 means no limit. Otherwise a move longer than the limit on either
    // axis jumps instead of gliding.
    const bool nearEnough =
        m_maxDistance == 0 || (std::abs(x - m_scrollX) <= m_maxDistance && std::abs(y - m_scrollY) <= m_maxDistance);
    // An animated scroll leaves the current position to StepScroll. A jump sets the start as well,
    // so that start and target agree and nothing is left to animate.
    if (animate && nearEnough) {
        m_startX = m_scrollX;
        m_startY = m_scrollY;
        m_scrollTimer.Reset(0, 1);
    } else {
        m_scrollX = m_startX = x;
        m_scrollY = m_startY = y;
        m_scrollTimer.Reset(static_cast<std::uint32_t>(m_scrollTime), 1);
    }
    m_targetX = x;
    m_targetY = y;
    m_refreshNeeded = true;
    return 0;
}

HRESULT KLibBasicList::ScrollToItem(std::uint32_t id, bool animate) {
    if (!HasItem(id)) return 0;
    // Aims the middle of the item's cell at the middle of the view. Index 5 in three columns is
    // column 2, row 1; with cells 100 wide and a view of 300, the wanted x is 200 + 50 - 150 =
    // 100. ScrollTo then limits it near the edges.
    const std::int32_t index = GetIndex(id);
    const std::int32_t column = index % m_columns;
    const std::int32_t row = index / m_columns;
    const KLibSize& view = *GetSizePtr();
    return ScrollBy(column * m_cellWidth + m_cellWidth / 2 - m_scrollX - view.width / 2,
                    row * m_cellHeight + m_cellHeight / 2 - m_scrollY - view.height / 2, animate);
}

void KLibBasicList::StepScroll() {
    const std::uint32_t t = m_scrollTimer.GetTime();
    const auto total = static_cast<std::uint32_t>(m_scrollTime);
    // A scroll time of 0 goes straight to the target, since the easing below divides by that time.
    if (m_scrollTime == 0) {
        m_scrollX = m_targetX;
        m_scrollY = m_targetY;
    } else {
        // Starts fast and slows towards the target. With a total of 200 ms, at 100 ms s is 1 -
        // 0.25 = 0.75, so a scroll from 0 to 100 already stands at 75. Past the total, the square
        // would grow again and carry the position back, hence the early return of target.
        auto ease = [&](std::int32_t start, std::int32_t target) {
            if (start == target) return start;
            if (t >= total) return target;
            const double over = static_cast<double>(t) - static_cast<double>(total);
            const double s = 1.0 - over * over / (static_cast<double>(total) * static_cast<double>(total));
            return static_cast<std::int32_t>((1.0 - s) * start + s * target);
        };
        m_scrollX = ease(m_startX, m_targetX);
        m_scrollY = ease(m_startY, m_targetY);
    }
    if (t > total) m_scrollTimer.Reset(0, 0);
    m_refreshNeeded = true;
}

HRESULT KLibBasicList::SetScrollAnimation(std::int32_t timeMs, std::int32_t maxDistance) {
    m_scrollTime = timeMs;
    m_maxDistance = maxDistance;
    return 0;
}

std::int32_t KLibBasicList::GetScrollTime() { return m_scrollTime; }
std::int32_t KLibBasicList::GetScrollMaxDistance() { return m_maxDistance; }

HRESULT KLibBasicList::SetSelectMargin(std::int32_t pixels) {
    m_selectMargin = pixels;
    return 0;
}

std::int32_t KLibBasicList::GetSelectMargin() { return m_selectMargin; }

HRESULT KLibBasicList::SetScrollAxes(bool horizontal, bool vertical) {
    m_scrollHorizontal = horizontal;
    m_scrollVertical = vertical;
    return 0;
}

HRESULT KLibBasicList::SetWrapNavigation(bool wrap) {
    m_wrap = wrap;
    return 0;
}

bool KLibBasicList::IsWrapNavigation() { return m_wrap; }

HRESULT KLibBasicList::AddSlider(KLibBasicSlider* slider, bool vertical) {
    if (!slider) return E_FAIL;
    slider->SetNavigation(nullptr);
    AttachedSlider entry;
    entry.slider.ResetCom(slider);
    entry.vertical = vertical;
    m_sliders.push_back(std::move(entry));
    return 0;
}

HRESULT KLibBasicList::AddScrollButton(KLibUIButton* button, std::int32_t rows, std::int32_t pages,
                                       std::int32_t columns) {
    if (!button) return E_FAIL;
    button->SetNavigation(nullptr);
    ScrollButton entry;
    entry.button.ResetCom(button);
    entry.rows = rows;
    entry.pages = pages;
    entry.columns = columns;
    m_buttons.push_back(std::move(entry));
    return 0;
}

// Only forgets the controls. The SetNavigation(nullptr) each received when it was added is not
// undone.
HRESULT KLibBasicList::ClearScrollControls() {
    m_buttons.clear();
    m_sliders.clear();
    return 0;
}

HRESULT KLibBasicList::SetWheelRows(std::int32_t rows) {
    m_wheelRows = rows;
    return 0;
}

std::int32_t KLibBasicList::GetWheelRows() { return m_wheelRows; }

// --- Parts ---

ref_ptr<KLibBasicListItem> KLibBasicList::CreateItemParts(std::uint32_t, IKBg* picture, const KLibSize& size) {
    ref_ptr<KLibBasicListItem> parts;
    parts.ResetCom(new BasicListDefaultParts);
    parts->SetSizeFrom(size);
    parts->SetPicture(picture);
    return parts;
}

ref_ptr<KLibSpriteParts> KLibBasicList::MakeItemParts(std::uint32_t id, const KLibSize& size) {
    ref_ptr<KLibSpriteParts> parts;
    ref_ptr<KLibBasicListItem> item = CreateItemParts(id, GetItemPicture(id), size);
    parts.ResetCom(item.Get());
    return parts;
}

ref_ptr<KLibSprite> KLibBasicList::MakeItemSprite(std::uint32_t id, const KLibSize& size) {
    ref_ptr<KLibSprite> sprite;
    ref_ptr<KLibBasicListItem> item = CreateItemParts(id, GetItemPicture(id), size);
    sprite.ResetCom(item.Get());
    return sprite;
}

// --- Refresh ---

void KLibBasicList::RebuildFiltered() {
    // Needs a filter, which Refresh checks before calling. The order is built anew from the
    // records, so manual moves and swaps are lost here.
    std::vector<ItemRecord*> shown;
    for (auto& [id, item] : m_items) {
        if (m_filter->IsFiltered(id)) {
            // Refresh visits only items in the order, so the parts of one that drops out must be
            // hidden here.
            if (item.parts) item.parts->SetVisible(false);
            continue;
        }
        shown.push_back(&item);
    }
    KLibBasicListFilter* filter = m_filter.Get();
    // Items the filter ranks equal keep the order in which the map lists them.
    std::stable_sort(shown.begin(), shown.end(),
                     [filter](const ItemRecord* a, const ItemRecord* b) { return filter->Less(a->id, b->id); });
    m_order = std::move(shown);
    m_filterChanged = false;
}

// The first match decides. A disabled item does not show as confirmed, and confirmed wins over
// selected, so an enabled item that is both shows "focus|confirm" while the list has the focus. An
// empty string is the plain state.
const char* KLibBasicList::StateNames(const ItemRecord& item, bool disabled, bool focus) const {
    const auto id = static_cast<std::int32_t>(item.id);
    if (!item.enabled) return id == m_selected ? "disable|select" : "disable";
    if (disabled) {
        if (id == m_confirmed) return "confirm|disable";
        return id == m_selected ? "disable|select" : "disable";
    }
    if (id == m_confirmed) return focus ? "focus|confirm" : "confirm";
    if (id == m_selected) return focus ? "focus|select" : "select";
    return "";
}

void KLibBasicList::Refresh(bool disabled) {
    // Filtering comes first because the count, content size and cell positions below all follow
    // from the order.
    if (m_filter && m_filterChanged) RebuildFiltered();
    const auto count = static_cast<std::int32_t>(m_order.size());
    m_contentWidth = m_columns * m_cellWidth;
    // Rounds up to whole rows: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
    m_contentHeight = count == 0 ? 0 : (count + m_columns - 1) / m_columns * m_cellHeight;
    const KLibSize& view = *GetSizePtr();
    const KLibRect clip{0, 0, view.width, view.height};
    const bool focus = HasFocus();
    const KLibSize cell{m_cellWidth, m_cellHeight};
    for (std::int32_t i = 0; i < count; ++i) {
        ItemRecord& item = *m_order[static_cast<std::size_t>(i)];
        // Parts are made once, for items outside the view too, with the cell size of that moment.
        if (!item.parts) item.parts = MakeItemParts(item.id, cell);
        item.x = (i % m_columns) * m_cellWidth;
        item.y = (i / m_columns) * m_cellHeight;
        // A cell counts as shown if any of it overlaps the view. One that merely touches the edge
        // does not: at y 100, with a view 100 high and no scroll, it stays out.
        const bool shown = item.x < m_scrollX + view.width && item.x + m_cellWidth > m_scrollX &&
                           item.y < m_scrollY + view.height && item.y + m_cellHeight > m_scrollY;
        if (!item.parts) continue;
        if (shown) {
            AddChild(item.parts.Get(), 0);
            item.parts->SetVisible(true);
            item.parts->SetClipRect(&clip);
            item.parts->SetPositionXYZ(item.x - m_scrollX, item.y - m_scrollY, 0);
            item.parts->SetParts(StateNames(item, disabled, focus));
        } else {
            item.parts->Detach();
            item.parts->SetVisible(false);
        }
    }
    // Runs after the loop because it reads the positions just set. The check against the last
    // selection lets the user scroll away from a selected item without being pulled back at each
    // refresh.
    if (m_selected != m_lastSelected || m_keepSelectionVisible) KeepSelectionVisible();
    m_lastSelected = m_selected;
    m_keepSelectionVisible = false;
}

void KLibBasicList::KeepSelectionVisible() {
    if (m_selected < 0) return;
    const auto found = m_items.find(static_cast<std::uint32_t>(m_selected));
    if (found == m_items.end() || !found->second.parts) return;
    const ItemRecord& item = found->second;
    // A selected item that the filter hides still has a record and perhaps parts, but its position
    // is out of date, so it must not steer the scroll.
    if (GetIndex(item.id) >= GetCount()) return;
    const KLibSize& parts = *item.parts->GetSizePtr();
    const KLibSize& view = *GetSizePtr();
    const std::int32_t m = m_selectMargin;
    // Gives the shortest move that brings the span inside the view less its margins. With margin
    // 10, view 300 and no scroll, an item from 280 to 380 passes the inner edge 290 by 90, so the
    // view moves 90. An item sticking out on both sides gives 0, as no move would fit it in.
    auto offset = [](std::int32_t low, std::int32_t high, std::int32_t innerLow, std::int32_t innerHigh) {
        const bool outLow = low < innerLow;
        const bool outHigh = high > innerHigh;
        if (!outLow) return outHigh ? high - innerHigh : 0;
        return outHigh ? 0 : low - innerLow;
    };
    const std::int32_t dx = offset(item.x, item.x + parts.width, m_scrollX + m, m_scrollX - m + view.width);
    const std::int32_t dy = offset(item.y, item.y + parts.height, m_scrollY + m, m_scrollY - m + view.height);
    // The margin can ask for more than there is: the first cell at scroll 0 with margin 10 gives
    // -10, which ScrollTo limits to 0.
    if (dx != 0 || dy != 0) ScrollBy(dx, dy, true);
}
