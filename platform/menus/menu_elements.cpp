/*
 * Draws the menu strip and the drop-downs, and turns a press on the strip into a request for the
 * menu loop. The elements keep no copy of a menu. The strip reads the installed bar and its layout
 * from the window's MenuBarState at each drawing, and a drop-down takes its items, layout and
 * placement from the tracker's open menu at its level. The tracker also says which item is
 * highlighted and whether mnemonics are underlined. Backgrounds are filled first, so that text,
 * marks and lines land on top.
 */
#include "platform/menus/menu_elements.h"

#include <algorithm>

#include "platform/menus/menu_bar.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/window/message_queue.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

using namespace ui_theme;
using namespace menu_metrics;

// Space between a mark, an arrow or a separator line and its column's edges.
constexpr std::int32_t kMarkInset = 4;
constexpr std::int32_t kSeparatorInset = 2;

// Layout rectangles of a drop-down are relative to its own corner; this shifts them by its
// placement in the window.
WindowRect Offset(const WindowRect& rect, std::int32_t dx, std::int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// The text with its top-left at the point; mnemonics underlined only when
// asked.
void DrawText(UiCanvas& canvas, std::string_view text, WindowPoint topLeft, std::uint32_t colour, bool underline) {
    UiTextBlock block = LayoutUiText(text, 0);
    // Only the marks on the laid-out glyphs are cleared, so the text keeps the same position with
    // or without underlines.
    if (!underline)
        for (UiTextLine& line : block.lines)
            for (UiTextGlyph& glyph : line.glyphs) glyph.mnemonic = false;
    DrawUiText(canvas, block, topLeft, colour);
}

// Where text of a row starts vertically: centred in the row.
std::int32_t TextTop(const WindowRect& row) { return row.top + (row.bottom - row.top - UiTextFace().LineHeight()) / 2; }

// The index must be valid in both the record's items and the layout's items; the loop in
// DrawDropDown stops at the shorter of the two.
void DrawDropDownItem(UiCanvas& canvas, const MenuTracker::OpenMenu& menu, std::size_t index, bool keyboard) {
    const MenuItemRecord& item = menu.record.items[index];
    const WindowRect row = Offset(menu.layout.items[index], menu.placement.left, menu.placement.top);
    // A separator ends here, so it gets no highlight, mark or text even if it is the hot item.
    if (item.IsSeparator()) {
        const std::int32_t y = row.top + kSeparatorHeight / 2;
        // The right edge lies one past the last pixel, hence the extra 1: a row from 0 to 100 gets
        // a line from 2 to 97.
        canvas.Line({row.left + kSeparatorInset, y}, {row.right - kSeparatorInset - 1, y}, kBorderColour);
        return;
    }
    const bool hot = static_cast<int>(index) == menu.hot;
    if (hot) canvas.Fill(row, kHighlightColour);
    // Disabled wins over hot: such an item keeps its grey text even on the highlight colour.
    const std::uint32_t colour = item.IsDisabled() ? kDisabledTextColour : hot ? kHighlightTextColour : kTextColour;
    const WindowRect mark{row.left + kMarkInset, row.top + kMarkInset, row.left + kMarkColumnWidth - kMarkInset,
                          row.bottom - kMarkInset};
    if (item.IsChecked()) {
        if (item.type & MFT_RADIOCHECK)
            canvas.RadioBullet(mark, colour);
        else
            canvas.CheckMark(mark, colour);
    }
    const MenuItemText text = SplitMenuItemText(item.text);
    DrawText(canvas, text.label, {row.left + kMarkColumnWidth, TextTop(row)}, colour, keyboard);
    if (!text.accelerator.empty()) {
        // The right edge belongs to the item's column, so accelerators in one column end at the
        // same x. With that edge at 180, a label 42 wide starts at 138.
        const DropDownColumn& column = menu.layout.columns[static_cast<std::size_t>(menu.layout.itemColumns[index])];
        const std::int32_t right = menu.placement.left + column.acceleratorRight;
        DrawText(canvas, text.accelerator, {right - detail::MenuTextWidthOf(text.accelerator), TextTop(row)}, colour,
                 false);
    }
    // The arrow depends on the handle being set, not on whether that submenu still exists.
    if (item.submenu) {
        const WindowRect arrow{row.right - kArrowColumnWidth + kMarkInset, row.top + kMarkInset, row.right - kMarkInset,
                               row.bottom - kMarkInset};
        canvas.Arrow(arrow, UiArrow::Right, colour);
    }
}

}  // namespace

void DrawMenuStrip(UiCanvas& canvas, const WindowRect& area, const MenuRecord& bar, const StripLayout& layout,
                   int hotTop, bool keyboard) {
    canvas.Fill(area, kBarColour);
    // The bar is read afresh but the layout dates from the last refit, so the counts can differ
    // after an insertion. With five items and four rectangles, four are drawn.
    const std::size_t count = std::min(bar.items.size(), layout.items.size());
    for (std::size_t i = 0; i < count; ++i) {
        const MenuItemRecord& item = bar.items[i];
        const WindowRect& rect = layout.items[i];
        // A hotTop of -1, passed while no loop runs, matches no item.
        const bool hot = static_cast<int>(i) == hotTop;
        if (hot) canvas.Fill(rect, kHighlightColour);
        const std::uint32_t colour = item.IsDisabled() ? kDisabledTextColour : hot ? kHighlightTextColour : kTextColour;
        DrawText(canvas, SplitMenuItemText(item.text).label, {rect.left + kBarItemPadding, TextTop(rect)}, colour,
                 keyboard);
    }
}

void DrawDropDown(UiCanvas& canvas, const MenuTracker::OpenMenu& menu, bool keyboard) {
    canvas.Fill(menu.placement, kBoxColour);
    canvas.Frame(menu.placement, kBorderColour);
    for (std::size_t i = 0; i < menu.record.items.size() && i < menu.layout.items.size(); ++i)
        DrawDropDownItem(canvas, menu, i, keyboard);
    for (std::int32_t x : menu.layout.columnLines) {
        // Column lines are stored relative to the drop-down, like the item rectangles.
        const std::int32_t left = menu.placement.left + x;
        canvas.Line({left, menu.placement.top + kDropDownInset}, {left, menu.placement.bottom - kDropDownInset - 1},
                    kBorderColour);
    }
}

void MenuStripElement::Draw(UiCanvas& canvas) {
    std::shared_ptr<detail::MenuBarState> state = detail::MenuBarOf(m_window);
    MenuRecord bar;
    // The owner may have destroyed the bar while it was installed; the strip is then plain bar
    // colour.
    if (!state || !ReadMenu(state->bar, bar)) {
        canvas.Fill(Rect(), kBarColour);
        return;
    }
    const MenuTracker* loop = state->loop;
    DrawMenuStrip(canvas, Rect(), bar, state->layout, loop ? loop->HotTop() : -1, loop && loop->KeyboardMode());
}

bool MenuStripElement::OnPointer(const UiPointerEvent& event) {
    if (event.kind != UiPointerEvent::Kind::Down || event.button != 0) return false;
    std::shared_ptr<detail::MenuBarState> state = detail::MenuBarOf(m_window);
    std::shared_ptr<detail::WindowState> window = detail::FindWindowState(m_window);
    // A disabled window's strip does not open.
    if (!state || !window || !window->enabled || state->loop || MenuItemAt(state->layout.items, event.at.x, event.at.y) < 0) return false;
    // As Windows does for a press on its menu: the default procedure runs the
    // loop. Posted, so the loop starts from the message pump and reads the
    // input that follows.
    const LPARAM screen = MakeLParam(window->x + event.at.x, window->y + event.at.y);
    // The point travels as two signed 16-bit halves of lParam, which MenuDefaultProcedure unpacks.
    // A press at x 40 in a window at x 300 sends 340, and a window left of the screen's origin can
    // send a negative value.
    PostMessage(m_window, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, screen);
    return false;
}

void DropDownElement::Draw(UiCanvas& canvas) {
    // The tracker may have fewer menus open than this element's level; nothing is drawn then.
    if (m_level < m_tracker.Open().size()) DrawDropDown(canvas, m_tracker.Open()[m_level], m_tracker.KeyboardMode());
}

}  // namespace platform
