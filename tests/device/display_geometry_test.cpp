// The display's arithmetic on rectangles: where the frame lands in the client
// area, where a window goes among the monitors, and the snap of a border drag.
#include <gtest/gtest.h>


#include "device/display/display_geometry.h"
#include "tests/fixtures/rect_compare.h"

namespace {

using display_geometry::ComputeWindowRect;
using display_geometry::MapView;
using display_geometry::Monitors;
using display_geometry::SnapSizingRect;

TEST(DisplayViewMappingTest, TheFrameIsCentredAtItsAspectAndCutBelowAFullScreenMenuBar) {
    struct Row {
        const char* what;
        std::int32_t clientWidth, clientHeight, menuHeight;
        KLibRect destination;
        std::int32_t cut;
    };
    // The frame is centred in the client plus the menu bar, then cut at the client's bottom. With
    // 1100 + 100 = 1200 rows, a 1080-row frame spans 60 to 1140; the client ends at 1100, so 40
    // rows are cut. A 20-row bar leaves the client's end at 1180, below 1140, and cuts nothing.
    const Row rows[] = {
        {"letterboxed", 1280, 1024, 0, {0, 152, 1280, 872}, 0},
        {"taller client", 1920, 1200, 0, {0, 60, 1920, 1140}, 0},
        {"wider client", 2560, 1080, 0, {320, 0, 2240, 1080}, 0},
        {"exact", 1920, 1080, 0, {0, 0, 1920, 1080}, 0},
        {"full screen with a 20-pixel bar", 1920, 1060, 20, {0, 0, 1920, 1060}, 20},
        {"bar within the border", 1920, 1180, 20, {0, 60, 1920, 1140}, 0},
        {"bar deeper than the border", 1920, 1100, 100, {0, 60, 1920, 1100}, 40},
        {"empty client", 0, 0, 0, {0, 0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // For a 1280 x 1024 client the width is the limit: 1280 * 1080 / 1920 = 720 rows, and
        // (1024 - 720) / 2 = 152 above them.
        const auto mapping = MapView(row.clientWidth, row.clientHeight, row.menuHeight, 1920, 1080);
        EXPECT_EQ(mapping.destination, row.destination);
        EXPECT_EQ(mapping.cut, row.cut);
    }
}

TEST(DisplayWindowRectTest, TheWindowIsKeptOnTheMonitorItOverlapsMost) {
    const KLibRect primary{0, 0, 1920, 1080};
    // Shares the edge x = 1920 with the primary. A window from 1700 to 2508 covers 220 columns of
    // the primary and 588 of this one, so it stays where it is.
    const KLibRect second{1920, 0, 3840, 1080};
    const KLibRect small{0, 0, 1366, 768};
    struct Row {
        const char* what;
        Monitors monitors;
        std::int32_t clientWidth, clientHeight, x, y;
        KLibRect expected;
    };
    // In the rows that move a window, it keeps 200 columns in reach at the sides and 100 rows at
    // the bottom: a left of 1800 becomes 1920 - 200 = 1720, a right of 108 becomes 200, a top of
    // 1030 becomes 1080 - 100 = 980. The last row has no monitor, index -1, and takes the third
    // member as its screen.
    const Row rows[] = {
        {"fits as it is", {{primary}, 0, {}}, 800, 450, 100, 100, {100, 100, 908, 580}},
        {"shrunk to 85 % of a small monitor", {{small}, 0, {}}, 1920, 1080, 0, 0, {0, 0, 1159 + 8, 652 + 30}},
        {"far left: to the primary's corner", {{primary}, 0, {}}, 800, 450, -3000, 40, {0, 0, 808, 480}},
        {"above the monitor: moved down", {{primary}, 0, {}}, 800, 450, 100, -50, {100, 0, 908, 480}},
        {"50 pixels above the bottom: moved up to leave 100", {{primary}, 0, {}}, 400, 200, 100, 1030,
         {100, 980, 508, 1210}},
        {"right edge near the left: moved right", {{primary, second}, 0, {}}, 400, 200, -300, 100,
         {-208, 100, 200, 330}},
        {"left within 200 of the right edge: moved left", {{primary}, 0, {}}, 400, 200, 1800, 100,
         {1720, 100, 2128, 330}},
        {"mostly on the second monitor", {{primary, second}, 0, {}}, 800, 450, 1700, 0, {1700, 0, 2508, 480}},
        {"no monitor at all: the virtual screen", {{}, -1, {0, 0, 1024, 768}}, 1920, 1080, 5000, 5000,
         {0, 0, 870 + 8, 489 + 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The 8 and 30 are the window's borders and caption, added to the client after any
        // shrinking: 800 x 450 gives a window of 808 x 480.
        EXPECT_EQ(ComputeWindowRect(8, 30, row.clientWidth, row.clientHeight, row.x, row.y, row.monitors),
                  row.expected);
    }
}

TEST(DisplayWindowRectTest, ShrinkingKeepsTheRatioOnTheDummyAndXvfbScreens) {
    struct Row {
        KLibRect monitor;
        std::int32_t width, height;
    };
    // 85 % of 1024 x 768 is 870 x 652 in whole pixels. The width is the tighter limit, so the
    // height follows from it: 870 * 1080 / 1920 = 489. On 1280 x 1024 it is 1088 and 612.
    for (const Row& row : {Row{{0, 0, 1024, 768}, 870, 489}, Row{{0, 0, 1280, 1024}, 1088, 612}}) {
        // With no borders, the window's size is the client's.
        const KLibRect out = ComputeWindowRect(0, 0, 1920, 1080, 0, 0, {{row.monitor}, 0, {}});
        EXPECT_EQ(out.right - out.left, row.width);
        EXPECT_EQ(out.bottom - out.top, row.height);
    }
}

TEST(DisplaySizingTest, ADraggedBorderKeepsTheClientAtTheModesRatio) {
    const KLibRect screen{0, 0, 3840, 2160};
    struct Row {
        const char* what;
        std::int32_t edge;
        KLibRect proposed;
        KLibRect expected;
    };
    // The client snaps down to whole steps of 16 x 9: 1000 wide gives 62 steps, 992 x 558, and 600
    // high gives 66 steps, 1056 x 594. The top and bottom edges go by the height, the sides and
    // corners by the width. The side opposite the dragged one stays put, so a left drag moves left
    // to 1100 - 992 = 108.
    const Row rows[] = {
        {"right edge to 1000 wide", display_geometry::kSizingRight, {100, 100, 1100, 700}, {100, 100, 1092, 658}},
        {"left edge to 1000 wide", display_geometry::kSizingLeft, {100, 100, 1100, 700}, {108, 100, 1100, 658}},
        {"bottom edge to 600 high", display_geometry::kSizingBottom, {100, 100, 900, 700}, {100, 100, 1156, 694}},
        {"top edge to 600 high", display_geometry::kSizingTop, {100, 100, 900, 700}, {100, 106, 1156, 700}},
        {"bottom-right corner", display_geometry::kSizingBottomRight, {100, 100, 1060, 300}, {100, 100, 1060, 640}},
        {"top-left corner", display_geometry::kSizingTopLeft, {100, 100, 1060, 700}, {100, 160, 1060, 700}},
        {"top-right corner", display_geometry::kSizingTopRight, {100, 100, 1100, 700}, {100, 142, 1092, 700}},
        {"bottom-left corner", display_geometry::kSizingBottomLeft, {100, 100, 1100, 700}, {108, 100, 1100, 658}},
        {"an unknown edge keeps the size", 9, {100, 100, 1100, 700}, {100, 100, 1100, 700}},
        {"past the virtual screen's right comes back", display_geometry::kSizingRight, {3830, 100, 4830, 700},
         {3820, 100, 4812, 658}},
        {"above the virtual screen comes down", display_geometry::kSizingRight, {100, -50, 1100, 550},
         {100, 5, 1092, 563}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Borders of 0 x 0 make the window the client here. The last two rows are also shifted
        // after the snap, keeping their size: 3830 becomes 3820 and a top of -50 becomes 5.
        EXPECT_EQ(SnapSizingRect(row.edge, row.proposed, 0, 0, 1920, 1080, screen), row.expected);
    }
}

TEST(DisplaySizingTest, TheNonClientPartStaysOutsideTheRatio) {
    // A client of 992 x 558 inside 8 x 30 of borders and caption.
    const KLibRect out = SnapSizingRect(display_geometry::kSizingRight, {0, 10, 1008, 700}, 8, 30, 1920, 1080,
                                        {0, 0, 3840, 2160});
    // 1008 - 8 leaves 1000, which snaps to 992 x 558; the borders are then added back, giving 1000
    // x 588. The parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(out, (KLibRect{0, 10, 1000, 10 + 558 + 30}));
}

TEST(DisplaySizingTest, ARectangleSmallerThanItsBordersEndsAtAnEmptyClient) {
    const KLibRect out = SnapSizingRect(display_geometry::kSizingRight, {0, 10, 4, 20}, 8, 30, 1920, 1080,
                                        {0, 0, 3840, 2160});
    // 4 - 8 and 10 - 30 are negative, so the client counts as 0 x 0 and the borders alone remain:
    // 8 x 30 from the unmoved corner (0, 10).
    EXPECT_EQ(out, (KLibRect{0, 10, 8, 40}));
}

}  // namespace
