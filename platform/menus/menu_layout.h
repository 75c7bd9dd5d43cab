// Where the parts of a menu go: the strip of a bar with its items left to
// right, wrapping to a further row where the width ends (as Windows wraps a
// menu bar) and at an item with MFT_MENUBARBREAK; a drop-down's items in
// columns (a new column at MFT_MENUBARBREAK) with a mark column, the text,
// the accelerator label after the tab right-aligned in a column of its own,
// and an arrow for a submenu; and where a drop-down opens so that it stays
// inside the window's drawable area. Rectangles are right- and
// bottom-exclusive. Text widths come from the caller, so the layout is plain
// arithmetic.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menus/menu.h"
#include "platform/window/native_window.h"
#include "platform/ui/ui_theme.h"

namespace platform {

namespace menu_metrics {

inline constexpr std::int32_t kRowHeight = ui_theme::kMenuRowHeight;  // a strip row, a drop-down item
inline constexpr std::int32_t kBarItemPadding = 6;                    // left and right of a top-level item's text
inline constexpr std::int32_t kDropDownInset = 3;                     // the frame and the space inside it
inline constexpr std::int32_t kSeparatorHeight = 9;                   // a separator item, its line in the middle
inline constexpr std::int32_t kMarkColumnWidth = 20;                  // check mark or radio bullet
inline constexpr std::int32_t kArrowColumnWidth = 20;                 // the submenu arrow, and space on the right
inline constexpr std::int32_t kAcceleratorGap = 16;                   // between the text and the accelerator label
inline constexpr std::int32_t kColumnBreakWidth = 5;                  // between two columns, a line in the middle

}  // namespace menu_metrics

// The width in pixels of a text as the UI draws it ("&x" marks count as
// the UI counts them).
using MenuTextWidth = std::function<std::int32_t(std::string_view text)>;

// An item's text split at the first tab: what is shown, and the accelerator
// label that goes right-aligned into its own column.
struct MenuItemText {
    std::string label;
    std::string accelerator;
};
MenuItemText SplitMenuItemText(std::string_view text);

// The lower-case letter or digit that "&x" names in the text; 0 for none.
// "&&" stands for "&" and names nothing; a double-byte character is never
// read as a marker.
char MenuMnemonic(std::string_view text);

struct StripLayout {
    std::vector<WindowRect> items;  // one per item of the bar, strip at y = 0
    std::int32_t height = 0;        // rows x kRowHeight; one row for an empty bar
};

// Lays the bar's items out in a strip of the given width.
StripLayout LayoutStrip(const MenuRecord& bar, std::int32_t width, const MenuTextWidth& measure);

struct DropDownColumn {
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t acceleratorRight = 0;  // where the labels of the column end
};

struct DropDownLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<WindowRect> items;  // relative to the drop-down's top-left
    std::vector<int> itemColumns;   // the column of each item
    std::vector<DropDownColumn> columns;
    std::vector<std::int32_t> columnLines;  // x of the line before each column but the first
};

DropDownLayout LayoutDropDown(const MenuRecord& menu, const MenuTextWidth& measure);

// Where a drop-down of the size opens: below the anchor (a top-level item)
// or beside it (the item that opens a cascade), moved left or up to stay
// inside the area, and cut where the area is smaller than the menu.
WindowRect PlaceDropDown(std::int32_t width, std::int32_t height, const WindowRect& anchor, bool beside,
                         const WindowRect& area);

// The index of the rectangle holding the point (x, y); -1 when none does.
int MenuItemAt(const std::vector<WindowRect>& items, std::int32_t x, std::int32_t y);

}  // namespace platform
