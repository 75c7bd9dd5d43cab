/*
 * Turns menu records into rectangles, keeping no state between calls. LayoutStrip places the items
 * of a bar in rows; LayoutDropDown has MeasureColumns find the extent of each column, then walks
 * the same items again to place them. Both push one rectangle per item in menu order, so the index
 * MenuItemAt finds for a point is also an index into the record's items. PlaceDropDown then fits
 * the finished size into an area.
 */
#include "platform/menus/menu_layout.h"

#include <algorithm>

#include "platform/text/cp932.h"

namespace platform {
namespace {

using namespace menu_metrics;

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::int32_t Width(const WindowRect& rect) { return rect.right - rect.left; }
std::int32_t Height(const WindowRect& rect) { return rect.bottom - rect.top; }

// One column of a drop-down while it is being laid out.
struct ColumnSizes {
    std::size_t first = 0;  // its first item
    std::size_t end = 0;    // one past its last
    std::int32_t label = 0;
    std::int32_t accelerator = 0;
    std::int32_t height = 0;
};

std::vector<ColumnSizes> MeasureColumns(const MenuRecord& menu, const MenuTextWidth& measure) {
    std::vector<ColumnSizes> columns(1);
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItemRecord& item = menu.items[i];
        // The second test ignores a break on the very first item, which would leave an empty
        // column before it.
        if ((item.type & MFT_MENUBARBREAK) && columns.back().end > columns.back().first) {
            columns.push_back({i, i, 0, 0, 0});
        }
        ColumnSizes& column = columns.back();
        column.end = i + 1;
        if (item.IsSeparator()) {
            column.height += kSeparatorHeight;
            continue;
        }
        const MenuItemText text = SplitMenuItemText(item.text);
        column.label = std::max(column.label, measure(text.label));
        if (!text.accelerator.empty()) column.accelerator = std::max(column.accelerator, measure(text.accelerator));
        column.height += kRowHeight;
    }
    return columns;
}

// The gap counts only when some item has an accelerator: label 80 and accelerator 40 give 20 + 80
// + 16 + 40 + 20 = 176, label 80 alone gives 120.
std::int32_t ColumnWidth(const ColumnSizes& column) {
    const std::int32_t accelerator = column.accelerator > 0 ? kAcceleratorGap + column.accelerator : 0;
    return kMarkColumnWidth + column.label + accelerator + kArrowColumnWidth;
}

}  // namespace

// Steps by whole characters, so the second byte of a double-byte character is never compared with
// the tab. Later tabs stay in the accelerator.
MenuItemText SplitMenuItemText(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos))
        if (text[pos] == '\t') return {std::string(text.substr(0, pos)), std::string(text.substr(pos + 1))};
    return {std::string(text), {}};
}

char MenuMnemonic(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos)) {
        if (text[pos] != '&' || pos + 1 >= text.size()) continue;
        const char next = text[pos + 1];
        if (next == '&') {
            ++pos;  // "&&" is a plain "&"
            continue;
        }
        // The first single "&" decides: before anything but an ASCII letter or digit it yields 0,
        // even if a valid mark follows later.
        if (CharacterLength(text, pos + 1) != 1 || !IsAsciiLetterOrDigit(next)) return 0;
        return (next >= 'A' && next <= 'Z') ? static_cast<char>(next - 'A' + 'a') : next;
    }
    return 0;
}

StripLayout LayoutStrip(const MenuRecord& bar, std::int32_t width, const MenuTextWidth& measure) {
    StripLayout layout;
    std::int32_t x = 0;
    std::int32_t row = 0;
    bool rowEmpty = true;
    for (const MenuItemRecord& item : bar.items) {
        const std::int32_t itemWidth = measure(SplitMenuItemText(item.text).label) + 2 * kBarItemPadding;
        const bool breaks = (item.type & MFT_MENUBARBREAK) != 0;
        // With width 100 and two items of 52, the second would end at 104 and wraps to x = 0.
        // rowEmpty keeps a first item that breaks or is too wide on row 0, with no blank row above
        // it.
        if (!rowEmpty && (breaks || x + itemWidth > width)) {
            ++row;
            x = 0;
        }
        const std::int32_t top = row * kRowHeight;
        layout.items.push_back({x, top, x + itemWidth, top + kRowHeight});
        x += itemWidth;
        rowEmpty = false;
    }
    layout.height = (row + 1) * kRowHeight;
    return layout;
}

DropDownLayout LayoutDropDown(const MenuRecord& menu, const MenuTextWidth& measure) {
    DropDownLayout layout;
    const std::vector<ColumnSizes> columns = MeasureColumns(menu, measure);
    std::int32_t x = kDropDownInset;
    std::int32_t tallest = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnSizes& sizes = columns[c];
        if (c > 0) {
            // A first column of width 120 spans 3 to 123, so the line falls at 125 and the next
            // column starts at 128.
            layout.columnLines.push_back(x + kColumnBreakWidth / 2);
            x += kColumnBreakWidth;
        }
        DropDownColumn column;
        column.left = x;
        column.width = ColumnWidth(sizes);
        column.acceleratorRight = x + column.width - kArrowColumnWidth;
        std::int32_t y = kDropDownInset;
        for (std::size_t i = sizes.first; i < sizes.end; ++i) {
            const std::int32_t height = menu.items[i].IsSeparator() ? kSeparatorHeight : kRowHeight;
            layout.items.push_back({x, y, x + column.width, y + height});
            layout.itemColumns.push_back(static_cast<int>(c));
            y += height;
        }
        tallest = std::max(tallest, y - kDropDownInset);
        layout.columns.push_back(column);
        x += column.width;
    }
    layout.width = x + kDropDownInset;
    layout.height = tallest + 2 * kDropDownInset;
    return layout;
}

WindowRect PlaceDropDown(std::int32_t width, std::int32_t height, const WindowRect& anchor, bool beside,
                         const WindowRect& area) {
    std::int32_t left = beside ? anchor.right : anchor.left;
    // Raising a cascade by the inset puts its first item level with the row that opens it.
    std::int32_t top = beside ? anchor.top - kDropDownInset : anchor.bottom;
    if (left + width > area.right) left = area.right - width;
    if (top + height > area.bottom) top = area.bottom - height;
    // The left and top edges win when the menu is larger than the area: width 700 in 0 to 640
    // moves to -60, then back to 0, and is cut at 640.
    left = std::max(left, area.left);
    top = std::max(top, area.top);
    return {left, top, std::min(left + width, area.right), std::min(top + height, area.bottom)};
}

int MenuItemAt(const std::vector<WindowRect>& items, std::int32_t x, std::int32_t y) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const WindowRect& r = items[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom && Width(r) > 0 && Height(r) > 0)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace platform
