// The full-screen band at the top of the screen: where the cursor shows the
// bar, how the band moves up with a shown bar, and what keeps a shown bar up
// after the cursor has left the band.
#include "device/window/menubar_band.h"

#include <gtest/gtest.h>

namespace {

TEST(MenubarBandTest, TheCursorCountsAsInTheBandWhereThePartSays) {
    // A 1920-wide client; a shown bar took 20 rows when the cursor was at (500, 3).
    struct Case {
        const char* name;
        bool shown;
        bool dropDownOpen;
        std::int32_t clientX, clientY, screenX, screenY;
        bool inBand;
    };
    const Case cases[] = {
        {"hidden, top edge", false, false, 500, 0, 500, 0, true},
        {"hidden, last row of the band", false, false, 500, 19, 500, 19, true},
        {"hidden, below the band", false, false, 500, 20, 500, 20, false},
        {"hidden, 40 above", false, false, 500, -40, 500, -40, true},
        {"hidden, 41 above", false, false, 500, -41, 500, -41, false},
        {"hidden, 40 left of the client", false, false, -40, 0, -40, 0, true},
        {"hidden, 41 left", false, false, -41, 0, -41, 0, false},
        {"hidden, 40 right", false, false, 1959, 0, 1959, 0, true},
        {"hidden, 41 right", false, false, 1960, 0, 1960, 0, false},
        {"shown, on the bar", true, false, 700, -15, 700, 5, true},
        {"shown, first client row", true, false, 700, -1, 700, 19, true},
        {"shown, below the moved band", true, false, 700, 0, 700, 20, false},
        {"shown, pushed down but still", true, false, 500, 3, 500, 3, true},
        {"shown, still column, moved up", true, false, 500, 30, 500, 2, true},
        {"shown, still column, moved down", true, false, 500, 30, 500, 50, false},
        {"shown, moved sideways", true, false, 501, 3, 501, 23, false},
        {"shown, drop-down open far below", true, true, 700, 400, 700, 420, true},
    };
    for (const Case& c : cases) {
        KLibMenubarCursorFacts facts;
        facts.clientWidth = 1920;
        facts.clientX = c.clientX;
        facts.clientY = c.clientY;
        facts.screenX = c.screenX;
        facts.screenY = c.screenY;
        facts.barShown = c.shown;
        facts.info.height = c.shown ? 20 : 0;
        facts.info.cursorX = 500;
        facts.info.cursorY = 3;
        facts.info.dropDownOpen = c.dropDownOpen;
        EXPECT_EQ(IsMenubarCursorInBand(facts, KLibMenubarBand{}), c.inBand) << c.name;
    }
}

}  // namespace
