/*
 * Tests the cursor against the band, then against the reasons that keep a shown bar up.
 */
#include "device/window/menubar_band.h"

bool IsMenubarCursorInBand(const KLibMenubarCursorFacts& facts, const KLibMenubarBand& band) {
    const std::int32_t shift = facts.barShown ? facts.info.height : 0;
    const std::int32_t left = -band.sideMargin;
    const std::int32_t right = facts.clientWidth + band.sideMargin;
    // With the default band, a shown bar 20 high moves the accepted range from -40..19 to -60..-1.
    const std::int32_t top = -band.topMargin - shift;
    const std::int32_t bottom = band.bandHeight - shift;
    if (facts.clientX >= left && facts.clientX < right && facts.clientY >= top && facts.clientY < bottom) return true;
    if (!facts.barShown) return false;
    const bool stillCursor = facts.screenX == facts.info.cursorX && facts.screenY <= facts.info.cursorY;
    return facts.info.dropDownOpen || stillCursor;
}
