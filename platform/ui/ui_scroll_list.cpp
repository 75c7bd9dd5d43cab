// The scrolling list: rows, highlight, scroll bar, keys and the pointer.
#include "platform/ui/ui_scroll_list.h"

#include <algorithm>

#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_rect.h"

namespace platform {
namespace {

using namespace ui_theme;

// Pixels added to the face's line height for each row; Draw puts half of them above the text.
constexpr std::int32_t kRowMargin = 2;
constexpr std::int32_t kTextIndent = 3;
constexpr int kWheelRows = 3;
// Without this floor the thumb of a very long list would shrink to a sliver or to nothing.
constexpr std::int32_t kSmallestThumb = 8;
// These are the Windows virtual-key codes; PRIOR is Page Up and NEXT is Page Down.
constexpr std::uint8_t VK_PRIOR = 0x21;
constexpr std::uint8_t VK_NEXT = 0x22;
constexpr std::uint8_t VK_END = 0x23;
constexpr std::uint8_t VK_HOME = 0x24;
constexpr std::uint8_t VK_F4 = 0x73;

}  // namespace

UiScrollList::UiScrollList() = default;

// Opens its own size scope because UiTextFace depends on the thread's current text size, so
// callers such as RowAt get the right height without a scope of their own.
std::int32_t UiScrollList::RowHeight() const {
    UiTextSizeScope size(m_textHeight);
    return UiTextFace().LineHeight() + kRowMargin;
}

// Lays each row out once, at the current text height, and keeps m_blocks parallel to m_rows. Draw
// reuses the blocks, so the text height has to be set before the rows.
void UiScrollList::SetRows(std::vector<std::string> rows) {
    UiTextSizeScope size(m_textHeight);
    m_rows = std::move(rows);
    m_blocks.clear();
    m_blocks.reserve(m_rows.size());
    for (const std::string& row : m_rows) {
        // Shown as they are: "&" is no mnemonic in a list.
        std::string plain;
        for (char c : row) {
            plain += c;
            if (c == '&') plain += '&';
        }
        m_blocks.push_back(LayoutUiText(plain, 0));
    }
    // A highlight that still fits keeps its index, even if that row now holds other text; one past
    // the end is dropped.
    if (m_highlight >= static_cast<int>(m_rows.size())) m_highlight = -1;
    // Clamps the old position again: with 8 visible rows and top row 12, going from 20 rows to 10
    // moves the top to 2. SetTopRow does not repaint when the top stays put, hence the Invalidate
    // after it.
    SetTopRow(m_top);
    Invalidate();
}

// Counts whole rows only, and at least one, so that paging and scrolling still move in a very low
// box. With rows of 14 pixels, a box 142 high shows (142 - 2) / 14 = 10.
int UiScrollList::VisibleRows() const {
    const WindowRect& rect = Rect();
    return std::max(1, (rect.bottom - rect.top - 2 * kInset) / RowHeight());
}

// The top row at which the last row is the last whole one shown; 0 when every row fits.
int UiScrollList::MaxTop() const { return std::max(0, static_cast<int>(m_rows.size()) - VisibleRows()); }

void UiScrollList::SetTopRow(int row) {
    const int top = std::clamp(row, 0, MaxTop());
    if (top == m_top) return;
    m_top = top;
    Invalidate();
}

// Moves the highlight without telling any handler; Select and Choose do that. An index out of
// range clears it.
void UiScrollList::SetHighlight(int index) {
    if (index < -1 || index >= static_cast<int>(m_rows.size())) index = -1;
    m_highlight = index;
    // Scrolls no further than needed: a row above the view becomes the first, one below it the
    // last. With 8 visible rows and top row 0, index 10 gives top row 3, showing 3 to 10.
    if (index >= 0) {
        if (index < m_top) SetTopRow(index);
        if (index >= m_top + VisibleRows()) SetTopRow(index - VisibleRows() + 1);
    }
    Invalidate();
}

// The box inside its frame, less the scroll bar if there is one. The right edge never falls left
// of the left edge, however narrow the box.
WindowRect UiScrollList::RowArea() const {
    const WindowRect& rect = Rect();
    const std::int32_t right = rect.right - kInset - (HasScrollBar() ? kScrollBarWidth : 0);
    return {rect.left + kInset, rect.top + kInset, std::max(rect.left + kInset, right), rect.bottom - kInset};
}

WindowRect UiScrollList::ScrollBarArea() const {
    if (!HasScrollBar()) return {};
    const WindowRect& rect = Rect();
    return {rect.right - kInset - kScrollBarWidth, rect.top + kInset, rect.right - kInset, rect.bottom - kInset};
}

// The track is the bar without its two arrow squares. The thumb takes the visible share of it, and
// its place in the remaining travel follows m_top. With a bar 134 high, 8 of 40 rows visible and
// top row 16: track 100, thumb 20, travel 80, so the thumb starts 80 * 16 / 32 = 40 below the
// upper arrow.
WindowRect UiScrollList::ThumbArea() const {
    const WindowRect bar = ScrollBarArea();
    if (IsEmptyRect(bar)) return {};
    const std::int32_t track = std::max(0, bar.bottom - bar.top - 2 * kScrollBarWidth);
    const auto rows = static_cast<std::int32_t>(m_rows.size());
    const std::int32_t thumb = std::min(track, std::max(kSmallestThumb, track * VisibleRows() / std::max(1, rows)));
    const std::int32_t travel = track - thumb;
    const std::int32_t top = bar.top + kScrollBarWidth + (MaxTop() > 0 ? travel * m_top / MaxTop() : 0);
    return {bar.left, top, bar.right, top + thumb};
}

// Gives -1 outside the rows and in the blank space below the last one. A row cut off at the bottom
// edge counts; highlighting it then scrolls it fully into view.
int UiScrollList::RowAt(WindowPoint point) const {
    const WindowRect area = RowArea();
    if (!RectContains(area, point)) return -1;
    const int row = m_top + (point.y - area.top) / RowHeight();
    return row < static_cast<int>(m_rows.size()) ? row : -1;
}

void UiScrollList::Draw(UiCanvas& canvas) {
    // Must match the size SetRows used, since DrawUiText takes the glyph shapes from the current
    // face while the positions come from the stored blocks.
    UiTextSizeScope size(m_textHeight);
    const WindowRect& rect = Rect();
    canvas.Fill(rect, kBoxColour);
    canvas.Frame(rect, m_popup ? kListFrameColour : kBorderColour);
    const WindowRect area = RowArea();
    UiCanvas rows = canvas.Narrowed(area);
    const std::int32_t height = RowHeight();
    // Goes on until a row would start below the area, so a partly visible last row is drawn too.
    // Its band reaches past the area, which is why it goes through the narrowed canvas.
    for (int row = m_top; row < static_cast<int>(m_rows.size()); ++row) {
        const std::int32_t top = area.top + (row - m_top) * height;
        if (top >= area.bottom) break;
        const WindowRect band{area.left, top, area.right, top + height};
        const bool lit = row == m_highlight;
        if (lit) rows.Fill(band, kHighlightColour);
        UiCanvas text = rows.Narrowed({band.left + kTextIndent, band.top, band.right - 1, band.bottom});
        DrawUiText(text, m_blocks[static_cast<std::size_t>(row)], {band.left + kTextIndent, top + kRowMargin / 2},
                   lit ? kHighlightTextColour : kTextColour);
    }
    const WindowRect bar = ScrollBarArea();
    if (IsEmptyRect(bar)) return;
    canvas.Fill(bar, kScrollTrackColour);
    const WindowRect up{bar.left, bar.top, bar.right, bar.top + kScrollBarWidth};
    const WindowRect down{bar.left, bar.bottom - kScrollBarWidth, bar.right, bar.bottom};
    // An arrow is greyed when the list cannot scroll further that way.
    canvas.Arrow(up, UiArrow::Up, m_top > 0 ? kTextColour : kDisabledTextColour);
    canvas.Arrow(down, UiArrow::Down, m_top < MaxTop() ? kTextColour : kDisabledTextColour);
    const WindowRect thumb = ThumbArea();
    canvas.Fill({thumb.left + 2, thumb.top, thumb.right - 2, thumb.bottom}, kScrollThumbColour);
}

void UiScrollList::Choose(int index) {
    if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
    m_highlight = index;
    Invalidate();
    // Copied before Close, because the close handler runs in there and the owner may change or
    // release the list; after Close only the copy and the index are used. In a pop-up the owner
    // thus hears of the closing first and then of the choice.
    const ChooseHandler handler = m_onChoose;
    if (m_popup) Close();
    if (handler) handler(index);
}

void UiScrollList::Close() {
    if (!m_popup) return;
    // Copied before the removal so that the call afterwards needs nothing from this object. The
    // handler runs with the list already out of its layer.
    const CloseHandler handler = m_onClose;
    if (UiLayer* layer = Layer()) layer->Remove(this);
    if (handler) handler();
}

// The one way a list box changes its selection by key or pointer. The owner is told only of a real
// change, so dragging within one row reports once, but SetHighlight runs regardless to bring the
// row back into view. In an empty list every index is refused.
void UiScrollList::Select(int index) {
    if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
    const bool changed = index != m_highlight;
    SetHighlight(index);
    if (changed && m_onChoose) m_onChoose(index);
}

bool UiScrollList::ListBoxKey(const UiKeyEvent& event) {
    const int count = static_cast<int>(m_rows.size());
    // A page is one row less than the view, so one row stays visible as a landmark: 10 visible
    // rows move by 9.
    const int page = std::max(1, VisibleRows() - 1);
    const int at = m_highlight;
    switch (event.virtualKey) {
    // With nothing selected, Up and Down both start at the first row. At either end the key is
    // still used up, though nothing changes.
    case VK_UP: Select(at < 0 ? 0 : std::max(0, at - 1)); return true;
    case VK_DOWN: Select(at < 0 ? 0 : std::min(count - 1, at + 1)); return true;
    case VK_PRIOR: Select(std::max(0, at - page)); return true;
    case VK_NEXT: Select(std::min(count - 1, std::max(0, at) + page)); return true;
    case VK_HOME: Select(0); return true;
    case VK_END: Select(count - 1); return true;
    case VK_RETURN:
        // Without a selection Enter is left to the owner.
        if (at < 0) return false;
        if (m_onConfirm) m_onConfirm(at);
        return true;
    default: return false;
    }
}

bool UiScrollList::ListBoxPointer(const UiPointerEvent& event) {
    const bool inside = RectContains(Rect(), event.at);
    switch (event.kind) {
    case UiPointerEvent::Kind::Wheel:
        // A positive notch count scrolls towards the first row: from top row 10, one notch gives
        // 7. The selection stays where it is.
        SetTopRow(m_top - event.wheelNotches * kWheelRows);
        return true;
    case UiPointerEvent::Kind::Move:
        // A thumb drag goes on even when the pointer leaves the box. Rows are selected only while
        // a press that began on a row is held.
        if (m_draggingThumb)
            DragThumb(event.at.y);
        else if (const int row = RowAt(event.at); row >= 0 && m_pressedOnRows)
            Select(row);
        return inside;
    case UiPointerEvent::Kind::Down: {
        if (!inside || event.button != 0) return inside;
        if (RectContains(ScrollBarArea(), event.at)) {
            ScrollBarPress(event.at);
            return true;
        }
        const int row = RowAt(event.at);
        if (row < 0) return true;
        m_pressedOnRows = true;
        Select(row);
        // The selection has been reported by now, so the owner confirms a row it already knows.
        // The press is forgotten before the call, since the handler may take the list away before
        // the button comes up.
        if (event.clicks >= 2 && m_onConfirm) {
            m_pressedOnRows = false;
            m_onConfirm(row);
        }
        return true;
    }
    case UiPointerEvent::Kind::Up:
        m_draggingThumb = false;
        m_pressedOnRows = false;
        return inside;
    }
    return true;
}

bool UiScrollList::OnKey(const UiKeyEvent& event) {
    // A list box leaves key releases to its owner; the other forms below swallow them.
    if (m_listBox) return event.down && ListBoxKey(event);
    if (!event.down) return true;
    const int count = static_cast<int>(m_rows.size());
    const int page = std::max(1, VisibleRows() - 1);
    const int at = m_highlight;
    switch (event.virtualKey) {
    case VK_UP:
        if (event.alt && m_popup) {
            Close();
            return true;
        }
        SetHighlight(at < 0 ? 0 : std::max(0, at - 1));
        return true;
    case VK_DOWN: SetHighlight(at < 0 ? 0 : std::min(count - 1, at + 1)); return true;
    case VK_PRIOR: SetHighlight(std::max(0, at - page)); return true;
    case VK_NEXT: SetHighlight(std::min(count - 1, std::max(0, at) + page)); return true;
    case VK_HOME: SetHighlight(count > 0 ? 0 : -1); return true;
    case VK_END: SetHighlight(count - 1); return true;
    // Until here keys only moved the highlight and no handler was called; Enter makes the choice.
    // With no highlight it closes a pop-up and does nothing otherwise.
    case VK_RETURN:
        if (at >= 0)
            Choose(at);
        else
            Close();
        return true;
    case VK_ESCAPE:
    case VK_F4:
        Close();
        return true;
    // A pop-up is modal, so it also swallows keys it has no use for.
    default: return m_popup;
    }
}

// Tests the zones in turn: upper arrow, lower arrow, track above the thumb, track below it, thumb.
// A press on the track scrolls by a full view, unlike the page keys.
void UiScrollList::ScrollBarPress(WindowPoint point) {
    const WindowRect bar = ScrollBarArea();
    const WindowRect thumb = ThumbArea();
    if (point.y < bar.top + kScrollBarWidth)
        SetTopRow(m_top - 1);
    else if (point.y >= bar.bottom - kScrollBarWidth)
        SetTopRow(m_top + 1);
    else if (point.y < thumb.top)
        SetTopRow(m_top - VisibleRows());
    else if (point.y >= thumb.bottom)
        SetTopRow(m_top + VisibleRows());
    else {
        m_draggingThumb = true;
        // Remembers where the thumb was gripped, so that it does not jump to the pointer on the
        // first move.
        m_dragOffset = point.y - thumb.top;
    }
}

void UiScrollList::DragThumb(std::int32_t y) {
    const WindowRect bar = ScrollBarArea();
    const WindowRect thumb = ThumbArea();
    const std::int32_t travel = (bar.bottom - bar.top - 2 * kScrollBarWidth) - (thumb.bottom - thumb.top);
    // When the thumb fills the track there is nowhere to drag it, and the division below would be
    // by zero.
    if (travel <= 0) return;
    const std::int32_t offset = std::clamp(y - m_dragOffset - (bar.top + kScrollBarWidth), 0, travel);
    // The reverse of ThumbArea, rounded to the nearest row by adding half the travel. With travel
    // 80 and MaxTop 32, offset 41 gives 1352 / 80 = 16 and offset 42 gives 1384 / 80 = 17.
    SetTopRow((offset * MaxTop() + travel / 2) / travel);
}

bool UiScrollList::OnPointer(const UiPointerEvent& event) {
    if (m_listBox) return ListBoxPointer(event);
    const bool inside = RectContains(Rect(), event.at);
    switch (event.kind) {
    case UiPointerEvent::Kind::Wheel:
        SetTopRow(m_top - event.wheelNotches * kWheelRows);
        return true;
    case UiPointerEvent::Kind::Move:
        if (m_draggingThumb) {
            DragThumb(event.at.y);
        } else if (const int row = RowAt(event.at); row >= 0 && (m_popup || m_pressedOnRows)) {
            // Skipping the row already lit avoids a repaint at each small move.
            if (row != m_highlight) SetHighlight(row);
        }
        return inside || m_popup;
    case UiPointerEvent::Kind::Down:
        if (!inside) {
            if (m_popup) Close();
            return m_popup;
        }
        if (event.button != 0) return true;
        if (RectContains(ScrollBarArea(), event.at)) {
            ScrollBarPress(event.at);
        } else {
            m_pressedOnRows = true;
            if (const int row = RowAt(event.at); row >= 0) SetHighlight(row);
        }
        return true;
    case UiPointerEvent::Kind::Up: {
        // Read before the flags are cleared, and these are cleared before Choose, which may close
        // the list.
        const bool wasOnRows = m_pressedOnRows;
        m_draggingThumb = false;
        m_pressedOnRows = false;
        // Only a press that began in the list and off its scroll bar can choose. The release after
        // a thumb drag, or after a press made before the pop-up opened, does not. The row under
        // the release counts, not the one pressed.
        if (event.button != 0 || !wasOnRows) return inside || m_popup;
        if (const int row = RowAt(event.at); row >= 0) Choose(row);
        return true;
    }
    }
    return true;
}

}  // namespace platform
