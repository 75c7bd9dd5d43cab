// Menu objects and where their parts go: items as inserted, destruction of
// opened drop-downs, stale handles, the strip's rows, a drop-down's columns,
// and where a drop-down opens inside a window.
#include "platform/menus/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/menus/menu_layout.h"

namespace {

using namespace platform;
using namespace platform::menu_metrics;

// Every byte six pixels wide, "&" markers included: easy to add up.
std::int32_t SixPerByte(std::string_view text) { return static_cast<std::int32_t>(text.size()) * 6; }

// The mask names text, type, identifier and state together, so a state of 0 is set explicitly
// instead of being left out. A test that wants some fields ignored narrows `fMask` on the returned
// copy.
MENUITEMINFOA Command(const char* text, UINT id, UINT type = MFT_STRING, UINT state = 0) {
    MENUITEMINFOA info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    info.fType = type;
    info.fState = state;
    info.wID = id;
    info.dwTypeData = text;
    return info;
}

// MIIM_TYPE covers type and text at once. No text is supplied here, and the item is expected to
// read back with an empty one.
MENUITEMINFOA Separator() {
    MENUITEMINFOA info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_SEPARATOR;
    return info;
}

// Neither an identifier nor a state is named in the mask, so an item made here can't be found by
// identifier. Tests reach it by position, as `GetSubMenu(bar, 0)` does.
MENUITEMINFOA Opener(const char* text, HMENU submenu, UINT type = MFT_STRING) {
    MENUITEMINFOA info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_SUBMENU;
    info.fType = type;
    info.hSubMenu = submenu;
    info.dwTypeData = text;
    return info;
}

// The current count is the position one past the last item, so items land in call order. A failed
// ASSERT returns from this helper alone; the calling test carries on.
void Append(HMENU menu, const MENUITEMINFOA& info) {
    ASSERT_TRUE(InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), true, &info));
}

// EXPECT is used because ASSERT macros need a function returning void. If the read fails, the test
// is marked failed and the caller still receives the record as it stands.
MenuRecord Read(HMENU menu) {
    MenuRecord record;
    EXPECT_TRUE(ReadMenu(menu, record));
    return record;
}

// Looping over a member of the temporary record is sound: binding the member keeps the whole
// record alive until the loop ends. Going through an accessor that returns a reference would not
// extend it that way before C++23.
std::vector<std::string> Texts(HMENU menu) {
    std::vector<std::string> texts;
    for (const MenuItemRecord& item : Read(menu).items) texts.push_back(item.text);
    return texts;
}

TEST(MenuObjectTest, ItemsKeepWhatTheMaskNames) {
    HMENU menu = CreatePopupMenu();
    // Type and state get conspicuous values first, so that an insert which ignored the mask would
    // show up below as a radio check or a checked state instead of MFT_STRING and 0.
    MENUITEMINFOA info = Command("A", 7, MFT_RADIOCHECK, MFS_CHECKED);
    info.fMask = MIIM_STRING | MIIM_ID;  // type and state not meant
    Append(menu, info);
    Append(menu, Separator());
    MENUITEMINFOA typed;
    typed.fMask = MIIM_TYPE;  // the old form: type and text together
    typed.fType = MFT_STRING;
    typed.dwTypeData = "B";
    Append(menu, typed);

    const MenuRecord record = Read(menu);
    ASSERT_EQ(record.items.size(), 3u);
    EXPECT_FALSE(record.isBar);
    EXPECT_EQ(record.items[0].text, "A");
    EXPECT_EQ(record.items[0].id, 7u);
    EXPECT_EQ(record.items[0].type, MFT_STRING);
    EXPECT_EQ(record.items[0].state, 0u);
    EXPECT_TRUE(record.items[1].IsSeparator());
    EXPECT_EQ(record.items[1].text, "");
    EXPECT_EQ(record.items[2].text, "B");
    EXPECT_TRUE(DestroyMenu(menu));
}

// By position the list grows a, then a c, then a b c. The insert by identifier puts d before c,
// whose identifier is 3, giving a b d c.
TEST(MenuObjectTest, InsertsByPositionOrBeforeAnIdentifier) {
    HMENU menu = CreatePopupMenu();
    const MENUITEMINFOA a = Command("a", 1);
    const MENUITEMINFOA b = Command("b", 2);
    const MENUITEMINFOA c = Command("c", 3);
    const MENUITEMINFOA d = Command("d", 4);
    EXPECT_TRUE(InsertMenuItemA(menu, 0, true, &a));
    EXPECT_TRUE(InsertMenuItemA(menu, 99, true, &c));  // past the end: appended
    EXPECT_TRUE(InsertMenuItemA(menu, 1, true, &b));
    EXPECT_TRUE(InsertMenuItemA(menu, 3, false, &d));  // before the item with identifier 3
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"a", "b", "d", "c"}));
    // An unknown identifier makes the insert fail, unlike a position past the end, which appends.
    EXPECT_FALSE(InsertMenuItemA(menu, 42, false, &d));
    EXPECT_FALSE(InsertMenuItemA(menu, 0, true, nullptr));
    DestroyMenu(menu);
}

// Ownership runs through the items: `recent` hangs off `file`, which hangs off `bar`, so
// destroying `bar` alone must take down all three. The handles kept here are then stale, and each
// call on them has to report failure (false, or -1 for the count).
TEST(MenuObjectTest, DestroyingAMenuDestroysWhatItOpensAndStaleHandlesAreRefused) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    Append(recent, Command("one", 1));
    Append(file, Opener("Recent", recent));
    Append(bar, Opener("&File", file));
    // A menu that opens itself still ends the walk.
    HMENU loop = CreatePopupMenu();
    Append(loop, Opener("again", loop));

    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetSubMenu(bar, 1), nullptr);
    EXPECT_TRUE(DestroyMenu(bar));
    for (HMENU gone : {bar, file, recent}) {
        EXPECT_FALSE(IsMenu(gone));
        EXPECT_EQ(GetMenuItemCount(gone), -1);
        EXPECT_FALSE(DestroyMenu(gone));
        MenuRecord record;
        EXPECT_FALSE(ReadMenu(gone, record));
    }
    // Inserting through a stale handle is refused too, even though the item itself is well formed.
    const MENUITEMINFOA late = Command("late", 2);
    EXPECT_FALSE(InsertMenuItemA(file, 0, true, &late));
    EXPECT_TRUE(DestroyMenu(loop));
    EXPECT_FALSE(IsMenu(loop));
    EXPECT_FALSE(IsMenu(nullptr));
}

// The first tab alone divides the text, so a later tab stays inside the accelerator: "a\tb\tc"
// gives "a" and "b\tc". Without a tab the accelerator is empty.
TEST(MenuTextTest, SplitsAtTheFirstTabAndFindsMnemonics) {
    EXPECT_EQ(SplitMenuItemText("Open\tCtrl+O").label, "Open");
    EXPECT_EQ(SplitMenuItemText("Open\tCtrl+O").accelerator, "Ctrl+O");
    EXPECT_EQ(SplitMenuItemText("a\tb\tc").accelerator, "b\tc");
    EXPECT_EQ(SplitMenuItemText("plain").accelerator, "");

    struct Case {
        const char* text;
        char mnemonic;
    };
    // Mnemonics come back in lower case, and 0 means none. A doubled "&" is a literal ampersand
    // and is passed over as a pair, so "a&&b&C" still finds 'c'. A marker at the end, or before a
    // character that is not ASCII, yields nothing.
    const Case cases[] = {
        {"ゲーム(&G)", 'g'}, {"&new", 'n'},    {"no marker", 0}, {"a&&b", 0},       {"a&&b&C", 'c'},
        {"&1 first", '1'},   {"trailing&", 0}, {"&あ", 0},       {"表示(&V)", 'v'}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuMnemonic(c.text), c.mnemonic) << c.text;
}

TEST(MenuLayoutTest, StripRowsWrapAtTheWidthAndAtABreak) {
    HMENU bar = CreateMenu();
    for (const char* text : {"&One", "&Two", "&Six"}) Append(bar, Command(text, 1));
    // Each item: 4 bytes x 6 + 2 x padding = 36 pixels.
    const std::int32_t item = 4 * 6 + 2 * kBarItemPadding;

    // Three items of 36 pixels take 108, which fits in 500, so they share one row and the third
    // starts at 72.
    StripLayout wide = LayoutStrip(Read(bar), 500, SixPerByte);
    EXPECT_EQ(wide.height, kRowHeight);
    ASSERT_EQ(wide.items.size(), 3u);
    EXPECT_EQ(wide.items[2].left, 2 * item);
    EXPECT_EQ(wide.items[2].bottom, kRowHeight);

    // The strip is 77 pixels wide. Two items end at 72, a third would end at 108, so it wraps to
    // the left edge of the second row.
    StripLayout narrow = LayoutStrip(Read(bar), 2 * item + 5, SixPerByte);
    EXPECT_EQ(narrow.height, 2 * kRowHeight);
    EXPECT_EQ(narrow.items[2].left, 0);
    EXPECT_EQ(narrow.items[2].top, kRowHeight);

    // Narrower than one item: every item on a row of its own, none dropped.
    StripLayout tiny = LayoutStrip(Read(bar), 10, SixPerByte);
    EXPECT_EQ(tiny.height, 3 * kRowHeight);

    // There is plenty of room left in 500 pixels, so the second row can come from the break flag
    // alone. The flagged item itself opens the new row.
    Append(bar, Command("Brk", 2, MFT_MENUBARBREAK));
    StripLayout broken = LayoutStrip(Read(bar), 500, SixPerByte);
    EXPECT_EQ(broken.height, 2 * kRowHeight);
    EXPECT_EQ(broken.items[3].left, 0);

    // A bar without items still takes up one row instead of collapsing to height 0.
    EXPECT_EQ(LayoutStrip(MenuRecord{true, {}}, 500, SixPerByte).height, kRowHeight);
    DestroyMenu(bar);
}

// The item with the break flag is the first one of the new column, which is why item 3 already
// belongs to column 1.
TEST(MenuLayoutTest, DropDownColumnsHoldMarksTextsLabelsAndArrows) {
    HMENU menu = CreatePopupMenu();
    Append(menu, Command("Short", 1));            // 5 bytes
    Append(menu, Command("Longer text\tF1", 2));  // 11 bytes, label 2
    Append(menu, Separator());
    Append(menu, Command("Next column", 3, MFT_MENUBARBREAK));  // 11 bytes
    Append(menu, Command("x\tCtrl+Shift+X", 4));                // label 12 bytes

    const DropDownLayout layout = LayoutDropDown(Read(menu), SixPerByte);
    ASSERT_EQ(layout.columns.size(), 2u);
    ASSERT_EQ(layout.items.size(), 5u);
    EXPECT_EQ(layout.itemColumns, (std::vector<int>{0, 0, 0, 1, 1}));

    // Widest label and widest accelerator are found separately within a column and may come from
    // different items. The second column takes 11 x 6 = 66 from "Next column" and 12 x 6 = 72 from
    // "Ctrl+Shift+X".
    const std::int32_t first = kMarkColumnWidth + 66 + kAcceleratorGap + 12 + kArrowColumnWidth;
    const std::int32_t second = kMarkColumnWidth + 66 + kAcceleratorGap + 72 + kArrowColumnWidth;
    EXPECT_EQ(layout.columns[0].left, kDropDownInset);
    EXPECT_EQ(layout.columns[0].width, first);
    // Accelerators end where the arrow column begins, so this edge is the column's right side less
    // the arrow width.
    EXPECT_EQ(layout.columns[0].acceleratorRight, kDropDownInset + first - kArrowColumnWidth);
    EXPECT_EQ(layout.columns[1].left, kDropDownInset + first + kColumnBreakWidth);
    ASSERT_EQ(layout.columnLines.size(), 1u);
    // The dividing line sits in the middle of the gap between the columns.
    EXPECT_EQ(layout.columnLines[0], kDropDownInset + first + kColumnBreakWidth / 2);
    EXPECT_EQ(layout.width, kDropDownInset + first + kColumnBreakWidth + second + kDropDownInset);

    // Rows of 20, the separator 9; the taller column sets the height.
    EXPECT_EQ(layout.items[1].top, kDropDownInset + kRowHeight);
    EXPECT_EQ(layout.items[2].bottom - layout.items[2].top, kSeparatorHeight);
    EXPECT_EQ(layout.items[3].top, kDropDownInset);
    // The first column holds two rows and a separator, 2 x 20 + 9 = 49, against 40 for the second.
    // The inset is added at top and bottom.
    EXPECT_EQ(layout.height, 2 * kDropDownInset + 2 * kRowHeight + kSeparatorHeight);
    EXPECT_EQ(layout.items[4].right - layout.items[4].left, second);
    DestroyMenu(menu);
}

TEST(MenuLayoutTest, DropDownsOpenBelowOrBesideAndStayInsideTheArea) {
    const WindowRect area{0, 0, 300, 200};
    struct Case {
        const char* name;
        WindowRect anchor;
        bool beside;
        std::int32_t width;
        std::int32_t height;
        WindowRect expected;
    };
    // "beside" starts at the anchor's right edge and three pixels above its top. "moved left"
    // would end at 250 + 100 = 350, so it shifts back to 200. "moved up" would end at 147 + 80 =
    // 227, so its top becomes 120. "cut" is larger than the area both ways and is trimmed to fill
    // it.
    const Case cases[] = {
        {"below", {40, 0, 80, 20}, false, 100, 60, {40, 20, 140, 80}},
        {"beside", {40, 50, 140, 70}, true, 100, 60, {140, 47, 240, 107}},
        {"moved left", {250, 0, 290, 20}, false, 100, 60, {200, 20, 300, 80}},
        {"moved up", {40, 150, 140, 170}, true, 100, 80, {140, 120, 240, 200}},
        {"cut", {10, 0, 50, 20}, false, 400, 260, {0, 0, 300, 200}},
    };
    for (const Case& c : cases) {
        const WindowRect placed = PlaceDropDown(c.width, c.height, c.anchor, c.beside, area);
        EXPECT_EQ(placed.left, c.expected.left) << c.name;
        EXPECT_EQ(placed.top, c.expected.top) << c.name;
        EXPECT_EQ(placed.right, c.expected.right) << c.name;
        EXPECT_EQ(placed.bottom, c.expected.bottom) << c.name;
    }
}

TEST(MenuLayoutTest, ItemAtFindsTheRectangleUnderAPoint) {
    // The first two rectangles share the edge x = 10, which belongs to the second. The third has
    // no width, so the point (20, 5) lies on its edge without hitting it.
    const std::vector<WindowRect> items{{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 20, 10}};
    EXPECT_EQ(MenuItemAt(items, 0, 0), 0);
    EXPECT_EQ(MenuItemAt(items, 10, 9), 1);
    EXPECT_EQ(MenuItemAt(items, 20, 5), -1);  // right edges exclusive, empty rectangles never hit
    EXPECT_EQ(MenuItemAt(items, 5, 10), -1);
}

}  // namespace
