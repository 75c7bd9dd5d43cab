// The key test's table, colours and line wrapping, and the system menu's
// items and placement.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/input.h"
#include "game/key_test.h"
#include "game/system_menu.h"
#include "kernel/rect.h"

namespace key_test_and_system_menu_test {
namespace {

// An entry with code 0 is a line break and must have an empty name; any other code may appear only
// once. The hint's 65535 counts as a code like the rest.
TEST(KeyTestTableTest, TheExitHintLeadsTheRowsAndEveryCodeIsNamedOnce) {
    const std::vector<KeyTestEntry>& entries = KeyTestEntries();
    // An assertion, since the indexing below needs the entries to exist. The 131 are 16 breaks and
    // 115 named codes, the hint among them.
    ASSERT_EQ(entries.size(), 131u);
    EXPECT_EQ(entries[0].code, 0xFFFF);
    EXPECT_EQ(entries[0].name, "press E+X+I+T to exit.");
    // Two breaks after the hint, one after each later row, one at the end.
    EXPECT_EQ(entries[1].code, 0);
    EXPECT_EQ(entries[2].code, 0);
    EXPECT_EQ(entries.back().code, 0);
    std::size_t breaks = 0;
    std::set<std::int32_t> codes;
    for (const KeyTestEntry& entry : entries) {
        if (entry.code == 0) {
            EXPECT_EQ(entry.name, "");
            ++breaks;
            continue;
        }
        // The set's insert reports false for a code it already holds, so a duplicate fails here
        // and prints its code.
        EXPECT_TRUE(codes.insert(entry.code).second) << entry.code;
    }
    EXPECT_EQ(breaks, 16u);

    struct Named {
        std::int32_t code;
        const char* name;
    };
    // Returns the first match. The fallback text equals no expected name, so a code dropped from
    // the table fails the comparison.
    auto nameOf = [&entries](std::int32_t code) {
        for (const KeyTestEntry& entry : entries)
            if (entry.code == code) return entry.name;
        return std::string("(missing)");
    };
    // Only codes are unique, not names: 226 and 223 both read "_".
    for (const Named& n : {Named{'A', "A"}, Named{'0', "0"}, Named{'9', "9"}, Named{220, "\\"}, Named{112, "F1"},
                           Named{135, "F24"}, Named{13, "Enter"}, Named{37, "←"}, Named{146, "num="},
                           Named{1, "LeftClick"}, Named{4, "MiddleClick"}, Named{2, "RightClick"},
                           Named{136, "WheelUp"}, Named{137, "WheelDown"}, Named{226, "_"}, Named{223, "_"}})
        EXPECT_EQ(nameOf(n.code), n.name) << n.code;
}

TEST(KeyTestColorTest, ANewPressOutranksTheReleaseWhichOutranksHolding) {
    struct Case {
        std::uint32_t state;
        std::uint32_t color;
    };
    // Mixed states show the order: 0x110 takes the colour of 0x010 and 0x102 that of 0x002, so
    // 0x100 shows only without them. 0x001 alone gives 0, as no state does.
    for (const Case& c : {Case{0x111, 0xA0FFFF00u}, Case{0x110, 0xA0FFFF00u}, Case{0x010, 0xA0FFFF00u},
                          Case{0x100, 0xA0FFFFFFu}, Case{0x102, 0xA00000FFu}, Case{0x002, 0xA00000FFu},
                          Case{0x001, 0u}, Case{0, 0u}})
        EXPECT_EQ(KeyTestStateColor(c.state), c.color) << std::hex << c.state;
}

TEST(KeyTestLayoutTest, NamesFlowFromTheCornerAndWrapBeforeTheLineEnd) {
    // Two names on the first line, a break, then names of 500 that wrap
    // after two, and one wide name alone.
    const std::vector<std::int32_t> codes = {65535, 27, 0, 65, 66, 67, 0, 68};
    // One size for each code other than 0, in the same order: eight codes with two breaks need six
    // sizes, and the result has six places.
    const std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {
        {300, 40}, {100, 40}, {500, 50}, {500, 50}, {500, 50}, {1300, 60}};
    const std::vector<KeyTestPlace> places = PlaceKeyTestEntries(codes, sizes);
    // Names and lines are both 4 apart: 40 + 300 + 4 = 344 across, 40 + 40 + 4 = 84 down. The last
    // name is too wide even at the left edge, so it still moves down, by its own 60 + 4.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
        {40, 40}, {344, 40},    // the first line
        {40, 84}, {544, 84},    // the break moved down by the line's 44
        {40, 138},              // 1048 + 500 > 1200: a new line of 54
        {40, 192 + 64},         // the break (54), then too wide: a line of 64
    };
    // Stops here on a wrong count, because the loop indexes the expected places by the result's
    // size.
    ASSERT_EQ(places.size(), expected.size());
    for (std::size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(std::make_pair(places[i].x, places[i].y), expected[i]) << i;
}

// A replay drops identifiers 3 and 4 without renumbering the rest, so an item's position is not
// its identifier: 5 then stands at index 3.
TEST(SystemMenuItemsTest, AReplayOffersNeitherSavingNorLoading) {
    struct Case {
        bool replay;
        std::vector<std::int32_t> identifiers;
        const char* first;
    };
    for (const Case& c : {Case{false, {0, 1, 2, 3, 4, 5, 6, 7}, "ゲーム中断"},
                          Case{true, {0, 1, 2, 5, 6, 7}, "シーン再生中断"}}) {
        const std::vector<SystemMenuItem> items = SystemMenuItems(c.replay);
        std::vector<std::int32_t> identifiers;
        for (const SystemMenuItem& item : items) identifiers.push_back(item.identifier);
        EXPECT_EQ(identifiers, c.identifiers) << c.replay;
        EXPECT_EQ(items.front().text, c.first);
        EXPECT_EQ(items.back().text, "閉じる");
    }
}

TEST(SystemMenuPlacementTest, TheCornerIsTenInAndTheCursorIsKeptOnTheScreen) {
    struct Case {
        bool corner;
        KLibPoint cursor;
        std::int32_t x;
        std::int32_t y;
    };
    constexpr std::int32_t w = 300;
    constexpr std::int32_t h = 500;
    // The corner case ignores the cursor and gives 1610, 570. Otherwise the cursor is the menu's
    // top left, limited to 1620, 580: 1900 + 300 would pass 1920, while a cursor exactly at the
    // limit stays put.
    for (const Case& c : {Case{true, {100, 200}, 1920 - w - 10, 1080 - h - 10},
                          Case{false, {1900, 1070}, 1920 - w, 1080 - h}, Case{false, {100, 200}, 100, 200},
                          Case{false, {1620, 580}, 1620, 580}, Case{false, {0, 0}, 0, 0}}) {
        const SystemMenuPosition at = PlaceSystemMenu(c.corner, &c.cursor, w, h, 1920, 1080);
        EXPECT_EQ(at.x, c.x) << c.cursor.x;
        EXPECT_EQ(at.y, c.y) << c.cursor.y;
    }
}

}  // namespace
}  // namespace key_test_and_system_menu_test
